#include "gks/gks_img.h"

#include "gks/gks.h"
#include "gks/gks_ps.h"
#include "sat/img_tool.h"

int gload_image(IMG_report* img, int x, int y) {
  if (!img || !gchk_graphics()) return 0;
  if (gtype_is_PS()) gps_image(img, x, y);
  return 0;
}

int goverlay_image(IMG_report* img, const char* background, int x, int y) {
  (void)background;
  if (!img || !gchk_graphics()) return 0;
  // A file device has no transparency: the image is drawn as it is.
  if (gtype_is_PS()) gps_image(img, x, y);
  return 0;
}

int gread_image_file(const char* name, IMG_report* img) { return IMG_read(name, img, 0); }

int goverlay_image_file(const char* name, const char* background, int x, int y) {
  IMG_report img;
  IMG_init(&img);
  if (gread_image_file(name, &img) < 1) return -1;
  goverlay_image(&img, background, x, y);
  IMG_free(&img);
  return 0;
}
