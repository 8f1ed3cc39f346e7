// What the GIF and PNG writers share: reading the pixel values of any layout
// the workstation produces, and numbering them into a palette of at most 256
// colours in order of first appearance.
#pragma once

#include <cstdint>
#include <vector>

struct IMG_report;

struct RasterPalette {
  std::vector<uint32_t> values;  // source pixel value of each entry
  std::vector<uint8_t> rgb;      // red, green, blue bytes of each entry
  int size() const { return static_cast<int>(values.size()); }
};

// Checks the layout of `img` (size, depth, bits per pixel, bytes per line
// against the buffer) and returns its storage bits per pixel, or 0 after a
// message prefixed with `who` when the image cannot be read.
int RASTER_check(const IMG_report* img, const char* who);

// Turns the image into one palette index per pixel, `width` per row, rows
// top first; padding beyond the width of a row is skipped. Up to 256
// values each get an entry of their own colour, in order of first sight; a
// picture of more values is quantised to 256 entries. Channels of fewer
// than 8 bits are widened by repeating their bits. False (with a message)
// when the layout cannot be read.
bool RASTER_index(const IMG_report* img, const char* who, std::vector<uint8_t>& index,
                  RasterPalette& palette);

// The whole content of a file; false when it cannot be opened or read.
bool RASTER_read_file(const char* name, std::vector<uint8_t>& out);
// Writes `bytes` to a new file; false when it cannot be created or written
// (`opened` tells which).
bool RASTER_write_file(const char* name, const std::vector<uint8_t>& bytes, bool* opened);
