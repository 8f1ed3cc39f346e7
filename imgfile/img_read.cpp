// The image-file sniffer.
#include "imgfile/img_read.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "base/mess.h"
#include "image/img_tool.h"
#include "imgfile/gif.h"
#include "imgfile/png.h"
#include "imgfile/xdump.h"

namespace {

struct FileCloser {
  void operator()(FILE* f) const {
    if (f) fclose(f);
  }
};
using File = std::unique_ptr<FILE, FileCloser>;

}  // namespace

// Sniffs the first six bytes, skipping a leading "** " banner line, then hands the file name to
// one reader, which opens the file again itself.
int IMG_read(const char* name, IMG_report* image, int mode, int max_depth) {
  File f(name ? fopen(name, "rb") : nullptr);
  if (!f) {
    MESS_print(MESS_ERROR, "IMG_read: Unable to open image file: %s\n", name ? name : "");
    return 0;
  }
  uint8_t b[6] = {};
  size_t n = fread(b, 1, sizeof b, f.get());
  if (n >= 3 && memcmp(b, "** ", 3) == 0) {
    // A one-line text banner may precede the image.
    rewind(f.get());
    int c;
    while ((c = fgetc(f.get())) != EOF && c != '\n') {
    }
    memset(b, 0, sizeof b);
    n = fread(b, 1, sizeof b, f.get());
  }
  // The file is closed here, before the chosen reader opens it by name.
  f.reset();
  IMG_init(image);
  // The depth field passes the X window dump bound to the readers: 0 or less becomes 32.
  image->depth = max_depth > 0 ? max_depth : 32;
  int result = 0;
  if (n >= 3 && memcmp(b, "GIF", 3) == 0)
    result = GIF_read(name, image, mode);
  else if (n >= 4 && memcmp(b + 1, "PNG", 3) == 0)
    result = PNG_read(name, image, mode);
  else if (n >= 3 && memcmp(b, "ZOR", 3) == 0)
    result = IMG_read_zor(name, image, mode);
  else
    result = XWD_read(name, image, mode);
  if (result == 0) IMG_free(image);
  return result;
}
