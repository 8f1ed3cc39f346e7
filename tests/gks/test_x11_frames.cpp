// Frames, looping order, delays and the pixel zoom of the own window,
// checked on the pictures read back from the window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/mess.h"
#include "base/system.h"
#include "gks/gks_img.h"
#include "gks/gks_loop.h"
#include "gks/gks_x11.h"
#include "gks/gks_zoom.h"
#include "gks/x11_test_util.h"

namespace {

using Rgb = std::array<int, 3>;
const Rgb kBlack = {0, 0, 0}, kRed = {255, 0, 0}, kGreen = {0, 255, 0}, kBlue = {0, 0, 255};

class X11Frames : public X11Test {
 protected:
  // Frames 0..n-1, frame i filled with colours[i % 3] at its top left.
  void make_frames(int n) {
    const int colours[3] = {XT_RED, XT_GREEN, XT_BLUE};
    for (int i = 0; i < n; ++i) {
      ASSERT_EQ(gcreate_frame(-1), i);
      gselect_frame(i);
      xt_fill(colours[i % 3], 0, 0, 99, 99);
    }
  }
  // The picture of the base drawable (what the window shows).
  IMG_report shown() {
    const Drawable keep = gget_draw_window();
    gselect_frame(GFRAME_BASE);
    IMG_report img = xt_read();
    gset_draw_window(keep);
    return img;
  }
};

TEST_F(X11Frames, CreatedFramesHoldTheirOwnPicturesAndDelays) {
  xt_open();
  make_frames(3);
  EXPECT_EQ(gget_num_images(), 3);
  EXPECT_FLOAT_EQ(gget_frame_delay(0), 0.5f);
  EXPECT_FLOAT_EQ(gget_frame_delay(1), 0.5f);
  EXPECT_FLOAT_EQ(gget_frame_delay(2), 1.0f);
  // Nothing drawn into the base drawable yet.
  EXPECT_EQ(xt_rgb(shown(), 50, 50), kBlack);
  for (int i : {1, 0, 2}) {
    ASSERT_EQ(gdisplay_frame(i), 1);
    EXPECT_EQ(gget_cur_frame(), i);
    const Rgb want = i == 0 ? kRed : i == 1 ? kGreen : kBlue;
    EXPECT_EQ(xt_rgb(shown(), 50, 50), want) << "frame " << i;
  }
  // Each frame's picture is read back when it is selected.
  gselect_frame(1);
  EXPECT_EQ(xt_rgb(xt_read(), 50, 50), kGreen);
  // The frame number is shown after the title.
  char extra[80];
  gget_win_title_extra(extra);
  EXPECT_STREQ(extra, "[2]");
}

TEST_F(X11Frames, CopyClearSwitchAndDelete) {
  xt_open();
  make_frames(3);
  EXPECT_EQ(gcopy_frame(2, 0), 1);
  gselect_frame(2);
  EXPECT_EQ(xt_rgb(xt_read(), 50, 50), kRed);
  EXPECT_EQ(gclear_frame(2), 1);
  EXPECT_EQ(xt_rgb(xt_read(), 50, 50), kBlack);
  EXPECT_EQ(gcopy_frame(5, 0), 0);  // no such frame

  // Exchange frame 1 with the base drawable: drawing follows the pixmap
  // that was selected, now held by the base.
  gselect_frame(1);
  const Pixmap p1 = gget_frame_id(1);
  EXPECT_EQ(gswitch_frame(1, GFRAME_BASE), 1);
  EXPECT_EQ(gget_base_window(), p1);
  EXPECT_EQ(xt_rgb(shown(), 50, 50), kGreen);

  // Deleting the last frame gives the pause to the new last one.
  gset_draw_window(gget_base_window());
  EXPECT_EQ(gdelete_frame(-1), 1);
  EXPECT_EQ(gget_num_images(), 2);
  EXPECT_FLOAT_EQ(gget_frame_delay(1), 1.0f);
  // Deleting the first moves the others down.
  gdisplay_frame(0);
  EXPECT_EQ(gdelete_frame(0), 1);
  EXPECT_EQ(gget_num_images(), 1);
  EXPECT_EQ(gdelete_frame(200), 0);
  gdelete_all_frames();
  EXPECT_EQ(gget_num_images(), 0);
  EXPECT_EQ(gget_cur_frame(), -1);
}

TEST_F(X11Frames, FrameLimitIsEnforced) {
  xt_open(GWS_WIN);
  EXPECT_EQ(gcreate_frame(128), -1);
  EXPECT_EQ(gget_num_images(), 0);
  // Without a window nothing happens.
  xt_close();
  EXPECT_EQ(gcreate_frame(-1), 0);
  EXPECT_EQ(gselect_frame(0), 0);
}

struct LoopCase {
  const char* name;
  int frames, direct, start, end, from;
  std::vector<int> sequence;
};

TEST_F(X11Frames, LoopOrder) {
  xt_open();
  make_frames(5);
  const LoopCase cases[] = {
      {"forward", 5, 1, -1, -1, 3, {4, 0, 1}},
      {"backward", 5, 0, -1, -1, 1, {0, 4, 3}},
      {"back and forth", 5, 3, -1, -1, 0, {1, 2, 3, 4, 3, 2, 1, 0, 1}},
      {"sub-range", 5, 1, 2, 3, 3, {2, 3, 2}},
  };
  for (const LoopCase& c : cases) {
    gset_loop_direct(c.direct);
    gset_loop_range(c.start, c.end);
    gdisplay_frame(c.from);
    std::vector<int> got;
    for (size_t i = 0; i < c.sequence.size(); ++i) {
      int next = ginc_frame(0);
      got.push_back(next);
      gdisplay_frame(next);
    }
    EXPECT_EQ(got, c.sequence) << c.name;
  }
  gset_loop_range(-1, -1);
  gset_loop_direct(1);
  gdisplay_frame(2);
  EXPECT_EQ(ginc_frame(-1), 1);
  EXPECT_EQ(ginc_frame(1), 3);
  gdelete_all_frames();
  EXPECT_EQ(ginc_frame(0), -1);
}

TEST_F(X11Frames, LoopDelaysAndMessages) {
  MESS_set_str("out4");
  xt_open();
  make_frames(3);
  testing::internal::CaptureStdout();
  ginc_loop_delay(-1.0f);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Loop delay decremented to: 0.00\n"), std::string::npos) << out;
  EXPECT_FLOAT_EQ(gget_frame_delay(0), 0.0f);
  EXPECT_FLOAT_EQ(gget_frame_delay(2), 1.0f);
  testing::internal::CaptureStdout();
  ginc_loop_delay(0.25f);
  out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Loop delay incremented to: 0.25\n"), std::string::npos) << out;
  EXPECT_FLOAT_EQ(gget_frame_delay(1), 0.25f);
  testing::internal::CaptureStdout();
  gset_looping(1);
  EXPECT_EQ(gtoggle_loop(-1), 0);
  out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Looping initiated\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Looping stopped\n"), std::string::npos) << out;
  // The current frame's delay is waited out (at least).
  gdisplay_frame(0);
  ZOR_init_time();
  EXPECT_EQ(gloop_sleep(), 0);
  EXPECT_GE(ZOR_elapse_time(), 0.0f);
  gdisplay_frame(1);
  ZOR_init_time();
  EXPECT_EQ(gloop_sleep(), 0);
  EXPECT_GE(ZOR_elapse_time(), 0.24f);
  gdelete_all_frames();
  EXPECT_EQ(gloop_sleep(), -1);
}

// A 640 x 512 picture with a 2 x 2 block of colours at its top left corner
// and a green square near the middle.
void draw_zoom_picture() {
  xt_fill(XT_RED, 0, 0, 0, 0);
  xt_fill(XT_GREEN, 1, 0, 1, 0);
  xt_fill(XT_BLUE, 0, 1, 0, 1);
  xt_fill(XT_GREEN, 320, 256, 329, 265);
}

TEST_F(X11Frames, ZoomReplicatesPixelsClampedAtTheCorner) {
  xt_open();
  draw_zoom_picture();
  // Zooming by 2 at (10, 10) shows the source rectangle 0..319 x 0..255.
  ASSERT_EQ(gzoom(-2, 10, 10, 2, 0), 1);
  EXPECT_EQ(gget_zoom(), 2);
  int cx = 0, cy = 0;
  gget_zoom_center(&cx, &cy);
  EXPECT_EQ(cx, 160);
  EXPECT_EQ(cy, 128);
  IMG_report img = xt_read();
  EXPECT_EQ(xt_rgb(img, 0, 0), kRed);
  EXPECT_EQ(xt_rgb(img, 1, 1), kRed);
  EXPECT_EQ(xt_rgb(img, 2, 0), kGreen);
  EXPECT_EQ(xt_rgb(img, 3, 1), kGreen);
  EXPECT_EQ(xt_rgb(img, 0, 2), kBlue);
  EXPECT_EQ(xt_rgb(img, 4, 4), kBlack);
  // The green square at 320 lies just past the shown rectangle.
  EXPECT_EQ(xt_rgb(img, 639, 511), kBlack);
  // Unzooming brings the picture back exactly.
  EXPECT_EQ(gunzoom(), 1);
  EXPECT_EQ(gget_zoom(), 1);
  img = xt_read();
  EXPECT_EQ(xt_rgb(img, 1, 0), kGreen);
  EXPECT_EQ(xt_rgb(img, 2, 0), kBlack);
  EXPECT_EQ(xt_rgb(img, 325, 260), kGreen);
}

TEST_F(X11Frames, ZoomedFramesAreZoomedFromTheirOwnPicture) {
  xt_open();
  for (int i = 0; i < 2; ++i) {
    gselect_frame(gcreate_frame(-1));
    draw_zoom_picture();
    if (i == 1) xt_fill(XT_BLUE, 0, 0, 0, 0);
  }
  gdisplay_frame(0);
  ASSERT_EQ(gzoom(0, 10, 10, 2, 0), 1);
  // Showing another frame keeps the zoom, read from that frame.
  gdisplay_frame(1);
  gselect_frame(GFRAME_BASE);
  IMG_report img = xt_read();
  EXPECT_EQ(xt_rgb(img, 1, 1), kBlue);
  EXPECT_EQ(xt_rgb(img, 2, 0), kGreen);
  EXPECT_EQ(xt_rgb(img, 4, 4), kBlack);
  gdisplay_frame(0);
  EXPECT_EQ(xt_rgb(xt_read(), 1, 1), kRed);
}

TEST_F(X11Frames, ZoomAtTheFarEdgeAndPastTheLimit) {
  xt_open();
  draw_zoom_picture();
  ASSERT_EQ(gzoom(-2, 639, 511, 4, 0), 1);
  int cx = 0, cy = 0;
  gget_zoom_center(&cx, &cy);
  // Origin 640 - 641 / 4 = 480, 512 - 513 / 4 = 384.
  EXPECT_EQ(cx, 480 + 80);
  EXPECT_EQ(cy, 384 + 64);
  greset_zoom();
  EXPECT_EQ(gget_zoom(), 1);
  EXPECT_EQ(gzoom(-2, 100, 100, GMAX_ZOOM, 0), 1);
  EXPECT_EQ(gzoom(-2, 100, 100, -2, 0), 0);  // cannot zoom past 1024
}

}  // namespace
