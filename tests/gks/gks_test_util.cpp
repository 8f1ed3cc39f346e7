#include "gks/gks_test_util.h"

#include <png.h>

#include <cstring>

#include "support/test_support.h"

int Raster::grey(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return -1;
  size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
  return (rgb[i] + rgb[i + 1] + rgb[i + 2]) / 3;
}

void Raster::at(int x, int y, int* r, int* g, int* b) const {
  *r = *g = *b = -1;
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
  *r = rgb[i];
  *g = rgb[i + 1];
  *b = rgb[i + 2];
}

bool read_png(const std::string& path, Raster* out) {
  png_image image;
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  out->width = int(image.width);
  out->height = int(image.height);
  out->rgb.assign(PNG_IMAGE_SIZE(image), 0);
  if (!png_image_finish_read(&image, nullptr, out->rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  return true;
}

int render_ps(const std::string& ps, const std::string& png_pattern, bool eps_crop,
              const char* device, std::string* err) {
  std::vector<std::string> argv = {"/usr/bin/gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE",
                                   std::string("-sDEVICE=") + device, "-r72"};
  if (eps_crop) {
    argv.push_back("-dEPSCrop");
  } else {
    argv.push_back("-sPAPERSIZE=letter");
    argv.push_back("-dFIXEDMEDIA");
  }
  argv.push_back("-sOutputFile=" + png_pattern);
  argv.push_back(ps);
  RunResult r = run_program(argv);
  if (err) *err = r.err + r.out;
  return r.status;
}
