// Events of the own window sent from a second X connection reach the
// bindings and the program's callback; the hold loop ends on a key, on a
// request of a drawing process and never waits without end in the tests.
// Also: drawing into a window of another process, and the X error limit.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/mess.h"
#include "base/resrc.h"
#include "gks/gks_colr.h"
#include "gks/gks_evnt.h"
#include "gks/gks_img.h"
#include "gks/gks_loop.h"
#include "gks/gks_x11.h"
#include "gks/gks_zoom.h"
#include "gks/x11_test_util.h"
#include "plot/plt_tool.h"
#include "support/test_support.h"

namespace {

using Rgb = std::array<int, 3>;

// One report of the mouse callback. The tests here expect type 2 for keys and 3 for buttons, and a
// name such as "B1-P" or "Ret". x and y carry the world position, or the new width and height for
// a "size" report.
struct Call {
  int type;
  std::string name;
  float x, y;
};

// Global because record is a plain function pointer with no user data. The fixture clears it, and
// tests clear it again before each event whose report they wait for.
std::vector<Call> calls;

// Matches the callback signature passed to gset_mouse_callback. It ignores the third argument,
// copies the name into a std::string and always returns 0, so recording never changes how the
// kernel goes on.
int record(int type, const char* name, const char*, float x, float y) {
  calls.push_back({type, name, x, y});
  return 0;
}

// A second client of the same server: it sends events to the window as a
// window manager or a user's keyboard would.
class Sender {
 public:
  // Opens its own connection to the default display, so its events reach the kernel's window the
  // way another client's would. d_ is null when no server answers, which is why tests assert get()
  // first.
  Sender() : d_(XOpenDisplay(nullptr)) {}
  // Closes the connection only if it was opened; the Sender owns d_.
  ~Sender() {
    if (d_) XCloseDisplay(d_);
  }
  Display* get() const { return d_; }

  // Builds a synthetic KeyPress aimed at the kernel's window, with the pointer at x,y and the
  // given modifier state. The keycode is looked up on this connection from the keysym, so the
  // kernel can translate it back.
  void key(KeySym sym, unsigned state, int x = 20, int y = 30) {
    XEvent ev = {};
    ev.xkey.type = KeyPress;
    ev.xkey.window = gget_root_window();
    ev.xkey.root = DefaultRootWindow(d_);
    ev.xkey.x = x;
    ev.xkey.y = y;
    ev.xkey.state = state;
    ev.xkey.keycode = XKeysymToKeycode(d_, sym);
    ev.xkey.same_screen = True;
    send(ev, KeyPressMask);
  }
  // type must be ButtonPress or ButtonRelease; it also picks the event mask that send uses,
  // ButtonPressMask or ButtonReleaseMask.
  void button(int type, unsigned b, unsigned state, int x, int y) {
    XEvent ev = {};
    ev.xbutton.type = type;
    ev.xbutton.window = gget_root_window();
    ev.xbutton.root = DefaultRootWindow(d_);
    ev.xbutton.x = x;
    ev.xbutton.y = y;
    ev.xbutton.button = b;
    ev.xbutton.state = state;
    ev.xbutton.same_screen = True;
    send(ev, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask);
  }
  // A 10x10 exposure at the window's origin, enough to make the kernel copy its picture back.
  void expose() {
    XEvent ev = {};
    ev.xexpose.type = Expose;
    ev.xexpose.window = gget_root_window();
    ev.xexpose.width = 10;
    ev.xexpose.height = 10;
    send(ev, ExposureMask);
  }
  // A ClientMessage with byte-sized data. Only data.b[0] varies; message_type stays 62. With
  // NoEventMask, XSendEvent delivers it to the client that created the window, which is the
  // kernel.
  void message(int byte) {
    XEvent ev = {};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = gget_root_window();
    ev.xclient.message_type = 62;
    ev.xclient.format = 8;
    ev.xclient.data.b[0] = char(byte);
    send(ev, NoEventMask);
  }

