// HRIT/LRIT image segments carrying the broadcast's segment identification
// (record 128 of 10 bytes: spacecraft, channel, segment, planned first and
// last segment): Meteosat (SEVIRI and the older imager), MTSAT/Himawari and
// GOES relayed over the same broadcast.
//
// Naming one segment reads every segment of the same image found in its
// directory: the same spacecraft, channel, planned segments, image
// structure and navigation factors, and a time stamp within a minute,
// matched from the header records, whatever the files are called. Missing
// segments are blank lines (value 0) and are listed in one warning. The plot
// parameter "segment" (HRIT_set_one_segment) reads the named segment alone.
//
// Orientation comes from the navigation record alone, as the CGMS
// normalized geostationary projection defines it: column c = COFF +
// x CFAC / 2^16 and line l = LOFF + y LFAC / 2^16, with x the scan angle
// positive east and y the elevation positive south; LOFF counts from the
// segment's first line. Stored rows run north first and columns west first
// whatever the signs of the factors. SEVIRI's high-resolution visible
// channel is placed on its 11136 x 11136 grid by each segment's own COFF.
//
// Display values (one byte a pixel; 0 is kept for missing data):
// - brightness temperatures on the scale of the AREA and ABI infrared
//   images (ABI_temp_pixel), reflectances with the square-root stretch of
//   ABI (ABI_refl_pixel);
// - from the image data function record (count := value table, linearly
//   interpolated between the listed counts) when it gives kelvin or percent;
// - else, for SEVIRI, from the prologue of the same image: radiance =
//   offset + slope x count, then the brightness temperature of the
//   channel's constants, or the reflectance pi R / F;
// - else counts: 8-bit as they are, wider counts shifted right by
//   (significant bits - 8), the significant bits being the image data
//   function's $HALFTONE or 10 for 10- and 16-bit pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "geo/region.h"

struct IMG_report;

// What the display values of an HRIT image stand for (its `type`).
enum {
  HRIT_COUNTS = 0,
  HRIT_TEMPERATURE = 1,  // kelvin
  HRIT_REFLECTANCE = 2,  // factor, 0..1 and a little above
};

// The calibrated values behind an image as read (before remapping): the
// counts of each segment present, on the image's grid, and one table from
// count to physical value. A colour composite can take them channel by
// channel.
struct HRIT_values {
  int kind = HRIT_COUNTS;
  int width = 0, height = 0;  // the image's grid, north row and west column first
  Domain domain;              // the image's own domain
  std::vector<float> table;   // count -> value; NaN where there is none
  struct Part {
    int row0 = 0, rows = 0, col0 = 0, cols = 0;
    std::vector<uint16_t> counts;  // rows x cols, stored as the image
  };
  std::vector<Part> parts;
  // The count at a pixel of the grid, -1 where no segment was read.
  int count(int col, int row) const;
  // The physical value at a pixel, NaN where there is none.
  float value(int col, int row) const;
};

// 1 when the header records of `name` hold the broadcast's segment
// identification (the file is read by SAT_read_HRIT), 0 when not, -1 when
// the file cannot be read.
int HRIT_is_segment(const char* name);

// The scan a segment belongs to, from its header records: the spacecraft
// and channel of the segment identification and the time stamp.
struct HRIT_scan {
  int sat = 0, channel = 0;
  bool stamped = false;
  int64_t stamp = 0;  // seconds since 1958-01-01
};
// The scan of the image segment `name`; false when it is no readable image
// segment with the segment identification. Quiet.
bool HRIT_scan_of(const char* name, HRIT_scan* out);
// True when two segments are of one scan: the same spacecraft and time
// stamps within a minute (the channels may differ).
bool HRIT_same_scan(const HRIT_scan& a, const HRIT_scan& b);
// True for the spacecraft numbers of Meteosat Second Generation, whose
// channels 1..12 are SEVIRI's VIS006 ... HRV.
bool HRIT_is_seviri(int sat);
// A segment of channel `channel` of the same scan as the segment `name`:
// `name` itself when it is of that channel, else the first such segment in
// its directory (by file name). Empty when there is none. Quiet.
std::string HRIT_scan_segment(const char* name, int channel);

// Reads the image `name` is a segment of into `image` (source 60, type one
// of HRIT_COUNTS...), and its calibrated values into `values` when given.
// Returns 0, or -1 after one error message naming the file and the fault.
int SAT_read_HRIT(const char* name, IMG_report* image, HRIT_values* values);

// Read only the named segment (1), or the whole image (0, the default).
// Returns the previous setting.
int HRIT_set_one_segment(int on);

// The values of the last image read through the reader table (the frame
// loop), null when there is none; and forgetting them.
const HRIT_values* HRIT_last();
void HRIT_set_last(HRIT_values values);
void SAT_hrit_clear();
// Prints the temperature or reflectance under map point (x, y) of the
// current domain for the location readout. Returns 0, or -1 when there is
// none.
int SAT_hrit_print_value(float x, float y);

// The brightness temperature (K) of a SEVIRI infrared channel's radiance
// (mW m-2 sr-1 (cm-1)-1) with the constants of Meteosat-9; NaN for a
// channel without constants or a radiance of 0 or less.
double HRIT_seviri_temperature(int channel, double radiance);
