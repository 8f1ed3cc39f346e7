// Pixels in memory: a picture of 24-bit colour values (0x00RRGGBB) and the
// rasterisation of the primitives the window draws, following the rules of
// the X server's own frame buffer code so that a picture drawn here equals
// the window's pixel for pixel: thin lines by Bresenham (ties take the
// minor step, clipping keeps the pixels of the whole line), dashes counted
// along the major axis and carried over the corners of a polyline, polygons
// filled by even-odd spans with the left edge in and the right edge out.
// Wide lines (width 2 and more) are filled quadrilaterals with bevels; the
// server's wide-line code differs from them by a pixel here and there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// A rectangle of pixels: [x0, x1) x [y0, y1).
struct GpixRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct GpixPoint {
  int x = 0, y = 0;
};

// Storage whose elements are left as they are when it grows: every pixel is
// written by the canvas's first fill anyway.
template <class T>
struct GpixUninitialised : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = GpixUninitialised<U>;
  };
  using std::allocator<T>::allocator;
  // Default construction leaves the value as it is; other constructions
  // go to the standard one.
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
};

using GpixStore = std::vector<uint32_t, GpixUninitialised<uint32_t>>;

// A fill of the whole canvas is only noted, and each row is filled when a
// pixel of it is next read or drawn: a picture is cleared when its
// workstation opens, again before its first drawing and once more when it
// closes, and each pass over some megabytes of pixels would cost more than
// the drawing of many frames; an image then fills each row just before it
// draws over it, while the row is in the cache. Threads may draw on
// different rows at once.
class GpixCanvas {
 public:
  GpixCanvas() = default;
  GpixCanvas(int w, int h, uint32_t value) { resize(w, h, value); }
  void resize(int w, int h, uint32_t value);
  int width() const { return w_; }
  int height() const { return h_; }
  uint32_t at(int x, int y) const {
    settle_row(y);
    return px_[size_t(y) * size_t(w_) + size_t(x)];
  }
  void set(int x, int y, uint32_t v) {
    settle_row(y);
    px_[size_t(y) * size_t(w_) + size_t(x)] = v;
  }
  // Makes the noted fill of every row.
  void settle() const {
    if (pending_) fill_all();
  }
  // Makes the noted fill of row y (0 <= y < height).
  void settle_row(int y) const {
    if (pending_ && row_pending_[size_t(y)]) fill_row(y);
  }
  // Row y (0 <= y < height) for a caller that writes every pixel of
  // [x0, x1) of it (0 <= x0 <= x1 <= width): a noted fill is made on the
  // rest of the row only.
  uint32_t* row_to_write(int y, int x0, int x1);
  // Sets (x, y) when it lies inside the clip and the canvas.
  void plot(int x, int y, uint32_t v, const GpixRect& clip) {
    if (x >= clip.x0 && x < clip.x1 && y >= clip.y0 && y < clip.y1 && x >= 0 && y >= 0 && x < w_ && y < h_)
      set(x, y, v);
  }
  // The whole canvas as a clip.
  GpixRect bounds() const { return GpixRect{0, 0, w_, h_}; }
  void fill_rect(int x, int y, int w, int h, uint32_t v, const GpixRect& clip);
  // Copies the rectangle (x, y, w, h) of `from` to the same place here.
  void copy_from(const GpixCanvas& from, int x, int y, int w, int h);
  const GpixStore& pixels() const {
    settle();
    return px_;
  }

 private:
  void fill_all() const;
  void fill_row(int y) const;
  int w_ = 0, h_ = 0;
  mutable GpixStore px_;
  mutable bool pending_ = false;              // rows are still to be filled with `fill_`
  mutable std::vector<uint8_t> row_pending_;  // which, when `pending_`
  uint32_t fill_ = 0;
};

// How a line is drawn: colour, clip, width (0 and 1 are thin lines) and an
// on-off dash list (empty = solid).
struct GpixPen {
  uint32_t color = 0;
  GpixRect clip;
  int width = 0;
  std::vector<int> dashes;
};

// A connected line through the points, as the window draws it (the last
// point included).
void gpix_lines(GpixCanvas& c, const std::vector<GpixPoint>& pts, const GpixPen& pen);
// Fills the polygon (even-odd rule). With a stipple (8 rows of 8 bits,
// least significant bit first) only the pixels whose bit is set are drawn.
void gpix_fill_polygon(GpixCanvas& c, const std::vector<GpixPoint>& pts, uint32_t color, const GpixRect& clip,
                       const uint8_t* stipple = nullptr);