 private:
  Display* d_;
  // Marks the event as sent and addresses it to the kernel's window. XSync then waits until the
  // server has handled the request, so the event is queued before the test starts pumping; without
  // it, a short pump could look too early.
  void send(XEvent& ev, long mask) {
    ev.xany.display = d_;
    ev.xany.send_event = True;
    XSendEvent(d_, gget_root_window(), True, mask, &ev);
    XSync(d_, False);
  }
};

// Processes the window's events until `done` holds or `ms` pass.
template <class Pred>
bool pump(Pred done, int ms = 3000) {
  // Runs ms/10 rounds of 10 ms each; the default 3000 gives 300 rounds, about 3 s. Each round
  // syncs the kernel's connection, lets gcheck_event dispatch what is queued, then tests the
  // predicate. An ms below 10 gives zero rounds and returns false without processing anything.
  for (int i = 0; i < ms / 10; ++i) {
    XSync(gget_display(), False);
    gcheck_event();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

class X11Events : public X11Test {
 protected:
  // The order matters: clear, open, install record, drain, clear again. The drain can call record
  // for startup events, and the second clear removes those.
  void SetUp() override {
    X11Test::SetUp();
    if (IsSkipped()) return;
    calls.clear();
    xt_open();
    gset_mouse_callback(record);
    // Events queued while the window opened are not the test's.
    gcheck_event();
    calls.clear();
  }
};

// Before gset_input_mode(1) a key must not reach the callback. During the hold the name is the
// key's character followed by its modifiers: Shift turns a into "A", then "-Shft-Cntrl" is added.
TEST_F(X11Events, KeysReachTheCallbackOnlyDuringAHold) {
  Sender s;
  ASSERT_NE(s.get(), nullptr);
  s.key(XK_a, 0);
  // A predicate that never holds just processes events for 300 ms, giving a stray report time to
  // show up.
  pump([] { return false; }, 300);
  EXPECT_TRUE(calls.empty());

  gset_input_mode(1);
  s.key(XK_a, ShiftMask | ControlMask, 100, 411);
  ASSERT_TRUE(pump([] { return !calls.empty(); }));
  EXPECT_EQ(calls[0].type, 2);
  EXPECT_EQ(calls[0].name, "A-Shft-Cntrl");
  calls.clear();
  s.key(XK_b, Mod1Mask);
  ASSERT_TRUE(pump([] { return !calls.empty(); }));
  EXPECT_EQ(calls[0].name, "b-Alt");
  EXPECT_EQ(gget_input_mode(), 1);

  // Return ends the hold and is named "Ret".
  calls.clear();
  s.key(XK_Return, 0);
  ASSERT_TRUE(pump([] { return !calls.empty(); }));
  EXPECT_EQ(calls[0].name, "Ret");
  EXPECT_EQ(gget_input_mode(), 0);
}

// ginc_loop_delay takes an increment, so adding target minus current sets the delay. The test
// expects button 1 to move 0.08 to 0.13, Shift-button 3 to move 0.5 to 0.4, and button 2 to stop
// looping.
TEST_F(X11Events, ButtonsStepTheLoopDelayAndReportWorldPositions) {
  Sender s;
  ASSERT_NE(s.get(), nullptr);
  gset_looping(1);
  ginc_loop_delay(0.08f - gget_loop_delay());
  // Window position (100,411) is expected to report world (100,100), within 0.6.
  s.button(ButtonPress, 1, 0, 100, 411);
  ASSERT_TRUE(pump([] { return !calls.empty(); }));
  EXPECT_NEAR(gget_loop_delay(), 0.13f, 1e-5);
  EXPECT_EQ(calls[0].type, 3);
  EXPECT_EQ(calls[0].name, "B1-P");
  EXPECT_NEAR(calls[0].x, 100.0f, 0.6f);
  EXPECT_NEAR(calls[0].y, 100.0f, 0.6f);

  calls.clear();
  ginc_loop_delay(0.5f - gget_loop_delay());
  s.button(ButtonPress, 3, ShiftMask, 5, 5);
  ASSERT_TRUE(pump([] { return !calls.empty(); }));
  EXPECT_NEAR(gget_loop_delay(), 0.4f, 1e-5);
  EXPECT_EQ(calls[0].name, "B3-P-Shft");

  calls.clear();
  s.button(ButtonPress, 2, 0, 5, 5);
  ASSERT_TRUE(pump([] { return !calls.empty(); }));
  EXPECT_EQ(gget_looping(), 0);
  calls.clear();
  s.button(ButtonRelease, 2, Mod1Mask, 5, 5);
  ASSERT_TRUE(pump([] { return !calls.empty(); }));
  EXPECT_EQ(calls[0].name, "B2-R-Alt");
}

// Three frames, showing frame 1. The test expects button 3 to step forward to 2, and two presses
// of button 1 to step back to 0.
TEST_F(X11Events, ButtonsStepFramesWhenNotLooping) {
  Sender s;
  for (int i = 0; i < 3; ++i) gcreate_frame(-1);
  gdisplay_frame(1);
  s.button(ButtonPress, 3, 0, 5, 5);
  ASSERT_TRUE(pump([] { return gget_cur_frame() == 2; }));
  s.button(ButtonPress, 1, 0, 5, 5);
  s.button(ButtonPress, 1, 0, 5, 5);
  ASSERT_TRUE(pump([] { return gget_cur_frame() == 0; }));
}

// Three exposures queued together must cause exactly one copy, counted as a difference so copies
// made while opening do not matter.
TEST_F(X11Events, ExposuresInARowCopyThePictureOnce) {
  Sender s;
  const int before = gget_expose_copies();
  s.expose();
  s.expose();
  s.expose();
  pump([] { return false; }, 300);
  EXPECT_EQ(gget_expose_copies() - before, 1);
}

// Each Alt-z is expected to double the zoom, 1 to 2 to 4, centred on the pointer at (320,256);
// Alt-u returns it to 1.
TEST_F(X11Events, AltZZoomsAtThePointerAndAltUUnzooms) {
  Sender s;
  gset_input_mode(1);
  s.key(XK_z, Mod1Mask, 320, 256);
  ASSERT_TRUE(pump([] { return gget_zoom() == 2; }));
  int cx = 0, cy = 0;
  gget_zoom_center(&cx, &cy);
  EXPECT_EQ(cx, 320);
  EXPECT_EQ(cy, 256);
  s.key(XK_z, Mod1Mask, 320, 256);
  ASSERT_TRUE(pump([] { return gget_zoom() == 4; }));
  calls.clear();
  s.key(XK_u, Mod1Mask);
  ASSERT_TRUE(pump([] { return gget_zoom() == 1; }));
  // Extra processing after the unzoom gives any late report time to arrive before calls is
  // checked.
  pump([] { return false; }, 300);
  // Unzooming a zoomed picture is not reported.
  EXPECT_TRUE(calls.empty());
}

// The end request travels as byte 9 through the same ClientMessage form that Sender::message
// builds.
TEST_F(X11Events, HoldEndsOnTheEndRequestOfADrawingProcess) {
  const Window win = gget_root_window();
  // The drawing process sends its end request while the hold waits.
  std::thread other([win] {
    // Waits 200 ms so that ghold is already waiting when the message comes. The thread uses its
    // own connection rather than the kernel's Display.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    XEvent ev = {};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = win;
    ev.xclient.message_type = 62;
    ev.xclient.format = 8;
    ev.xclient.data.b[0] = 9;
    XSendEvent(d, win, True, NoEventMask, &ev);
    XSync(d, False);
    XCloseDisplay(d);
  });
  // If no alarm(0) cancels it, SIGALRM's default action kills the process after 30 s.
  alarm(30);  // a hold that never ends fails the run instead of hanging
  EXPECT_EQ(ghold(0), 0);
  alarm(0);
  other.join();
  EXPECT_EQ(gget_input_mode(), 1);  // back to idle
}

// Plain globals, because the refresh callback takes no arguments. The pointer is reset to null
// once the hold returns.
Sender* refresh_sender = nullptr;
int refreshes = 0;

// Counts the call and, while a sender is set, sends Return, which ends the hold that is polling
// this refresh.
int refresh_cb() {
  ++refreshes;
  if (refresh_sender) refresh_sender->key(XK_Return, 0);
  return 0;
}

// The hold must have called the refresh at least once, and the last reported key must be the
// Return the refresh sent.
TEST_F(X11Events, HoldWithRefreshPollsAndCallsTheRefresh) {
  Sender s;
  refresh_sender = &s;
  refreshes = 0;
  gset_refresh_callback(1, refresh_cb);
  alarm(30);
  ghold(0);
  alarm(0);
  refresh_sender = nullptr;
  EXPECT_GE(refreshes, 1);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().name, "Ret");
}


// Same as refresh_cb, kept separate for the loop test.
int loop_refresh_cb() {
  ++refreshes;
  if (refresh_sender) refresh_sender->key(XK_Return, 0);
  return 0;
}

// Frame i is filled with XT_RED + i; the colours table below relies on those three indices being
// red, green and blue in that order.
TEST_F(X11Events, HoldLoopsThroughTheFrames) {
  Sender s;
  for (int i = 0; i < 3; ++i) {
    gselect_frame(gcreate_frame(-1));
    xt_fill(XT_RED + i, 0, 0, 9, 9);
  }
  gdisplay_frame(0);
  EXPECT_EQ(gis_mapped(), 1);
  gset_looping(1);
  ginc_loop_delay(-0.45f);  // 0.05 s per frame, 1 s on the last
  refresh_sender = &s;
  refreshes = 0;
  gset_refresh_callback(1, loop_refresh_cb);
  // Debug messages go to stdout and are captured, so the order of the "Display frame" lines proves
  // that the loop ran.
  MESS_set_str("debug");
  testing::internal::CaptureStdout();
  alarm(30);
  ghold(0);
  alarm(0);
  const std::string out = testing::internal::GetCapturedStdout();
  MESS_set_str("warn");
  refresh_sender = nullptr;
  // The loop showed the frames in turn before the refresh ended the hold.
  const size_t one = out.find("Display frame: 1\n"), two = out.find("Display frame: 2\n");
  EXPECT_NE(one, std::string::npos) << out;
  EXPECT_NE(two, std::string::npos) << out;
  EXPECT_LT(one, two);
  // What the window shows is the frame it names.
  const int cur = gget_cur_frame();
  ASSERT_GE(cur, 0);
  char extra[80];
  gget_win_title_extra(extra);
  EXPECT_EQ(std::string(extra), "[" + std::to_string(cur) + "]");
  gselect_frame(GFRAME_BASE);
  const Rgb colours[3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  EXPECT_EQ(xt_rgb(xt_read(), 5, 5), colours[cur]);
}

// Stopping the loop keeps the frame that was on screen when the key came,
// and Alt-d then deletes that frame.
TEST_F(X11Events, LoopStopAndDeleteActOnTheFrameShown) {
  const Rgb colours[3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  for (int i = 0; i < 3; ++i) {
    gselect_frame(gcreate_frame(-1));
    xt_fill(XT_RED + i, 0, 0, 9, 9);
  }
  gdisplay_frame(0);
  gset_looping(1);
  // The frame delay becomes 0.3 s, long enough for the thread below to act while frame 1 is shown.
  ginc_loop_delay(-0.2f);  // 0.3 s per frame
  const Window win = gget_root_window();
  std::string shown_later;
  unsigned long pixel_later = 0;
  // Acts as the user on a separate connection. Captures shown_later and pixel_later by reference;
  // they are read only after join.
  std::thread user([&] {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    auto name = [&] {
      char* n = nullptr;
      std::string s;
      if (XFetchName(d, win, &n) && n) {
        s = n;
        XFree(n);
      }
      return s;
    };
    auto ends_with = [](const std::string& s, const std::string& tail) {
      return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
    };
    auto alt_key = [&](KeySym sym, unsigned state) {
      XEvent ev = {};
      ev.xkey.type = KeyPress;
      ev.xkey.display = d;
      ev.xkey.window = win;
      ev.xkey.root = DefaultRootWindow(d);
      ev.xkey.state = state;
      ev.xkey.keycode = XKeysymToKeycode(d, sym);
      ev.xkey.same_screen = True;
      ev.xkey.send_event = True;
      XSendEvent(d, win, True, KeyPressMask, &ev);
      XSync(d, False);
    };
    // Stop as soon as frame 1 is on screen.
    for (int i = 0; i < 1000 && !ends_with(name(), "[1]"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Alt-l stops the loop; the Alt-d and Return below follow the same path.
    alt_key(XK_l, Mod1Mask);
    // 1.2 s spans four frame delays of 0.3 s, so a loop that had kept running would have moved the
    // title and pixel past frame 1.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    shown_later = name();
    // Reads the window itself, not the kernel's picture. 0x00FF00 is green only under the 24-bit
    // TrueColor pixel layout of the default server.
    if (XImage* xi = XGetImage(d, win, 5, 5, 1, 1, AllPlanes, ZPixmap)) {
      pixel_later = XGetPixel(xi, 0, 0);
      XDestroyImage(xi);
    }
    alt_key(XK_d, Mod1Mask);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    alt_key(XK_Return, 0);
    XCloseDisplay(d);
  });
  alarm(30);
  ghold(0);
  alarm(0);
  user.join();
  EXPECT_TRUE(shown_later.size() >= 3 && shown_later.compare(shown_later.size() - 3, 3, "[1]") == 0)
      << shown_later;
  EXPECT_EQ(pixel_later, 0x00FF00UL);
  EXPECT_EQ(gget_looping(), 0);
  // The green frame is gone, red and blue remain.
  ASSERT_EQ(gget_num_images(), 2);
  gselect_frame(0);
  EXPECT_EQ(xt_rgb(xt_read(), 5, 5), colours[0]);
  gselect_frame(1);
  EXPECT_EQ(xt_rgb(xt_read(), 5, 5), colours[2]);
}

// Message byte 2 is expected to move the current picture into a new frame 0 and switch looping on,
// with the title extra still empty.
TEST_F(X11Events, FrameRequestOfADrawingProcessMakesAFrame) {
  Sender s;
  xt_fill(XT_RED, 0, 0, 9, 9);
  s.message(2);
  ASSERT_TRUE(pump([] { return gget_num_images() == 1; }));
  EXPECT_EQ(gget_looping(), 1);
  // The picture moved into frame 0, the base drawable is the new pixmap.
  gselect_frame(0);
  EXPECT_EQ(xt_rgb(xt_read(), 5, 5), (Rgb{255, 0, 0}));
  char extra[80];
  gget_win_title_extra(extra);
  EXPECT_STREQ(extra, "");
}

// A resize by another client is reported as "size", with the new width and height in x and y. The
// window size and the read-back picture must follow it.
TEST_F(X11Events, WindowResizeIsReportedAsSize) {
  Sender s;
  XResizeWindow(s.get(), gget_root_window(), 700, 400);
  XSync(s.get(), False);
  ASSERT_TRUE(pump([] { return !calls.empty(); }));
  EXPECT_EQ(calls[0].name, "size");
  EXPECT_EQ(calls[0].x, 700.0f);
  EXPECT_EQ(calls[0].y, 400.0f);
  int w = 0, h = 0;
  gget_win_size(&w, &h);
  EXPECT_EQ(w, 700);
  EXPECT_EQ(h, 400);
  EXPECT_EQ(xt_read().width, 700);
}

// Alt-button 1 drags from (10,10) through (50,40) to (60,50). The motion event is sent without a
// sync, but the release that follows syncs the same connection, so the order is kept.
TEST_F(X11Events, RubberBandDrawsTheFinalFigureOnTheWindow) {
  Sender s;
  gset_rubber_band(2);
  s.button(ButtonPress, 1, Mod1Mask, 10, 10);
  XEvent ev = {};
  ev.xmotion.type = MotionNotify;
  ev.xmotion.window = gget_root_window();
  ev.xmotion.x = 50;
  ev.xmotion.y = 40;
  ev.xany.send_event = True;
  XSendEvent(s.get(), gget_root_window(), True, ButtonMotionMask, &ev);
  s.button(ButtonRelease, 1, Mod1Mask, 60, 50);
  ASSERT_TRUE(pump([] { return calls.size() >= 2; }));
  EXPECT_EQ(calls[1].name, "B1-R-Alt");
  // The rectangle is on the window itself, not in the picture.
  XImage* xi = XGetImage(gget_display(), gget_root_window(), 0, 0, 100, 100, AllPlanes, ZPixmap);
  ASSERT_NE(xi, nullptr);
  EXPECT_NE(XGetPixel(xi, 10, 30), gget_back_pixel());
  EXPECT_NE(XGetPixel(xi, 60, 30), gget_back_pixel());
  // Column 50 was the motion figure's edge; it must be erased, so only the final rectangle from x
  // 10 to 60 remains.
  EXPECT_EQ(XGetPixel(xi, 50, 30), gget_back_pixel());  // the erased motion figure
  XDestroyImage(xi);
  EXPECT_EQ(xt_rgb(xt_read(), 10, 30), (Rgb{0, 0, 0}));
}

// The pump waits for two reports, one for each Alt key.
TEST_F(X11Events, AltGAndAltXWriteThePictureAndTheFrames) {
  Sender s;
  TempDir dir;
  RES_put("image_path", dir.path().c_str());
  // The plot layer writes the dumps for the kernel.
  PLT_set_kernel_hooks();
  gset_win_title("Abc de_fgh");
  gset_input_mode(1);
  xt_fill(XT_RED, 0, 0, 9, 9);
  MESS_set_str("mess");
  testing::internal::CaptureStdout();
  s.key(XK_g, Mod1Mask);
  s.key(XK_x, Mod1Mask);
  const bool done = pump([&] { return calls.size() >= 2; });
  std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(done);
  // Five characters of the title, blanks turned into underscores.
  EXPECT_TRUE(file_exists(dir.file("Abc_d.gif"))) << out;
  EXPECT_TRUE(file_exists(dir.file("Abc_d.xwd"))) << out;
  EXPECT_NE(out.find("Created GIF file: " + dir.file("Abc_d.gif") + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Created XWD file: " + dir.file("Abc_d.xwd") + "\n"), std::string::npos) << out;

  // Looping: every frame gets a numbered file.
  for (int i = 0; i < 3; ++i) gcreate_frame(-1);
  gset_looping(1);
  calls.clear();
  testing::internal::CaptureStdout();
  s.key(XK_g, Mod1Mask);
  const bool looped = pump([&] { return !calls.empty(); });
  out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(looped);
  EXPECT_NE(out.find("Creating GIF files:\n"), std::string::npos) << out;
  for (const char* name : {"Abc_d-00.gif", "Abc_d-01.gif", "Abc_d-02.gif"})
    EXPECT_TRUE(file_exists(dir.file(name))) << name << "\n" << out;
  MESS_set_str("warn");
}

// ---- A window of another process (type 6) ----

TEST(X11Foreign, DescriptionForms) {
  // Each row gives a description, the expected return code, and the fields parsed on success.
  // "0x1a2b" is read as hexadecimal, 6699, and without "+" the drawable equals the window. Sizes
  // such as -5x99999 leave the default 640x512.
  struct Case {
    const char* text;
    int rc;
    unsigned long window, drawable, colormap;
    int w, h;
    bool has_cmap;
  } cases[] = {
      {"+12:34:800x600:77", 0, 12, 34, 77, 800, 600, true},
      {"0x1a2b:320x240:0", 0, 6699, 6699, 0, 320, 240, false},
      {"55:100x80:3", 0, 55, 55, 3, 100, 80, false},
      {"66", 0, 66, 66, 0, 640, 512, false},
      {"+12", -1, 0, 0, 0, 640, 512, false},
      {"0x:1x1", -1, 0, 0, 0, 640, 512, false},
      {"7:-5x99999", 0, 7, 7, 0, 640, 512, false},
  };
  // Failing rows skip the field checks, since nothing is promised about the fields then.
  for (const Case& c : cases) {
    GxWinDesc ws;
    EXPECT_EQ(gparse_win_desc(c.text, &ws), c.rc) << c.text;
    if (c.rc < 0) continue;
    EXPECT_EQ(ws.window, c.window) << c.text;
    EXPECT_EQ(ws.drawable, c.drawable) << c.text;
    EXPECT_EQ(ws.colormap, c.colormap) << c.text;
    EXPECT_EQ(ws.width, c.w) << c.text;
    EXPECT_EQ(ws.height, c.h) << c.text;
    EXPECT_EQ(ws.has_colormap, c.has_cmap) << c.text;
  }
}

class X11ForeignWindow : public X11Test {};

TEST_F(X11ForeignWindow, DrawsIntoTheDrawableOfAnotherClient) {
  Sender owner;
  Display* d = owner.get();
  ASSERT_NE(d, nullptr);
  const int scr = DefaultScreen(d);
  // The owner's window and pixmap belong to this second connection; the kernel only draws into
  // them.
  Window win = XCreateSimpleWindow(d, RootWindow(d, scr), 0, 0, 320, 240, 0, 0, 0);
  XStoreName(d, win, "Loop window [3]");
  Pixmap pix = XCreatePixmap(d, win, 320, 240, unsigned(DefaultDepth(d, scr)));
  GC gc = XCreateGC(d, pix, 0, nullptr);
  XSetForeground(d, gc, WhitePixel(d, scr));
  XFillRectangle(d, pix, gc, 0, 0, 320, 240);
  XSync(d, False);

  // The form is ",+window:drawable:WxH". The kernel is expected to drop " [3]" from the window's
  // name when it takes it as its title.
  const std::string conn = ",+" + std::to_string(win) + ":" + std::to_string(pix) + ":320x240";
  xt_open(GWS_PIX, conn);
  ASSERT_TRUE(gchk_graphics());
  EXPECT_STREQ(gget_win_title(), "Loop window");
  int w = 0, h = 0;
  gget_win_size(&w, &h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  xt_fill(XT_RED, 10, 10, 19, 19);
  IMG_report img = xt_read();
  EXPECT_EQ(img.width, 320);
  EXPECT_EQ(xt_rgb(img, 15, 15), (Rgb{255, 0, 0}));
  EXPECT_EQ(xt_rgb(img, 25, 15), (Rgb{255, 255, 255}));  // the owner's picture stays
  xt_close();
  // The owner sees the drawing in its pixmap.
  XImage* xi = XGetImage(d, pix, 15, 15, 1, 1, AllPlanes, ZPixmap);
  ASSERT_NE(xi, nullptr);
  // Masks off bits above the 24 colour bits before comparing with pure red.
  EXPECT_EQ(XGetPixel(xi, 0, 0) & 0xffffff, 0xff0000u);
  XDestroyImage(xi);
  XFreeGC(d, gc);
  XFreePixmap(d, pix);
  XDestroyWindow(d, win);
}

// ",W3" reads the description from the file "ruvizoz.3" in file_path, ignoring the text after it.
// Both environment variables are unset so they cannot supply a description instead.
TEST_F(X11ForeignWindow, WindowIdFileAndMissingDescriptions) {
  Sender owner;
  Display* d = owner.get();
  Window win = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 64, 48, 0, 0, 0);
  XSync(d, False);
  TempDir dir;
  write_file(dir.file("ruvizoz.3"), std::to_string(win) + ":64x48 rest of line\n");
  RES_put("file_path", dir.path().c_str());
  unsetenv("zorwindow");
  unsetenv("WINDOW");
  ASSERT_EQ(gopen_gks(nullptr, 1000), 0);
  EXPECT_EQ(gopen_ws(1, ",W3", GWS_PIX), 0);
  int w = 0, h = 0;
  gget_win_size(&w, &h);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);
  gclose_ws(1);

  // Only checks that each message appears somewhere in stderr, not which open produced it.
  testing::internal::CaptureStderr();
  EXPECT_EQ(gopen_ws(1, ",w7", GWS_PIX), -1);
  EXPECT_EQ(gopen_ws(1, "", GWS_PIX), -1);
  EXPECT_EQ(gopen_ws(1, ",", GWS_PIX), -1);
  EXPECT_EQ(gopen_ws(1, ",+1:0", GWS_PIX), -1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("gopen_ws: unable to open window id file\n"), std::string::npos) << err;
  EXPECT_NE(err.find("gopen_ws: window parameters not specified\n"), std::string::npos) << err;
  EXPECT_NE(err.find("gopen_ws: window id not specified\n"), std::string::npos) << err;
  EXPECT_EQ(gget_display(), nullptr);
  gclose_gks();
  XDestroyWindow(d, win);
}

// ---- X errors ----

class X11Errors : public X11Test {};

// The 24 XFreePixmap calls name ids that were never created, so each raises BadPixmap. gsync makes
// them arrive, giving a count of 24.
TEST_F(X11Errors, TheTwentyFifthErrorEndsTheProgramWithStatusFour) {
  // The child runs this test afresh (its own server and connection).
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  xt_open();
  gset_xerror_print(0);
  greset_xerror();
  for (int i = 0; i < 24; ++i) XFreePixmap(gget_display(), 0x7ffff0 + Pixmap(i));
  gsync();
  EXPECT_EQ(gget_xerror_count(), 24);
  EXPECT_EQ(gget_xerror(), 1);
  gset_xerror_print(1);
  // With printing back on, the 25th error must print both messages and exit with status 4.
  EXPECT_EXIT(
      {
        XFreePixmap(gget_display(), 0x7fffe0);
        gsync();
      },
      ::testing::ExitedWithCode(4), "X11 error: BadPixmap.* in X_FreePixmap\n.*X11 error: too many errors");
  // Resets the error count so later tests start from zero.
  greset_xerror();
}

}  // namespace
