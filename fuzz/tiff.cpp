// TIFF and GeoTIFF files, read through GDAL (and the make/model tags
// through libtiff): whatever the damage, the reader ends with 0 or -1 and
// keeps GDAL's complaints as its own message.
#include "fuzz/fuzz_support.h"
#include "image/img_tool.h"
#include "sat/tiff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quiet();
  IMG_report image;
  SAT_read_TIFF(fuzz::input_file(data, size).c_str(), &image);
  IMG_free(&image);
  SAT_tiff_clear();
  return 0;
}
