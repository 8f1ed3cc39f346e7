// The raster workstation draws what the X11 window draws, pixel for pixel:
// the same calls on both devices (thin, dashed, closed and clipped lines,
// solid, patterned and hollow fills, markers with shadows, stroke text,
// images and overlays, frames) give the same picture read back.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "base/resrc.h"
#include "gks/gks.h"
#include "gks/gks_img.h"
#include "gks/gks_loop.h"
#include "gks/gph.h"
#include "gks/x11_test_util.h"
#include "image/img_tool.h"

namespace {

constexpr int kW = 240, kH = 180;

// A random scene drawn through the kernel into the open workstation.
void draw_scene(unsigned seed, bool wide) {
  std::mt19937 rng(seed);
  auto coord = [&](int lo, int hi) { return float(lo + int(rng() % unsigned(hi - lo))); };
  // A viewport smaller than the window clips everything drawn in it.
  Glim vp{0.05f, 0.95f, 0.08f, 0.7f};
  Glim world{0.0f, 100.0f, 0.0f, 80.0f};
  GPH_view(3, &vp);
  GPH_win(3, &world);
  GPH_trans(3);
  for (int i = 0; i < 40; ++i) {
    const int n = 2 + int(rng() % 6);
    std::vector<Gpt> p(static_cast<size_t>(n));
    for (Gpt& q : p) q = {coord(-20, 120), coord(-20, 100)};
    if (i % 5 == 0) p.back() = p.front();  // closed
    gset_line_colr_ind(XT_WHITE + int(rng() % 4));
    const bool thick = wide && i % 4 == 0;
    // Wide lines solid: dashes of wide lines follow the server only roughly.
    gset_linetype(thick ? 1 : 1 + int(rng() % 4));
    gset_linewidth(thick ? 3.0f : 0.0f);
    gpolyline(n, p.data());
  }
  gset_linetype(1);
  gset_linewidth(0);
  for (int i = 0; i < 12; ++i) {
    const int n = 3 + int(rng() % 5);
    std::vector<Gpt> p(static_cast<size_t>(n));
    for (Gpt& q : p) q = {coord(-10, 110), coord(-10, 90)};
    gset_fill_colr_ind(XT_RED + int(rng() % 3));
    const int style = int(rng() % 3);
    gset_fill_int_style(style == 0 ? GSOLID : style == 1 ? GPAT : GHOLLOW);
    if (style == 1) gset_fill_style_ind(1 + int(rng() % 5));
    gfill_area(n, p.data());
  }
  gset_font_drop(2);
  for (int t = 1; t <= 5; ++t) {
    gset_marker_type(t);
    gset_marker_size(1.0f + float(t));
    gset_marker_colr_ind(XT_GREEN);
    Gpt m[2] = {{coord(0, 100), coord(0, 80)}, {coord(0, 100), coord(0, 80)}};
    gpolymarker(2, m);
  }
  gset_text_colr_ind(XT_WHITE);
  gset_char_ht(6.0f);
  Gpt at{10.0f, 40.0f};
  GPH_pprint(&at, "Sat 12Z 45N");
  gset_font_drop(0);
  gset_text_width(wide ? 3.0f : 0.0f);
  at = {20.0f, 10.0f};
  GPH_pprint(&at, "IR 10.7");

  // An indexed image in the corner of the viewport, an overlay with black
  // left transparent over it, one aligned to the right edge.
  IMG_report img;
  IMG_init(&img);
  img.width = 50;
  img.height = 30;
  img.depth = 8;
  img.bits_pixel = 8;
  img.bytes_line = 50;
  img.num_colors = 4;
  img.colors = {{0, 0, 0}, {0.3f, 0.6f, 0.9f}, {1, 1, 0}, {0.5f, 0.5f, 0.5f}};
  img.data.resize(50 * 30);
  for (size_t k = 0; k < img.data.size(); ++k) img.data[k] = uint8_t((k / 7 + k % 50) % 4);
  IMG_report over = img;
  ASSERT_EQ(gload_image(&img, 5, 5), 0);
  ASSERT_EQ(goverlay_image(&over, "", 20, 12), 0);
  over = img;
  ASSERT_EQ(goverlay_image(&over, "black", -3, -4), 0);
}

IMG_report picture(int type, unsigned seed, bool wide) {
  gset_win_title("Raster_test");
  gset_win_size(kW, kH);
  xt_open(type);
  draw_scene(seed, wide);
  IMG_report img = xt_read();
  xt_close();
  return img;
}

int differences(const IMG_report& a, const IMG_report& b) {
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
  int bad = 0;
  for (int y = 0; y < std::min(a.height, b.height); ++y)
    for (int x = 0; x < std::min(a.width, b.width); ++x) bad += xt_rgb(a, x, y) != xt_rgb(b, x, y);
  return bad;
}

class RasterSameAsWindow : public X11Test {};

TEST_F(RasterSameAsWindow, ThinLinesFillsMarkersTextAndImages) {
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    const IMG_report win = picture(GWS_WIN, seed, false);
    const IMG_report ras = picture(GWS_RAST, seed, false);
    EXPECT_EQ(differences(win, ras), 0);
    // The picture read back is the window's: same layout and name.
    EXPECT_EQ(ras.bits_pixel, win.bits_pixel);
    EXPECT_EQ(ras.byte_order, win.byte_order);
    EXPECT_EQ(ras.red, win.red);
    EXPECT_STREQ(ras.info, win.info);
  }
}

// Wide lines (lines and text of width 2 and more) are polygons of the
// raster's own: a pixel here and there differs from the server's wide-line
// code.
TEST_F(RasterSameAsWindow, WideLinesWithinHalfAPercent) {
  const IMG_report win = picture(GWS_WIN, 7, true);
  const IMG_report ras = picture(GWS_RAST, 7, true);
  EXPECT_LT(differences(win, ras), kW * kH / 200);
}

// Frames: each drawn into its own surface, copied to the picture when shown,
// cleared when created again.
TEST_F(RasterSameAsWindow, Frames) {
  std::vector<IMG_report> got[2];
  for (int k = 0; k < 2; ++k) {
    gset_win_size(kW, kH);
    xt_open(k == 0 ? GWS_WIN : GWS_RAST);
    for (int f = 0; f < 3; ++f) {
      ASSERT_EQ(gselect_frame(gcreate_frame(f)), 1);
      xt_fill(XT_RED + f, 10 * f, 10, 10 * f + 30, 40);
      gdisplay_frame(f);
    }
    gselect_frame(1);
    got[k].push_back(xt_read());
    gselect_frame(GFRAME_BASE);
    got[k].push_back(xt_read());  // the last frame shown
    gcopy_frame(0, 2);
    gselect_frame(0);
    got[k].push_back(xt_read());
    xt_close();
  }
  for (size_t i = 0; i < got[0].size(); ++i) EXPECT_EQ(differences(got[0][i], got[1][i]), 0) << i;
  EXPECT_EQ(xt_rgb(got[1][1], 45, 20), (std::array<int, 3>{0, 0, 255}));
  EXPECT_EQ(xt_rgb(got[1][0], 35, 20), (std::array<int, 3>{0, 255, 0}));
}

}  // namespace
