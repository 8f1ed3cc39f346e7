// Normalization transforms and coordinate conversions of the kernel, and
// the panel layout of the drawing layer.
#include <gtest/gtest.h>

#include <cmath>

#include "base/mess.h"
#include "gks/gks.h"
#include "gks/gks_img.h"
#include "gks/gph.h"
#include "image/img_tool.h"

namespace {

// Each test starts with the kernel open for the window type, an 800 by 600 display and transforms
// initialised. TearDown closes the kernel and resets the type, geometry and drawing state, so the
// next test starts from the same place.
class Tran : public ::testing::Test {
 protected:
  void SetUp() override {
    MESS_reset();
    gopen_gks(nullptr, 0);
    gset_win_type(GWS_WIN);
    size(800, 600);
  }
  void TearDown() override {
    gclose_gks();
    gset_win_type(0);
    gset_win_geometry(0, 0, 0, 0);
    GPH_reset_state();
  }
  // Geometry is set first and the transforms re-initialised after it, since the plot area is
  // derived from the geometry in ginit_tran.
  static void size(int w, int h) {
    gset_win_geometry(w, h, 0, 0);
    ginit_tran(0);
  }
};

TEST_F(Tran, WiderDeviceIsCutToTheWindowAspect) {
  // On an 800 by 600 display the plot area is the largest square, 600 pixels, 0 to 599 on both
  // axes.
  Glim plt = gget_plt();
  EXPECT_FLOAT_EQ(plt.x_min, 0);
  EXPECT_FLOAT_EQ(plt.x_max, 599);
  EXPECT_FLOAT_EQ(plt.y_min, 0);
  EXPECT_FLOAT_EQ(plt.y_max, 599);
  EXPECT_FLOAT_EQ(xNDC_p(1), 599);
  // Pixel rows count downward: NDC y 1 is row 0 and y 0 is row 599.
  EXPECT_FLOAT_EQ(yNDC_p(1), 0);
  EXPECT_FLOAT_EQ(yNDC_p(0), 599);
  // Print units do not flip.
  EXPECT_FLOAT_EQ(yNDC_ps(1), 599);
  // Pixels back to world.
  EXPECT_NEAR(xp_W(299.5f), 0.5f, 1e-6);
  EXPECT_NEAR(yp_W(0), 1.0f, 1e-6);
}

TEST_F(Tran, ConversionsClampFarCoordinates) {
  // A window 1e-6 wide would send world 1 to hundreds of millions of pixels; the conversions clamp
  // at ±30000 pixels (y sign flipped) and ±100000 print units.
  Glim w{0, 1e-6f, 0, 1e-6f};
  gset_win(0, &w);
  EXPECT_FLOAT_EQ(xW_p(1.0f), 30000.0f);
  EXPECT_FLOAT_EQ(yW_p(1.0f), -30000.0f);
  EXPECT_FLOAT_EQ(xW_ps(1.0f), 100000.0f);
  EXPECT_FLOAT_EQ(yW_ps(-1.0f), -100000.0f);
  // A collapsed window maps finitely.
  Glim flat{5, 5, 0, 1};
  gset_win(0, &flat);
  EXPECT_FALSE(std::isnan(xW_p(7)));
}

TEST_F(Tran, WorldToNdcAndBetweenTransforms) {
  Glim win{-10, 10, 100, 200};
  Glim vp{0.2f, 0.6f, 0.1f, 0.5f};
  gset_win(2, &win);
  gset_vp(2, &vp);
  // Not selected yet: transform 0 still maps identically.
  EXPECT_FLOAT_EQ(xW_NDC(0.5f), 0.5f);
  ASSERT_EQ(gsel_norm_tran(2), 0);
  // Window x -10..10 maps onto viewport 0.2..0.6, so x 0 lands in the middle at 0.4; y 200 is the
  // top of 100..200, which lands at 0.5.
  EXPECT_FLOAT_EQ(xW_NDC(0), 0.4f);
  EXPECT_FLOAT_EQ(yW_NDC(200), 0.5f);
  // World of transform 2 to world of transform 0 (NDC) and back.
  EXPECT_FLOAT_EQ(xW_trans(10, 2, 0), 0.6f);
  EXPECT_FLOAT_EQ(yW_trans(0.1f, 0, 2), 100);
  Gtran t;
  int err = -1;
  ASSERT_EQ(ginq_norm_tran(2, &err, &t), 0);
  EXPECT_EQ(err, 0);
  EXPECT_FLOAT_EQ(t.win.x_max, 10);
  EXPECT_FLOAT_EQ(t.vp.y_min, 0.1f);
  EXPECT_EQ(ginq_norm_tran(6, &err, &t), -1);
  int n = -1;
  ginq_cur_norm_tran_num(&err, &n);
  EXPECT_EQ(n, 2);
}

TEST_F(Tran, ClipRectangleFollowsTheViewport) {
  Glim vp{0.25f, 0.75f, 0.5f, 1.0f};
  gset_vp(3, &vp);
  gsel_norm_tran(3);
  Gxrect r = gget_clip_rect();
  // x from 149.75 + 0.5, y from the top row.
  EXPECT_EQ(r.x, 150);
  EXPECT_EQ(r.width, 300);
  EXPECT_EQ(r.y, 0);
  EXPECT_EQ(r.height, 301);
}

// On a pixel device the viewport in device units is the clip rectangle; with
// no device open it is left as it was.
TEST_F(Tran, DeviceViewportIsTheClipRectangleOnPixelDevices) {
  // The -1 presets show that with no device open the rectangle is left unchanged.
  Grectangle g{-1, -1, -1, -1};
  gget_gviewport(&g);
  EXPECT_EQ(g.x, -1);
  EXPECT_EQ(g.width, -1);
  ASSERT_EQ(gopen_ws(1, nullptr, GWS_RAST), 0);
  Glim vp{0.25f, 0.75f, 0.5f, 1.0f};
  gset_vp(3, &vp);
  gsel_norm_tran(3);
  gget_gviewport(&g);
  EXPECT_EQ(g.x, 150);
  EXPECT_EQ(g.width, 300);
  EXPECT_EQ(g.y, 0);
  EXPECT_EQ(g.height, 301);
  gclose_ws(1);
}

TEST_F(Tran, InvalidTransformIsRefusedAndNothingChanges) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(gsel_norm_tran(6), -1);
  EXPECT_EQ(gsel_norm_tran(-1), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "gsel_norm_tran: invalid transformation number: 6\n"
            "gsel_norm_tran: invalid transformation number: -1\n");
  // A refused selection keeps transform 0 current.
  int err, n = -1;
  ginq_cur_norm_tran_num(&err, &n);
  EXPECT_EQ(n, 0);
}

