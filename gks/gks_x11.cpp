// X11 workstation driver: the program's own window (type 1) with an
// off-screen pixmap that holds the picture, and drawing into the drawable
// of a window that another process shows (type 6).
#include "gks/gks_x11.h"

#include <X11/Xatom.h>
#include <X11/cursorfont.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "base/files.h"
#include "base/mess.h"
#include "base/resrc.h"
#include "base/string.h"
#include "base/system.h"
#include "gks/gks.h"
#include "gks/gks_colr.h"
#include "gks/gks_evnt.h"
#include "gks/gks_fill.h"
#include "gks/gks_loop.h"
#include "gks/gks_obj.h"
#include "gks/gks_zoom.h"

namespace {

// Matches the shapes table in create_cursors; gset_cursor accepts 0 to 8.
constexpr int NUM_CURSORS = 9;
// After this many counted X errors the process ends; greset_xerror sets the count back to zero.
constexpr int MAX_XERRORS = 25;
// Message type of the frame and end requests exchanged with a loop window.
constexpr Atom FRAME_MESSAGE_ATOM = 62;

// The icon: a 48 x 48 bitmap of a globe outline, drawn at start-up.
std::vector<unsigned char> icon_bits() {
  // 48 columns make 6 bytes per row, and bit x%8 of a byte is pixel x, the order
  // XCreatePixmapFromBitmapData expects. Example: point (13, 2) sets bit 5 of byte 2*6+1 = 13.
  // Points off the bitmap are dropped.
  std::vector<unsigned char> bits(48 * 6, 0);
  auto set = [&](int x, int y) {
    if (x >= 0 && x < 48 && y >= 0 && y < 48) bits[size_t(y * 6 + x / 8)] |= uint8_t(1 << (x % 8));
  };
  // One point per degree on a circle of radius 20 and on an ellipse 8 wide and 20 high, both
  // centred at (24, 24).
  for (int a = 0; a < 360; ++a) {
    const double t = a * M_PI / 180.0;
    set(24 + int(lround(20 * cos(t))), 24 + int(lround(20 * sin(t))));
    set(24 + int(lround(8 * cos(t))), 24 + int(lround(20 * sin(t))));
  }
  for (int x = 4; x < 44; ++x) set(x, 24);
  for (int x = 8; x < 40; ++x) set(x, 14), set(x, 34);
  for (int y = 4; y < 44; ++y) set(24, y);
  return bits;
}

// All driver state lives in this one object, reset to its defaults at each open and at release.
// draw_window is where drawing goes, base_window holds the picture; they are the same drawable
// unless gset_draw_window points drawing elsewhere. For type 1 both start as base_pixmap, for type
// 6 as the drawable given by the other process.
struct X11State {
  XDisplayPtr display;
  int screen = 0;
  Visual* visual = nullptr;
  int depth = 0;
  Window root_window = 0;   // the visible window
  bool own_window = false;  // created here (type 1)
  XPixmapOwner base_pixmap;  // type 1: the picture
  Drawable base_window = 0;
  Drawable draw_window = 0;
  XGCOwner root_gc;
  unsigned long fore_colr = 0, back_colr = 0;
  unsigned long red_mask = 0, grn_mask = 0, blu_mask = 0;
  int win_width = 0, win_height = 0, root_width = 0, root_height = 0, win_x = 0, win_y = 0;
  // Nonzero makes the window manager hints fix the minimum and maximum size at the opening size.
  int fixed_size = 0;
  // 1 fills the drawable with the background at open, 2 asks the owner for a frame at open, 9
  // sends the end message at close; these take effect only for a foreign window.
  int pix_mode = 0;
  std::string geometry;
  std::array<Cursor, NUM_CURSORS> cursors = {};
  // -1 means no cursor is defined, so the next gset_cursor always sets one.
  int cur_cursor = -1;
  XPixmapOwner icon;
  // Stored for gget_refresh; nothing here calls the callback.
  int refresh = 0;
  Grefresh_CB refresh_CB = nullptr;
  // The window manager's close protocol: WM_PROTOCOLS messages carrying
  // WM_DELETE_WINDOW ask the program to close the window.
  Atom wm_protocols = None;
  Atom wm_delete = None;
  Window created = 0;  // the own window, also after it was found gone
};

// Never destroyed: a program that ends with the window open (exit from
// anywhere) leaves the connection to the system instead of closing it from
// a static destructor while other modules may still hold its resources.
X11State& xs = *new X11State;

// Xerror is set by the handler; callers clear it before a request and test it after XSync.
// num_error counts toward MAX_XERRORS, and Xerror_print turns the warning text on or off.
struct XErrorState {
  int Xerror = 0;
  int Xerror_print = 1;
  int num_error = 0;
};

XErrorState xe;

// Ends the program from inside an X error handler. The connection is in the
// middle of a call (or gone): static destructors must not talk to the
// server, so the output is flushed and the process leaves at once; the
// server frees the window, pixmaps and colour cells of the connection.
[[noreturn]] void end_from_handler() {
  // gx11_abandoned makes release and the free paths skip every server call. _exit runs no atexit
  // handlers or static destructors, so the C streams are flushed by hand first; the exit status is
  // 4.
  gx11_abandoned = true;
  if (xs.own_window) gdelete_all_frames();
  fflush(nullptr);
  _exit(4);
}

// Counts and reports asynchronous X errors. The destroyed-window case neither counts nor sets
// Xerror.
int x_error_handler(Display* d, XErrorEvent* e) {
  // Requests that named the own window after another client destroyed it
  // (before its DestroyNotify was read): the window is gone, which is no
  // error of this program.
  if (xs.own_window && xs.created && e->resourceid == xs.created &&
      (e->error_code == BadWindow || e->error_code == BadDrawable)) {
    // Clearing root_window stops later requests from naming the window and makes gset_cursor
    // return early.
    xs.root_window = 0;
    xs.cur_cursor = -1;
    return 0;
  }
  xe.Xerror = 1;
  ++xe.num_error;
  if (xe.Xerror_print) {
    // The buffers start empty so that a failed lookup prints nothing rather than garbage.
    char text[256] = "";
    char req[256] = "";
    char number[32];
    XGetErrorText(d, e->error_code, text, sizeof text);
    snprintf(number, sizeof number, "%d", e->request_code);
    // The request number is both the key and the default, so a request without a name in the
    // database is shown by its number.
    XGetErrorDatabaseText(d, "XRequest", number, number, req, sizeof req);
    MESS_print(MESS_WARN, "X11 error: %s in %s\n", text, req);
  }
  // The test follows the print, so the last error is still reported before the process ends.
  if (xe.num_error >= MAX_XERRORS) {
    MESS_print(MESS_ERROR, "X11 error: too many errors\n");
    end_from_handler();
  }
  return 0;
}

// The connection is gone: nothing can be freed on the server any more, the
// process ends.
int x_io_error_handler(Display*) {
  // The handler does not return: end_from_handler ends the process.
  MESS_print(MESS_ERROR, "Fatal X11 Error\n");
  end_from_handler();
}

std::string first_word(const std::string& s) {
  // Example: "  +12:34\n" gives "+12:34"; a string of blanks gives "".
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  size_t e = s.find_first_of(" \t\r\n", b);
  return s.substr(b, e == std::string::npos ? std::string::npos : e - b);
}

// Reads the window description out of a window id file.
bool read_win_id_file(const std::string& ref, std::string* win_text) {
  std::string name;
  // Example: "w3" becomes "ruvizoz.3"; atoi stops at the first non-digit, so "W12x" becomes
  // "ruvizoz.12". Any other text is used as the file name itself.
  if ((ref[0] == 'w' || ref[0] == 'W') && ref.size() >= 2 && isdigit((unsigned char)ref[1])) {
    name = "ruvizoz." + std::to_string(atoi(ref.c_str() + 1));
  } else if (ref == "w" || ref == "W") {
    name = "ruvizoz.win";
  } else {
    name = ref;
  }
  // The name is resolved through FILE_data_file before it is opened.
  std::string path = FILE_data_file(name.c_str());
  FILE_handle f(FILE_open_data(path.c_str(), "r"));
  if (!f) return false;
  char line[256] = "";
  // Only the first word of the first line is used; an empty file gives false.
  if (!fgets(line, sizeof line, f.get())) return false;
  *win_text = first_word(line);
  return true;
}

void fill_drawable(Drawable d, int w, int h) {
  // Does nothing before root_gc exists. It leaves root_gc's foreground at the background pixel and
  // paints at least 1x1.
  if (!d || !xs.root_gc.get()) return;
  Display* dpy = xs.display.get();
  XSetForeground(dpy, xs.root_gc.get(), xs.back_colr);
  XFillRectangle(dpy, d, xs.root_gc.get(), 0, 0, unsigned(std::max(w, 1)), unsigned(std::max(h, 1)));
}

void create_cursors() {
  // The order fixes the indices gset_cursor uses: 0 is the X cursor, 8 the watch.
  static const unsigned shapes[NUM_CURSORS] = {XC_X_cursor, XC_left_ptr, XC_fleur,
                                               XC_exchange, XC_dot,      XC_pencil,
                                               XC_tcross,   XC_xterm,    XC_watch};
  for (int i = 0; i < NUM_CURSORS; ++i)
    xs.cursors[size_t(i)] = XCreateFontCursor(xs.display.get(), shapes[i]);
  xs.cur_cursor = -1;
}

void free_cursors() {
  // Handles are zeroed, so a second call frees nothing twice.
  for (Cursor& c : xs.cursors) {
    if (c && xs.display) XFreeCursor(xs.display.get(), c);
    c = 0;
  }
}

// Waits (at most a few seconds) for the first Expose or StructureNotify
// event of a newly mapped window; the events stay queued for dispatch.
void wait_mapped(Window w) {
  Display* d = xs.display.get();
  // 250 tries 20 ms apart, about 5 s. The event found is put back so that the normal dispatch
  // still sees it.
  for (int i = 0; i < 250; ++i) {
    XEvent ev;
    if (XCheckTypedWindowEvent(d, w, Expose, &ev) || XCheckTypedWindowEvent(d, w, MapNotify, &ev) ||
        XCheckTypedWindowEvent(d, w, ConfigureNotify, &ev)) {
      XPutBackEvent(d, &ev);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string geometry_spec() {
  // Precedence: the geometry given by gset_geometry (copied at open), then the "geometry"
  // resource, then the X default for the program name; empty if none.
  if (!xs.geometry.empty()) return xs.geometry;
  const char* r = RES_get("geometry");
  if (r && *r) return r;
  const char* d = XGetDefault(xs.display.get(), gget_prog_name(), "geometry");
  return d ? d : "";
}

void read_masks() {
  // Without a visual all masks are zero.
  xs.red_mask = xs.visual ? xs.visual->red_mask : 0;
  xs.grn_mask = xs.visual ? xs.visual->green_mask : 0;
  xs.blu_mask = xs.visual ? xs.visual->blue_mask : 0;
}

void set_back_fore(bool inverse) {
  Display* d = xs.display.get();
  // Inverse gives black on white; otherwise the picture is white on black.
  xs.back_colr = inverse ? WhitePixel(d, xs.screen) : BlackPixel(d, xs.screen);
  xs.fore_colr = inverse ? BlackPixel(d, xs.screen) : WhitePixel(d, xs.screen);
}

// Background after the colour set-up: the pixel of slot 256.
void take_background() {
  // A negative value means no background pixel was allocated; the colour from set_back_fore then
  // stays.
  const int pixel = gget_back_color();
  if (pixel >= 0) xs.back_colr = static_cast<unsigned long>(pixel);
}

// Serves both X11 types, chosen by type_: 1 opens its own window, 6 draws into another process's
// drawable. All connection state is in the global xs, so only one instance can be open at a time,
// which gopen_ws ensures.
class X11Device : public GksDevice {
 public:
  explicit X11Device(int type) : type_(type) {}
  ~X11Device() override { release(); }

  int open(int ws, const std::vector<std::string>& items) override {
    // The handlers are set for the whole process before connecting, so every later request of this
    // connection reports through them.
    XSetErrorHandler(x_error_handler);
    XSetIOErrorHandler(x_io_error_handler);
    // The first connection item names the display; an empty one passes null, so Xlib takes the
    // DISPLAY environment variable.
    const std::string dname = items.empty() ? "" : items[0];
    Display* d = XOpenDisplay(dname.empty() ? nullptr : dname.c_str());
    if (!d) {
      gerr_printf("gopen_ws", "unable to connect to display\n");
      return -1;
    }
    // Starting from a fresh state makes sure nothing of an earlier open survives.
    xs = X11State{};
    xs.display.reset(d);
    xs.screen = DefaultScreen(d);
    xs.depth = DefaultDepth(d, xs.screen);
    xs.visual = DefaultVisual(d, xs.screen);
    gset_def_cmap(DefaultColormap(d, xs.screen));
    // Settings made before opening are copied now. gset_pix_mode also changes xs directly while a
    // workstation is open.
    xs.geometry = pending_geometry();
    xs.fixed_size = pending_fixed();
    xs.pix_mode = pending_pix_mode();
    int status = type_ == GWS_WIN ? open_window() : open_foreign(items);
    // release frees whatever the failed path created and closes the connection.
    if (status < 0) {
      release();
      return -1;
    }
    // The kernel learns the drawing area's size and offset before the graphics contexts are made
    // on draw_window.
    gset_win_geometry(xs.win_width, xs.win_height, xs.win_x, xs.win_y);
    make_gcs();
    return 0;
  }

  int close() override {
    if (!xs.display) return -1;
    Display* d = xs.display.get();
    // The own window goes here, together with its frames and zoom. For a foreign window in mode 9
    // its owner is told that drawing has ended.
    if (type_ == GWS_WIN) {
      gdelete_all_frames();
      greset_zoom();
      if (xs.root_window) {
        XUnmapWindow(d, xs.root_window);
        XDestroyWindow(d, xs.root_window);
      }
      // Zeroing root_window keeps release from destroying the window a second time.
      xs.root_window = 0;
    } else if (xs.pix_mode == 9) {
      send_client_message(9);
    }
    // XSync delivers the destroy or message before release closes the connection.
    XSync(d, False);
    release();
    gclear_objs();
    return 0;
  }

  int init_class() const override { return 0; }
  // Only the own window keeps a picture, so for type 6 gopen_ws turns redraw and cache off and
  // gclear_ws does nothing.
  bool keeps_redraw() const override { return type_ == GWS_WIN; }
  bool print_colors() const override { return false; }
  GksUnits units() const override { return GksUnits::pixels; }
  bool has_picture() const override { return type_ == GWS_WIN; }

  void init_plot(int cls) override {
    // The loop state is reset on every plot; classes 0 and 1 also reset event handling and return
    // every context to thin solid lines.
    ginit_loop();
    if (cls == 0 || cls == 1) {
      ginit_event(cls);
      for (GC gc : {line_gc_.get(), mark_gc_.get(), text_gc_.get(), fill_gc_.get()}) {
        if (gc) XSetLineAttributes(xs.display.get(), gc, 0, LineSolid, CapButt, JoinBevel);
      }
    }
    // Attributes were reset by the kernel: follow them.
    line_color(gget_line_colr());
    marker_color(gget_marker_colr());
    // -99 matches no colour index, so color_rep leaves the text context alone until text_begin
    // sets a real colour.
    text_color_ = -99;
    fill_color(gget_fill_colr());
    fill_int_style(gget_fill_int_style());
    // At open: the window's first events (mapping, exposure) are taken in.
    if (cls == 0 && type_ == GWS_WIN) {
      gsync();
      gcheck_event();
    }
  }

  void clip() override {
    // All four drawing contexts share the kernel's clip rectangle; root_gc gets none, so clears
    // and copies cover the whole drawable.
    if (!xs.display || !line_gc_.get()) return;
    Gxrect c = gget_clip_rect();
    XRectangle r = {c.x, c.y, c.width, c.height};
    for (GC gc : {line_gc_.get(), mark_gc_.get(), text_gc_.get(), fill_gc_.get()})
      XSetClipRectangles(xs.display.get(), gc, 0, 0, &r, 1, Unsorted);
  }

  void polyline(int n, const Gpt* pts) override {
    if (!drawable()) return;
    std::vector<XPoint> xp = to_pixels(n, pts);
    on_each([&](Drawable dr) {
      XDrawLines(xs.display.get(), dr, line_gc_.get(), xp.data(), int(xp.size()), CoordModeOrigin);
    });
  }

  void fill_area(int n, const Gpt* pts) override {
    // Fewer than 2 points draws nothing. A hollow area is drawn as a closed outline by repeating
    // its first point: a triangle becomes a 4-point line.
    if (!drawable() || n < 2) return;
    std::vector<XPoint> xp = to_pixels(n, pts);
    if (gget_fill_int_style() == GHOLLOW) {
      xp.push_back(xp.front());
      on_each([&](Drawable dr) {
        XDrawLines(xs.display.get(), dr, fill_gc_.get(), xp.data(), int(xp.size()), CoordModeOrigin);
      });
      return;
    }
    on_each([&](Drawable dr) {
      // Complex lets the server fill self-intersecting outlines.
      XFillPolygon(xs.display.get(), dr, fill_gc_.get(), xp.data(), int(xp.size()), Complex, CoordModeOrigin);
    });
  }

  void marker_begin(int n, const Gpt* pts) override {}

  // Marker shapes come in device units with y upwards around the point
  // given by marker_point; the window's rows grow downwards.
  void marker_shape(int n, const Gpt* dev) override {
    if (!drawable() || n < 1) return;
    std::vector<XPoint> xp(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      xp[size_t(i)].x = short(lround(dev[i].x));
      // Mirrors about the marker's centre row, y' = 2c - y. Example: centre 100, a shape point 5
      // units up at 105 lands on row 95.
      xp[size_t(i)].y = short(lround(2 * mark_center_y_ - dev[i].y));
    }
    on_each([&](Drawable dr) {
      // A one-point shape is drawn as a single pixel.
      if (n == 1)
        XDrawPoint(xs.display.get(), dr, mark_gc_.get(), xp[0].x, xp[0].y);
      else
        XDrawLines(xs.display.get(), dr, mark_gc_.get(), xp.data(), n, CoordModeOrigin);
    });
  }

  void marker_shadow(bool on) override {
    // The shadow is always black, also on an inverse display; off returns to the marker's colour
    // index.
    set_fg(mark_gc_.get(), on ? long(BlackPixel(xs.display.get(), xs.screen)) : pixel(gget_marker_colr()));
  }

  // Although const, it stores the centre row in mark_center_y_ for marker_shape, so it must run
  // before each marker's shapes.
  Gpt marker_point(const Gpt& w) const override {
    Gpt p;
    p.x = xW_p(w.x);
    p.y = yW_p(w.y);
    mark_center_y_ = p.y;
    return p;
  }

  void text_begin(const Gpt& pos, const char* str) override {
    // The text colour is taken from the kernel only here, once per string. Widths above 1.5 are
    // rounded (2.4 gives 2); otherwise width 0, the server's thin line.
    text_color_ = gget_text_colr();
    set_fg(text_gc_.get(), pixel(text_color_));
    const float w = gget_text_width();
    XSetLineAttributes(xs.display.get(), text_gc_.get(), w > 1.5f ? unsigned(lround(w)) : 0,
                       LineSolid, CapButt, JoinBevel);
  }

  void text_stroke(int n, const Gpt* pts) override {
    if (!drawable()) return;
    std::vector<XPoint> xp = to_pixels(n, pts);
    on_each([&](Drawable dr) {
      XDrawLines(xs.display.get(), dr, text_gc_.get(), xp.data(), int(xp.size()), CoordModeOrigin);
    });
  }

  void text_shadow(bool on) override {
    set_fg(text_gc_.get(), on ? long(BlackPixel(xs.display.get(), xs.screen)) : pixel(text_color_));
  }

  void line_color(int i) override { set_fg(line_gc_.get(), pixel(i)); }
  // Type and width both rebuild the complete line style from the kernel's current type and width.
  void line_type(int t) override { line_style(); }
  void line_width(float w) override { line_style(); }
  void marker_color(int i) override { set_fg(mark_gc_.get(), pixel(i)); }
  void marker_width(float w) override {
    if (mark_gc_.get())
      XSetLineAttributes(xs.display.get(), mark_gc_.get(), w > 1.5f ? unsigned(lround(w)) : 0,
                         LineSolid, CapButt, JoinBevel);
  }
  void fill_color(int i) override { set_fg(fill_gc_.get(), pixel(i)); }
  void fill_int_style(int s) override { fill_style(); }
  void fill_style_ind(int n) override { fill_style(); }

  // Colour cells are allocated through the X colour module for index i.
  long alloc_pixel(int i, float r, float g, float b) override { return gxalloc_pixel(i, r, g, b); }

  // A graphics context drawing with index i follows its new pixel.
  void color_rep(int ws, int i, float r, float g, float b) override {
    // A negative index means the background colour.
    if (i < 0) {
      // A new background colour gets a pixel of its own.
      const long p = gxalloc_pixel(256, r, g, b);
      if (p >= 0) gset_back_pixel(p);
      // If allocation fails, gset_back_pixel is skipped, and take_background still reads the
      // kernel's slot 256, so the previous background pixel stays.
      take_background();
      return;
    }
    // Only contexts now drawing with index i are given the new pixel.
    if (gget_line_colr() == i) line_color(i);
    if (gget_marker_colr() == i) marker_color(i);
    if (gget_fill_colr() == i) fill_color(i);
    if (text_color_ == i) set_fg(text_gc_.get(), pixel(i));
  }

  void clear_region(const Glim& l) override {
    if (!drawable()) return;
    // Rows grow downwards, so y_max maps to the top row. The swaps accept reversed limits.
    int x0 = int(lround(xW_p(l.x_min))), x1 = int(lround(xW_p(l.x_max)));
    int y0 = int(lround(yW_p(l.y_max))), y1 = int(lround(yW_p(l.y_min)));
    if (x1 < x0) std::swap(x0, x1);
    if (y1 < y0) std::swap(y0, y1);
    XSetForeground(xs.display.get(), xs.root_gc.get(), xs.back_colr);
    on_each([&](Drawable dr) {
      // The rectangle includes both edges: x from 10 to 19 clears 10 pixels. It uses the unclipped
      // root_gc.
      XFillRectangle(xs.display.get(), dr, xs.root_gc.get(), x0, y0, unsigned(x1 - x0 + 1), unsigned(y1 - y0 + 1));
    });
  }

  void clear() override {
    // Only the own window's picture pixmap is filled; the window shows it after update.
    if (type_ != GWS_WIN) return;
    fill_drawable(xs.base_window, xs.root_width, xs.root_height);
  }

  int update() override {
    // -1 for a foreign window and once the own window is gone. The whole picture is copied and
    // synced, so the window is current on return.
    if (!xs.display || !xs.root_window || !xs.base_window || type_ != GWS_WIN) return -1;
    XCopyArea(xs.display.get(), xs.base_window, xs.root_window, xs.root_gc.get(), 0, 0,
              unsigned(std::max(xs.root_width, 1)), unsigned(std::max(xs.root_height, 1)), 0, 0);
    XSync(xs.display.get(), False);
    return 0;
  }

  // Only the own window supports holding; the foreign drawable answers 0.
  int hold(int flag) override { return type_ == GWS_WIN ? gx11_hold(flag) : 0; }

  int image(IMG_report* img, int x, int y, bool overlay, const char* background) override {
    // Any image drawn during a recording marks it spoiled, and overlay_end then yields nothing.
    spoiled_ = spoiled_ || recording_;  // images are not kept in an overlay
    return gx11_put_image(img, x, y, overlay, background);
  }

  // The overlay is drawn twice more, into pixmaps filled with two different
  // pixel values: the pixels it sets are those where the two agree, and
  // their colours are those of the first. A replay copies the first pixmap
  // through that mask.
  bool overlay_begin() override {
    // Each begin drops an earlier unfinished recording.
    recording_ = spoiled_ = false;
    rec_a_.reset();
    rec_b_.reset();
    Display* d = xs.display.get();
    if (!drawable() || gx11_abandoned) return false;
    Window root;
    int x, y;
    unsigned w, h, border, depth;
    // With no drawable or a zero size the recording does not start, and on_each keeps drawing on
    // the drawable alone.
    if (!XGetGeometry(d, drawable(), &root, &x, &y, &w, &h, &border, &depth) || w == 0 || h == 0) return false;
    rec_a_ = XPixmapOwner(d, XCreatePixmap(d, drawable(), w, h, depth));
    rec_b_ = XPixmapOwner(d, XCreatePixmap(d, drawable(), w, h, depth));
    XGCOwner gc(d, XCreateGC(d, rec_a_.get(), 0, nullptr));
    // The all-ones pixel of the depth: depth 24 gives 0xFFFFFF.
    const unsigned long ones = depth >= 32 ? ~0ul : (1ul << depth) - 1;
    // Pixmap a starts at 0 and b at all ones: a pixel the overlay leaves alone differs between
    // them, and a drawn pixel is the same in both.
    XSetForeground(d, gc.get(), 0);
    XFillRectangle(d, rec_a_.get(), gc.get(), 0, 0, w, h);
    XSetForeground(d, gc.get(), ones);
    XFillRectangle(d, rec_b_.get(), gc.get(), 0, 0, w, h);
    rec_w_ = int(w);
    rec_h_ = int(h);
    recording_ = true;
    return true;
  }

  std::unique_ptr<GksOverlay> overlay_end() override {
    // The recording pixmaps move into locals, so they are freed on every return except that a
    // becomes the overlay's colours.
    const bool usable = recording_ && !spoiled_;
    recording_ = false;
    XPixmapOwner a = std::move(rec_a_), b = std::move(rec_b_);
    Display* d = xs.display.get();
    if (!usable || !d || gx11_abandoned) return nullptr;
    const unsigned w = unsigned(rec_w_), h = unsigned(rec_h_);
    XImagePtr ia(XGetImage(d, a.get(), 0, 0, w, h, AllPlanes, ZPixmap));
    XImagePtr ib(XGetImage(d, b.get(), 0, 0, w, h, AllPlanes, ZPixmap));
    if (!ia || !ib) return nullptr;
    // The mask as bitmap data: rows of whole bytes, least significant bit first.
    const size_t row_bytes = (size_t(w) + 7) / 8;
    // A zero bit leaves the pixel out of the copy.
    std::vector<char> bits(row_bytes * h, 0);
    const int bpp = ia->bits_per_pixel;
    for (unsigned y = 0; y < h; ++y) {
      const char* ra = ia->data + size_t(y) * size_t(ia->bytes_per_line);
      const char* rb = ib->data + size_t(y) * size_t(ib->bytes_per_line);
      char* out = bits.data() + size_t(y) * row_bytes;
      for (unsigned x = 0; x < w; ++x) {
        bool same;
        // Pixels of whole bytes are compared byte-wise at offset x*(bpp/8), 4x for 32 bits; other
        // formats go through XGetPixel.
        if (bpp % 8 == 0) {
          const size_t at = size_t(x) * size_t(bpp / 8);
          same = memcmp(ra + at, rb + at, size_t(bpp / 8)) == 0;
        } else {
          same = XGetPixel(ia.get(), int(x), int(y)) == XGetPixel(ib.get(), int(x), int(y));
        }
        // Pixel x sets bit x%8 of byte x/8: x = 10 is bit 2 of byte 1.
        if (same) out[x / 8] = char(out[x / 8] | (1 << (x % 8)));
      }
    }
    auto o = std::make_unique<X11Overlay>();
    o->colours = std::move(a);
    // The bitmap needs a drawable of the screen; without one the colours pixmap serves.
    o->mask = XPixmapOwner(d, XCreateBitmapFromData(d, drawable() ? drawable() : o->colours.get(), bits.data(), w, h));
    o->gc = XGCOwner(d, XCreateGC(d, o->colours.get(), 0, nullptr));
    // With the mask as clip, XCopyArea writes only the pixels the overlay drew; graphics exposures
    // are off because the source is a pixmap.
    XSetClipMask(d, o->gc.get(), o->mask.get());
    XSetClipOrigin(d, o->gc.get(), 0, 0);
    XSetGraphicsExposures(d, o->gc.get(), False);
    o->width = w;
    o->height = h;
    return o;
  }

  bool overlay_put(const GksOverlay& overlay) override {
    // An overlay made by another device type fails the cast and is refused. It is replayed at the
    // origin at its recorded size.
    const auto* o = dynamic_cast<const X11Overlay*>(&overlay);
    if (!o || !drawable() || gx11_abandoned) return false;
    XCopyArea(xs.display.get(), o->colours.get(), drawable(), o->gc.get(), 0, 0, o->width, o->height, 0, 0);
    return true;
  }
  int capture(IMG_report* img) override { return gx11_get_image(img); }

  void title_changed(const std::string& title) override {
    // Only the own window has its name and icon name set.
    if (!xs.display || !xs.own_window || !xs.root_window) return;
    XStoreName(xs.display.get(), xs.root_window, title.c_str());
    XSetIconName(xs.display.get(), xs.root_window, title.c_str());
    XFlush(xs.display.get());
  }

  void name_changed(const std::string& name) override {
    // Unlike title_changed this also renames a foreign window, since only root_window is tested.
    if (!xs.display || !xs.root_window) return;
    XStoreName(xs.display.get(), xs.root_window, name.c_str());
    XFlush(xs.display.get());
  }

  // Frames are pixmaps of the window's size and depth.
  unsigned long new_surface() override {
    Display* d = xs.display.get();
    if (!d) return 0;
    int w = 0, h = 0;
    // The kernel's size is used unless the window's actual size can be read. The result is 0
    // without a connection.
    gget_win_size(&w, &h);
    XWindowAttributes wa = {};
    if (xs.root_window && XGetWindowAttributes(d, xs.root_window, &wa)) w = wa.width, h = wa.height;
    return XCreatePixmap(d, xs.root_window ? xs.root_window : xs.base_window, unsigned(std::max(w, 1)),
                         unsigned(std::max(h, 1)), unsigned(xs.depth));
  }

  void free_surface(unsigned long id) override {
    if (xs.display && id && !gx11_abandoned) XFreePixmap(xs.display.get(), id);
  }

  void clear_surface(unsigned long id) override {
    Display* d = xs.display.get();
    if (!d || !id) return;
    int w = 0, h = 0;
    gget_win_size(&w, &h);
    XWindowAttributes wa = {};
    // Each dimension takes the larger of the kernel's size and the window's actual size.
    if (xs.root_window && XGetWindowAttributes(d, xs.root_window, &wa)) {
      w = std::max(w, wa.width);
      h = std::max(h, wa.height);
    }
    fill_drawable(id, w, h);
  }

  void copy_surface(unsigned long from, unsigned long to, int x, int y, int w, int h) override {
    // The rectangle is copied to the same position, and empty sizes become at least 1x1.
    if (!xs.display || !from || !to) return;
    XCopyArea(xs.display.get(), from, to, xs.root_gc.get(), x, y, unsigned(std::max(w, 1)),
              unsigned(std::max(h, 1)), x, y);
  }

  // These answer 0 without a connection; the setters go through gset_base_window and
  // gset_draw_window, so the picture pixmap's ownership follows.
  unsigned long base_surface() const override { return xs.display ? xs.base_window : 0; }
  void set_base_surface(unsigned long id) override { gset_base_window(id); }
  unsigned long draw_surface() const override { return xs.display ? xs.draw_window : 0; }
  void set_draw_surface(unsigned long id) override { gset_draw_window(id); }

  void frames_gone() override {
    // The visible window is cleared only when the picture lives in a separate pixmap; when base
    // and window are one drawable it is left as is.
    if (xs.display && xs.root_window && xs.base_window != xs.root_window)
      XClearWindow(xs.display.get(), xs.root_window);
  }

 private:
  struct X11Overlay : GksOverlay {
    // colours is recording pixmap a; mask holds the pixels where both recordings agree.
    XPixmapOwner colours, mask;
    XGCOwner gc;  // copies through the mask
    unsigned width = 0, height = 0;
  };

  // Runs a drawing call on the drawable in use and, while an overlay is
  // recorded, on both recording pixmaps.
  template <class F>
  void on_each(F&& draw) {
    draw(drawable());
    if (recording_) {
      draw(rec_a_.get());
      draw(rec_b_.get());
    }
  }

  // recording_ and spoiled_ belong to the overlay recording; stipples_ keeps one bitmap per fill
  // pattern index until release; text_color_ is the index of the last string drawn.
  int type_;
  bool recording_ = false, spoiled_ = false;
  XPixmapOwner rec_a_, rec_b_;
  int rec_w_ = 0, rec_h_ = 0;
  XGCOwner line_gc_, mark_gc_, text_gc_, fill_gc_;
  std::vector<XPixmapOwner> stipples_;
  int text_color_ = 1;
  mutable float mark_center_y_ = 0;

  // Without a connection this is 0, and every drawing call then returns at once.
  static Drawable drawable() { return xs.display ? xs.draw_window : 0; }

  static long pixel(int i) {
    // An index with no pixel draws in the foreground colour.
    int p = gget_color_ind(i);
    if (p < 0) return long(xs.fore_colr);
    return p;
  }

  static void set_fg(GC gc, long p) {
    if (gc && xs.display) XSetForeground(xs.display.get(), gc, static_cast<unsigned long>(p));
  }

  static std::vector<XPoint> to_pixels(int n, const Gpt* pts) {
    // A negative count gives an empty vector and no points.
    std::vector<XPoint> xp(size_t(std::max(n, 0)));
    for (int i = 0; i < n; ++i) {
      xp[size_t(i)].x = short(lround(xW_p(pts[i].x)));
      xp[size_t(i)].y = short(lround(yW_p(pts[i].y)));
    }
    return xp;
  }

  void line_style() {
    if (!line_gc_.get()) return;
    // Type 1 or less is solid; 2 is 8 on 4 off, 3 is 2 on 3 off, 4 and above dash-dot. Width as
    // for text: above 1.5 rounded, else 0.
    static const char dash[] = {8, 4}, dot[] = {2, 3}, dash_dot[] = {8, 3, 2, 3};
    const float w = gget_linewidth();
    const unsigned width = w > 1.5f ? unsigned(lround(w)) : 0;
    const int t = gget_linetype();
    Display* d = xs.display.get();
    XSetLineAttributes(d, line_gc_.get(), width, t > 1 ? LineOnOffDash : LineSolid, CapButt,
                       JoinBevel);
    if (t == 2) XSetDashes(d, line_gc_.get(), 0, dash, 2);
    if (t == 3) XSetDashes(d, line_gc_.get(), 0, dot, 2);
    if (t >= 4) XSetDashes(d, line_gc_.get(), 0, dash_dot, 4);
  }

  void fill_style() {
    if (!fill_gc_.get()) return;
    Display* d = xs.display.get();
    const int s = gget_fill_int_style();
    // Only pattern and hatch styles use stipples; every other style, and an index without a
    // pattern, fills solid.
    if (s != GPAT && s != GHATCH) {
      XSetFillStyle(d, fill_gc_.get(), FillSolid);
      return;
    }
    const int n = gget_fill_style_ind();
    const uint8_t* bits = gget_fill_pattern(n);
    if (!bits) {
      XSetFillStyle(d, fill_gc_.get(), FillSolid);
      return;
    }
    if (stipples_.size() < size_t(GNUM_FILL_PAT)) stipples_.resize(size_t(GNUM_FILL_PAT));
    XPixmapOwner& st = stipples_[size_t(n)];
    // Each 8x8 pattern is made once and reused until release.
    if (!st) {
      Pixmap p = XCreateBitmapFromData(d, xs.root_window ? xs.root_window : xs.base_window,
                                       reinterpret_cast<const char*>(bits), 8, 8);
      st = XPixmapOwner(d, p);
    }
    XSetStipple(d, fill_gc_.get(), st.get());
    XSetFillStyle(d, fill_gc_.get(), FillStippled);
  }

  void make_gcs() {
    Display* d = xs.display.get();
    // The four contexts are created on draw_window with thin lines and bevel joins; root_gc is
    // made here only when the open path left none.
    Drawable on = xs.draw_window;
    XGCValues v = {};
    v.foreground = xs.fore_colr;
    v.background = xs.back_colr;
    v.line_width = 0;
    v.join_style = JoinBevel;
    const unsigned long mask = GCForeground | GCBackground | GCLineWidth | GCJoinStyle;
    line_gc_ = XGCOwner(d, XCreateGC(d, on, mask, &v));
    mark_gc_ = XGCOwner(d, XCreateGC(d, on, mask, &v));
    text_gc_ = XGCOwner(d, XCreateGC(d, on, mask, &v));
    fill_gc_ = XGCOwner(d, XCreateGC(d, on, mask, &v));
    if (!xs.root_gc.get()) {
      v.graphics_exposures = False;  // as for the own window's
      xs.root_gc = XGCOwner(d, XCreateGC(d, on, GCForeground | GCBackground | GCGraphicsExposures, &v));
    }
  }

  void release() {
    // Contexts and stipples go first, even after the connection was abandoned. release runs at
    // failed opens, at close and in the destructor; a repeated call finds no connection and stops.
    line_gc_.reset();
    mark_gc_.reset();
    text_gc_.reset();
    fill_gc_.reset();
    stipples_.clear();
    if (!xs.display || gx11_abandoned) return;
    // Everything made on the display goes before the connection closes.
    gdelete_all_frames();
    greset_zoom();
    gclose_event();
    free_cursors();
    gclose_xcolr();
    xs.root_gc.reset();
    xs.base_pixmap.reset();
    xs.icon.reset();
    if (xs.own_window && xs.root_window) XDestroyWindow(xs.display.get(), xs.root_window);
    xs.root_window = 0;
    xs.base_window = xs.draw_window = 0;
    xs.display.reset();
    // A fresh state lets a later open start from defaults.
    xs = X11State{};
  }

  int open_window() {
    Display* d = xs.display.get();
    gset_cache(1);
    // Default 640x512 at (100, 100) unless the kernel already knows a size; an explicit geometry
    // overrides both.
    int w = 640, h = 512, x = 100, y = 100;
    int pw = 0, ph = 0;
    gget_win_size(&pw, &ph);
    if (pw > 0 && ph > 0) w = pw, h = ph;
    XSizeHints hints = {};
    hints.flags = PPosition | PSize;
    const std::string geo = geometry_spec();
    if (!geo.empty()) {
      int gx = 0, gy = 0;
      unsigned gw = 0, gh = 0;
      int f = XParseGeometry(geo.c_str(), &gx, &gy, &gw, &gh);
      if ((f & WidthValue) && gw > 0) w = int(gw);
      if ((f & HeightValue) && gh > 0) h = int(gh);
      if (f & (WidthValue | HeightValue)) hints.flags |= USSize;
      if (f & XValue) {
        // XParseGeometry gives a negative offset for "-10": with a screen 1920 wide and w 640 this
        // places x at 1920-640-10 = 1270.
        x = (f & XNegative) ? DisplayWidth(d, xs.screen) - w + gx : gx;
        hints.flags |= USPosition;
      }
      if (f & YValue) {
        y = (f & YNegative) ? DisplayHeight(d, xs.screen) - h + gy : gy;
        hints.flags |= USPosition;
      }
    }
    // Clamped to the 16-bit range of X sizes.
    w = std::clamp(w, 1, 32767);
    h = std::clamp(h, 1, 32767);
    hints.x = x;
    hints.y = y;
    hints.width = w;
    hints.height = h;
    if (xs.fixed_size) {
      hints.flags |= PMinSize | PMaxSize;
      hints.min_width = hints.max_width = w;
      hints.min_height = hints.max_height = h;
    }
    const char* inv = getenv("zorinverse");
    // The variable only needs to exist; its value is not read.
    if (inv) gset_inverse(1);
    set_back_fore(gget_inverse() != 0);

    XSetWindowAttributes a = {};
    a.background_pixel = xs.back_colr;
    a.border_pixel = xs.fore_colr;
    a.backing_store = Always;
    a.colormap = DefaultColormap(d, xs.screen);
    a.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                   EnterWindowMask | LeaveWindowMask | ButtonMotionMask | ExposureMask |
                   StructureNotifyMask | FocusChangeMask;
    // Xerror is cleared before creating the window and tested after XSync, because a failed
    // XCreateWindow is only reported asynchronously.
    xe.Xerror = 0;
    Window win = XCreateWindow(d, RootWindow(d, xs.screen), x, y, unsigned(w), unsigned(h), 5,
                               xs.depth, InputOutput, xs.visual,
                               CWBackPixel | CWBorderPixel | CWBackingStore | CWColormap | CWEventMask,
                               &a);
    XSync(d, False);
    if (!win || xe.Xerror) {
      gerr_printf("gopen_ws", "unable to open window\n");
      return -1;
    }
    xs.root_window = win;
    // created keeps the id after root_window is cleared, so the error handler and gx11_window_gone
    // can still recognise it.
    xs.created = win;
    xs.own_window = true;

    std::string title = gget_win_title();
    // "D11_Edavi" becomes "D11 Edavi". The device is not yet stored by gopen_ws, so gset_win_title
    // reaches no device and the name is set by hand.
    std::replace(title.begin(), title.end(), '_', ' ');
    gset_win_title(title.c_str());
    XStoreName(d, win, title.c_str());
    XSetIconName(d, win, title.c_str());
    XSetWMNormalHints(d, win, &hints);

    const char* iconic = XGetDefault(d, gget_prog_name(), "iconic");
    // "-ic" alone asks for an iconic start as much as "-ic=on" does.
    const bool start_iconic = (iconic && stricmp(iconic, "on") == 0) || RES_getflag("icon");
    std::vector<unsigned char> bits = icon_bits();
    xs.icon = XPixmapOwner(d, XCreatePixmapFromBitmapData(
                                  d, win, reinterpret_cast<char*>(bits.data()), 48, 48,
                                  BlackPixel(d, xs.screen), WhitePixel(d, xs.screen), 1));
    XWMHints wm = {};
    wm.flags = InputHint | StateHint | IconPixmapHint;
    wm.input = True;
    wm.initial_state = start_iconic ? IconicState : NormalState;
    wm.icon_pixmap = xs.icon.get();
    XSetWMHints(d, win, &wm);
    std::string prog = gget_prog_name();
    std::string cls = "Zor";
    // XClassHint takes non-const char pointers, hence the string copies.
    XClassHint ch = {prog.data(), cls.data()};
    XSetClassHint(d, win, &ch);
    // Take part in the window manager's close protocol, so that closing
    // the window ends the program instead of the manager killing it.
    xs.wm_protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    xs.wm_delete = XInternAtom(d, "WM_DELETE_WINDOW", False);
    // Only WM_DELETE_WINDOW is announced.
    XSetWMProtocols(d, win, &xs.wm_delete, 1);

    XGCValues v = {};
    v.foreground = xs.fore_colr;
    v.background = xs.back_colr;
    // The copies of frames and pictures come from pixmaps, which are never
    // obscured: no NoExpose event for each copy, which nobody reads and
    // which would pile up in the queue of a long batch loop.
    v.graphics_exposures = False;
    xs.root_gc = XGCOwner(d, XCreateGC(d, win, GCForeground | GCBackground | GCGraphicsExposures, &v));
    // Drawing goes into this pixmap; the window shows it through update and frame copies.
    xs.base_pixmap = XPixmapOwner(d, XCreatePixmap(d, win, unsigned(w), unsigned(h), unsigned(xs.depth)));
    xs.base_window = xs.draw_window = xs.base_pixmap.get();
    XMapWindow(d, win);
    XSync(d, False);
    // Waiting lets the window manager map and size the window before its actual size is read.
    wait_mapped(win);

    ginit_xcolr(d, win, xs.screen, xs.visual, true);
    XWindowAttributes wa = {};
    if (XGetWindowAttributes(d, win, &wa)) w = wa.width, h = wa.height;
    // The window manager may grant another size: asked 640x512, given 800x600, the pixmap is made
    // anew at 800x600.
    if (w != hints.width || h != hints.height) {
      xs.base_pixmap = XPixmapOwner(d, XCreatePixmap(d, win, unsigned(w), unsigned(h), unsigned(xs.depth)));
      xs.base_window = xs.draw_window = xs.base_pixmap.get();
    }
    xs.win_width = xs.root_width = w;
    xs.win_height = xs.root_height = h;
    read_masks();
    // The background is chosen only after the colour set-up, and the window's own background then
    // follows it.
    ginit_background();
    take_background();
    XSetWindowBackground(d, win, xs.back_colr);
    // A new pixmap holds no picture yet: it starts cleared even when the
    // background is "none".
    XClearWindow(d, win);
    fill_drawable(xs.base_window, w, h);
    create_cursors();
    // Index 8, the watch cursor.
    gset_cursor(8);
    XSync(d, False);
    return 0;
  }

  int open_foreign(const std::vector<std::string>& items) {
    Display* d = xs.display.get();
    // Nothing of another process's drawable can be cached or redrawn here.
    gset_cache(0);
    gset_redraw(0);
    std::string win_text;
    bool given = false;
    // Window text comes from the second connection item, else zorwindow, else WINDOW; a source
    // that is present but empty gives a separate error.
    if (items.size() >= 2) {
      win_text = items[1];
      given = true;
    } else if (const char* e = getenv("zorwindow")) {
      win_text = e;
      given = true;
    } else if (const char* e2 = getenv("WINDOW")) {
      win_text = e2;
      given = true;
    }
    if (!given) {
      gerr_printf("gopen_ws", "window parameters not specified\n");
      return -1;
    }
    if (win_text.empty()) {
      gerr_printf("gopen_ws", "window id not specified\n");
      return -1;
    }
    // Text that does not start with a digit or '+' names a window id file.
    if (!isdigit((unsigned char)win_text[0]) && win_text[0] != '+') {
      std::string from_file;
      if (!read_win_id_file(win_text, &from_file)) {
        gerr_printf("gopen_ws", "unable to open window id file\n");
        return -1;
      }
      win_text = from_file;
    }
    GxWinDesc ws;
    if (gparse_win_desc(win_text.c_str(), &ws) < 0) {
      gerr_printf("gopen_ws", "window id not specified\n");
      return -1;
    }
    // The window receives names and messages, the drawable receives drawing; gparse_win_desc makes
    // them equal when only a drawable is given.
    xs.root_window = Window(ws.window);
    xs.base_window = xs.draw_window = Drawable(ws.drawable);
    xs.own_window = false;
    xs.root_width = ws.width;
    xs.root_height = ws.height;
    if (ws.has_colormap) gset_user_cmap(Colormap(ws.colormap));

    // A window of another process may vanish: check that it is there.
    xe.Xerror = 0;
    char* name = nullptr;
    // For a missing window the error arrives through x_error_handler and sets Xerror; own_window
    // is false, so this is not the gone-window case.
    XFetchName(d, xs.root_window, &name);
    XSync(d, False);
    if (xe.Xerror) {
      if (name) XFree(name);
      gerr_printf("gopen_ws", "unable to use window %lu\n", ws.window);
      return -1;
    }
    if (name) {
      std::string t = name;
      XFree(name);
      size_t cut = t.find(" [");
      // A " [" suffix in the owner's name is cut: "Map [3]" becomes "Map".
      if (cut != std::string::npos) t.resize(cut);
      gset_win_title(t.c_str());
    }
    set_back_fore(gget_inverse() != 0);
    XGCValues v = {};
    v.foreground = xs.fore_colr;
    v.background = xs.back_colr;
    xs.root_gc = XGCOwner(d, XCreateGC(d, xs.draw_window, GCForeground | GCBackground, &v));
    // A second sync shows whether the drawable itself can be used.
    XSync(d, False);
    if (xe.Xerror) {
      gerr_printf("gopen_ws", "unable to use drawable %lu\n", ws.drawable);
      return -1;
    }
    // Mode 2 waits for the owner's new frame before colours are set up and the drawable is read.
    if (xs.pix_mode == 2) request_frame();

    // Colours of a foreign window are shared, read-only cells.
    gset_rw_colors(0);
    ginit_xcolr(d, xs.root_window, xs.screen, xs.visual, false);
    read_masks();
    ginit_background();
    take_background();
    xs.win_width = xs.root_width;
    xs.win_height = xs.root_height;
    xs.win_x = xs.win_y = 0;
    foreign_geometry();
    // Mode 1 starts from a drawable filled with the background.
    if (xs.pix_mode == 1) fill_drawable(xs.draw_window, xs.root_width, xs.root_height);
    create_cursors();
    return 0;
  }

  // Part of the foreign window: "WxH+X+Y" (limited to the window) or the
  // "P" form of fractions.
  void foreign_geometry() {
    std::string g = xs.geometry;
    if (g.empty()) {
      const char* r = RES_get("geometry");
      if (r) g = r;
    }
    if (g.empty()) return;
    const int W = xs.root_width, H = xs.root_height;
    if (g[0] == 'P' || g[0] == 'p') {
      float fw = 1, fh = 1, fx = 0, fy = 0;
      // Fewer than two numbers leaves the whole window in use.
      if (sscanf(g.c_str() + 1, "%fx%f+%f+%f", &fw, &fh, &fx, &fy) < 2) return;
      // A width above 1 counts parts, clamped to 1..8: W=800, H=600, "P2x2+1+0" gives 400x300 at
      // (400, 0). Otherwise the numbers are fractions: "P0.5x0.5+0.25+0" gives 400x300 at x 200, y
      // 0.
      if (fw > 1) {
        fw = std::clamp(fw, 1.0f, 8.0f);
        fh = std::clamp(fh, 1.0f, 8.0f);
        xs.win_width = int(float(W) / fw);
        xs.win_height = int(float(H) / fh);
        xs.win_x = int(fx / fw * float(W));
        xs.win_y = int(fy / fh * float(H));
      } else if (fw > 0 && fh > 0) {
        xs.win_width = int(fw * float(W));
        xs.win_height = int(fh * float(H));
        xs.win_x = int(fx * float(W));
        xs.win_y = int((1 - (1 + fy) / std::max(fh, 1.0f)) * float(H));
      }
    } else {
      int w = 0, h = 0, x = 0, y = 0;
      // "400x300+10+20": the size is clamped into the window, and the offset is used only when all
      // four numbers were read.
      int n = sscanf(g.c_str(), "%dx%d+%d+%d", &w, &h, &x, &y);
      if (n >= 2) {
        xs.win_width = std::clamp(w, 1, W);
        xs.win_height = std::clamp(h, 1, H);
      }
      if (n == 4) {
        xs.win_x = std::clamp(x, 0, W - 1);
        xs.win_y = std::clamp(y, 0, H - 1);
      }
    }
    // The part stays inside the window: W=800, x 700 and width 400 leave width 100.
    xs.win_x = std::clamp(xs.win_x, 0, std::max(W - 1, 0));
    xs.win_y = std::clamp(xs.win_y, 0, std::max(H - 1, 0));
    xs.win_width = std::clamp(xs.win_width, 1, std::max(W - xs.win_x, 1));
    xs.win_height = std::clamp(xs.win_height, 1, std::max(H - xs.win_y, 1));
  }

  // Format 8 with the code in the first byte: 2 requests a frame, 9 ends. With an empty event mask
  // X delivers the event to the client that created the window; XSync sends it at once.
  static void send_client_message(int byte) {
    Display* d = xs.display.get();
    XEvent ev = {};
    ev.xclient.type = ClientMessage;
    ev.xclient.display = d;
    ev.xclient.window = xs.root_window;
    ev.xclient.message_type = FRAME_MESSAGE_ATOM;
    ev.xclient.format = 8;
    ev.xclient.data.b[0] = char(byte);
    XSendEvent(d, xs.root_window, True, NoEventMask, &ev);
    XSync(d, False);
  }

  // Asks the window's owner for a new frame and waits (at most 30 s) until
  // it has made one: the owner marks its name with "+" meanwhile.
  static void request_frame() {
    // 150 checks 200 ms apart, 30 s in all; any name extra not starting with '+' ends the wait.
    send_client_message(2);
    char extra[80];
    for (int i = 0; i < 150; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      gget_win_title_extra(extra);
      if (extra[0] != '+') return;
    }
    MESS_print(MESS_WARN, "gopen_ws: no answer to the frame request\n");
  }

  // Defined after PendingSettings, whose object they read.
  static int pending_pix_mode();
  static std::string pending_geometry();
  static int pending_fixed();
};

// Settings made before the workstation opens.
struct PendingSettings {
  int pix_mode = 0;
  std::string geometry;
  int fixed_size = 0;
};
// Survives close, so settings made once apply to every later open.
PendingSettings pending;

int X11Device::pending_pix_mode() { return pending.pix_mode; }
std::string X11Device::pending_geometry() { return pending.geometry; }
int X11Device::pending_fixed() { return pending.fixed_size; }

}  // namespace

// Both return a fresh, unopened driver; only the type decides which open path runs.
std::unique_ptr<GksDevice> gx11_device() { return std::make_unique<X11Device>(GWS_WIN); }
std::unique_ptr<GksDevice> gx11_pix_device() { return std::make_unique<X11Device>(GWS_PIX); }

// Reads "+W:D[:WxH[:C]]" (window and drawable), "0xD[:WxH[:C]]" (hex drawable) or "D[:WxH[:C]]"
// (decimal drawable); only the '+' form marks the colormap as given. Example: "+12:34:800x600"
// gives window 12, drawable 34, 800x600.
int gparse_win_desc(const char* win_text, GxWinDesc* out) {
  *out = GxWinDesc{};
  if (!win_text) return -1;
  unsigned long win = 0, drw = 0, cmap = 0;
  int w = 640, h = 512;
  if (win_text[0] == '+') {
    int n = sscanf(win_text + 1, "%lu:%lu:%dx%d:%lu", &win, &drw, &w, &h, &cmap);
    if (n < 2) return -1;
    out->window = win;
    out->drawable = drw;
    if (n >= 4) out->width = w, out->height = h;
    if (n == 5) out->colormap = cmap, out->has_colormap = true;
  } else if (win_text[0] == '0' && (win_text[1] == 'x' || win_text[1] == 'X')) {
    int n = sscanf(win_text + 2, "%lx:%dx%d:%lu", &drw, &w, &h, &cmap);
    if (n < 1) return -1;
    out->drawable = drw;
    if (n >= 3) out->width = w, out->height = h;
    if (n == 4) out->colormap = cmap;
  } else {
    int n = sscanf(win_text, "%lu:%dx%d:%lu", &drw, &w, &h, &cmap);
    if (n < 1) return -1;
    out->drawable = drw;
    if (n >= 3) out->width = w, out->height = h;
    if (n == 4) out->colormap = cmap;
  }
  if (!out->drawable) return -1;
  // A size of zero, a negative size or one above 32767 falls back to 640x512.
  if (out->width <= 0 || out->height <= 0 || out->width > 32767 || out->height > 32767) {
    out->width = 640;
    out->height = 512;
  }
  // Without a window of its own, the drawable also serves as the window.
  if (!out->window) out->window = out->drawable;
  return 0;
}

Display* gget_display() { return xs.display.get(); }
int gget_screen() { return xs.screen; }
Window gget_root_window() { return xs.root_window; }
Drawable gget_base_window() { return xs.base_window; }

int gset_base_window(Drawable d) {
  if (!xs.display) return -1;
  const bool draw_was_base = xs.draw_window == xs.base_window;
  // For the own window the picture owner takes over d, so d is freed with the state from now on.
  if (xs.own_window) {
    xs.base_pixmap.release();
    xs.base_pixmap = XPixmapOwner(xs.display.get(), d);
  }
  xs.base_window = d;
  // Drawing follows the base only when it was going to the base.
  if (draw_was_base) xs.draw_window = d;
  return 0;
}

Drawable gget_draw_window() { return xs.draw_window; }

int gset_draw_window(Drawable d) {
  // Not checked: d is used by the next drawing call as it stands.
  xs.draw_window = d;
  return 0;
}

GC gget_root_gc() { return xs.root_gc.get(); }
Visual* gget_visual() { return xs.visual; }
int gget_win_depth() { return xs.depth; }
unsigned long gget_back_pixel() { return xs.back_colr; }
unsigned long gget_fore_pixel() { return xs.fore_colr; }

int gresize_window(int w, int h) {
  Display* d = xs.display.get();
  // A width of 0 or less re-reads the window's actual size and stops when it is unchanged; a
  // positive width resizes the window. The picture is rebuilt whenever w is not 0, keeping its
  // top-left part, and frames and zoom are dropped. Returns 1 when the size was taken over.
  if (!d || !xs.own_window || !xs.root_window) return 0;
  int nw = w, nh = h;
  if (w <= 0) {
    XWindowAttributes wa = {};
    if (!XGetWindowAttributes(d, xs.root_window, &wa)) return 0;
    nw = wa.width;
    nh = wa.height;
    if (nw == xs.root_width && nh == xs.root_height) return 0;
  }
  nw = std::clamp(nw, 1, 32767);
  nh = std::clamp(nh, 1, 32767);
  XClearWindow(d, xs.root_window);
  const int ow = xs.root_width, oh = xs.root_height;
  // Only an explicit size asks the server to resize; otherwise the window already has its new
  // size.
  if (w > 0) XResizeWindow(d, xs.root_window, unsigned(nw), unsigned(nh));
  gdelete_all_frames();
  greset_zoom();
  if (w != 0) {
    XPixmapOwner np(d, XCreatePixmap(d, xs.root_window, unsigned(nw), unsigned(nh), unsigned(xs.depth)));
    fill_drawable(np.get(), nw, nh);
    XCopyArea(d, xs.base_window, np.get(), xs.root_gc.get(), 0, 0, unsigned(std::min(ow, nw)),
              unsigned(std::min(oh, nh)), 0, 0);
    xs.base_pixmap = std::move(np);
    xs.base_window = xs.draw_window = xs.base_pixmap.get();
  }
  xs.win_width = xs.root_width = nw;
  xs.win_height = xs.root_height = nh;
  gset_win_geometry(nw, nh, xs.win_x, xs.win_y);
  // The transformation is rebuilt with class 10 for the new size.
  ginit_tran(10);
  return 1;
}

int gset_cursor(int n) {
  // Only the own window gets cursors; the same cursor twice is skipped.
  if (!xs.display || !xs.own_window || !xs.root_window || n < 0 || n >= NUM_CURSORS) return 0;
  if (n == xs.cur_cursor) return 0;
  XDefineCursor(xs.display.get(), xs.root_window, xs.cursors[size_t(n)]);
  XFlush(xs.display.get());
  xs.cur_cursor = n;
  return 0;
}

int gbell(int percent) {
  // XBell takes a percentage between -100 and 100.
  if (xs.display) XBell(xs.display.get(), std::clamp(percent, -100, 100));
  return 0;
}

int gsync() {
  if (xs.display) XSync(xs.display.get(), False);
  return 0;
}

int gset_pix_mode(int mode) {
  // Affects both the next open and the workstation open now.
  pending.pix_mode = mode;
  xs.pix_mode = mode;
  return 0;
}

int gset_geometry(const char* g) {
  // Up to 39 characters, used at the next open.
  pending.geometry = std::string(g ? g : "").substr(0, 39);
  return 0;
}

// buf must hold 80 bytes. It receives what follows the title and one separator in the window's
// name: title "Map", name "Map +2" gives "+2". This is how request_frame sees the owner's mark.
int gget_win_title_extra(char* buf) {
  buf[0] = '\0';
  if (!xs.display || !xs.root_window) return 0;
  char* name = nullptr;
  if (!XFetchName(xs.display.get(), xs.root_window, &name) || !name) return 0;
  std::string n = name;
  XFree(name);
  const std::string title = gget_win_title();
  if (n.size() > title.size() + 1 && n.compare(0, title.size(), title) == 0) {
    str_copy(buf, n.c_str() + title.size() + 1, 80);
  }
  return 0;
}

int gset_refresh_callback(int seconds, Grefresh_CB fn) {
  xs.refresh = seconds;
  xs.refresh_CB = fn;
  return 0;
}

int gget_refresh(Grefresh_CB* fn) {
  if (fn) *fn = xs.refresh_CB;
  // 0 seconds while no callback is set.
  return xs.refresh_CB ? xs.refresh : 0;
}

int gset_xerror_print(int on) {
  // The previous setting is returned so that the caller can restore it.
  int old = xe.Xerror_print;
  xe.Xerror_print = on;
  return old;
}

int gget_xerror_count() { return xe.num_error; }
int gget_xerror() { return xe.Xerror; }

void greset_xerror() {
  xe.Xerror = 0;
  xe.num_error = 0;
}

bool gx11_is_delete_request(const XClientMessageEvent* e) {
  // A close request from the window manager: a WM_PROTOCOLS message of format 32 whose first value
  // is WM_DELETE_WINDOW, counted only for the own window.
  return e && xs.own_window && xs.wm_protocols != None && e->message_type == xs.wm_protocols &&
         e->format == 32 && Atom(e->data.l[0]) == xs.wm_delete;
}

bool gx11_window_gone(Window w) {
  // Only the own window's id, kept in created, is recognised; every other window gives false.
  if (!xs.own_window || !w || w != xs.created) return false;
  // The window no longer exists on the server; its pixmaps still do and
  // are freed at close. Nothing may name the window again.
  xs.root_window = 0;
  xs.cur_cursor = -1;
  return true;
}

bool gx11_own_window() { return xs.display && xs.own_window; }
