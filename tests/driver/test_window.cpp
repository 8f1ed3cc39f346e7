// The program's window as another client sees it: closed by the window
// manager's protocol or destroyed by another client, the program ends at
// once; an iconic start on the bare flag; re-plots (Alt-r, a resize there
// and back, a zoom and Alt-u) give back the very same picture.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "geo/region.h"
#include "image/img_tool.h"
#include "support/test_support.h"
#include "support/xvfb.h"

namespace {

int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// A connection of the test to the virtual server: the "other client". The
// program's window may vanish under it: errors are not fatal here.
class Client {
 public:
  Client() : d_(XOpenDisplay(XvfbServer::shared().display().c_str())) { XSetErrorHandler(ignore_x_error); }
  ~Client() {
    if (d_) XCloseDisplay(d_);
  }
  Display* get() const { return d_; }

 private:
  Display* d_;
};

bool wait_until(const std::function<bool()>& done, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

// The program's window: the top-level window of class "Zor".
Window find_window(Display* d) {
  Window root = DefaultRootWindow(d), parent = 0, *kids = nullptr;
  unsigned n = 0;
  Window found = 0;
  if (!XQueryTree(d, root, &root, &parent, &kids, &n)) return 0;
  for (unsigned i = 0; i < n && !found; ++i) {
    XClassHint ch = {};
    if (XGetClassHint(d, kids[i], &ch)) {
      if (ch.res_class && std::string(ch.res_class) == "Zor") found = kids[i];
      if (ch.res_name) XFree(ch.res_name);
      if (ch.res_class) XFree(ch.res_class);
    }
  }
  if (kids) XFree(kids);
  return found;
}

// The program's window once it is mapped (its properties are set before).
Window wait_window(Display* d) {
  Window w = 0;
  wait_until(
      [&] {
        w = find_window(d);
        XWindowAttributes wa = {};
        return w != 0 && XGetWindowAttributes(d, w, &wa) && wa.map_state == IsViewable;
      },
      20);
  return w;
}

// The window's pixels as the server shows them.
std::vector<unsigned long> grab(Display* d, Window w) {
  XWindowAttributes wa = {};
  if (!XGetWindowAttributes(d, w, &wa) || wa.map_state != IsViewable) return {};
  XImage* img = XGetImage(d, w, 0, 0, unsigned(wa.width), unsigned(wa.height), AllPlanes, ZPixmap);
  if (!img) return {};
  std::vector<unsigned long> px;
  px.reserve(size_t(wa.width) * size_t(wa.height));
  for (int y = 0; y < wa.height; ++y)
    for (int x = 0; x < wa.width; ++x) px.push_back(XGetPixel(img, x, y));
  XDestroyImage(img);
  return px;
}

// Waits until the window shows a picture (more than one colour) that has
// not changed for a second (`quiet` looks of a quarter second; 0 for a
// loop, whose picture changes), and returns it. The program draws into its
// pixmap and shows the picture when done, but an exposure in the middle of
// a slow drawing may show part of it for a moment.
std::vector<unsigned long> settled(Display* d, Window w, int quiet_needed = 4) {
  std::vector<unsigned long> last;
  int quiet = -1;
  for (int i = 0; i < 240 && quiet < quiet_needed; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    std::vector<unsigned long> now = grab(d, w);
    const bool picture = !now.empty() && std::find_if(now.begin(), now.end(), [&](unsigned long p) {
                                           return p != now[0];
                                         }) != now.end();
    quiet = !picture ? -1 : now == last ? quiet + 1 : 0;
    last = std::move(now);
  }
  return last;
}

void send(Display* d, Window w, XEvent& ev, long mask) {
  ev.xany.display = d;
  ev.xany.window = w;
  ev.xany.send_event = True;
  XSendEvent(d, w, True, mask, &ev);
  XSync(d, False);
}

void key(Display* d, Window w, KeySym sym, unsigned state) {
  XEvent ev = {};
  ev.xkey.type = KeyPress;
  ev.xkey.root = DefaultRootWindow(d);
  ev.xkey.x = 10;
  ev.xkey.y = 10;
  ev.xkey.state = state;
  ev.xkey.keycode = XKeysymToKeycode(d, sym);
  ev.xkey.same_screen = True;
  send(d, w, ev, KeyPressMask);
}

void button(Display* d, Window w, int type, int x, int y, unsigned state) {
  XEvent ev = {};
  ev.xbutton.type = type;
  ev.xbutton.root = DefaultRootWindow(d);
  ev.xbutton.x = x;
  ev.xbutton.y = y;
  ev.xbutton.button = Button1;
  ev.xbutton.state = state;
  ev.xbutton.same_screen = True;
  send(d, w, ev, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask);
}

// Lines of `text` that begin with `head`.
std::vector<std::string> lines_with(const std::string& text, const std::string& head) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (line.rfind(head, 0) == 0) out.push_back(line);
    at = end + 1;
  }
  return out;
}

