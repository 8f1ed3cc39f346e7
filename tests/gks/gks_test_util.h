// Helpers of the graphics kernel tests: rendering PostScript with
// Ghostscript and reading the resulting PNG.
#pragma once

#include <string>
#include <vector>

struct Raster {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;  // 3 bytes per pixel, rows from the top
  // Grey value (mean of the channels) at column x, row y; -1 outside.
  int grey(int x, int y) const;
  // Channels at (x, y).
  void at(int x, int y, int* r, int* g, int* b) const;
};

// Reads a PNG file into `out`; false when it cannot be read.
bool read_png(const std::string& path, Raster* out);

// Renders `ps` at 72 dpi on a letter page (or cropped to the bounding box
// with `eps_crop`) into `png_pattern` (may contain %d for several pages).
// Returns the Ghostscript run status and its error output in `err`.
int render_ps(const std::string& ps, const std::string& png_pattern, bool eps_crop,
              const char* device, std::string* err);
