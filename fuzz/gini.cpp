// AWIPS GINI files (text header, product definition block, raw, zlib or PNG data).
#include "fuzz/fuzz_support.h"
#include "image/img_tool.h"
#include "sat/gini.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quiet();
  IMG_report image;
  SAT_read_AWIP(fuzz::input_file(data, size).c_str(), &image);
  IMG_free(&image);
  return 0;
}