// A 40 x 20 native image on a 1-degree latlon grid centred at 20N 100W;
// each image of a series has pixels of its own.
void write_native(const std::string& path, int shade, int year) {
  IMG_report img;
  ASSERT_TRUE(latlon_test_image(40, 20, year, &img));
  img.data.assign(800, uint8_t(shade));
  ASSERT_EQ(IMG_write(path.c_str(), &img, 0), 1);
}

class Window_ : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XvfbServer::shared().ok()) GTEST_SKIP() << "no X server: " << XvfbServer::shared().error();
    opt_.cwd = dir_.path();
    opt_.env["DISPLAY"] = XvfbServer::shared().display();
  }
  std::unique_ptr<BackgroundRun> start(const std::vector<std::string>& args) {
    return start_sat(args, opt_, dir_.file("out.txt"), dir_.file("err.txt"));
  }
  std::string out() const { return read_file(dir_.file("out.txt")); }
  std::string err() const { return read_file(dir_.file("err.txt")); }
  // A loop of three images.
  std::vector<std::string> series() {
    const std::vector<std::string> files = {"a.img", "b.img", "c.img"};
    for (size_t i = 0; i < files.size(); ++i) write_native(dir_.file(files[i]), 40 + 80 * int(i), 2001 + int(i));
    return files;
  }
  TempDir dir_;
  RunOptions opt_;
};

// The name the window shows (the loop adds the frame number to it).
std::string window_name(Display* d, Window w) {
  char* n = nullptr;
  std::string s;
  if (XFetchName(d, w, &n) && n) {
    s = n;
    XFree(n);
  }
  return s;
}

TEST_F(Window_, DestroyedByAnotherClientTheProgramEnds) {
  // A single picture waiting in the window; a loop running; a loop whose
  // frames are still being drawn.
  enum Case { Single, Looping, Drawing };
  for (Case k : {Single, Looping, Drawing}) {
    SCOPED_TRACE(int(k));
    std::vector<std::string> args = {"-input", "img", "-ge", "200x150"};
    if (k == Single) {
      write_native(dir_.file("one.img"), 100, 2004);
      args.push_back("one.img");
    } else {
      for (const std::string& f : series()) args.push_back(f);
    }
    auto sat = start(args);
    Client c;
    ASSERT_TRUE(c.get());
    const Window w = wait_window(c.get());
    ASSERT_NE(w, 0u) << out() << err();
    if (k == Single) settled(c.get(), w);
    // The loop runs once the frame numbers start over.
    bool last_seen = false;
    if (k == Looping) {
      ASSERT_TRUE(wait_until(
          [&] {
            const std::string n = window_name(c.get(), w);
            if (n.find("[2]") != std::string::npos) last_seen = true;
            return last_seen && n.find("[0]") != std::string::npos;
          },
          20));
    }
    const auto t0 = std::chrono::steady_clock::now();
    XDestroyWindow(c.get(), w);
    XSync(c.get(), False);
    const int status = sat->wait(10);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(status, 0) << out() << err();
    if (k != Drawing) {
      EXPECT_LT(took, 1.0);
    }
    EXPECT_EQ(err().find("X11"), std::string::npos) << err();
  }
}

TEST_F(Window_, WindowManagerCloseEndsWithStatusZero) {
  write_native(dir_.file("one.img"), 100, 2004);
  auto sat = start({"-input", "img", "-ge", "200x150", "one.img"});
  Client c;
  const Window w = wait_window(c.get());
  ASSERT_NE(w, 0u) << out() << err();
  // The window takes part in the close protocol.
  Atom protocols = XInternAtom(c.get(), "WM_PROTOCOLS", False);
  Atom del = XInternAtom(c.get(), "WM_DELETE_WINDOW", False);
  Atom* list = nullptr;
  int n = 0;
  ASSERT_TRUE(XGetWMProtocols(c.get(), w, &list, &n));
  std::vector<Atom> got(list, list + n);
  XFree(list);
  EXPECT_NE(std::find(got.begin(), got.end(), del), got.end());
  settled(c.get(), w);
  // What a window manager sends when the user closes the window.
  XEvent ev = {};
  ev.xclient.type = ClientMessage;
  ev.xclient.message_type = protocols;
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = long(del);
  ev.xclient.data.l[1] = CurrentTime;
  const auto t0 = std::chrono::steady_clock::now();
  send(c.get(), w, ev, NoEventMask);
  EXPECT_EQ(sat->wait(5), 0) << out() << err();
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 1.0);
  EXPECT_EQ(err(), "");
}

TEST_F(Window_, BareIconFlagStartsIconic) {
  write_native(dir_.file("one.img"), 100, 2004);
  for (const char* flag : {"-ic", "-ic=off"}) {
    auto sat = start({flag, "-input", "img", "-ge", "200x150", "one.img"});
    Client c;
    const Window w = wait_window(c.get());
    ASSERT_NE(w, 0u) << out() << err();
    XWMHints* hints = XGetWMHints(c.get(), w);
    ASSERT_NE(hints, nullptr);
    EXPECT_TRUE(hints->flags & StateHint);
    EXPECT_EQ(hints->initial_state, std::string(flag) == "-ic" ? IconicState : NormalState) << flag;
    XFree(hints);
    settled(c.get(), w);
    key(c.get(), w, XK_q, Mod1Mask);
    EXPECT_EQ(sat->wait(5), 0) << out() << err();
  }
}