TEST_F(Tran, NewWindowSizeKeepsTransformsAndRescales) {
  Glim win{0, 100, 0, 100};
  Glim vp{0.1f, 0.9f, 0.1f, 0.9f};
  gset_win(2, &win);
  gset_vp(2, &vp);
  gsel_norm_tran(2);
  // At 400 by 300 the plot area shrinks to a 300 square (0..299). Transform 2 and its selection
  // survive, and world 100 now maps to viewport edge 0.9 of 299.
  gset_win_size(400, 300);
  int err, n;
  ginq_cur_norm_tran_num(&err, &n);
  EXPECT_EQ(n, 2);
  Gtran t;
  ginq_norm_tran(2, &err, &t);
  EXPECT_FLOAT_EQ(t.win.x_max, 100);
  EXPECT_FLOAT_EQ(gget_plt().x_max, 299);
  EXPECT_FLOAT_EQ(xW_p(100), 0.9f * 299);
}

TEST_F(Tran, PointsOverlapTheWindowWhenTouchingIt) {
  Glim win{0, 10, 0, 10};
  gset_win(0, &win);
  Gpt touch[2] = {{10, 10}, {20, 20}};
  Gpt outside[2] = {{10.5f, 0}, {20, 5}};
  Gpt around[2] = {{-5, -5}, {15, 15}};
  // touch counts through its corner point (10, 10); outside lies wholly right of the window;
  // around has no point inside yet counts because its points lie on both sides; zero points give
  // 0.
  EXPECT_EQ(gpts_in_win(2, touch), 1);
  EXPECT_EQ(gpts_in_win(2, outside), 0);
  EXPECT_EQ(gpts_in_win(2, around), 1);
  EXPECT_EQ(gpts_in_win(0, touch), 0);
}

TEST_F(Tran, MaxViewFollowsTheDisplaySpace) {
  float xvp, yvp;
  size(640, 512);
  // The longer side gets 1 and the shorter side the ratio of the pixel extents minus one, 511 /
  // 639.
  ginq_maxview(1, &xvp, &yvp);
  EXPECT_FLOAT_EQ(xvp, 1.0f);
  EXPECT_FLOAT_EQ(yvp, 511.0f / 639.0f);
  size(512, 640);
  ginq_maxview(1, &xvp, &yvp);
  EXPECT_FLOAT_EQ(xvp, 511.0f / 639.0f);
  EXPECT_FLOAT_EQ(yvp, 1.0f);
}

