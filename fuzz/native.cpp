// Native image files, plain and compressed: the header alone, then the
// whole file. A short compressed file is not waited for (the reader would
// pause for it to grow, as for a file still being written).
#include "fuzz/fuzz_support.h"
#include "image/img_tool.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quiet();
  static const int no_wait = IMG_set_zor_wait(0, 0.0f);
  (void)no_wait;
  const std::string& path = fuzz::input_file(data, size);
  for (int mode : {1, 0}) {
    IMG_report image;
    IMG_init(&image);
    IMG_read_zor(path.c_str(), &image, mode);
    IMG_free(&image);
  }
  return 0;
}
