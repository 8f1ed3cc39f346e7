// X11 workstation: the program's own window with its off-screen pixmap
// (type 1) and drawing into a window shown by another process (type 6).
// Holds the display connection and every X resource of the workstation;
// the frame, event, image and colour modules reach them through the
// accessors below.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>
#include <vector>

#include "gks/gks_dev.h"
#include "gks/gks_window.h"

// ---- Owners of X resources ----
// Each frees its resource on the display it was made on; the display
// connection outlives them all (it is closed last at workstation close).
// When the program ends from inside an X error handler (too many errors,
// lost server) nothing may talk to the server any more: the owners then
// let go of their resources, which end with the process.
inline bool gx11_abandoned = false;

struct XDisplayCloser {
  void operator()(Display* d) const {
    if (d && !gx11_abandoned) XCloseDisplay(d);
  }
};
using XDisplayPtr = std::unique_ptr<Display, XDisplayCloser>;

struct XImageDestroyer {
  void operator()(XImage* i) const {
    if (i && !gx11_abandoned) XDestroyImage(i);
  }
};
// An XImage that owns its data buffer (as XGetImage returns it).
using XImagePtr = std::unique_ptr<XImage, XImageDestroyer>;

// An XImage whose data belongs to someone else: the pointer is taken back
// before the structure is destroyed.
struct XImageBorrowed {
  void operator()(XImage* i) const {
    if (!i) return;
    i->data = nullptr;
    XDestroyImage(i);
  }
};
using XImageView = std::unique_ptr<XImage, XImageBorrowed>;

class XPixmapOwner {
 public:
  XPixmapOwner() = default;
  XPixmapOwner(Display* d, Pixmap p) : d_(d), p_(p) {}
  ~XPixmapOwner() { reset(); }
  XPixmapOwner(XPixmapOwner&& o) noexcept : d_(o.d_), p_(o.p_) { o.p_ = 0; }
  XPixmapOwner& operator=(XPixmapOwner&& o) noexcept {
    if (this != &o) {
      reset();
      d_ = o.d_;
      p_ = o.p_;
      o.p_ = 0;
    }
    return *this;
  }
  XPixmapOwner(const XPixmapOwner&) = delete;
  XPixmapOwner& operator=(const XPixmapOwner&) = delete;
  void reset() {
    if (d_ && p_ && !gx11_abandoned) XFreePixmap(d_, p_);
    p_ = 0;
  }
  Pixmap get() const { return p_; }
  // Gives up ownership (the pixmap moves to another owner).
  Pixmap release() {
    Pixmap p = p_;
    p_ = 0;
    return p;
  }
  explicit operator bool() const { return p_ != 0; }

 private:
  Display* d_ = nullptr;
  Pixmap p_ = 0;
};

class XGCOwner {
 public:
  XGCOwner() = default;
  XGCOwner(Display* d, GC gc) : d_(d), gc_(gc) {}
  ~XGCOwner() { reset(); }
  XGCOwner(XGCOwner&& o) noexcept : d_(o.d_), gc_(o.gc_) { o.gc_ = nullptr; }
  XGCOwner& operator=(XGCOwner&& o) noexcept {
    if (this != &o) {
      reset();
      d_ = o.d_;
      gc_ = o.gc_;
      o.gc_ = nullptr;
    }
    return *this;
  }
  XGCOwner(const XGCOwner&) = delete;
  XGCOwner& operator=(const XGCOwner&) = delete;
  void reset() {
    if (d_ && gc_ && !gx11_abandoned) XFreeGC(d_, gc_);
    gc_ = nullptr;
  }
  GC get() const { return gc_; }

 private:
  Display* d_ = nullptr;
  GC gc_ = nullptr;
};

// ---- Driver ----
std::unique_ptr<GksDevice> gx11_device();      // type 1
std::unique_ptr<GksDevice> gx11_pix_device();  // type 6
// True while the workstation is the program's own window (type 1).
bool gx11_own_window();
// True for the window manager's request to close the own window.
bool gx11_is_delete_request(const XClientMessageEvent* e);
// Another client destroyed window `w`: when it is the own window, the
// workstation forgets it (drawing goes on into the pixmaps only) and the
// result is true.
bool gx11_window_gone(Window w);

// ---- Images (the driver's image operations) ----
struct IMG_report;
// Puts the image into the drawable in use (overlay: pixels of the colour
// `background` left out through a clip mask). 0, or -1 when the image
// cannot be drawn.
int gx11_put_image(IMG_report* img, int x, int y, bool overlay, const char* background);
// Reads the picture of the drawable in use into `img`: 1, or 0.
int gx11_get_image(IMG_report* img);
// Maps the colour indices of an indexed image to the colour cells of a
// display of depth 8, 4 or 1, in place; indices near the colour of pixel
// `trans` (when >= 0) become `trans`. Nothing to do on direct-colour
// displays.
int gsetup_image_colors(IMG_report* img, int trans);
// Describes the image as an X image for the display: the data itself when
// it already is in the display's layout, else pixels converted into
// `buffer` (kept by the caller until the image is drawn). 0 or -1.
int gset_ximage_params(IMG_report* img, XImage* ximg, std::vector<char>& buffer);

// ---- State accessors (0 / null when no X11 workstation is open) ----
Display* gget_display();
int gget_screen();
Window gget_root_window();
Drawable gget_base_window();
// Replaces the base drawable (frame exchange); the pixmap given becomes the
// one the workstation shows and frees.
int gset_base_window(Drawable d);
Drawable gget_draw_window();
int gset_draw_window(Drawable d);
GC gget_root_gc();
Visual* gget_visual();
// Background and foreground pixels of the window.
unsigned long gget_back_pixel();
unsigned long gget_fore_pixel();


// ---- Colour cells (gks_x11_colr) ----
int gset_def_cmap(Colormap c);
int gset_user_cmap(Colormap c);
Colormap gget_user_cmap();
// The user colormap when there is one, else the screen's default.
Colormap gget_colormap();
// Colour set-up of an X11 workstation: the default colormap, a private
// colormap when asked for (own window only), every slot unset.
void ginit_xcolr(Display* d, Window win, int screen, Visual* visual, bool own_window);
// Gives back the colour cells and a private colormap (workstation close).
void gclose_xcolr();
// The X pixel for kernel colour index i (Algorithms of colour allocation):
// a read/write cell when possible, else the nearest shared colour.
long gxalloc_pixel(int i, float r, float g, float b);
// Sets up the background pixel and colour; returns 1 when the picture is to
// be cleared with it, 0 for "none", "def" and "over".
int ginit_background();

// ---- Events (gks_x11_evnt) ----
int gprocess_x11_event(XEvent* e);
