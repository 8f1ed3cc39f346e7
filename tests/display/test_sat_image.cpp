// Remapping, zoom and plot-domain derivation of images.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/resrc.h"
#include "display/sat_image.h"
#include "geo/maptran.h"
#include "geo/region.h"
#include "image/img_tool.h"
#include "sat/sat_tran.h"

namespace {

Domain domain(const char* text) {
  Domain d;
  EXPECT_EQ(DOM_decode(text, &d), 1) << text;
  return d;
}

// A one-byte image whose pixels come from `value(col, row)`.
template <typename F>
IMG_report make_image(int w, int h, const char* dom, F value) {
  IMG_report img;
  IMG_init(&img);
  img.source = 59;
  img.width = w;
  img.height = h;
  img.depth = 8;
  img.bits_pixel = 8;
  img.bytes_line = w;
  img.domain = domain(dom);
  img.data.resize(size_t(w) * size_t(h));
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) img.data[size_t(r) * size_t(w) + size_t(c)] = uint8_t(value(c, r));
  return img;
}

class SatImage : public ::testing::Test {
 protected:
  void SetUp() override {
    RES_reset();
    SAT_param() = SAT_settings{};
    SAT_set_tran_sat(1);
    SAT_set_tran_sat(0);
  }
  void TearDown() override {
    RES_reset();
    SAT_param() = SAT_settings{};
    SAT_set_tran_sat(1);
    MAP_reset();
  }
};

TEST_F(SatImage, RemapThroughTheImageDomainFollowsTheGeography) {
  for (int inc : {0, 20, 7}) {
    SAT_param().remap_inc = inc;
    // 0.5 degree pixels whose value is twice the column: the output at 1
    // degree spacing over the same area reads four times its column.
    IMG_report img = make_image(101, 51, "ll,20,-100,101,51,0.5,0.5", [](int c, int) { return c * 2; });
    Domain out = domain("ll,20,-100,51,26,1.0,1.0");
    ASSERT_EQ(SAT_remap_image(&img, &out), 1);
    ASSERT_EQ(img.width, 51);
    ASSERT_EQ(img.height, 26);
    EXPECT_EQ(img.source, 50);
    EXPECT_EQ(img.domain.nx, 51);
    for (int r = 0; r < 26; r += 5)
      for (int c = 0; c < 51; ++c)
        ASSERT_NEAR(img.data[size_t(r) * 51 + size_t(c)], 4 * c, 1) << "inc " << inc << " at " << c << "," << r;
  }
}

TEST_F(SatImage, PointsOffTheImageOrUnderACutAreZero) {
  IMG_report img = make_image(21, 21, "ll,0,0,21,21,1.0,1.0", [](int, int) { return 200; });
  Domain out = domain("ll,0,0,41,41,1.0,1.0");  // twice as wide as the image
  SAT_param().min_lon = -5.0f;
  ASSERT_EQ(SAT_remap_image(&img, &out), 1);
  auto at = [&](int c, int r) { return int(img.data[size_t(r) * 41 + size_t(c)]); };
  EXPECT_EQ(at(20, 20), 200);  // centre
  EXPECT_EQ(at(0, 20), 0);     // beyond the image
  EXPECT_EQ(at(14, 20), 0);    // west of the cut at 5W
  EXPECT_EQ(at(16, 20), 200);
}

TEST_F(SatImage, MissingProjectionLeavesTheImageAlone) {
  IMG_report img = make_image(4, 3, "ll,0,0,4,3,1.0,1.0", [](int c, int r) { return c + r; });
  std::vector<uint8_t> before = img.data;
  Domain none;
  DOM_init(&none);
  EXPECT_EQ(SAT_remap_image(&img, &none), 0);
  EXPECT_EQ(img.data, before);
  EXPECT_EQ(img.width, 4);
}

