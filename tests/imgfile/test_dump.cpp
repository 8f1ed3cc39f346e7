// Pictures of a window on a virtual X server, and of the raster workstation
// that draws the same picture in memory, written as GIF, PNG, X window dump
// and native image files, and read back.
#include <gtest/gtest.h>

#include "base/resrc.h"
#include "base/tools.h"
#include "geo/maptran.h"
#include "geo/region.h"
#include "gks/gks.h"
#include "gks/gks_img.h"
#include "gks/gks_x11.h"
#include "gks/gph.h"
#include "img_fixture.h"
#include "imgfile/gif.h"
#include "imgfile/img_read.h"
#include "imgfile/png.h"
#include "imgfile/xdump.h"
#include "plot/plt_labl.h"
#include "plot/plt_tool.h"
#include "support/xvfb.h"

namespace {

enum { BLACK = 0, RED = 1, GREEN = 2, BLUE = 3, WHITE = 4 };
const Rgb kBlack = {0, 0, 0}, kRed = {255, 0, 0}, kGreen = {0, 255, 0}, kBlue = {0, 0, 255};
constexpr int kW = 80, kH = 60;

// The device drawing the picture: the X11 window or the raster workstation.
class Dump : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (GetParam() == GWS_WIN && !XvfbServer::shared().ok())
      GTEST_SKIP() << "no X server: " << XvfbServer::shared().error();
    RES_reset();
    MESS_reset();
    MESS_set_str("warn");
    GIF_reset();
    GPH_reset_state();
  }
  void TearDown() override {
    if (gchk_graphics()) GPH_end(1);
    GPH_reset_state();
    GIF_reset();
    PLT_reset_labels();
    MESS_reset();
  }

  // A window of kW x kH on a black background: a red block at the top left,
  // a green one at the bottom right and a blue bar across the middle.
  void draw() {
    gset_win_title("Dump_test");
    gset_win_size(kW, kH);
    int ws = 1, type = GetParam();
    GPH_begin(&ws, "", &type);
    Glim view;
    GPH_reset(&ws, &type, 0.0f, &view);
    int w = 0, h = 0;
    gget_win_size(&w, &h);
    ASSERT_EQ(w, kW);
    ASSERT_EQ(h, kH);
    Glim world{0.0f, float(kW), 0.0f, float(kH)};
    GPH_win(2, &world);
    GPH_trans(2);
    GPH_set_color(BLACK, 0, 0, 0);
    GPH_set_color(RED, 1, 0, 0);
    GPH_set_color(GREEN, 0, 1, 0);
    GPH_set_color(BLUE, 0, 0, 1);
    GPH_set_color(WHITE, 1, 1, 1);
    fill(RED, 0, 0, 20, 15);
    fill(GREEN, 60, 45, 80, 60);
    fill(BLUE, 0, 28, 80, 32);
  }
  // Fills columns [x0, x1) of rows [y0, y1) counted from the top.
  static void fill(int color, int x0, int y0, int x1, int y1) {
    gset_fill_colr_ind(color);
    gset_fill_int_style(GSOLID);
    Gpt p[4] = {{float(x0), float(kH - y0)}, {float(x1), float(kH - y0)}, {float(x1), float(kH - y1)},
                {float(x0), float(kH - y1)}};
    gfill_area(4, p);
  }
  static Rgb expected(int x, int y) {
    if (y >= 28 && y < 32) return kBlue;
    if (x < 20 && y < 15) return kRed;
    if (x >= 60 && y >= 45) return kGreen;
    return kBlack;
  }
  // Pixels well inside each area (edges of filled polygons may differ by
  // one pixel between servers).
  static bool inner(int x, int y) {
    for (int e : {0, 20, 60, kW}) if (x >= e - 1 && x <= e) return false;
    for (int e : {0, 15, 28, 32, 45, kH}) if (y >= e - 1 && y <= e) return false;
    return true;
  }
  void expect_picture(const IMG_report& img) {
    ASSERT_EQ(img.width, kW);
    ASSERT_EQ(img.height, kH);
    int bad = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if (inner(x, y) && color_at(img, x, y) != expected(x, y) && ++bad < 5)
          ADD_FAILURE() << "pixel " << x << "," << y;
    EXPECT_EQ(bad, 0);
  }
  TempDir dir;
};

