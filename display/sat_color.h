// Enhancement of satellite images: the lookup from raw pixel values (0-255)
// to colour-table indices built for each frame from the color_fill resource
// or an enhancement file, infrared temperature conversions, applying the
// lookup to an image and the colour bar under the plot.
#pragma once

#include <cstdint>

struct IMG_report;

// Builds the lookup from the color_fill resource (bin entries, or the name
// of an enhancement file), the colour table's fill colours, or the default
// 16 graded bins. Returns 0, -1 when the enhancement file cannot be read.
int SAT_color_setup();
// Decodes one bin entry ("COLOUR", "CUT:COLOUR", "cTEMP:COLOUR",
// "C1%DC2", "A-B") into the bins from *n on and advances *n.
int SAT_decode_colors(const char* entry, int* n);
// Infrared temperature (degrees Celsius) to pixel value and back, for the
// source of the current image (51 AREA, 53 GINI, 55 Unisys).
int SAT_ir_ind(float temp);
float SAT_ind_ir(int value);
// Maps an 8-bit image through the lookup (with dithering and the fill
// pattern mask) and attaches the colour table to it. Returns 0.
int SAT_color_image(IMG_report* img);
// Draws the colour bar under the plot, with temperature ticks when `flag`
// is 1. Returns -1 when there is no room, else 0.
int SAT_color_bar(int flag);

// The source and product type of the image being drawn (selects the
// temperature conversion). Called by the frame loop for every image.
void SAT_set_imager(int source, int type);

// Read access to the lookup (tests, the frame loop's dumps).
int SAT_color_max();
const char* SAT_enhance_label();
// Colour (or grey level on grey-scale PostScript), dither level, dither
// colour and bin of pixel value v.
int SAT_pixel_color(int v);
int SAT_pixel_bin(int v);
// Break-off of bin b (0 to color_max + 1).
int SAT_bin_cut(int b);
// Puts the module back to its start-up state (tests).
void SAT_color_reset();
