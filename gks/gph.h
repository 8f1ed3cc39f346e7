// The drawing layer: the interface the rest of the program draws through.
// It chooses the device, opens and closes the kernel and its workstation,
// lays out the plot panel, loads the colour table and translates attribute
// records into kernel calls.
#pragma once

#include "gks/gks.h"

struct Gattribs;

int GPH_setup(int* ws, int* type, float aspect, Glim* view);
int GPH_begin(int* ws, const char* conn, int* type);
int GPH_end(int ws);
int GPH_reset(int* ws, int* type, float aspect, Glim* view);
int GPH_panel(int ws, int type, float aspect, Glim* view);
int ginq_maxview(int ws, float* xvp, float* yvp);
int gset_aspect(const Glim* in, Glim* out, int h_align, int v_align, float ax, float ay);
int GPH_set_view_size(float sizex, float sizey, float offx, float offy);
int GPH_get_view_size(Glim* v);
int GPH_set_def_font(const char* name);
int GPH_trans(int n);
int GPH_view(int n, const Glim* lim);
int GPH_win(int n, const Glim* lim);
int GPH_get_win(int n, Glim* lim);
int GPH_get_view(int n, Glim* lim);
int GPH_hold(int flag);
int GPH_set_win_title();
int GPH_set_color(int i, float r, float g, float b);

int GPH_line_attr(const Gattribs* a);
int GPH_fill_attr(const Gattribs* a);
int GPH_mark_attr(const Gattribs* a, float scale);
int GPH_text_attr(const Gattribs* a, float scale);
int GPH_text_font(const char* name);
int GPH_text_align(int h, int v);
int GPH_get_text_align(int* h, int* v);
int GPH_text_rotate(float deg);

int GPH_line(float x1, float y1, float x2, float y2);
int GPH_mark(float x, float y);
int GPH_rect(float x1, float y1, float x2, float y2);
int GPH_frect(float x1, float y1, float x2, float y2);
int GPH_border(const Glim* lim);
int GPH_circle(float x, float y, float r);
int GPH_fcircle(float x, float y, float r);
int GPH_pprint(const Gpt* p, const char* s);
int GPH_pprintf(const Gpt* p, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
int GPH_printf(float x, float y, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

// Puts the layer back to its start-up state (tests).
void GPH_reset_state();
