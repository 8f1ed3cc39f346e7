// AWIPS GINI satellite images: an optional WMO text header, the 512-byte
// product definition block and one byte per pixel, stored raw, as
// back-to-back zlib streams (the broadcast form) or as one grey PNG.
#pragma once

struct IMG_report;
struct SAT_probe;

// Quiet test of the first bytes: a product definition block (behind a text
// header, or at the start of the first zlib stream) with a known projection,
// a real date and a sane size.
bool GINI_identify(const SAT_probe& probe);

// Reads a GINI file into `image`, its domain in Mercator, Lambert conformal
// or polar stereographic projection. The layout (raw, zlib streams or PNG)
// is recognised from the bytes, so input types 53 and 54 both end here.
// Returns 0, or -1 after one error message. Short or corrupt compressed
// data leaves zeros in the rest of the image, warns and returns 0.
int SAT_read_AWIP(const char* name, IMG_report* image);
