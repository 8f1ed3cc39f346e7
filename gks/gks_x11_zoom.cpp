// Pixel-replicating zoom of the picture in the own window.
#include "gks/gks_zoom.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "base/mess.h"
#include "gks/gks.h"
#include "gks/gks_loop.h"
#include "gks/gks_x11.h"

namespace {

// Zoom state of the own window. A zoom of 1 means unzoomed, and the centre is in unzoomed pixels.
struct ZoomInfo {
  int zoom = 1;
  int zoom_x = 0, zoom_y = 0;
  XPixmapOwner base_image;  // the unzoomed picture while a single picture is zoomed
  int base_w = 0, base_h = 0;
};

// The one state shared by every zoom function in this file.
ZoomInfo zs;

}  // namespace

int gget_zoom() { return zs.zoom; }

int gget_zoom_center(int* x, int* y) {
  *x = zs.zoom_x;
  *y = zs.zoom_y;
  return 0;
}

// Zoom 4, centre x 100 and v 40 give 100 + 40 / 4 = 110.
float xZ_p(float v) { return float(zs.zoom_x) + v / float(zs.zoom); }
float yZ_p(float v) { return float(zs.zoom_y) + v / float(zs.zoom); }

int gzoom(int n, int x, int y, int factor, int flag) {
  Display* d = gget_display();
  if (!d || !gget_base_window() || !gx11_own_window()) return 0;
  // A redisplay with no zoom in effect has nothing to do.
  if (zs.zoom == 1 && flag) return 0;
  if (zs.zoom >= GMAX_ZOOM) {
    gerr_printf("gzoom", "Cannot zoom past 1024x\n");
    return 0;
  }
  const int frames = gget_num_images();
  const bool looping = gget_looping() != 0;
  Drawable src = gget_base_window();
  // A redisplay (flag set) reads the frame itself: the base drawable
  // already holds a zoomed picture.
  if (frames > 0 && (looping || flag)) {
    Drawable f = gget_frame_id(n < 0 ? GFRAME_CUR : n);
    if (f) src = f;
  }
  int width = 0, height = 0;
  Window root_ret;
  int gx, gy;
  unsigned gw = 0, gh = 0, bw, dep;
  if (!XGetGeometry(d, src, &root_ret, &gx, &gy, &gw, &gh, &bw, &dep)) return 0;
  width = int(gw);
  height = int(gh);
  XImagePtr in(XGetImage(d, src, 0, 0, gw, gh, AllPlanes, ZPixmap));
  if (!in) {
    gerr_printf("gzoom", "Unable to read the picture\n");
    return 0;
  }
  // The unzoomed picture is saved only on the first zoom of a single picture, so that gunzoom can
  // restore it.
  if (frames == 0 && zs.zoom == 1 && flag == 0) {
    zs.base_image = XPixmapOwner(d, XCreatePixmap(d, gget_base_window(), gw, gh, dep));
    XCopyArea(d, gget_base_window(), zs.base_image.get(), gget_root_gc(), 0, 0, gw, gh, 0, 0);
    zs.base_w = width;
    zs.base_h = height;
  }
  if (x != -1) {
    // A click on an already zoomed frame is converted into unzoomed pixels. With width 400, zoom
    // 2, centre 100 and a click at 300: 100 + (300 - 200) / 2 = 150.
    if (frames > 0 && zs.zoom != 1) {
      zs.zoom_x = zs.zoom_x + (x - width / 2) / zs.zoom;
      zs.zoom_y = zs.zoom_y + (y - height / 2) / zs.zoom;
    } else {
      zs.zoom_x = x;
      zs.zoom_y = y;
    }
  }
  int f;
  if (factor == -1) {
    f = zs.zoom;
  } else if (factor < -1) {
    const int mag = -factor;
    zs.zoom = std::min(zs.zoom * mag, GMAX_ZOOM);
    f = looping ? zs.zoom : mag;
  } else {
    zs.zoom = std::clamp(factor, 1, GMAX_ZOOM);
    f = zs.zoom;
  }
  f = std::max(f, 1);
  const int rw = std::max(width / f, 1), rh = std::max(height / f, 1);
  int ox = zs.zoom_x - rw / 2, oy = zs.zoom_y - rh / 2;
  if (ox < 0) ox = 0;
  if (oy < 0) oy = 0;
  // The area is kept inside the picture. For width 400 and f 4, rw is 100; a centre of 380 gives
  // ox 330, which is then pulled back to 400 - 401 / 4 = 300.
  if (ox + rw > width) ox = std::max(width - (width + 1) / f, 0);
  if (oy + rh > height) oy = std::max(height - (height + 1) / f, 0);
  zs.zoom_x = ox + rw / 2;
  zs.zoom_y = oy + rh / 2;

  std::vector<char> buf(size_t(in->bytes_per_line) * size_t(height));
  XImageView out(XCreateImage(d, gget_visual(), unsigned(in->depth), ZPixmap, 0, buf.data(), gw, gh,
                              in->bitmap_pad, in->bytes_per_line));
  if (!out) return 0;
  out->byte_order = in->byte_order;
  out->bitmap_bit_order = in->bitmap_bit_order;
  // Each output pixel repeats source pixel (ox + X / f, oy + Y / f), so each source pixel fills an
  // f x f block.
  for (int Y = 0; Y < height; ++Y) {
    const int sy = std::min(oy + Y / f, height - 1);
    for (int X = 0; X < width; ++X) {
      const int sx = std::min(ox + X / f, width - 1);
      XPutPixel(out.get(), X, Y, XGetPixel(in.get(), sx, sy));
    }
  }
  XPutImage(d, gget_base_window(), gget_root_gc(), out.get(), 0, 0, 0, 0, gw, gh);
  XSync(d, False);
  gupdate_window();
  return 1;
}

// Restores the saved unzoomed copy if there is one; otherwise it redisplays the current frame.
// Returns 0 when nothing was zoomed.
int gunzoom() {
  if (zs.zoom == 1) return 0;
  zs.zoom = 1;
  zs.zoom_x = zs.zoom_y = 0;
  Display* d = gget_display();
  if (zs.base_image && d && gget_base_window()) {
    XCopyArea(d, zs.base_image.get(), gget_base_window(), gget_root_gc(), 0, 0,
              unsigned(std::max(zs.base_w, 1)), unsigned(std::max(zs.base_h, 1)), 0, 0);
    zs.base_image.reset();
    gupdate_window();
  } else {
    zs.base_image.reset();
    gdisplay_frame(GFRAME_CUR);
  }
  return 1;
}

// Clears the zoom state without redrawing anything.
int greset_zoom() {
  zs.base_image.reset();
  zs.zoom = 1;
  zs.zoom_x = zs.zoom_y = 0;
  return 0;
}
