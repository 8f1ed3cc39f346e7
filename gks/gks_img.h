// Image primitives: raster images into the current viewport of the
// workstation, with or without a transparent colour, and the picture read
// back for the image file writers. Each device does its own pixel work.
#pragma once

struct IMG_report;

// Draws the image into the current viewport, offset by (x, y) pixels; a
// negative offset aligns it to the right (bottom) edge. Returns 0, or -1
// when no workstation is open or the image cannot be drawn. A device that
// draws no images (HPGL, metafile) says so once and returns 0.
int gload_image(IMG_report* img, int x, int y);
// Draws the image over what is drawn, leaving `background` (a colour name;
// empty or null for the kernel background) transparent. Devices without
// transparency (paper) draw the image as it is.
int goverlay_image(IMG_report* img, const char* background, int x, int y);
// Reads the picture of the drawable in use back into `img` (reset first)
// for the image file writers: 1 on success, 0 when the device has no
// picture or it cannot be read.
int gget_image(IMG_report* img);
// The same for a writer that only reads the picture at once: the pixels are
// borrowed from the device where it keeps them in memory (they change with
// the next drawing call) and copied otherwise.
int gget_image_view(IMG_report* img);
// For the devices: checks that the record's depth is one they draw (0, 8 or
// 24) and that it holds the rows its size says; reports under `fn` and
// returns false otherwise.
bool gcheck_image(const char* fn, const IMG_report* img);
// For the devices: the colour (0..1 per channel) of pixel (x, y) of a
// record, indexed through its colour table, grey without one, or direct
// colour through its channel masks.
void gimage_rgb(const IMG_report* img, int x, int y, float* r, float* g, float* b);

// Image files reach the kernel through a reader that the plot layer
// registers (the kernel itself knows no file format): it fills the record
// and returns 1, or 0 (or less) when the file cannot be read. Returns the
// previous reader.
typedef int (*Gimage_reader)(const char* name, IMG_report* img);
Gimage_reader gset_image_reader(Gimage_reader f);
// Reads an image file through the registered reader; 0 without one.
int gread_image_file(const char* name, IMG_report* img);
// Reads an image file and overlays it: 0, or -1 when it cannot be read.
int goverlay_image_file(const char* name, const char* background, int x, int y);
