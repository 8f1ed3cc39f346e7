// Reading any supported image file: the reader is chosen from the first
// bytes (GIF, PNG, native image file, else X window dump).
#pragma once

struct IMG_report;

// Reads the image file `name`. `max_depth` bounds the depth an X window
// dump may hold (the depth of the window it is to be shown in; 0 or less
// takes any depth). Returns the reader's result, 0 when the file cannot be
// opened or read.
int IMG_read(const char* name, IMG_report* image, int mode, int max_depth = 0);
