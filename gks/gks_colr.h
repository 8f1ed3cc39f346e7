// Kernel colour table helpers shared by the attribute setters and the
// devices.
#pragma once

#include <string>

// Checks a colour index for a setter named `fn`: valid range, print-only
// indices on the devices that have none (replaced by 1), and colour cells
// never set up. Reports the refusal and returns -1, else 0 with *i possibly
// replaced.
int gcheck_colr_ind(const char* fn, int* i);
// Sets the background colour of the workstation (slot 256) and marks it set.
void gset_back_rgb(float r, float g, float b);
// Sets the pixel of the background (slot 256).
void gset_back_pixel(long pixel);
// Sets the colour of the background slot, leaving its pixel alone.
void gset_back_components(float r, float g, float b);
// The background name preset with gset_background ("" when none).
std::string gget_background();
// Pixel of the background.
int gget_back_color();
// The device pixel of colour index i (-1 for the background): -1 when not
// set up, -2 when set up on a device without pixels.
long gget_color_pixel(int i);
// Read/write colour cells (default on) and a private colormap for the own
// X11 window; set before the workstation opens.
int gset_rw_colors(int on);
int gget_rw_colors();
int gset_local_colormap(int on);
