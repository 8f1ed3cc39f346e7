// Helpers of the window workstation tests: a window opened through the
// drawing layer on the shared virtual X server, with world coordinates equal
// to the window's pixels (y up), and pixels read back with gget_image.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "base/mess.h"
#include "base/resrc.h"
#include "gks/gks.h"
#include "gks/gks_x11.h"
#include "gks/gph.h"
#include "image/img_tool.h"
#include "support/xvfb.h"

// Colour indices the tests set up.
enum { XT_BLACK = 0, XT_WHITE = 1, XT_RED = 2, XT_GREEN = 3, XT_BLUE = 4 };

// Opens the own window (or the connection `conn` of `type`) and sets the
// test colours; world coordinates = pixels of the window, y up.
void xt_open(int type = GWS_WIN, const std::string& conn = "");
void xt_close();
// Red, green, blue (0..255) of pixel (x, y) of a picture read back.
std::array<int, 3> xt_rgb(const IMG_report& img, int x, int y);
// Reads the drawable in use back; fails the test when it cannot.
IMG_report xt_read();
// World y of window row `row`.
float xt_wy(int row);
// Fills the pixel rectangle [x0, x1] x [y0, y1] (rows from the top).
void xt_fill(int color, int x0, int y0, int x1, int y1);

// Skips the test when no virtual X server can run here.
#define XT_REQUIRE_X()                                                      \
  do {                                                                      \
    if (!XvfbServer::shared().ok())                                         \
      GTEST_SKIP() << "no X server: " << XvfbServer::shared().error();      \
  } while (0)

class X11Test : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};
