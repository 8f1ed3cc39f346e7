// Events of the own window: hold loop, dispatch, key and button bindings,
// rubber band and frame dumps.
#include "gks/gks_evnt.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "base/files.h"
#include "base/mess.h"
#include "base/resrc.h"
#include "base/string.h"
#include "base/system.h"
#include "gks/gks.h"
#include "gks/gks_loop.h"
#include "gks/gks_meta.h"
#include "gks/gks_obj.h"
#include "gks/gks_x11.h"
#include "gks/gks_zoom.h"

namespace {

// Writer used by the Alt-g and Alt-x dumps. When none is set, every dump reports that it could not
// write its file.
Gdump_func dump_func = nullptr;

// Marks an unset point, or for lim_x0 the absence of any clamping rectangle.
constexpr int UNSET = -10000;

struct XPoint2 {
  int x = UNSET, y = UNSET;
};

// Event state of the own window. input_mode is 0 outside a hold, 1 while a hold waits, 2 once a
// key has come during it, and 3 when the hold is to end. Expose_cnt counts a run of Expose events.
// pts[0] is the band's anchor and pts[1] the end of the figure now drawn in XOR.
struct EventState {
  int mapped = 0;
  int focused = 0;
  int Expose_cnt = 0;
  int expose_copies = 0;
  Gmouse_CB mouse_CB = nullptr;
  int input_mode = 0;
  int user_event = 0;
  int rubber_band = 0;
  int rubber_band_con = 0;
  int rubber_band_num = 0;
  int lim_x0 = UNSET, lim_y0 = 0, lim_x1 = 0, lim_y1 = 0;
  XPoint2 pts[5];
  bool drawn = false;  // a feedback figure is on the window
  int Xserver = 0;
  // The window was closed (by the window manager's close request or
  // destroyed by another client): the hold ends, or the next one does not
  // wait.
  bool closed = false;
};

EventState es;

// Events are handled only for the own window of an open display with the cache on; otherwise every
// entry point returns 0.
bool active() { return gget_display() && gx11_own_window() && gget_cache(); }

// Suffix for the callback name: Alt with Shift gives "-Alt-Shft".
std::string modifiers(unsigned state) {
  std::string s;
  if (state & Mod1Mask) s += "-Alt";
  if (state & ShiftMask) s += "-Shft";
  if (state & ControlMask) s += "-Cntrl";
  return s;
}

// A window pixel to world coordinates of the current transform, through
// the zoom when the picture is zoomed.
void to_world(int px, int py, float* wx, float* wy) {
  // Pixel to world: with zoom above 1, the offset from the window centre goes through the zoom
  // before the world transform.
  float x = float(px), y = float(py);
  if (gget_zoom() > 1) {
    int w = 0, h = 0;
    gget_win_size(&w, &h);
    // The zoom centre sits in the middle of the window.
    x = xZ_p(x - float(w) / 2.0f);
    y = yZ_p(y - float(h) / 2.0f);
  }
  *wx = xp_W(x);
  *wy = yp_W(y);
}

void call_back(int type, const std::string& name, float x, float y) {
  if (es.mouse_CB) es.mouse_CB(type, name.c_str(), name.c_str(), x, y);
}

// While looping, the delay grows by 0.05 s below 0.09 s and by 0.1 s above it. Otherwise the
// picture steps one frame back.
void slower() {
  if (gget_looping()) {
    ginc_loop_delay(gget_loop_delay() < 0.09f ? 0.05f : 0.1f);
  } else if (gget_num_images() > 0) {
    gdisplay_frame(ginc_frame(-1));
  }
}

// Mirrors slower: from 0.2 s it goes to 0.1 s, then to 0.05 s. Otherwise the picture steps one
// frame forward.
void faster() {
  if (gget_looping()) {
    ginc_loop_delay(gget_loop_delay() <= 0.11f ? -0.05f : -0.1f);
  } else if (gget_num_images() > 0) {
    gdisplay_frame(ginc_frame(1));
  }
}

// ---- Rubber band ----

XGCOwner band_gc;

// Made once per workstation and reset in gclose_event. XOR with fore^back swaps the foreground and
// background pixels, and drawing the same figure twice restores them. When the two pixels are
// equal the XOR value would be 0 and draw nothing, so all bits are set instead.
GC xor_gc() {
  Display* d = gget_display();
  if (!band_gc.get()) {
    XGCValues v = {};
    v.function = GXxor;
    v.foreground = gget_fore_pixel() ^ gget_back_pixel();
    if (!v.foreground) v.foreground = ~0UL;
    band_gc = XGCOwner(d, XCreateGC(d, gget_root_window(), GCFunction | GCForeground, &v));
  }
  return band_gc.get();
}

// Clamps into the limit rectangle whichever corner order the limits were given in.
void clamp_point(int* x, int* y) {
  if (es.lim_x0 == UNSET) return;
  *x = std::clamp(*x, std::min(es.lim_x0, es.lim_x1), std::max(es.lim_x0, es.lim_x1));
  *y = std::clamp(*y, std::min(es.lim_y0, es.lim_y1), std::max(es.lim_y0, es.lim_y1));
}

// Band modes: 1 is a line from the anchor, 2 a rectangle spanned by the anchor and (x, y), 3 a
// line kept vertical (con 1) or horizontal (con 2), plus an optional line from pts[2].
void draw_figure(GC gc, int x, int y) {
  Display* d = gget_display();
  Window w = gget_root_window();
  const XPoint2& a = es.pts[0];
  switch (es.rubber_band) {
    case 1:
      XDrawLine(d, w, gc, a.x, a.y, x, y);
      break;
    case 2:
      XDrawRectangle(d, w, gc, std::min(a.x, x), std::min(a.y, y), unsigned(std::abs(x - a.x)),
                     unsigned(std::abs(y - a.y)));
      break;
    case 3: {
      if (es.rubber_band_con == 1) x = a.x;
      if (es.rubber_band_con == 2) y = a.y;
      XDrawLine(d, w, gc, a.x, a.y, x, y);
      if (es.rubber_band_num > 2 && es.pts[2].x != UNSET) XDrawLine(d, w, gc, es.pts[2].x, es.pts[2].y, x, y);
      break;
    }
    default:
      break;
  }
}

void erase_figure() {
  // Drawing the last XOR figure again at pts[1] removes it. This has to happen before the next one
  // is drawn, or traces are left on the window.
  if (es.drawn && es.pts[1].x != UNSET) draw_figure(xor_gc(), es.pts[1].x, es.pts[1].y);
  es.drawn = false;
}

// ---- Dumps ----

// Writes the picture (or the frames) to GIF or X window dump files named
// after the first five characters of the window title, along image_path.
void dump_frames(bool gif) {
  const char* kind = gif ? "GIF" : "XWD";
  const char* ext = gif ? "gif" : "xwd";
  auto write = [&](const std::string& name) {
    return dump_func ? dump_func(gif ? GDUMP_GIF : GDUMP_XWD, name.c_str()) : 0;
  };
  // File names come from the title: "My plot" gives "My_pl.gif", or "My_pl-03.gif" for frame 3.
  std::string base = std::string(gget_win_title()).substr(0, 5);
  std::replace(base.begin(), base.end(), ' ', '_');
  const char* dir = RES_get("image_path");
  auto path_of = [&](const std::string& file) {
    return dir && *dir ? FILE_add_path(dir, file.c_str()) : file;
  };
  auto numbered = [&](int n) {
    char buf[64];
    snprintf(buf, sizeof buf, "%s-%2.2d.%s", base.c_str(), n, ext);
    return path_of(buf);
  };
  const int frames = gget_num_images();
  if (frames < 2) {
    const std::string name = path_of(base + "." + ext);
    if (write(name) == 1) {
      MESS_print(MESS_MESS, "Created %s file: %s\n", kind, name.c_str());
    } else {
      MESS_print(MESS_WARN, "gprocess_x11_event: Unable to write %s file: %s\n", kind, name.c_str());
    }
    return;
  }
  // gselect_frame changes the draw window and the redraw setting; both are put back after the
  // dump.
  const Drawable keep = gget_draw_window();
  const int redraw = gget_redraw();
  // While looping, every frame is written; otherwise only the current one, taken as frame 0 when
  // none is current.
  if (gget_looping()) {
    MESS_print(MESS_MESS, "Creating %s files:\n", kind);
    for (int i = 0; i < frames; ++i) {
      gselect_frame(i);
      const std::string name = numbered(i);
      if (write(name) == 1) {
        MESS_print(MESS_MESS, "%s\n", name.c_str());
      } else {
        MESS_print(MESS_WARN, "gprocess_x11_event: Unable to write %s file: %s\n", kind, name.c_str());
      }
    }
  } else {
    const int cur = std::max(gget_cur_frame(), 0);
    gselect_frame(cur);
    const std::string name = numbered(cur);
    if (write(name) == 1) {
      MESS_print(MESS_MESS, "Created %s file: %s\n", kind, name.c_str());
    } else {
      MESS_print(MESS_WARN, "gprocess_x11_event: Unable to write %s file: %s\n", kind, name.c_str());
    }
  }
  gset_draw_window(keep);
  gset_redraw(redraw);
}

// ---- Keys ----

void key_press(XKeyEvent* e) {
  // Keys count only during a hold; modifier keys pressed alone are ignored and are not user
  // events.
  if (es.input_mode != 1 && es.input_mode != 2) return;
  es.input_mode = 2;
  char text[81] = "";
  KeySym ks = 0;
  // The key's own text: with Control held X would give a control
  // character, and the modifier is reported as a suffix anyway.
  XKeyEvent plain = *e;
  plain.state &= ~unsigned(ControlMask);
  int n = XLookupString(&plain, text, 80, &ks, nullptr);
  // The text is cut to the buffer, and a negative count gives an empty string.
  text[std::clamp(n, 0, 80)] = '\0';
  if (IsModifierKey(ks)) return;
  es.user_event = 1;
  std::string name = text;
  bool report = true;
  // Alt bindings: q ends the hold, d deletes the frame, z zooms at the pointer, u unzooms (not
  // reported when a zoom was undone), g and x dump, m prints the metafile, l toggles looping, and
  // [ and ] change the speed.
  if (e->state & Mod1Mask) {
    switch (ks) {
      case XK_q:
      case XK_Q:
        es.input_mode = 3;
        break;
      case XK_d:
        gdelete_frame(GFRAME_CUR);
        break;
      case XK_z:
        gzoom(GFRAME_CUR, e->x, e->y, -2, 0);
        break;
      case XK_u:
        if (gget_zoom() > 1) {
          gunzoom();
          report = false;
        }
        break;
      case XK_g:
        gset_cursor(8);
        dump_frames(true);
        break;
      case XK_x:
        gset_cursor(8);
        dump_frames(false);
        break;
      case XK_m:
        gset_cursor(8);
        gobj_print_meta();
        gbell(50);
        gset_cursor(0);
        break;
      case XK_l:
        gtoggle_loop(-1);
        break;
      case XK_bracketleft:
        slower();
        break;
      case XK_bracketright:
        faster();
        break;
      default:
        break;
    }
  } else if (ks == XK_Return || ks == XK_KP_Enter) {
    es.input_mode = 3;
    name = "Ret";
  }
  // A key with Alt held and no text is reported with an empty name plus the modifiers.
  if (name.empty() && !(e->state & Mod1Mask)) {
    // A key without text (function and cursor keys): its keysym name.
    const char* s = XKeysymToString(ks);
    name = s ? s : "";
  }
  if (!report) return;
  Window root, child;
  int rx, ry, px = e->x, py = e->y;
  unsigned mask;
  // The callback gets the pointer's current position in the window, turned into world coordinates,
  // for instance "a-Alt" at (wx, wy).
  XQueryPointer(gget_display(), gget_root_window(), &root, &child, &rx, &ry, &px, &py, &mask);
  float wx, wy;
  to_world(px, py, &wx, &wy);
  call_back(2, name + modifiers(e->state), wx, wy);
}

void button_press(XButtonEvent* e) {
  // Without Alt, buttons 1 to 3 step or change speed and toggle looping. Any button, including
  // wheel buttons above 3, moves the anchor, but only buttons 1 to 3 reach the callback, for
  // instance as "B1-P".
  if (!(e->state & Mod1Mask)) {
    if (e->button == Button1) slower();
    if (e->button == Button2) gtoggle_loop(-1);
    if (e->button == Button3) faster();
  }
  es.pts[0] = {e->x, e->y};
  es.pts[1] = {};
  es.drawn = false;
  if (e->button < 1 || e->button > 3) return;
  float wx, wy;
  to_world(e->x, e->y, &wx, &wy);
  call_back(3, "B" + std::to_string(e->button) + "-P" + modifiers(e->state), wx, wy);
}

void button_release(XButtonEvent* e) {
  es.user_event = 1;
  int x = e->x, y = e->y;
  // Ends the band: the XOR figure is erased and the final figure drawn in the foreground with a
  // temporary GC. The band then switches off until gset_rubber_band is called again.
  if (es.rubber_band && es.pts[0].x != UNSET) {
    erase_figure();
    clamp_point(&x, &y);
    XGCValues v = {};
    v.foreground = gget_fore_pixel();
    Display* d = gget_display();
    XGCOwner copy(d, XCreateGC(d, gget_root_window(), GCForeground, &v));
    draw_figure(copy.get(), x, y);
    es.rubber_band = 0;
  }
  if (e->button < 1 || e->button > 3) return;
  float wx, wy;
  to_world(x, y, &wx, &wy);
  // The release is reported at the clamped point, as for instance "B2-R-Shft".
  call_back(3, "B" + std::to_string(e->button) + "-R" + modifiers(e->state), wx, wy);
}

void motion(XMotionEvent* e) {
  if (!es.rubber_band || es.pts[0].x == UNSET) return;
  int x = e->x, y = e->y;
  clamp_point(&x, &y);
  erase_figure();
  draw_figure(xor_gc(), x, y);
  es.pts[1] = {x, y};
  es.drawn = true;
}

// The user closed the window: the hold ends as on Alt-q.
void close_request() {
  es.closed = true;
  es.input_mode = 3;
}

void client_message(XClientMessageEvent* e) {
  if (gx11_is_delete_request(e)) {
    close_request();
    return;
  }
  // b[0] set to 9 ends the hold. b[0] set to 2 adds a frame, either set up from the last one and
  // then cleared, or as frame 0 from the base with looping switched on. Other values are ignored.
  if (e->data.b[0] == 9) {
    es.input_mode = 3;
    return;
  }
  if (e->data.b[0] != 2) return;
  // The "+" in the title shows while the frame is being made.
  gset_win_title_extra("+");
  if (gget_num_images() > 0) {
    const int last = gget_num_images() - 1;
    const int n = gcreate_frame(-1);
    if (n > 0) {
      gcopy_frame(n, last);
      gswitch_frame(n, last);
      gclear_frame(n);
    }
  } else {
    gcreate_frame(0);
    gset_looping(1);
    gswitch_frame(0, GFRAME_BASE);
  }
  gset_win_title_extra("");
}

}  // namespace

