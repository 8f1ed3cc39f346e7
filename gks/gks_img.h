// Image primitives: raster images into the current viewport of the
// workstation, with or without a transparent colour.
#pragma once

struct IMG_report;

// Draws the image into the current viewport, offset by (x, y) pixels; a
// negative offset aligns it to the right (bottom) edge. Returns 0.
int gload_image(IMG_report* img, int x, int y);
// Draws the image over what is drawn, leaving `background` (a colour name;
// empty or null for the kernel background) transparent. Window types only.
int goverlay_image(IMG_report* img, const char* background, int x, int y);
// Reads an image file and overlays it.
int goverlay_image_file(const char* name, const char* background, int x, int y);
int gread_image_file(const char* name, IMG_report* img);
// Reads the picture of the window back into `img` (reset first) for the
// image file writers; 1 on success, 0 when there is no window to read.
int gget_image(IMG_report* img);