// Re-plots keep the picture: ten Alt-r, a resize there and back, and a
// rubber-band zoom undone with Alt-u all show the first picture again, with
// the domain that was asked for.
TEST_F(Window_, ReplotsAreIdempotent) {
  auto sat = start({"-me", "out2", "-ge", "320x256", "-pd", "ps,39,-97,640,480,0.1,0.1",
                    test_data("cmx3g8_wv_1998.260_0745_mcidas.ara")});
  Client c;
  const Window w = wait_window(c.get());
  ASSERT_NE(w, 0u) << out() << err();
  auto plots = [&] { return lines_with(out(), "Plot domain: "); };
  auto wait_plots = [&](size_t n) { return wait_until([&] { return plots().size() >= n; }, 30); };
  ASSERT_TRUE(wait_plots(1)) << out() << err();
  const std::vector<unsigned long> first = settled(c.get(), w);
  const std::string first_domain = plots()[0];
  // The plot domain is centred where it was asked.
  EXPECT_NE(first_domain.find(",39.000,-97.000,"), std::string::npos) << first_domain;

  for (int i = 0; i < 10; ++i) {
    key(c.get(), w, XK_r, Mod1Mask);
    ASSERT_TRUE(wait_plots(size_t(i) + 2)) << out();
  }
  EXPECT_TRUE(settled(c.get(), w) == first);
  for (const std::string& p : plots()) EXPECT_EQ(p, first_domain);

  XWindowAttributes wa = {};
  XGetWindowAttributes(c.get(), w, &wa);
  XResizeWindow(c.get(), w, 400, 300);
  XSync(c.get(), False);
  ASSERT_TRUE(wait_plots(12)) << out();
  EXPECT_EQ(plots().back().find(",39.000,-97.000,") != std::string::npos, true) << plots().back();
  XResizeWindow(c.get(), w, unsigned(wa.width), unsigned(wa.height));
  XSync(c.get(), False);
  ASSERT_TRUE(wait_plots(13)) << out();
  EXPECT_TRUE(settled(c.get(), w) == first);
  EXPECT_EQ(plots().back(), first_domain);

  // Shift-drag a rectangle, then Alt-u.
  button(c.get(), w, ButtonPress, 100, 80, ShiftMask);
  button(c.get(), w, ButtonRelease, 200, 160, ShiftMask | Button1Mask);
  ASSERT_TRUE(wait_plots(14)) << out();
  EXPECT_NE(plots().back(), first_domain);
  key(c.get(), w, XK_u, Mod1Mask);
  ASSERT_TRUE(wait_plots(15)) << out();
  EXPECT_TRUE(settled(c.get(), w) == first);
  EXPECT_EQ(plots().back(), first_domain);

  key(c.get(), w, XK_q, Mod1Mask);
  EXPECT_EQ(sat->wait(10), 0) << err();
}

// Keys that arrive while a picture is being drawn act once it is done: a
// GIF dump asked for right behind a re-plot (Alt-r, then Alt-g at once)
// holds the whole picture, the same as a dump of the settled window.
TEST_F(Window_, KeysDuringAReplotActOnTheFinishedPicture) {
  auto sat = start({"-me", "out2", "-ge", "1024x800", "-pd", "us", "-pp", "lalo=2,bar",
                    test_data("cmx3g8_wv_1998.260_0745_mcidas.ara")});
  Client c;
  const Window w = wait_window(c.get());
  ASSERT_NE(w, 0u) << out() << err();
  auto plots = [&] { return lines_with(out(), "Plot domain: ").size(); };
  auto dumps = [&] { return lines_with(out(), "Created GIF file: "); };
  ASSERT_TRUE(wait_until([&] { return plots() >= 1; }, 30)) << out() << err();
  settled(c.get(), w);
  std::vector<std::string> behind;
  for (int i = 0; i < 3; ++i) {
    key(c.get(), w, XK_r, Mod1Mask);
    key(c.get(), w, XK_g, Mod1Mask);
    ASSERT_TRUE(wait_until([&] { return dumps().size() >= size_t(i) + 1; }, 30)) << out() << err();
    const std::string name = dumps().back().substr(strlen("Created GIF file: "));
    behind.push_back(read_file(name.rfind('/', 0) == 0 ? name : dir_.file(name)));
  }
  EXPECT_EQ(plots(), 4u);
  settled(c.get(), w);
  key(c.get(), w, XK_g, Mod1Mask);
  ASSERT_TRUE(wait_until([&] { return dumps().size() >= 4; }, 30)) << out() << err();
  const std::string name = dumps().back().substr(strlen("Created GIF file: "));
  const std::string whole = read_file(name.rfind('/', 0) == 0 ? name : dir_.file(name));
  ASSERT_GT(whole.size(), 1000u);
  for (size_t i = 0; i < behind.size(); ++i) EXPECT_TRUE(behind[i] == whole) << "dump " << i;

  key(c.get(), w, XK_q, Mod1Mask);
  EXPECT_EQ(sat->wait(10), 0) << err();
}

}  // namespace
