// GIF files: the header alone, then the whole file.
#include "fuzz/fuzz_support.h"
#include "image/img_tool.h"
#include "imgfile/gif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quiet();
  const std::string& path = fuzz::input_file(data, size);
  for (int mode : {1, 0}) {
    IMG_report image;
    IMG_init(&image);
    GIF_read(path.c_str(), &image, mode);
    IMG_free(&image);
  }
  return 0;
}
