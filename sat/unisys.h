// Unisys satellite images: a short text header of keyword tokens ended by
// "end", inside an image of one byte a pixel (the header takes the place of
// the first pixels, which read as 0).
#pragma once

struct IMG_report;

// Reads a Unisys image file. Returns 0, or -1 after an error message. The
// resource "grid_domain", when set, replaces the domain the header gives.
int SAT_read_Unisys(const char* name, IMG_report* image);