TEST_P(Dump, GifPngAndXwdOfTheWindow) {
  draw();
  const std::string gif = dir.file("w.gif"), png = dir.file("w.png"), xwd = dir.file("w.xwd");
  ASSERT_EQ(GIF_dump(gif.c_str()), 1);
  ASSERT_EQ(PNG_dump(png.c_str()), 1);
  ASSERT_EQ(XWD_dump(xwd.c_str()), 1);
  for (const std::string& f : {gif, png}) {
    SCOPED_TRACE(f);
    IMG_report img;
    ASSERT_EQ(IMG_read(f.c_str(), &img, 0), 1);
    expect_picture(img);
  }
  const std::string bytes = read_file(png);
  EXPECT_NE(bytes.find(std::string("tEXtTitle\0", 10) + gget_win_title()), std::string::npos);

  // The dump of a 24-bit TrueColor window: class 4, no colour entries.
  const std::string x = read_file(xwd);
  const auto word = [&](int i) { return get_be32(reinterpret_cast<const uint8_t*>(x.data()) + 4 * i); };
  IMG_report img;
  ASSERT_EQ(IMG_read(xwd.c_str(), &img, 0), 1);
  EXPECT_EQ(word(0), 100 + strlen(img.info) + 1);
  EXPECT_EQ(word(13), 4u);
  EXPECT_EQ(word(19), 0u);
  EXPECT_EQ(img.depth, 24);
  EXPECT_EQ(img.color_type, 0);
  EXPECT_STREQ(img.info, "Dump test");
  // A direct-colour picture read back is written again as a GIF.
  ASSERT_EQ(GIF_write(dir.file("again.gif").c_str(), &img), 1);
  IMG_report again;
  ASSERT_EQ(IMG_read(dir.file("again.gif").c_str(), &again, 0), 1);
  expect_picture(again);

  // The dumps, too, read right in an independent reader.
  const std::string gdal = find_tool("gdal_translate");
  if (gdal.empty()) GTEST_SKIP() << "no gdal_translate: the dump was not read by an independent reader";
  const RunResult r = run_program({gdal, "-q", "-of", "PNG", "-expand", "rgb", gif, dir.file("gdal.png")});
  ASSERT_EQ(r.status, 0) << r.err;
  Raster ras;
  ASSERT_TRUE(read_png(dir.file("gdal.png"), ras));
  EXPECT_EQ(Rgb({ras.at(5, 5)[0], ras.at(5, 5)[1], ras.at(5, 5)[2]}), kRed);
  EXPECT_EQ(Rgb({ras.at(70, 55)[0], ras.at(70, 55)[1], ras.at(70, 55)[2]}), kGreen);
}

// The dumps of the X tools and the depth of the window are the window's own.
class WindowDump : public Dump {};

// With transparency on, the background colour's palette entry is named in
// the control extension.
TEST_P(Dump, TransparentBackgroundIndex) {
  draw();
  GIF_transparent(1);
  const std::string gif = dir.file("t.gif");
  ASSERT_EQ(GIF_dump(gif.c_str()), 1);
  const std::string b = read_file(gif);
  const int bits = (uint8_t(b[10]) & 7) + 1;
  const size_t ext = 13 + 3 * (size_t(1) << bits);
  ASSERT_EQ(b.substr(ext, 6), std::string("\x21\xF9\x04\x01\x0A\x00", 6));
  const int index = uint8_t(b[ext + 6]);
  // Red comes first in the picture; black (the background) is not entry 0.
  EXPECT_EQ(b.substr(13, 3), std::string("\xFF\0\0", 3));
  EXPECT_NE(index, 0);
  EXPECT_EQ(b.substr(13 + 3 * index, 3), std::string("\0\0\0", 3));
}