struct AspectCase {
  Glim in;
  int h, v;
  float ax, ay;
  Glim out;
};

TEST(Aspect, FitsTheLargestRectangle) {
  // Each case gives the input rectangle, horizontal and vertical alignment, the ax:ay ratio and
  // the expected largest fit. Alignment 2 centres, 3 pushes right (case 3), 1 pushes to the bottom
  // (case 4), and a rectangle that is already 2:1 comes back unchanged.
  const AspectCase cases[] = {
      {{0, 1, 0, 1}, 2, 2, 2, 1, {0, 1, 0.25f, 0.75f}},
      {{0, 1, 0, 1}, 2, 2, 1, 2, {0.25f, 0.75f, 0, 1}},
      {{0, 1, 0, 1}, 3, 3, 1, 2, {0.5f, 1, 0, 1}},
      {{0, 1, 0, 1}, 1, 1, 2, 1, {0, 1, 0, 0.5f}},
      {{2, 4, 1, 2}, 2, 2, 2, 1, {2, 4, 1, 2}},
  };
  for (const AspectCase& c : cases) {
    Glim out;
    gset_aspect(&c.in, &out, c.h, c.v, c.ax, c.ay);
    EXPECT_FLOAT_EQ(out.x_min, c.out.x_min);
    EXPECT_FLOAT_EQ(out.x_max, c.out.x_max);
    EXPECT_FLOAT_EQ(out.y_min, c.out.y_min);
    EXPECT_FLOAT_EQ(out.y_max, c.out.y_max);
  }
}

TEST_F(Tran, PanelFillsThePlotAreaWithTheAspect) {
  // A 601 by 601 display makes the plot area square, so aspect 0 gives the full unit view.
  size(601, 601);
  float xvp, yvp;
  ginq_maxview(1, &xvp, &yvp);
  // The layout needs no open workstation; without an error stream the
  // attribute resets are refused silently.
  gclose_gks();
  Glim view{0, 0, 0, 0};
  GPH_panel(1, GWS_WIN, 0.0f, &view);
  EXPECT_FLOAT_EQ(view.x_min, 0);
  EXPECT_FLOAT_EQ(view.x_max, 1);
  EXPECT_FLOAT_EQ(view.y_max, 1);
  Glim half{0, 0, 0, 0};
  // Aspect 2 fits a 2:1 band centred vertically, y 0.25..0.75, and GPH_panel also sets transform
  // 3's viewport and window to it.
  GPH_panel(1, GWS_WIN, 2.0f, &half);
  EXPECT_FLOAT_EQ(half.x_min, 0);
  EXPECT_FLOAT_EQ(half.x_max, 1);
  EXPECT_FLOAT_EQ(half.y_min, 0.25f);
  EXPECT_FLOAT_EQ(half.y_max, 0.75f);
  Gtran t;
  int err;
  ginq_norm_tran(3, &err, &t);
  EXPECT_FLOAT_EQ(t.vp.y_min, 0.25f);
  EXPECT_FLOAT_EQ(t.win.y_max, 0.75f);
  // Margins and a view size: the right half of the area, 10 % margins.
  GPH_set_view_size(0.5f, 1.0f, 0.5f, 0.0f);
  Glim margins{0.1f, 0.1f, 0.1f, 0.1f};
  GPH_panel(1, GWS_WIN, 0.0f, &margins);
  EXPECT_FLOAT_EQ(margins.x_min, 0.55f);
  EXPECT_FLOAT_EQ(margins.x_max, 0.95f);
  Glim vs;
  GPH_get_view_size(&vs);
  EXPECT_FLOAT_EQ(vs.x_min, 0.5f);
  EXPECT_FLOAT_EQ(vs.x_max, 1.0f);
}

// Image calls with no workstation open fail and say why.
TEST_F(Tran, ImagesNeedAWorkstation) {
  IMG_report img;
  IMG_init(&img);
  testing::internal::CaptureStderr();
  EXPECT_EQ(gload_image(&img, 0, 0), -1);
  EXPECT_EQ(goverlay_image(&img, "black", 0, 0), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "gload_image: GKS not opened\ngoverlay_image: GKS not opened\n");
}

}  // namespace
