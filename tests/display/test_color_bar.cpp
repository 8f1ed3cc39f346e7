// The enhancement on PostScript: a grey-scale page with the default 16-bin
// image, the colour bar and the infrared bar, rendered by Ghostscript.
#include <gtest/gtest.h>

#include <cmath>

#include "base/mess.h"
#include "base/resrc.h"
#include "display/sat_color.h"
#include "display/sat_image.h"
#include "gks/colors.h"
#include "gks/gks.h"
#include "gks/gks_dev.h"
#include "gks/gks_ps.h"
#include "gks/gph.h"
#include "image/img_tool.h"
#include "sat/sat_tran.h"
#include "support/test_support.h"

namespace {

class ColorBar : public ::testing::Test {
 protected:
  void SetUp() override {
    RES_reset();
    MESS_reset();
    MESS_set_str("warn");
    GPH_reset_state();
    CLR_reset();
    SAT_color_reset();
    SAT_set_imager(51, 0);
    SAT_param() = SAT_settings{};
    SAT_set_tran_sat(1);
  }
  void TearDown() override {
    if (gchk_graphics()) GPH_end(1);
    GPH_reset_state();
    CLR_reset();
    SAT_color_reset();
  }
  // Portrait grey page with the plot panel inset by `bottom` (fraction of
  // the plot area) at the bottom and 0.05 elsewhere.
  void open(const std::string& ps, float bottom, float side = 0.05f, const char* opts = ",port,gray") {
    int ws = 1, type = GWS_PS;
    GPH_begin(&ws, (ps + opts).c_str(), &type);
    CLR_read_table(nullptr);
    Glim view;
    view.x_min = side;
    view.x_max = side;
    view.y_min = bottom;
    view.y_max = side;
    GPH_reset(&ws, &type, 0.0f, &view);
  }
  void render(const std::string& ps) {
    GPH_end(1);
    std::string err;
    ASSERT_TRUE(render_postscript(ps, 72, raster, &err)) << err;
  }
  // Grey of the page pixel under an NDC point (points of a portrait page
  // start 18 points in from the lower left).
  int grey(float xp, float yp) const {
    int c = int(std::floor(xp + 18)), r = int(std::floor(float(raster.height) - (yp + 18)));
    if (c < 0 || r < 0 || c >= raster.width || r >= raster.height) return -1;
    const unsigned char* p = raster.at(c, r);
    return (p[0] + p[1] + p[2]) / 3;
  }
  TempDir dir;
  Raster raster;
};

TEST_F(ColorBar, GreyPageWithImageAndBars) {
  const std::string ps = dir.file("bar.ps");
  open(ps, 0.3f);
  ASSERT_EQ(SAT_color_setup(), 0);

  // A ramp image, one point per pixel, at the lower left of the panel.
  IMG_report img;
  img.width = 256;
  img.height = 20;
  img.depth = 8;
  img.bytes_line = 256;
  img.data.resize(256 * 20);
  for (size_t i = 0; i < img.data.size(); ++i) img.data[i] = uint8_t(i % 256);
  SAT_color_image(&img);
  GPH_trans(2);
  GksImage gi;
  gi.width = img.width;
  gi.height = img.height;
  gi.bytes_line = img.bytes_line;
  gi.data = img.data.data();
  gps_image(gi, 0, 0);

  Glim view, area;
  GPH_get_view(2, &view);
  GPH_get_view_size(&area);
  ASSERT_EQ(SAT_color_bar(0), 0);
  int cur = 0, err = 0;
  ginq_cur_norm_tran_num(&err, &cur);
  EXPECT_EQ(cur, 2);  // the plot transform is restored
  // Capture the bar geometry in points while the workstation is open.
  const float h = 0.035f;
  const float x0 = xNDC_ps(view.x_min + 0.03f * (view.x_max - view.x_min));
  const float x1 = xNDC_ps((view.x_min + view.x_max) / 2);
  const float y0 = yNDC_ps(view.y_min - h), y1 = yNDC_ps(view.y_min - 0.15f * h);
  const float ix = xNDC_ps(view.x_min), iy = yNDC_ps(view.y_max);
  const float tick = yNDC_ps(view.y_min - h + 0.005f);
  render(ps);

  // The image: graded bins run the grey linearly through each bin, from
  // ramp entry k (grey 17k) at value 16k to entry k + 1.
  for (int v : {8, 100, 136, 200}) {
    int g = grey(ix + float(v) + 0.5f, iy - 10);
    EXPECT_NEAR(g, 17 * v / 16, 3) << "image value " << v;
  }
  // Bar cells: the bin's own grey (ramp entry k is grey 17k).
  const float cw = (x1 - x0) / 256;
  for (int v : {8, 136, 250}) {
    int g = grey(x0 + (float(v) + 0.5f) * cw, (y0 + y1) / 2);
    EXPECT_NEAR(g, 17 * (v / 16), 4) << "cell of value " << v;
  }
  // Value ticks up from the bottom every 16 values: one at 240 on the
  // white cells, none at 248.
  EXPECT_LT(grey(x0 + 240 * cw, tick), 100);
  EXPECT_GT(grey(x0 + 248 * cw, tick), 200);
  // The outline.
  EXPECT_LT(grey(x1, (y0 + y1) / 2), 100);
  EXPECT_GT(grey(x1 + 3, (y0 + y1) / 2), 200);
}

TEST_F(ColorBar, InfraredTicks) {
  const std::string ps = dir.file("irbar.ps");
  open(ps, 0.3f);
  RES_put("color_fill", "0:white,white");
  ASSERT_EQ(SAT_color_setup(), 0);
  Glim view;
  GPH_get_view(2, &view);
  ASSERT_EQ(SAT_color_bar(1), 0);
  const float h = 0.035f;
  const float x0 = xNDC_ps(view.x_min + 0.03f * (view.x_max - view.x_min));
  const float x1 = xNDC_ps((view.x_min + view.x_max) / 2);
  const float top = view.y_min - 0.15f * h;
  const float near_top = yNDC_ps(top - 0.004f), mid = yNDC_ps(top - 0.0125f);
  render(ps);
  const float cw = (x1 - x0) / 256;
  // Ticks 50 to -110 hang from the top; 0.015 long at 50, 0, -50, -100.
  for (int t = 50; t >= -110; t -= 10) {
    float x = x0 + float(SAT_ir_ind(float(t))) * cw;
    EXPECT_LT(grey(x, near_top), 100) << t;
    if (t % 50 == 0) {
      EXPECT_LT(grey(x, mid), 100) << t;
    } else {
      EXPECT_GT(grey(x, mid), 200) << t;
    }
  }
  // Between ticks the bar is white.
  EXPECT_GT(grey(x0 + float(SAT_ir_ind(-55)) * cw, near_top), 200);
}

TEST_F(ColorBar, NoRoomNoBar) {
  const std::string ps = dir.file("none.ps");
  open(ps, 0.0f, 0.0f);
  SAT_color_setup();
  EXPECT_EQ(SAT_color_bar(0), -1);
  GPH_end(1);
  EXPECT_EQ(read_file(ps).find("%%FA:"), std::string::npos);
}

TEST_F(ColorBar, GreyScaleLookup) {
  open(dir.file("grey.ps"), 0.3f);
  // Default graded bins: the grey runs from black to white across values.
  SAT_color_setup();
  EXPECT_EQ(SAT_pixel_color(0), 0);
  EXPECT_NEAR(SAT_pixel_color(128), 17 * 128 / 16, 2);
  EXPECT_EQ(SAT_pixel_color(255), 255);
  // Graded bins squeezed to nothing between equal break-offs do not divide
  // by zero; every value falls in the last bin.
  RES_put("color_fill", "0:black,gray0-gray100,0:white");
  SAT_color_setup();
  for (int v : {0, 100, 255}) EXPECT_EQ(SAT_pixel_color(v), 255);
  // Ungraded colours keep their own grey: the luminance of the colour.
  RES_put("color_fill", "0:red,128:blue");
  SAT_color_setup();
  EXPECT_EQ(SAT_pixel_color(10), 77);
}

TEST_F(ColorBar, RgbTextDrawsOnOpenWorkstation) {
  const std::string ps = dir.file("rgb.ps");
  open(ps, 0.3f, 0.05f, ",port,color");
  int n = CLR_get_num();
  int i = CLR_get_ind("#00FF00");
  EXPECT_EQ(i, n);
  // The new entry is a colour cell of the workstation at once.
  EXPECT_EQ(gset_line_colr_ind(i), 0);
  GPH_trans(1);
  GPH_line(0.1f, 0.1f, 0.5f, 0.1f);
  GPH_end(1);
  EXPECT_NE(read_file(ps).find("0.00 1.00 0.00 setrgbcolor"), std::string::npos);
}

}  // namespace