TEST_F(SatImage, ExactRemapWithoutAnImageGridGivesZeros) {
  SAT_param().remap_inc = 0;
  IMG_report img = make_image(10, 10, "ll,0,0,10,10,1.0,1.0", [](int, int) { return 99; });
  img.domain.dx = 0.0f;
  Domain out = domain("ll,0,0,5,5,1.0,1.0");
  ASSERT_EQ(SAT_remap_image(&img, &out), 1);
  for (uint8_t v : img.data) ASSERT_EQ(v, 0);
}

TEST_F(SatImage, CutoffBandsChooseBetweenAveragingAndNearest) {
  // Output pixel at the centre of a 2 x 2 image samples all four at 0.5.
  struct Case {
    int top, bottom, expect;
  };
  SAT_param().cutbase = 0;
  int cuts[5] = {0, 10, 20, 30, 256};
  for (int i = 0; i < 5; ++i) SAT_param().cutoff[i] = cuts[i];
  SAT_param().numcut = 3;
  for (const Case& c : {Case{12, 25, 12}, Case{0, 15, 12}, Case{100, 200, 150}}) {
    IMG_report img = make_image(2, 2, "ll,0,0,2,2,1.0,1.0", [&](int, int r) { return r == 0 ? c.top : c.bottom; });
    Domain out = domain("ll,0,0,3,3,0.5,0.5");
    ASSERT_EQ(SAT_remap_image(&img, &out), 1);
    EXPECT_EQ(int(img.data[4]), c.expect) << c.top << "/" << c.bottom;
  }
}

TEST_F(SatImage, ZoomWithoutCentreShowsTheUpperLeftEnlarged) {
  RES_put("geometry", "30x20");
  SAT_param().pix_ave = 0;
  IMG_report img = make_image(40, 40, "ll,0,0,40,40,1.0,1.0", [](int c, int r) { return c + 3 * r; });
  SAT_zoom_image(&img, -9999.0f, -9999.0f, 2.0f);
  ASSERT_EQ(img.width, 30);
  ASSERT_EQ(img.height, 20);
  for (int r = 0; r < 20; ++r)
    for (int c = 0; c < 30; ++c) ASSERT_EQ(int(img.data[size_t(r) * 30 + size_t(c)]), c / 2 + 3 * (r / 2));
  EXPECT_FLOAT_EQ(img.domain.dx, 0.5f);
  EXPECT_EQ(img.domain.nx, 30);
}

TEST_F(SatImage, SizingAndPlotDomain) {
  RES_put("geometry", "101x51");
  Domain d = domain("ll,20,-100,11,11,1.0,1.0");
  SAT_domain_image(&d);
  EXPECT_EQ(d.nx, 101);
  EXPECT_EQ(d.ny, 51);
  EXPECT_FLOAT_EQ(d.dx, 0.1f);
  EXPECT_FLOAT_EQ(d.dy, 0.2f);

  IMG_report img = make_image(101, 51, "ll,20,-100,101,51,0.1,0.1", [](int, int) { return 10; });
  SAT_param().pix_off = 300;
  Domain plot;
  SAT_image_setup(&img, &plot);
  EXPECT_EQ(plot.proj, 2);
  // The plot domain of an image that fills the area is the image's own:
  // drawing it again changes nothing.
  EXPECT_EQ(plot.clat, 20.0f);
  EXPECT_EQ(plot.clon, -100.0f);
  EXPECT_EQ(plot.nx, 101);
  for (uint8_t v : img.data) ASSERT_EQ(v, 255);

  // A smaller image sits at the top left: the area's centre, grid point
  // (50, 25), lies 50 and 25 cells from the image's first pixel.
  SAT_param().pix_off = 0;
  IMG_report small = make_image(51, 26, "ll,20,-100,51,26,0.1,0.1", [](int, int) { return 10; });
  SAT_image_setup(&small, &plot);
  EXPECT_NEAR(plot.clat, 20.0f + 1.25f - 2.5f, 1e-4f);
  EXPECT_NEAR(plot.clon, -100.0f - 2.5f + 5.0f, 1e-4f);
}

}  // namespace
