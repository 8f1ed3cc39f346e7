// Image primitives: raster images into the current viewport of the
// workstation, with or without a transparent colour.
#pragma once

#include <vector>

struct IMG_report;
struct _XImage;

// Draws the image into the current viewport, offset by (x, y) pixels; a
// negative offset aligns it to the right (bottom) edge. Returns 0.
int gload_image(IMG_report* img, int x, int y);
// Draws the image over what is drawn, leaving `background` (a colour name;
// empty or null for the kernel background) transparent. Window types only.
int goverlay_image(IMG_report* img, const char* background, int x, int y);
// Reads an image file and overlays it.
int goverlay_image_file(const char* name, const char* background, int x, int y);
int gread_image_file(const char* name, IMG_report* img);
// Reads the picture of the window (the drawable in use) back into `img`
// (reset first) for the image file writers: 1 on success, 0 when there is
// no window or the picture cannot be read.
int gget_image(IMG_report* img);
// Maps the colour indices of an indexed image to the colour cells of a
// display of depth 8, 4 or 1, in place; indices near the colour of pixel
// `trans` (when >= 0) become `trans`. Nothing to do on direct-colour
// displays.
int gsetup_image_colors(IMG_report* img, int trans);
// Describes the image as an X image for the display: the data itself when
// it already is in the display's layout, else pixels converted into
// `buffer` (kept by the caller until the image is drawn). 0 or -1.
int gset_ximage_params(IMG_report* img, _XImage* ximg, std::vector<char>& buffer);