// The X Window System's own dump tool writes 12-byte colour entries; its
// dump of the window reads as the same picture.
TEST_P(WindowDump, DumpOfTheXTools) {
  const std::string xwd = find_tool("xwd");
  if (xwd.empty()) GTEST_SKIP() << "no xwd";
  draw();
  gupdate_window();
  gsync();
  const std::string id = std::to_string(gget_root_window());
  const std::string out = dir.file("tool.xwd");
  RunOptions opt;
  opt.env["DISPLAY"] = XvfbServer::shared().display();
  const RunResult r = run_program({xwd, "-silent", "-nobdrs", "-id", id, "-out", out}, opt);
  ASSERT_EQ(r.status, 0) << r.err;
  IMG_report img;
  ASSERT_EQ(IMG_read(out.c_str(), &img, 0), 1);
  ASSERT_EQ(GIF_write(dir.file("tool.gif").c_str(), &img), 1);
  IMG_report back;
  ASSERT_EQ(GIF_read(dir.file("tool.gif").c_str(), &back, 0), 1);
  expect_picture(back);
}

TEST_P(Dump, NativeImageOfTheWindow) {
  draw();
  PLT_label_up_left("GOES-16 IR");
  PLT_label_low_right("us");
  PLT_label_up_right("1800Z 12 MAY 04");
  Domain d;
  DOM_init(&d);
  d.proj = DOM_PSTEREO;
  d.plat = 90.0f;
  d.plon = -100.0f;
  d.clat = 40.0f;
  d.clon = -100.0f;
  d.dx = 50.0f;
  d.dy = 50.0f;
  d.nx = 40;
  d.ny = 30;
  MAP_domain(&d);
  const std::string path = dir.file("w.zor");
  ASSERT_EQ(IMG_dump(path.c_str()), 1);
  IMG_report img;
  ASSERT_EQ(IMG_read(path.c_str(), &img, 0), 1);
  EXPECT_STREQ(img.info, "GOES-16 IR [us]");
  EXPECT_STREQ(img.datim, "1800Z 12 MAY 04");
  EXPECT_EQ(img.domain.proj, DOM_PSTEREO);
  EXPECT_EQ(img.domain.nx, kW);
  EXPECT_EQ(img.domain.ny, kH);
  EXPECT_NEAR(img.domain.dx, 50.0f * 39 / 79, 1e-3);
  EXPECT_NEAR(img.domain.dy, 50.0f * 29 / 59, 1e-3);
  // One byte per pixel: the mean of the three colour bytes.
  EXPECT_EQ(img.data[5 * kW + 5], 255 / 3);
  EXPECT_EQ(img.data[40 * kW + 40], 0);
}

// The window's depth bounds the dumps the image reader takes; with no
// window any depth is read.
TEST_P(WindowDump, DumpsDeeperThanTheWindowAreRefused) {
  IMG_report deep = make_image(Layout::True32Msb, 4, 2, [](int x, int) { return uint32_t(x); });
  deep.depth = 32;
  const std::string path = dir.file("deep.xwd");
  ASSERT_EQ(XWD_write(path.c_str(), &deep), 1);
  IMG_report img;
  ASSERT_EQ(IMG_read(path.c_str(), &img, 0), 1);
  draw();
  // The window's depth bounds what the plot layer reads for the kernel.
  PLT_set_kernel_hooks();
  testing::internal::CaptureStderr();
  EXPECT_EQ(gread_image_file(path.c_str(), &img), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Incorrect depth: 32 > 24\n");
  EXPECT_TRUE(img.data.empty());
  EXPECT_EQ(IMG_read(path.c_str(), &img, 0, gget_win_depth()), 0);
}

TEST_P(WindowDump, NoWindowNoFile) {
  const std::string path = dir.file("none.gif");
  EXPECT_EQ(GIF_dump(path.c_str()), 0);
  EXPECT_EQ(PNG_dump(dir.file("none.png").c_str()), 0);
  EXPECT_EQ(XWD_dump(dir.file("none.xwd").c_str()), 0);
  EXPECT_EQ(IMG_dump(dir.file("none.zor").c_str()), 0);
  EXPECT_FALSE(file_exists(path));
}

INSTANTIATE_TEST_SUITE_P(Devices, Dump, ::testing::Values(int(GWS_WIN), int(GWS_RAST)),
                         [](const auto& info) { return info.param == GWS_WIN ? "Window" : "Raster"; });
INSTANTIATE_TEST_SUITE_P(Devices, WindowDump, ::testing::Values(int(GWS_WIN)),
                         [](const auto&) { return std::string("Window"); });

}  // namespace
