// PostScript driver: one page of PostScript or Encapsulated PostScript to a
// file, to a "|" command, or appended to an existing file ("+" name).
#pragma once

#include <cstdio>

#include "gks/gks_dev.h"

FILE* gps_open_file(const char* name);
// Size in inches of a named page ("letter", "a4", ...); false when unknown.
bool gps_page_size(const char* name, float* w, float* h);
// The panel form of the geometry setting ("P" columns x rows + column +
// row, or "P" fractions): cuts the surface w x h to the panel and sets its
// offset. False when g is not of that form.
bool gps_panel_geometry(const char* g, int* w, int* h, int* x, int* y);
int gps_init();
int gps_set_size(float w, float h);
int gps_set_EPS(int f);
int gps_set_orient(int portrait);
int gps_set_scale(float s);
int gps_set_base_width(int n);
int gps_init_file();
int gps_close_file();
int gps_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
int gps_move(float x, float y);
int gps_line(float x, float y);
int gps_move_abs(float x, float y);
int gps_line_abs(float x, float y);
// Ends the current path with "stroke" or "fill".
int gps_stroke();
int gps_fill();
int gps_set_color(int i);
int gps_set_fill_color(int i);
int gps_set_width(int i, float w);
int gps_set_type(int t);
// Writes the image into the current viewport from image column x and row y
// (negative values pad with white).
int gps_image(const GksImage& img, int x, int y);
int gps_image(const IMG_report* img, int x, int y);