// Class 0 also resets the input mode; other classes keep it.
int ginit_event(int cls) {
  es.rubber_band = 0;
  es.lim_x0 = UNSET;
  for (XPoint2& p : es.pts) p = {};
  es.drawn = false;
  if (cls == 0) es.input_mode = 0;
  const char* xs = getenv("XSERVER");
  es.Xserver = xs && strcmp(xs, "AIX_3005") == 0;
  return 0;
}

void gclose_event() {
  // The XOR GC belongs to the closing display, so the next workstation makes a new one. Clearing
  // closed lets the next hold wait.
  band_gc.reset();
  es.mapped = 0;
  es.input_mode = 0;
  es.closed = false;
}

// Returns 1 when the event counts as user input (a key with a binding or name, a button release),
// else 0.
int gprocess_x11_event(XEvent* e) {
  if (!active() || !e) return 0;
  es.user_event = 0;
  // Only a run of Expose events, even with ConfigureNotify in between, redraws once; any other
  // event starts a new run.
  if (e->type != Expose && e->type != ConfigureNotify) es.Expose_cnt = 0;
  switch (e->type) {
    case Expose:
      if (es.Expose_cnt++ == 0) {
        gupdate_window();
        ++es.expose_copies;
      }
      break;
    case UnmapNotify:
      es.mapped = 0;
      break;
    case MapNotify:
      es.mapped = 1;
      break;
    case FocusOut:
      es.focused = 0;
      break;
    case FocusIn:
      es.focused = 1;
      break;
    case ConfigureNotify:
      // A size change of the own window sets up the plot again and reports "size" with the width
      // and height in pixels.
      if (e->xconfigure.window == gget_root_window() && gresize_window(-1, -1)) {
        ginit_plot(1);
        int w = 0, h = 0;
        gget_win_size(&w, &h);
        call_back(2, "size", float(w), float(h));
      }
      break;
    case ClientMessage:
      client_message(&e->xclient);
      break;
    case DestroyNotify:
      if (gx11_window_gone(e->xdestroywindow.window)) {
        es.mapped = 0;
        close_request();
      }
      break;
    case KeyPress:
      key_press(&e->xkey);
      break;
    case ButtonPress:
      button_press(&e->xbutton);
      break;
    case ButtonRelease:
      button_release(&e->xbutton);
      break;
    case MotionNotify:
      motion(&e->xmotion);
      break;
    default:
      break;
  }
  return es.user_event;
}

