// TIFF and GeoTIFF images: the first image directory walked directly (every
// tag traced at debug level), 8-bit grey samples in strips or tiles, raw or
// PackBits, and a geographic or Mercator domain from the GeoTIFF keys.
#pragma once

#include <cstddef>
#include <cstdint>

struct IMG_report;

// Reads the first image of a TIFF file. Returns 0, or -1 after an error
// message (unreadable file, not a TIFF file, a sample layout or compression
// that is not read, bad sizes). Short data leaves zeros and warns.
int SAT_read_TIFF(const char* name, IMG_report* image);

// Expands PackBits data into at most `out_size` bytes; returns the count
// produced.
size_t TIFF_unpack_bits(const uint8_t* in, size_t in_size, uint8_t* out, size_t out_size);
