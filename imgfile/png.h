// PNG files through libpng: pictures written as 8-bit palette images with
// a palette built from their own pixels, and PNG files read as images.
#pragma once

struct IMG_report;

// Writes the picture of the window; 1 on success, 0 on failure.
int PNG_dump(const char* name);
// Writes the image as an 8-bit palette PNG; 1 or 0.
int PNG_write(const char* name, const IMG_report* img);
// Reads a PNG file; type 1 reads the header only (size, depth, bytes per
// line). Returns 1 or 0.
int PNG_read(const char* name, IMG_report* img, int type);
