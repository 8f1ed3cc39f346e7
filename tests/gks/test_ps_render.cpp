// PostScript output rendered by Ghostscript: lines of every type and width,
// markers, filled areas, a grey image and clipping land on the page where
// they must, in portrait and landscape, grey and colour.
#include <gtest/gtest.h>

#include "gks/colors.h"

#include <cmath>
#include <string>
#include <vector>

#include "base/flag.h"
#include "base/mess.h"
#include "base/resrc.h"
#include "gks/gks.h"
#include "gks/gks_dev.h"
#include "gks/gks_ps.h"
#include "gks/gks_test_util.h"
#include "gks/gph.h"
#include "support/test_support.h"

namespace {

struct Orientation {
  bool portrait;
  bool color;
};

// Opens a PostScript workstation through the drawing layer and makes the
// world coordinates of transform 2 equal to the points of the drawing
// surface. Returns the surface size.
void open_points_world(const std::string& conn, int* w, int* h) {
  int ws = 1, type = GWS_PS;
  GPH_begin(&ws, conn.c_str(), &type);
  Glim view;
  GPH_reset(&ws, &type, 0.0f, &view);
  gget_win_size(w, h);
  Glim world;
  world.x_min = 0;
  world.x_max = float(*w - 1);
  world.y_min = 0;
  world.y_max = float(*h - 1);
  GPH_win(2, &world);
  GPH_trans(2);
  GPH_set_color(0, 1, 1, 1);
  GPH_set_color(1, 0, 0, 0);
  GPH_set_color(2, 1, 0, 0);
  GPH_set_color(3, 0, 0, 1);
}

// Page pixel (72 dpi, letter) of a point of the drawing surface.
void to_pixel(bool portrait, float x, float y, int* col, int* row) {
  if (portrait) {
    *col = int(std::floor(x + 18));
    *row = int(std::floor(792 - (y + 18)));
  } else {
    *col = int(std::floor(594 - y));
    *row = int(std::floor(792 - (x + 18)));
  }
}

class PsRender : public ::testing::TestWithParam<Orientation> {
 protected:
  void SetUp() override {
    RES_reset();
    MESS_reset();
    MESS_set_str("warn");  // keep the test output quiet
    GPH_reset_state();
    CLR_reset();  // colour images here assume no colour table is loaded
  }
  void TearDown() override {
    if (gchk_graphics()) GPH_end(1);
    GPH_reset_state();
  }
  int grey(float x, float y) const {
    int c, r;
    to_pixel(GetParam().portrait, x, y, &c, &r);
    return grey_at(raster, c, r);
  }
  void rgb(float x, float y, int* r, int* g, int* b) const {
    int c, w;
    to_pixel(GetParam().portrait, x, y, &c, &w);
    rgb_at(raster, c, w, r, g, b);
  }
  // Counts dark and light samples along the centre of a horizontal line.
  void scan(float x0, float x1, float y, int* dark, int* light) const {
    *dark = *light = 0;
    for (float x = x0 + 0.5f; x < x1; x += 1.0f) {
      int g = grey(x, y);
      if (g < 80) ++*dark;
      if (g > 200) ++*light;
    }
  }
  TempDir dir;
  Raster raster;
};

TEST_P(PsRender, PrimitivesLandWhereDrawn) {
  const Orientation o = GetParam();
  const std::string ps = dir.file("plot.ps");
  std::string conn = ps + (o.portrait ? ",port" : ",land") + (o.color ? ",color" : ",gray");
  int w = 0, h = 0;
  open_points_world(conn, &w, &h);
  EXPECT_EQ(w, o.portrait ? 576 : 756);
  EXPECT_EQ(h, o.portrait ? 756 : 576);

  // Thick solid line, then every dash type.
  gset_line_colr_ind(1);
  gset_linewidth(20);
  GPH_line(40, 40.5f, 240, 40.5f);
  for (int t = 2; t <= 5; ++t) {
    gset_linetype(t);
    gset_linewidth(float(4 * t));
    float y = 40.5f + 30.0f * float(t - 1);
    GPH_line(40, y, 240, y);
  }
  gset_linetype(1);
  gset_linewidth(1);
  GPH_line(40, 200.5f, 240, 200.5f);

  // Solid fill in colour 2; a pattern fill draws nothing on paper.
  gset_fill_colr_ind(2);
  GPH_frect(300, 40, 400, 120);
  gset_fill_int_style(GPAT);
  GPH_frect(300, 140, 400, 180);
  gset_fill_int_style(GSOLID);

  // Markers: square, circle and plus of half-size 10.
  gset_marker_colr_ind(1);
  gset_marker_size(2);
  gset_marker_width(5);
  gset_marker_type(6);
  GPH_mark(100.5f, 300.5f);
  gset_marker_type(4);
  GPH_mark(160.5f, 300.5f);
  gset_marker_type(2);
  GPH_mark(220.5f, 300.5f);

  // A grey image in a viewport that is not centred on the page.
  const float s = float(std::max(w, h) - 1);
  Glim vp;
  vp.x_min = 400 / s;
  vp.x_max = 500 / s;
  vp.y_min = 300 / s;
  vp.y_max = 350 / s;
  Glim win;
  win.x_min = 400;
  win.x_max = 500;
  win.y_min = 300;
  win.y_max = 350;
  GPH_view(3, &vp);
  GPH_win(3, &win);
  GPH_trans(3);
  std::vector<uint8_t> pix(100 * 50);
  for (int r = 0; r < 50; ++r)
    for (int c = 0; c < 100; ++c) pix[size_t(r * 100 + c)] = r < 25 ? (c < 50 ? 40 : 120) : 200;
  GksImage img;
  img.width = 100;
  img.height = 50;
  img.bytes_line = 100;
  img.data = pix.data();
  gps_image(img, 0, 0);
  // A line across the viewport is clipped to it.
  gset_linewidth(10);
  GPH_line(380, 326.5f, 520, 326.5f);
  ASSERT_EQ(GPH_end(1), 0);

  std::string err;
  const std::string png = dir.file("plot.png");
  ASSERT_EQ(render_ps(ps, png, false, o.color ? "png16m" : "pnggray", &err), 0) << err;
  EXPECT_EQ(err.find("Error"), std::string::npos) << err;
  ASSERT_TRUE(read_png(png, raster));
  ASSERT_EQ(raster.width, 612);
  ASSERT_EQ(raster.height, 792);

  // Solid thick line, and white beside it.
  EXPECT_LT(grey(140.5f, 40.5f), 60);
  EXPECT_GT(grey(140.5f, 52.5f), 200);
  // Dash type 2 ([6] 0): on 40-46, off 46-52, on 52-58.
  EXPECT_LT(grey(43, 70.5f), 60);
  EXPECT_GT(grey(49, 70.5f), 200);
  EXPECT_LT(grey(55, 70.5f), 60);
  // Dash type 4 ([6 6 3 6] 0): on 40-46, off 46-52, on 52-55, off 55-61.
  EXPECT_LT(grey(43, 130.5f), 60);
  EXPECT_GT(grey(49, 130.5f), 200);
  EXPECT_GT(grey(58, 130.5f), 200);
  // Every dashed type is broken, the solid thin line is not.
  for (int t = 2; t <= 5; ++t) {
    int dark, light;
    scan(40, 240, 40.5f + 30.0f * float(t - 1), &dark, &light);
    EXPECT_GT(dark, 20) << "type " << t;
    EXPECT_GT(light, 20) << "type " << t;
  }
  int dark, light;
  scan(40, 240, 200.5f, &dark, &light);
  EXPECT_EQ(light, 0);

  // Filled rectangle: red in colour, its grey level in grey.
  int r, g, b;
  rgb(350.5f, 80.5f, &r, &g, &b);
  if (o.color) {
    EXPECT_GT(r, 200);
    EXPECT_LT(g, 50);
    EXPECT_LT(b, 50);
  } else {
    EXPECT_NEAR(r, 85, 10);
  }
  EXPECT_GT(grey(410.5f, 80.5f), 200);
  EXPECT_GT(grey(350.5f, 160.5f), 200);  // pattern fill: nothing

  // Marker outlines dark, centres of square and circle white, plus centre dark.
  EXPECT_LT(grey(110.5f, 300.5f), 80);
  EXPECT_GT(grey(100.5f, 300.5f), 200);
  EXPECT_LT(grey(170.5f, 300.5f), 80);
  EXPECT_GT(grey(160.5f, 300.5f), 200);
  EXPECT_LT(grey(220.5f, 300.5f), 80);
  EXPECT_GT(grey(226.5f, 306.5f), 200);

  // Image: top rows 40 | 120, bottom rows 200, top row first.
  EXPECT_NEAR(grey(425.5f, 340.5f), 40, 8);
  EXPECT_NEAR(grey(475.5f, 340.5f), 120, 8);
  EXPECT_NEAR(grey(450.5f, 310.5f), 200, 8);
  EXPECT_GT(grey(450.5f, 360.5f), 240);
  // Clipped line: dark inside the viewport, nothing outside.
  EXPECT_LT(grey(410.5f, 326.5f), 40);
  EXPECT_GT(grey(390.5f, 326.5f), 240);
  EXPECT_GT(grey(510.5f, 326.5f), 240);
  // Untouched paper.
  EXPECT_GT(grey(540.5f, 500.5f), 250);
}

INSTANTIATE_TEST_SUITE_P(Pages, PsRender,
                         ::testing::Values(Orientation{false, false}, Orientation{false, true},
                                           Orientation{true, false}, Orientation{true, true}),
                         [](const ::testing::TestParamInfo<Orientation>& i) {
                           return std::string(i.param.portrait ? "Portrait" : "Landscape") +
                                  (i.param.color ? "Colour" : "Grey");
                         });

}  // namespace

