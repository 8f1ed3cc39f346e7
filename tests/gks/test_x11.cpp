// The own window on a virtual X server: opening, drawing lines, fills and
// images, and reading the picture back from the window.
#include <gtest/gtest.h>

#include <string>

#include "gks/gks_colr.h"
#include "gks/gks_img.h"
#include "gks/gks_x11.h"
#include "gks/x11_test_util.h"
#include "image/img_tool.h"

namespace {

using Rgb = std::array<int, 3>;
const Rgb kBlack = {0, 0, 0}, kRed = {255, 0, 0}, kGreen = {0, 255, 0}, kBlue = {0, 0, 255},
          kWhite = {255, 255, 255};

class X11Window : public X11Test {};

TEST_F(X11Window, OpensDefaultWindowAndReadsItBack) {
  gset_win_title("Test_window");
  xt_open();
  int w = 0, h = 0;
  gget_win_size(&w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 512);
  ASSERT_NE(gget_display(), nullptr);
  IMG_report img = xt_read();
  EXPECT_EQ(img.width, 640);
  EXPECT_EQ(img.height, 512);
  EXPECT_EQ(img.depth, 24);
  // Underscores of the title become blanks; the picture is named after it.
  EXPECT_STREQ(img.info, "Test window");
  EXPECT_EQ(xt_rgb(img, 10, 10), kBlack);
  EXPECT_EQ(xt_rgb(img, 639, 511), kBlack);
}

TEST_F(X11Window, FillsAndLinesLandOnTheirPixels) {
  xt_open();
  xt_fill(XT_RED, 100, 50, 199, 149);
  gset_line_colr_ind(XT_GREEN);
  Gpt line[2] = {{300, xt_wy(200)}, {400, xt_wy(200)}};
  gpolyline(2, line);
  gset_line_colr_ind(XT_BLUE);
  Gpt vert[2] = {{500, xt_wy(10)}, {500, xt_wy(60)}};
  gpolyline(2, vert);
  IMG_report img = xt_read();
  EXPECT_EQ(xt_rgb(img, 100, 50), kRed);
  EXPECT_EQ(xt_rgb(img, 199, 149), kRed);
  EXPECT_EQ(xt_rgb(img, 150, 100), kRed);
  EXPECT_EQ(xt_rgb(img, 99, 100), kBlack);
  EXPECT_EQ(xt_rgb(img, 201, 100), kBlack);
  EXPECT_EQ(xt_rgb(img, 350, 200), kGreen);
  EXPECT_EQ(xt_rgb(img, 350, 203), kBlack);
  EXPECT_EQ(xt_rgb(img, 500, 30), kBlue);
  // The window shows the picture once it is brought up to date.
  EXPECT_EQ(gupdate_window(), 0);
}

TEST_F(X11Window, InverseStartsWhiteAndBackgroundNamesApply) {
  gset_inverse(1);
  xt_open();
  EXPECT_EQ(xt_rgb(xt_read(), 5, 5), kWhite);
  xt_close();
  gset_inverse(0);
  gset_background("#0000ff");
  xt_open();
  EXPECT_EQ(xt_rgb(xt_read(), 5, 5), kBlue);
  // Clearing the workstation fills with the background.
  xt_fill(XT_RED, 0, 0, 20, 20);
  gclear_ws(1, 1);
  EXPECT_EQ(xt_rgb(xt_read(), 5, 5), kBlue);
  // The background index -1 takes a new colour.
  Gcolr_rep green;
  green.green = 1;
  ASSERT_EQ(gset_colr_rep(1, -1, &green), 0);
  gclear_ws(1, 1);
  EXPECT_EQ(xt_rgb(xt_read(), 5, 5), kGreen);
  xt_close();
  gset_background("");
}

TEST_F(X11Window, GeometryAndPresetSize) {
  gset_geometry("300x200-10-10");
  xt_open();
  int w = 0, h = 0;
  gget_win_size(&w, &h);
  EXPECT_EQ(w, 300);
  EXPECT_EQ(h, 200);
  IMG_report img = xt_read();
  EXPECT_EQ(img.width, 300);
  EXPECT_EQ(img.height, 200);
  xt_close();
  // A position alone, from the right and bottom edges of the screen.
  gset_geometry("-10-10");
  xt_open();
  XWindowAttributes wa = {};
  ASSERT_TRUE(XGetWindowAttributes(gget_display(), gget_root_window(), &wa));
  EXPECT_EQ(wa.x, 1280 - 640 - 10);
  EXPECT_EQ(wa.y, 1024 - 512 - 10);
  EXPECT_EQ(wa.width, 640);
  xt_close();
  gset_geometry("");
}

TEST_F(X11Window, ColourCellsFollowTheirIndex) {
  xt_open();
  // A TrueColor screen has no writable cells: each new colour of an index
  // takes a pixel of its own, and what is drawn afterwards uses it.
  GPH_set_color(5, 1, 0, 0);
  const int first = gget_color_ind(5);
  GPH_set_color(5, 0, 1, 0);
  EXPECT_NE(gget_color_ind(5), first);
  EXPECT_EQ(gget_rw_colors(), 0);
  xt_fill(5, 0, 0, 9, 9);
  EXPECT_EQ(xt_rgb(xt_read(), 5, 5), kGreen);
  // The background slot is the index -1.
  float r = 1, g = 1, b = 1;
  gget_color_rgb(-1, &r, &g, &b);
  EXPECT_EQ(r + g + b, 0.0f);
}

TEST_F(X11Window, ResizeKeepsThePicture) {
  xt_open();
  xt_fill(XT_RED, 0, 0, 49, 49);
  EXPECT_EQ(gresize_window(800, 600), 1);
  int w = 0, h = 0;
  gget_win_size(&w, &h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  IMG_report img = xt_read();
  EXPECT_EQ(img.width, 800);
  EXPECT_EQ(xt_rgb(img, 10, 10), kRed);
}

TEST_F(X11Window, NoDisplayGivesAClearFailure) {
  int ws = 1;
  ASSERT_EQ(gopen_gks(nullptr, 1000), 0);
  EXPECT_EQ(gopen_ws(ws, ":977", GWS_WIN), -1);
  EXPECT_EQ(gget_display(), nullptr);
  IMG_report img;
  EXPECT_EQ(gget_image(&img), 0);
  gclose_gks();
}

// ---- Images ----

// An indexed image of w x h whose pixel value is the column's band: a
// colour table of red, green, blue.
IMG_report bands(int w, int h) {
  IMG_report img;
  IMG_init(&img);
  img.width = w;
  img.height = h;
  img.depth = 8;
  img.bits_pixel = 8;
  img.bytes_line = w;
  img.num_colors = 3;
  img.colors = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  img.data.assign(size_t(w) * size_t(h), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.data[size_t(y * w + x)] = uint8_t(x * 3 / w);
  return img;
}

TEST_F(X11Window, LoadedImageIsPlacedInTheViewport) {
  xt_open();
  IMG_report img = bands(300, 40);
  ASSERT_EQ(gload_image(&img, 0, 0), 0);
  IMG_report back = xt_read();
  EXPECT_EQ(xt_rgb(back, 0, 0), kRed);
  EXPECT_EQ(xt_rgb(back, 150, 20), kGreen);
  EXPECT_EQ(xt_rgb(back, 299, 39), kBlue);
  EXPECT_EQ(xt_rgb(back, 300, 20), kBlack);
  EXPECT_EQ(xt_rgb(back, 150, 40), kBlack);

  // A negative offset aligns the image to the right and bottom edges.
  gclear_ws(1, 1);
  ASSERT_EQ(gload_image(&img, -10, -5), 0);
  back = xt_read();
  EXPECT_EQ(xt_rgb(back, 640 - 10 - 300, 512 - 5 - 40), kRed);
  EXPECT_EQ(xt_rgb(back, 640 - 11, 512 - 6), kBlue);
  EXPECT_EQ(xt_rgb(back, 640 - 10, 512 - 6), kBlack);
  EXPECT_EQ(xt_rgb(back, 640 - 311, 512 - 6), kBlack);
}

TEST_F(X11Window, GreyAndDirectColourImages) {
  xt_open();
  IMG_report grey;
  IMG_init(&grey);
  grey.width = 4;
  grey.height = 2;
  grey.depth = 8;
  grey.bits_pixel = 8;
  grey.bytes_line = 4;
  grey.data = {0, 128, 255, 64, 0, 128, 255, 64};
  ASSERT_EQ(gload_image(&grey, 0, 0), 0);
  IMG_report back = xt_read();
  EXPECT_EQ(xt_rgb(back, 1, 0), (Rgb{128, 128, 128}));
  EXPECT_EQ(xt_rgb(back, 2, 1), kWhite);

  IMG_report rgb;
  IMG_init(&rgb);
  rgb.width = 2;
  rgb.height = 1;
  rgb.depth = 24;
  rgb.bits_pixel = 24;
  rgb.bytes_line = 6;
  rgb.byte_order = 1;
  rgb.red = 0xff0000;
  rgb.grn = 0xff00;
  rgb.blu = 0xff;
  rgb.data = {0x10, 0x20, 0x30, 0xff, 0x00, 0x80};
  ASSERT_EQ(gload_image(&rgb, 10, 10), 0);
  back = xt_read();
  EXPECT_EQ(xt_rgb(back, 10, 10), (Rgb{0x10, 0x20, 0x30}));
  EXPECT_EQ(xt_rgb(back, 11, 10), (Rgb{0xff, 0x00, 0x80}));
}

TEST_F(X11Window, ShortImageBufferIsRefused) {
  xt_open();
  IMG_report img = bands(100, 10);
  img.data.resize(500);
  EXPECT_EQ(gload_image(&img, 0, 0), -1);
  EXPECT_EQ(xt_rgb(xt_read(), 0, 0), kBlack);
}

TEST_F(X11Window, OverlayLeavesItsBackgroundTransparent) {
  xt_open();
  xt_fill(XT_BLUE, 0, 0, 99, 99);
  // Left half black (the kernel background), right half red.
  IMG_report img = bands(100, 100);
  img.colors = {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}};
  img.num_colors = 3;
  ASSERT_EQ(goverlay_image(&img, "", 0, 0), 0);
  IMG_report back = xt_read();
  EXPECT_EQ(xt_rgb(back, 10, 10), kBlue);
  EXPECT_EQ(xt_rgb(back, 90, 10), kRed);

  // A named transparent colour: red stays see-through, black is drawn.
  xt_fill(XT_GREEN, 0, 0, 99, 99);
  ASSERT_EQ(goverlay_image(&img, "red", 0, 0), 0);
  back = xt_read();
  EXPECT_EQ(xt_rgb(back, 10, 10), kBlack);
  EXPECT_EQ(xt_rgb(back, 90, 10), kGreen);

  // All pixels transparent: nothing changes.
  xt_fill(XT_GREEN, 0, 0, 99, 99);
  img.colors = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  ASSERT_EQ(goverlay_image(&img, nullptr, 0, 0), 0);
  EXPECT_EQ(xt_rgb(xt_read(), 90, 10), kGreen);
}


// ---- An 8-bit PseudoColor screen: writable colour cells ----

class X11PseudoColor : public X11Test {
 protected:
  static XvfbServer& server() {
    static XvfbServer s("1280x1024x8");
    return s;
  }
  void SetUp() override {
    X11Test::SetUp();
    if (IsSkipped()) return;
    if (!server().ok()) GTEST_SKIP() << "no 8-bit X server: " << server().error();
    server().use();
    // A TrueColor screen earlier in this process turned writable cells off.
    gset_rw_colors(1);
  }
  void TearDown() override {
    X11Test::TearDown();
    XvfbServer::shared().use();
  }
};

TEST_F(X11PseudoColor, ReadWriteCellsChangeWhatIsDrawn) {
  xt_open();
  ASSERT_EQ(gget_win_depth(), 8);
  GPH_set_color(5, 1, 0, 0);
  const int pixel = gget_color_ind(5);
  xt_fill(5, 0, 0, 9, 9);
  IMG_report img = xt_read();
  EXPECT_EQ(img.color_type, 1);
  EXPECT_EQ(img.num_colors, 256);
  EXPECT_EQ(img.bits_pixel, 8);
  EXPECT_EQ(xt_rgb(img, 5, 5), kRed);
  // The same cell gets the new colour: what was drawn changes with it.
  GPH_set_color(5, 0, 0, 1);
  EXPECT_EQ(gget_color_ind(5), pixel);
  EXPECT_EQ(gget_rw_colors(), 1);
  EXPECT_EQ(xt_rgb(xt_read(), 5, 5), kBlue);
}

TEST_F(X11PseudoColor, IndexedImagesGetColourCells) {
  xt_open();
  IMG_report img = bands(90, 10);
  ASSERT_EQ(gload_image(&img, 0, 0), 0);
  IMG_report back = xt_read();
  EXPECT_EQ(xt_rgb(back, 0, 5), kRed);
  EXPECT_EQ(xt_rgb(back, 45, 5), kGreen);
  EXPECT_EQ(xt_rgb(back, 89, 5), kBlue);
  EXPECT_EQ(xt_rgb(back, 95, 5), kBlack);
  // Overlay: black (the background) stays transparent.
  xt_fill(XT_WHITE, 0, 20, 89, 29);
  IMG_report over = bands(90, 10);
  over.colors = {{0, 0, 0}, {0, 1, 0}, {0, 0, 0}};
  ASSERT_EQ(goverlay_image(&over, "", 0, 20), 0);
  back = xt_read();
  EXPECT_EQ(xt_rgb(back, 5, 25), kWhite);
  EXPECT_EQ(xt_rgb(back, 45, 25), kGreen);
  EXPECT_EQ(xt_rgb(back, 85, 25), kWhite);
}

TEST_F(X11PseudoColor, DirectColourImagesAreQuantised) {
  xt_open();
  // Pure and mixed colours of a colour composite: each drawn as the
  // nearest colour of the cells the image gets (quarter steps a channel).
  IMG_report rgb;
  IMG_init(&rgb);
  rgb.width = 4;
  rgb.height = 1;
  rgb.depth = 24;
  rgb.bits_pixel = 24;
  rgb.bytes_line = 12;
  rgb.byte_order = 1;
  rgb.red = 0xff0000;
  rgb.grn = 0xff00;
  rgb.blu = 0xff;
  rgb.data = {0xff, 0x00, 0x00, 0x00, 0xfe, 0x00, 0x82, 0x40, 0xc0, 0x10, 0x10, 0x10};
  ASSERT_EQ(gload_image(&rgb, 0, 0), 0);
  IMG_report back = xt_read();
  EXPECT_EQ(xt_rgb(back, 0, 0), kRed);
  EXPECT_EQ(xt_rgb(back, 1, 0), kGreen);
  const Rgb mixed = xt_rgb(back, 2, 0);
  EXPECT_NEAR(mixed[0], 0x80, 2);
  EXPECT_NEAR(mixed[1], 0x40, 2);
  EXPECT_NEAR(mixed[2], 0xc0, 2);
  EXPECT_EQ(xt_rgb(back, 3, 0), kBlack);
}

}  // namespace
