// GIF89a files: the displayed picture or any image record written with a
// palette built from its own pixels, and GIF files read as 8-bit images with
// a colour table. The LZW coding is done here.
#pragma once

#include <cstdint>
#include <vector>

struct IMG_report;

// Writes the image; 1 on success, 0 when the file cannot be opened or
// written or the image layout cannot be read. The image is left unchanged.
int GIF_write(const char* name, const IMG_report* img);
// Writes the picture of the window; 1 on success, 0 on failure.
int GIF_dump(const char* name);
// Reads a GIF file into an 8-bit image with a colour table; mode 1 reads
// the header only (size and colour count). Returns 1 or 0.
int GIF_read(const char* name, IMG_report* img, int mode);
// Options of the writer: interlaced rows, a transparency extension naming
// the background colour. Each returns the previous setting.
int GIF_interlace(int flag);
int GIF_transparent(int flag);
// Puts the options back to their start-up state.
void GIF_reset();
// LZW-codes width x height palette indices (rows top first, interlaced when
// that option is on) with the given minimum code size, appending the image
// data sub-blocks (without the size byte and the terminator) to `out`.
void GIF_encode(const std::vector<uint8_t>& index, int width, int height, int code_size,
                std::vector<uint8_t>& out);
// Writes a whole GIF file's bytes: 1, or 0 with a warning when the file
// cannot be opened or written.
int GIF_write_bytes(const char* name, const std::vector<uint8_t>& out);
int GIF_get_interlace();