// A grey page and a colour page of the same satellite picture show the same
// picture: the grey page's samples are the luminance of the colour page's,
// give or take the grey spread through a graded bin (one bin step, 17).
TEST(PsImagePages, GreyPageIsTheLuminanceOfTheColourPage) {
  TempDir dir;
  for (const char* enh : {"gray_enh", "ir_enh"}) {
    SCOPED_TRACE(enh);
    Raster pages[2];
    for (int color = 0; color < 2; color++) {
      std::string ps = dir.file(std::string(enh) + (color ? "_color.ps" : "_grey.ps"));
      RunResult r = run_sat({"-ba", "-de", "p," + ps + (color ? ",color" : ""), "-pd",
                             "ll,45,-86,480,400,0.025,0.025", "-cof", enh, "-dr", "data", "-me", "error",
                             test_data("VIS_910819_1801")});
      ASSERT_EQ(r.status, 0) << r.err;
      std::string gs_error;  // 72 dpi: one image sample per page pixel
      ASSERT_TRUE(render_postscript(ps, 72, pages[color], &gs_error)) << gs_error;
    }
    ASSERT_EQ(pages[0].width, pages[1].width);
    ASSERT_EQ(pages[0].height, pages[1].height);
    size_t off = 0, dark = 0;
    int worst = 0;
    for (int y = 0; y < pages[0].height; y++)
      for (int x = 0; x < pages[0].width; x++) {
        const unsigned char* g = pages[0].at(x, y);
        const unsigned char* c = pages[1].at(x, y);
        double lum = 0.30 * c[0] + 0.59 * c[1] + 0.11 * c[2];
        int d = int(std::lround(std::fabs(lum - g[0])));
        worst = std::max(worst, d);
        off += d > 18;
        dark += g[0] < 128;
      }
    EXPECT_EQ(off, 0u) << "worst difference " << worst << " of " << pages[0].width * pages[0].height;
    EXPECT_GT(dark, 1000u);  // the picture is there, not a blank page
  }
}
