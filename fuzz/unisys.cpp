// Unisys image files.
#include "fuzz/fuzz_support.h"
#include "image/img_tool.h"
#include "sat/unisys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quiet();
  IMG_report image;
  // The reader's return value is ignored; only its handling of the input matters here.
  SAT_read_Unisys(fuzz::input_file(data, size).c_str(), &image);
  IMG_free(&image);
  return 0;
}
