// Colour cells of the X11 workstation: the colormap in use (the screen's
// default, a private one or a foreign window's), read/write or shared cells
// for the kernel's colour indices, and the background pixel.
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "base/mess.h"
#include "base/resrc.h"
#include "base/string.h"
#include "gks/colors.h"
#include "gks/gks.h"
#include "gks/gks_colr.h"
#include "gks/gks_x11.h"

namespace {

// Colour state shared by every function of this file. rw_colors starts on and is switched off for
// good once XAllocColorCells fails, so later colours go to shared cells. own_user_colormap tells a
// colormap made by ginit_xcolr, which close frees, from one handed in through gset_user_cmap,
// which close keeps.
struct XColorState {
  int rw_colors = 1;
  int local_cmap = 0;
  Colormap def_colormap = 0;
  Colormap user_colormap = 0;
  bool own_user_colormap = false;  // created here: freed at close
  Display* display = nullptr;
  // Cells allocated in each colormap, given back at close.
  std::vector<std::pair<Colormap, unsigned long>> cells;
};

XColorState xc_state;

}  // namespace

int gset_rw_colors(int on) {
  xc_state.rw_colors = on;
  return 0;
}

int gget_rw_colors() { return xc_state.rw_colors; }

int gset_local_colormap(int on) {
  xc_state.local_cmap = on;
  return 0;
}

int gset_def_cmap(Colormap c) {
  xc_state.def_colormap = c;
  return 0;
}

// A colormap given from outside is never freed here: clearing the ownership flag keeps
// gclose_xcolr from calling XFreeColormap on it.
int gset_user_cmap(Colormap c) {
  xc_state.user_colormap = c;
  xc_state.own_user_colormap = false;
  return 0;
}

Colormap gget_user_cmap() { return xc_state.user_colormap; }

// A user colormap, whether private or foreign, wins over the screen's default.
Colormap gget_colormap() { return xc_state.user_colormap ? xc_state.user_colormap : xc_state.def_colormap; }

// Must run after the display and window exist and before any gxalloc_pixel, because it clears the
// cell list and sets the colormaps that the allocations use. A private colormap starts empty
// (AllocNone) and is made only for the own window.
void ginit_xcolr(Display* d, Window win, int screen, Visual* visual, bool own_window) {
  xc_state.display = d;
  xc_state.cells.clear();
  xc_state.def_colormap = DefaultColormap(d, screen);
  if (own_window && (xc_state.local_cmap || getenv("LOCAL_CMAP") || getenv("zorlocal_cmap"))) {
    xc_state.user_colormap = XCreateColormap(d, win, visual, AllocNone);
    xc_state.own_user_colormap = true;
  }
  // A colormap set earlier with gset_user_cmap is installed on the own window as well, not only
  // one created just above.
  if (xc_state.user_colormap && own_window) XSetWindowColormap(d, win, xc_state.user_colormap);
  ginit_colors();
}

// Gives back each recorded cell one at a time, including duplicates, then frees the private
// colormap. The state is reset even when no display was set.
void gclose_xcolr() {
  if (xc_state.display) {
    for (const auto& [cmap, pixel] : xc_state.cells) {
      unsigned long p = pixel;
      XFreeColors(xc_state.display, cmap, &p, 1, 0);
    }
    if (xc_state.own_user_colormap && xc_state.user_colormap)
      XFreeColormap(xc_state.display, xc_state.user_colormap);
  }
  xc_state.cells.clear();
  // A foreign colormap stays set after close; only one created here is forgotten.
  if (xc_state.own_user_colormap) xc_state.user_colormap = 0;
  xc_state.own_user_colormap = false;
  xc_state.def_colormap = 0;
  xc_state.display = nullptr;
  ginit_colors();
}

namespace {

// Maps a 0..1 component to 0..65535, truncating. 0.5 gives 32767 (32767.5 cut down). Negative
// values and NaN fail v > 0 and give 0.
unsigned short to_x(float v) {
  if (!(v > 0)) return 0;
  if (v >= 1) return 65535;
  return static_cast<unsigned short>(v * 65535.0f);
}

// A shared read-only cell of the nearest colour the server has.
bool alloc_ro(Display* d, Colormap cmap, XColor* xc) {
  // Every success is recorded, so gclose_xcolr gives the cell back even when the server returned a
  // pixel that is already shared.
  if (!XAllocColor(d, cmap, xc)) return false;
  xc_state.cells.emplace_back(cmap, xc->pixel);
  return true;
}

}  // namespace

