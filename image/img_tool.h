// The in-memory image record every reader fills and every writer takes, and
// the native image file ("ZORIMG" / "ZORIMGZ").
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/date.h"
#include "geo/region.h"

// One colour table entry, intensities 0.0 to 1.0.
struct IMG_color {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
};

enum {
  IMG_DATIM_LEN = 50,  // datim holds at most 49 characters
  IMG_INFO_LEN = 75,   // info holds at most 74 characters
};

// Pixels that stay outside the record's own buffer, read where they are.
// Either left in the file they were read from, mapped read-only: a large
// raster is read without copying it; the remap reads them where they are,
// and IMG_own gives the record a buffer of its own for every other use. A
// file shortened in place while it is mapped would kill the process on the
// first touch of a page past its new end (SIGBUS); such pages are replaced
// by zero pages instead, the mapping is marked torn, and its end says so in
// one warning naming the file, like a file that ends early. Or borrowed
// from their owner (a workstation's picture handed to a file writer): no
// slot (-1), nothing to unmap.
struct IMG_mapping {
  IMG_mapping(void* base, size_t length, const uint8_t* pixels, size_t size, int slot, std::string name)
      : base(base), length(length), pixels(pixels), size(size), slot(slot), name(std::move(name)) {}
  ~IMG_mapping();
  IMG_mapping(const IMG_mapping&) = delete;
  IMG_mapping& operator=(const IMG_mapping&) = delete;
  // True once a page of the mapping was found missing from its file.
  bool torn() const;
  void* base;
  size_t length;
  const uint8_t* pixels;
  size_t size;
  int slot;
  std::string name;
};

// The record owns its pixel buffer and colour table; copying the record
// copies both (mapped pixels are shared, never written).
struct IMG_report {
  int source = 0;   // input type of the reader: 50 native, 51 AREA, 53 GINI, 55 Unisys, 59 TIFF
  int type = 0;     // reader-specific product type
  int version = 0;  // format version of the source
  char datim[IMG_DATIM_LEN] = {};
  Date date;
  char info[IMG_INFO_LEN] = {};
  int width = 0;
  int height = 0;
  int depth = 0;  // bits of information per pixel
  float xres = 0.0f;
  float yres = 0.0f;
  float xoff = 0.0f;
  float yoff = 0.0f;
  int bits_pixel = 0;  // storage bits per pixel
  int bytes_line = 0;  // bytes per stored row, padding included
  int byte_order = 1;  // 1 most significant byte first
  int color_type = 0;
  int num_colors = 0;  // entries of `colors` in use; 0 = no colour table
  unsigned int red = 0;
  unsigned int grn = 0;
  unsigned int blu = 0;
  std::vector<IMG_color> colors;
  int trans_color = -1;
  Domain domain;              // proj -9999 when the image has none
  // Pixels located through a coordinate system of PROJ rather than through
  // `domain`: the PROJ pipeline from longitude/latitude (degrees) to the
  // grid's coordinates, and the affine transform from a pixel corner
  // (column, row) to those coordinates (c0 + c1 col + c2 row, r0 + r1 col +
  // r2 row, GDAL's order). Empty when the domain or the satellite navigation
  // locates the pixels.
  std::string crs;
  double crs_transform[6] = {0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
  std::vector<uint8_t> data;  // height rows of bytes_line bytes, top row first
  // When set, the pixels are here instead of in `data` (which is empty).
  std::shared_ptr<const IMG_mapping> mapped;
};

int IMG_init(IMG_report* image);
int IMG_free(IMG_report* image);
// Deep copy: the destination gets its own pixels and colour table.
int IMG_copy(IMG_report* dest, const IMG_report* src);
int IMG_print(uint32_t level, const IMG_report* image);
// The pixels wherever they are (the record's buffer or its mapped file) and
// their number of bytes.
const uint8_t* IMG_pixels(const IMG_report* image);
size_t IMG_pixel_bytes(const IMG_report* image);
// Copies mapped pixels into the record's own buffer and lets the mapping
// go; nothing to do for a record whose pixels are its own. Returns 1.
int IMG_own(IMG_report* image);
// Maps `size` bytes of the open file `fd` from byte `offset` read-only, its
// pages brought in as they are first read (a picture of part of the image
// reads only that part); null when the file cannot be mapped (the
// caller reads it instead). `name` names the file in the warning of a torn
// mapping.
std::shared_ptr<const IMG_mapping> IMG_map_file(int fd, int64_t offset, size_t size, const char* name = nullptr);
// Pixels that stay where their owner keeps them, for a record that only
// reads them while the owner leaves them alone.
std::shared_ptr<const IMG_mapping> IMG_borrow(const uint8_t* pixels, size_t size);

// Reads a native image file: 1 success, -1 unreadable or invalid file,
// 0 when the pixel buffer cannot be allocated.
int IMG_read_zor(const char* name, IMG_report* image, int mode);
// Writes a native image file, compressed when `compress` is 1. Returns 1,
// or 0 when the image cannot be stored or the file cannot be written.
int IMG_write(const char* name, const IMG_report* image, int compress);

// A compressed native file that is still being written is waited for: at
// most `retries` pauses of `seconds` (10 of 1.0 by default). Returns the
// previous retry count.
int IMG_set_zor_wait(int retries, float seconds);
