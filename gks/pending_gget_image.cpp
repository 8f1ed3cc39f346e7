// Stand-in for reading the window picture back until the X11 workstation
// provides it: there is never a window to read.
#include "base/mess.h"
#include "gks/gks_img.h"
#include "sat/img_tool.h"

int gget_image(IMG_report* img) {
  IMG_init(img);
  MESS_print(MESS_WARN, "gget_image: No window to read\n");
  return 0;
}