// Returns -2 without a display or for i outside 0..256. A slot not yet set gets a fresh read/write
// cell, and a slot already set has its own cell overwritten in place. Once read/write cells run
// out, every later call uses shared cells instead.
long gxalloc_pixel(int i, float r, float g, float b) {
  Display* d = xc_state.display;
  if (!d || i < 0 || i > 256) return -2;
  const Colormap cmap = gget_colormap();
  XColor xc = {};
  xc.red = to_x(r);
  xc.green = to_x(g);
  xc.blue = to_x(b);
  xc.flags = DoRed | DoGreen | DoBlue;
  const long old = gget_color_pixel(i);
  const bool set_up = old >= 0;
  if (!set_up && xc_state.rw_colors) {
    unsigned long pixel = 0;
    int ok = XAllocColorCells(d, cmap, False, nullptr, 0, &pixel, 1);
    MESS_print(MESS_DEBUG, "Allocated RW Cells: %d\n", ok);
    if (ok) {
      xc_state.cells.emplace_back(cmap, pixel);
      xc.pixel = pixel;
    } else {
      xc_state.rw_colors = 0;
    }
  }
  if (xc_state.rw_colors) {
    // Reusing the slot's pixel lets XStoreColor recolour what is already drawn with that index,
    // without allocating a new cell.
    if (set_up) xc.pixel = static_cast<unsigned long>(old);
    XStoreColor(d, cmap, &xc);
    // Reads back what the server stored, since the hardware may round components; the debug line
    // shows those values.
    XQueryColor(d, cmap, &xc);
    MESS_print(MESS_DEBUG, "Stored %sRW Cells: %d %lu (%.2f %.2f %.2f) (%5d %5d %5d)\n", set_up ? "" : "new ",
               i, xc.pixel, double(r), double(g), double(b), xc.red, xc.green, xc.blue);
    return long(xc.pixel);
  }
  if (!alloc_ro(d, cmap, &xc)) {
    // Nothing left in the colormap: the nearest of the two screen pixels.
    const int scr = DefaultScreen(d);
    // Last resort, not recorded in the cell list. (0.6, 0.6, 0.4) sums to 1.6 and gets white;
    // (0.5, 0.5, 0.4) sums to 1.4 and gets black.
    return (r + g + b) > 1.5f ? long(WhitePixel(d, scr)) : long(BlackPixel(d, scr));
  }
  MESS_print(MESS_DEBUG, "Allocated %sRW Cells: %d %lu (%.2f %.2f %.2f) (%5d %5d %5d)\n",
             set_up ? "" : "new ", i, xc.pixel, double(r), double(g), double(b), xc.red, xc.green, xc.blue);
  return long(xc.pixel);
}

// The name is looked up in this order: the kernel's background, then the "background" resource,
// then the X default for the program's name.
int ginit_background() {
  Display* d = xc_state.display;
  std::string name = gget_background();
  if (name.empty()) {
    const char* res = RES_get("background");
    if (res && *res) name = res;
  }
  if (name.empty() && d) {
    const char* def = XGetDefault(d, gget_prog_name(), "background");
    if (def && *def) name = def;
  }
  const bool keep =
      !name.empty() && (stricmp(name.c_str(), "none") == 0 || stricmp(name.c_str(), "def") == 0 ||
                        stricmp(name.c_str(), "over") == 0);
  // Without a display, only the clear/keep decision is returned and no pixel is set.
  if (!d) return keep ? 0 : 1;
  const int scr = DefaultScreen(d);
  const Colormap cmap = gget_colormap();
  XColor xc = {};
  bool have = false;
  if (!name.empty() && !keep) {
    // The program's own colour table is tried first (indices 0..255); otherwise X parses the name.
    int ci = CLR_get_ind(name.c_str());
    float r = 0, g = 0, b = 0;
    if (ci >= 0 && ci < 256 && CLR_get_rgb(ci, &r, &g, &b) == 0) {
      xc.red = to_x(r);
      xc.green = to_x(g);
      xc.blue = to_x(b);
      have = true;
    } else if (XParseColor(d, cmap, name.c_str(), &xc)) {
      have = true;
    }
  }
  // "none", "def" and "over", an unknown name, or no name at all take black, or white when inverse
  // is set. XQueryColor fills in that pixel's components.
  if (!have) {
    xc.pixel = gget_inverse() ? WhitePixel(d, scr) : BlackPixel(d, scr);
    XQueryColor(d, cmap, &xc);
  }
  xc.flags = DoRed | DoGreen | DoBlue;
  if (alloc_ro(d, cmap, &xc)) {
    MESS_print(MESS_DEBUG, "Allocated BG Color: %lu (%5d %5d %5d)\n", xc.pixel, xc.red, xc.green, xc.blue);
  }
  // Querying again gives the components the server really holds. These are stored as 0..1
  // fractions, so 65535 becomes 1.0.
  XQueryColor(d, cmap, &xc);
  MESS_print(MESS_DEBUG, "Queried BG Color: %lu (%5d %5d %5d)\n", xc.pixel, xc.red, xc.green, xc.blue);
  gset_back_pixel(long(xc.pixel));
  gset_back_components(xc.red / 65535.0f, xc.green / 65535.0f, xc.blue / 65535.0f);
  return keep ? 0 : 1;
}
