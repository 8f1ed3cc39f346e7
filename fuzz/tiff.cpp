// TIFF and GeoTIFF files.
#include "fuzz/fuzz_support.h"
#include "image/img_tool.h"
#include "sat/tiff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quiet();
  IMG_report image;
  SAT_read_TIFF(fuzz::input_file(data, size).c_str(), &image);
  IMG_free(&image);
  return 0;
}
