// JPEG data of LRIT segments, decoded from memory. Two builds of libjpeg
// are used side by side: 12-bit samples and 8-bit samples, chosen by the
// precision the frame header states.
#pragma once

#include <cstddef>
#include <cstdint>

// Sample precision from the JPEG frame header, 0 when none is found.
int LRIT_jpeg_precision(const uint8_t* data, size_t n);

// Decode one grey image of exactly cols x lines samples into `out` (cols x
// lines bytes), each sample shifted right by `shift` and cut to 0..255;
// xdir/ydir -1 mirror columns/rows. Return 0, or -1 after an error message
// naming the file `name`. Damaged data that still decodes warns and returns 0.
int LRIT_decode_jpeg12(const uint8_t* data, size_t n, int cols, int lines, int shift, int xdir,
                       int ydir, uint8_t* out, const char* name);
int LRIT_decode_jpeg8(const uint8_t* data, size_t n, int cols, int lines, int shift, int xdir,
                      int ydir, uint8_t* out, const char* name);
