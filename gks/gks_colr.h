// Kernel colour table helpers shared by the attribute setters.
#pragma once

// Checks a colour index for a setter named `fn`: valid range, print-only
// indices on the window types (replaced by 1), and colour cells never set
// up. Reports the refusal and returns -1, else 0 with *i possibly replaced.
int gcheck_colr_ind(const char* fn, int* i);
// Sets the background colour of the workstation (slot 256) and marks it set.
void gset_back_rgb(float r, float g, float b);

#include <X11/Xlib.h>

#include <string>

// Sets the pixel of the background (slot 256).
void gset_back_pixel(long pixel);
// Sets the colour of the background slot, leaving its pixel alone.
void gset_back_components(float r, float g, float b);
// The background name preset with gset_background ("" when none).
std::string gget_background();
// Read/write colour cells (default on) and a private colormap for the own
// window; set before the workstation opens.
int gset_rw_colors(int on);
int gget_rw_colors();
int gset_local_colormap(int on);
int gset_def_cmap(Colormap c);
int gset_user_cmap(Colormap c);
Colormap gget_user_cmap();
// The user colormap when there is one, else the screen's default.
Colormap gget_colormap();
// Pixel of the background.
int gget_back_color();
// Colour set-up of an X11 workstation: the default colormap, a private
// colormap when asked for (own window only), every slot unset.
void ginit_xcolr(Display* d, Window win, int screen, Visual* visual, bool own_window);
// Gives back the colour cells and a private colormap (workstation close).
void gclose_xcolr();
// The X pixel for kernel colour index i (Algorithms of colour allocation):
// a read/write cell when possible, else the nearest shared colour.
long gxalloc_pixel(int i, float r, float g, float b);
// Sets up the background pixel and colour; returns 1 when the picture is to
// be cleared with it, 0 for "none", "def" and "over".
int ginit_background();
