// X window dump files, read as 8-bit and as deep images.
#include "fuzz/fuzz_support.h"
#include "image/img_tool.h"
#include "imgfile/xdump.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quiet();
  const std::string& path = fuzz::input_file(data, size);
  for (int depth : {8, 24}) {
    IMG_report image;
    IMG_init(&image);
    image.depth = depth;
    XWD_read(path.c_str(), &image, 0);
    IMG_free(&image);
  }
  return 0;
}
