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
#include <vector>

// A rectangle of pixels: [x0, x1) x [y0, y1).
struct GpixRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct GpixPoint {
  int x = 0, y = 0;
};

class GpixCanvas {
 public:
  GpixCanvas() = default;
  GpixCanvas(int w, int h, uint32_t value) { resize(w, h, value); }
  void resize(int w, int h, uint32_t value);
  int width() const { return w_; }
  int height() const { return h_; }
  uint32_t at(int x, int y) const { return px_[size_t(y) * size_t(w_) + size_t(x)]; }
  void set(int x, int y, uint32_t v) { px_[size_t(y) * size_t(w_) + size_t(x)] = v; }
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
  const std::vector<uint32_t>& pixels() const { return px_; }

 private:
  int w_ = 0, h_ = 0;
  std::vector<uint32_t> px_;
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
