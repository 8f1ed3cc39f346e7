// Helpers of the graphics kernel tests: rendering PostScript with
// Ghostscript on a fixed page and reading pixels with bounds checks.
#pragma once

#include <string>

#include "support/test_support.h"

// Grey value (mean of the channels) at column x, row y; -1 outside.
int grey_at(const Raster& r, int x, int y);
// Channels at (x, y); -1 outside.
void rgb_at(const Raster& r, int x, int y, int* red, int* green, int* blue);

// Renders `ps` at 72 dpi on a letter page (or cropped to the bounding box
// with `eps_crop`) with the Ghostscript `device` into `png_pattern` (may
// contain %d for several pages). Returns the Ghostscript exit status and its
// output in `err`.
int render_ps(const std::string& ps, const std::string& png_pattern, bool eps_crop,
              const char* device, std::string* err);
