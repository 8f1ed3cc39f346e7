/*
 * Opens a window workstation through the drawing layer, sets world coordinates to one unit per
 * window pixel with y pointing up, and defines five test colours. xt_open must run before xt_fill
 * or xt_read. xt_fill takes pixel rows counted from the top and turns them into world y with
 * xt_wy. xt_rgb decodes a read-back picture through either its colour table or its channel masks.
 * X11Test resets the shared drawing, resource and message state before each test and closes the
 * workstation afterwards.
 */
#include "gks/x11_test_util.h"

#include "base/flag.h"
#include "gks/gks_colr.h"
#include "gks/gks_img.h"
#include "gks/gks_evnt.h"
#include "gks/gks_loop.h"
#include "gks/gks_zoom.h"

void xt_open(int type, const std::string& conn) {
  int ws = 1, t = type;
  GPH_begin(&ws, conn.c_str(), &t);
  Glim view;
  GPH_reset(&ws, &t, 0.0f, &view);
  int w = 0, h = 0;
  gget_win_size(&w, &h);
  Glim world;
  world.x_min = 0;
  // The world spans 0..w-1, so a 640-pixel-wide window gives x from 0 to 639, one unit per pixel.
  world.x_max = float(w - 1);
  world.y_min = 0;
  world.y_max = float(h - 1);
  GPH_win(2, &world);
  GPH_trans(2);
  GPH_set_color(XT_BLACK, 0, 0, 0);
  GPH_set_color(XT_WHITE, 1, 1, 1);
  GPH_set_color(XT_RED, 1, 0, 0);
  GPH_set_color(XT_GREEN, 0, 1, 0);
  GPH_set_color(XT_BLUE, 0, 0, 1);
}

void xt_close() {
  if (gchk_graphics()) GPH_end(1);
  GPH_reset_state();
}

std::array<int, 3> xt_rgb(const IMG_report& img, int x, int y) {
  std::array<int, 3> out = {-1, -1, -1};
  // A pixel outside the picture gives -1 in every channel, which can never equal a real colour.
  if (x < 0 || y < 0 || x >= img.width || y >= img.height) return out;
  const int bytes = img.bits_pixel / 8;
  const uint8_t* p = img.data.data() + size_t(y) * size_t(img.bytes_line) + size_t(x) * size_t(bytes);
  unsigned long v = 0;
  // Byte order 1 takes the first byte as most significant: bytes 0x12 0x34 give 0x1234, and the
  // other order gives 0x3412.
  if (img.byte_order == 1) {
    for (int k = 0; k < bytes; ++k) v = (v << 8) | p[k];
  } else {
    for (int k = bytes - 1; k >= 0; --k) v = (v << 8) | p[k];
  }
  // Shifts a channel down to its lowest mask bit and scales it to 0..255. With mask 0xF800 the
  // shift is 11 and max is 31, so a channel value of 31 gives 255.
  auto chan = [&](unsigned long mask) {
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    const unsigned long max = mask >> shift;
    return int(((v & mask) >> shift) * 255 / max);
  };
  if (img.color_type == 1 && img.num_colors > 0) {
    // A colour-mapped index past the end of the table falls back to entry 0.
    const IMG_color& c = img.colors[v < img.colors.size() ? v : 0];
    return {int(c.r * 255 + 0.5f), int(c.g * 255 + 0.5f), int(c.b * 255 + 0.5f)};
  }
  return {chan(img.red), chan(img.grn), chan(img.blu)};
}

IMG_report xt_read() {
  IMG_report img;
  EXPECT_EQ(gget_image(&img), 1);
  return img;
}

float xt_wy(int row) {
  int w = 0, h = 0;
  gget_win_size(&w, &h);
  // Row 0 is the top of the window, which is world y h-1 because y points up.
  return float(h - 1 - row);
}

void xt_fill(int color, int x0, int y0, int x1, int y1) {
  gset_fill_colr_ind(color);
  gset_fill_int_style(GSOLID);
  Gpt p[4];
  p[0] = {float(x0), xt_wy(y0)};
  // Using x1 + 1 and y1 + 1 for the far edges makes the filled area cover column x1 and row y1 as
  // well.
  p[1] = {float(x1 + 1), xt_wy(y0)};
  p[2] = {float(x1 + 1), xt_wy(y1 + 1)};
  p[3] = {float(x0), xt_wy(y1 + 1)};
  gfill_area(4, p);
}

void X11Test::SetUp() {
  XT_REQUIRE_X();
  RES_reset();
  MESS_reset();
  MESS_set_str("warn");
  GPH_reset_state();
  // Black background unless a test asks for inverse colours, which a colour
  // PostScript or raster workstation opened earlier in the process leaves on.
  gset_inverse(0);
  gset_mouse_callback(nullptr);
  gset_refresh_callback(0, nullptr);
}

void X11Test::TearDown() {
  // The workstation is closed first, and only then are the callbacks cleared.
  xt_close();
  gset_mouse_callback(nullptr);
  gset_refresh_callback(0, nullptr);
}
