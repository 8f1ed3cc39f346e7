// X window dump (XWD) files: the window picture written in the ZPixmap
// layout with its colour entries, and such files read as images.
#pragma once

struct IMG_report;

// Writes the picture of the window; 1 on success, 0 on failure.
int XWD_dump(const char* name);
// Writes the image as an XWD file; 1 or 0.
int XWD_write(const char* name, const IMG_report* img);
// Reads an XWD file. The image's `depth` on entry is the largest depth
// accepted. Returns 1 or 0.
int XWD_read(const char* name, IMG_report* img, int type);