int gcheck_event() {
  if (!active()) return 0;
  Display* d = gget_display();
  int users = 0;
  // gget_display() is read before each XPending, so draining stops once no workstation is open; it
  // never blocks.
  while (gget_display() && XPending(d)) {
    XEvent ev;
    XNextEvent(d, &ev);
    users += gprocess_x11_event(&ev);
  }
  return users;
}

int gwait_event() {
  if (!active()) return 0;
  Display* d = gget_display();
  XEvent ev;
  // Blocks for one event, then handles whatever else is queued.
  XNextEvent(d, &ev);
  int users = gprocess_x11_event(&ev);
  return users + gcheck_event();
}

int gx11_hold(int flag) {
  if (!active()) return 0;
  // Pending events are handled first, so a close that came earlier ends the hold at once.
  gcheck_event();
  gsync();
  // A window closed before the hold began has nothing left to show.
  if (es.closed || !gget_root_window()) {
    es.input_mode = 0;
    return 0;
  }
  if (gget_looping()) ZOR_init_time();
  es.input_mode = 1;
  Grefresh_CB refresh_CB = nullptr;
  const int period = gget_refresh(&refresh_CB);
  using Clock = std::chrono::steady_clock;
  Clock::time_point next_refresh = Clock::now() + std::chrono::seconds(period);
  int idle = 0;
  // The hold lasts until input mode 3 or until the display or window is gone.
  while (es.input_mode != 3 && gget_display() && gget_root_window()) {
    const bool frames = gget_num_images() >= 2;
    const bool looping = frames && gget_looping();
    int users = 0;
    if (looping) {
      gset_cursor(3);
      gloop_sleep();
      if (es.input_mode == 3) break;
      // Looping stopped while the frame was on screen: it stays there.
      if (!gget_looping()) continue;
      if (es.mapped) gdisplay_frame(ginc_frame(0));
      ZOR_init_time();
      users = gcheck_event();
    } else {
      gset_cursor(frames ? 4 : 6);
      // With a refresh callback the loop polls every 0.1 s, and after 50 idle turns every 0.5 s;
      // without one it blocks on events.
      if (period > 0 && refresh_CB) {
        users = gcheck_event();
        if (es.input_mode != 3) ZOR_sleep(idle < 50 ? 0.1f : 0.5f);
      } else {
        users = gwait_event();
      }
    }
    idle = users > 0 ? 0 : idle + 1;
    if (period > 0 && refresh_CB && Clock::now() >= next_refresh) {
      refresh_CB();
      // The next time advances by the period from the last due time, not from now: period 2 gives
      // calls at about 2, 4 and 6 s.
      next_refresh += std::chrono::seconds(period);
    }
  }
  es.input_mode = 0;
  gbell(50);
  gset_cursor(0);
  gsync();
  return 0;
}

int gset_input_mode(int m) {
  // Only 1 starts waiting; every other value, 3 included, becomes 0.
  es.input_mode = m == 1 ? 1 : 0;
  return 0;
}

int gget_input_mode() { return es.input_mode != 3 ? 1 : 0; }
int gis_mapped() { return es.mapped; }

int gset_rubber_band(int mode) {
  // Modes outside 0..3 are clamped. A figure already drawn is forgotten, not erased.
  es.rubber_band = std::clamp(mode, 0, 3);
  es.drawn = false;
  return 0;
}

int gset_mouse_callback(Gmouse_CB fn) {
  es.mouse_CB = fn;
  return 0;
}

// Returns the previous writer so the caller can put it back.
Gdump_func gset_dump_func(Gdump_func fn) {
  const Gdump_func old = dump_func;
  dump_func = fn;
  return old;
}

int gget_expose_copies() { return es.expose_copies; }
