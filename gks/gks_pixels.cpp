// Rasterisation in memory with the X server's rules (see gks_pixels.h).
#include "gks/gks_pixels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/workers.h"

namespace {

// Where a dashed line is in its dash list.
struct DashState {
  const std::vector<int>* dashes = nullptr;
  size_t index = 0;
  int left = 0;
  bool on = true;

  void start(const std::vector<int>& d, long offset) {
    dashes = &d;
    long total = 0;
    for (int v : d) total += v;
    if (d.size() % 2) total *= 2;
    on = true;
    index = 0;
    if (total <= 0) {
      dashes = nullptr;
      return;
    }
    offset %= total;
    while (offset >= (left = d[index])) {
      offset -= left;
      on = !on;
      if (++index == d.size()) index = 0;
    }
    left -= int(offset);
  }
  void step() {
    if (!dashes) return;
    if (--left == 0) {
      if (++index == dashes->size()) index = 0;
      left = (*dashes)[index];
      on = !on;
    }
  }
};

// One thin segment. `draw_last` includes the end point; `dash_offset` is
// advanced by the pixels the segment counts.
void thin_segment(GpixCanvas& c, int x1, int y1, int x2, int y2, bool draw_last, const GpixPen& pen,
                  long* dash_offset) {
  int sdx = 1, sdy = 1;
  int adx = x2 - x1, ady = y2 - y1;
  if (adx < 0) {
    adx = -adx;
    sdx = -1;
  }
  if (ady < 0) {
    ady = -ady;
    sdy = -1;
  }
  bool x_major;
  long e, e1, e2, len;
  if (adx > ady) {
    x_major = true;
    e1 = long(ady) << 1;
    e2 = e1 - (long(adx) << 1);
    e = e1 - adx;
    len = adx;
  } else {
    x_major = false;
    e1 = long(adx) << 1;
    e2 = e1 - (long(ady) << 1);
    e = e1 - ady;
    len = ady;
  }
  // The server's frame buffer code lowers no octant's error term: a tie
  // always takes the minor step.
  const long e3 = e2 - e1;
  e -= e1;
  if (draw_last) ++len;
  const bool dashed = !pen.dashes.empty();
  DashState dash;
  if (dashed) dash.start(pen.dashes, *dash_offset);
  *dash_offset += len;
  // Nothing of a segment wholly beyond one side of the clip is drawn.
  const GpixRect& k = pen.clip;
  if ((x1 < k.x0 && x2 < k.x0) || (x1 >= k.x1 && x2 >= k.x1) || (y1 < k.y0 && y2 < k.y0) ||
      (y1 >= k.y1 && y2 >= k.y1))
    return;
  int x = x1, y = y1;
  while (len-- > 0) {
    if (!dashed || dash.on) c.plot(x, y, pen.color, k);
    if (x_major)
      x += sdx;
    else
      y += sdy;
    e += e1;
    if (e >= 0) {
      if (x_major)
        y += sdy;
      else
        x += sdx;
      e += e3;
    }
    if (dashed) dash.step();
  }
}

// A polygon of exact (not pixel) corners filled by even-odd spans: row y
// takes the pixels from the first at or right of the left crossing up to
// the last left of the right crossing, crossings taken at the row itself.
struct DPoint {
  double x, y;
};

void fill_exact(GpixCanvas& c, const std::vector<DPoint>& pts, uint32_t color, const GpixRect& clip) {
  if (pts.size() < 3) return;
  double ymin = pts[0].y, ymax = pts[0].y;
  for (const DPoint& p : pts) {
    ymin = std::min(ymin, p.y);
    ymax = std::max(ymax, p.y);
  }
  const int y0 = std::max({int(std::ceil(ymin)), clip.y0, 0});
  const int y1 = std::min({int(std::ceil(ymax)), clip.y1, c.height()});
  std::vector<double> xs;
  for (int y = y0; y < y1; ++y) {
    xs.clear();
    for (size_t i = 0; i < pts.size(); ++i) {
      DPoint a = pts[i], b = pts[(i + 1) % pts.size()];
      if (a.y == b.y) continue;
      if (a.y > b.y) std::swap(a, b);
      if (y < a.y || y >= b.y) continue;
      xs.push_back(a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y));
    }
    std::sort(xs.begin(), xs.end());
    for (size_t i = 0; i + 1 < xs.size(); i += 2) {
      const long xa = std::max<long>({long(std::ceil(xs[i])), clip.x0, 0});
      const long xb = std::min<long>({long(std::ceil(xs[i + 1])), clip.x1, c.width()});
      for (long x = xa; x < xb; ++x) c.set(int(x), y, color);
    }
  }
}

// A wide line: each segment a filled rectangle across its ends (butt
// caps), the corners between segments closed by bevels. Dashes are pieces
// of the segments measured along the line, carried over the corners.
void wide_lines(GpixCanvas& c, const std::vector<GpixPoint>& pts, const GpixPen& pen) {
  const double hw = pen.width / 2.0;
  auto quad = [&](DPoint a, DPoint b, std::vector<DPoint>& out) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double l = std::hypot(dx, dy);
    out.clear();
    if (l == 0) return false;
    const double nx = -dy / l * hw, ny = dx / l * hw;
    out.push_back({a.x + nx, a.y + ny});
    out.push_back({b.x + nx, b.y + ny});
    out.push_back({b.x - nx, b.y - ny});
    out.push_back({a.x - nx, a.y - ny});
    return true;
  };
  std::vector<DPoint> q, prev;
  if (!pen.dashes.empty()) {
    long total = 0;
    for (int v : pen.dashes) total += v;
    if (total <= 0) return;
    size_t index = 0;
    double left = pen.dashes[0];
    bool on = true;
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
      const DPoint a{double(pts[i].x), double(pts[i].y)}, b{double(pts[i + 1].x), double(pts[i + 1].y)};
      const double l = std::hypot(b.x - a.x, b.y - a.y);
      double t = 0;
      while (t < l) {
        const double step = std::min(left, l - t);
        if (on) {
          const DPoint p0{a.x + (b.x - a.x) * t / l, a.y + (b.y - a.y) * t / l};
          const DPoint p1{a.x + (b.x - a.x) * (t + step) / l, a.y + (b.y - a.y) * (t + step) / l};
          if (quad(p0, p1, q)) fill_exact(c, q, pen.color, pen.clip);
        }
        t += step;
        left -= step;
        if (left <= 0) {
          if (++index == pen.dashes.size()) index = 0;
          left = pen.dashes[index];
          on = !on;
        }
      }
    }
    return;
  }
  for (size_t i = 0; i + 1 < pts.size(); ++i) {
    const DPoint a{double(pts[i].x), double(pts[i].y)}, b{double(pts[i + 1].x), double(pts[i + 1].y)};
    if (!quad(a, b, q)) continue;
    fill_exact(c, q, pen.color, pen.clip);
    if (!prev.empty()) {
      // Bevel: the triangles between the two segments' corners.
      fill_exact(c, {a, prev[1], q[0]}, pen.color, pen.clip);
      fill_exact(c, {a, prev[2], q[3]}, pen.color, pen.clip);
    }
    prev = q;
  }
}

}  // namespace

void GpixCanvas::resize(int w, int h, uint32_t value) {
  w_ = std::max(w, 0);
  h_ = std::max(h, 0);
  px_.resize(size_t(w_) * size_t(h_));
  pending_ = true;
  row_pending_.assign(size_t(h_), 1);
  fill_ = value;
}

void GpixCanvas::fill_row(int y) const {
  row_pending_[size_t(y)] = 0;
  std::fill(px_.begin() + long(y) * w_, px_.begin() + long(y + 1) * w_, fill_);
}

uint32_t* GpixCanvas::row_to_write(int y, int x0, int x1) {
  uint32_t* row = px_.data() + size_t(y) * size_t(w_);
  if (pending_ && row_pending_[size_t(y)]) {
    row_pending_[size_t(y)] = 0;
    std::fill(row, row + x0, fill_);
    std::fill(row + x1, row + w_, fill_);
  }
  return row;
}

void GpixCanvas::fill_all() const {
  // Fresh storage takes its pages as it is first written: the threads
  // share that out too.
  const int tasks = std::clamp(int(px_.size() >> 16), 1, WORK_threads() * 2);
  WORK_run(tasks, [&](int t) {
    for (int y = int(int64_t(h_) * t / tasks), end = int(int64_t(h_) * (t + 1) / tasks); y < end; ++y)
      if (row_pending_[size_t(y)]) fill_row(y);
  });
  pending_ = false;
}

void GpixCanvas::fill_rect(int x, int y, int w, int h, uint32_t v, const GpixRect& clip) {
  const int x0 = std::max({x, clip.x0, 0}), x1 = std::min({x + w, clip.x1, w_});
  const int y0 = std::max({y, clip.y0, 0}), y1 = std::min({y + h, clip.y1, h_});
  if (x0 == 0 && y0 == 0 && x1 == w_ && y1 == h_) {
    pending_ = true;
    row_pending_.assign(size_t(h_), 1);
    fill_ = v;
    return;
  }
  for (int yy = y0; yy < y1; ++yy) settle_row(yy);
  for (int yy = y0; yy < y1; ++yy)
    std::fill(px_.begin() + long(yy) * w_ + x0, px_.begin() + long(yy) * w_ + std::max(x0, x1), v);
}

void GpixCanvas::copy_from(const GpixCanvas& from, int x, int y, int w, int h) {
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int x1 = std::min({x + w, w_, from.w_}), y1 = std::min({y + h, h_, from.h_});
  for (int yy = y0; yy < y1; ++yy)
    for (int xx = x0; xx < x1; ++xx) set(xx, yy, from.at(xx, yy));
}

void gpix_lines(GpixCanvas& c, const std::vector<GpixPoint>& pts, const GpixPen& pen) {
  if (pts.empty()) return;
  if (pen.width > 1 && pts.size() > 1) {
    wide_lines(c, pts, pen);
    return;
  }
  long dash_offset = 0;
  if (pts.size() == 1) {
    thin_segment(c, pts[0].x, pts[0].y, pts[0].x, pts[0].y, true, pen, &dash_offset);
    return;
  }
  // The server's solid thin polyline leaves out the end point of a closed
  // line (one that ends where it began) when its last segment lies inside
  // the clip; every other line gets its end point.
  GpixRect in = pen.clip;
  in.x0 = std::max(in.x0, 0);
  in.y0 = std::max(in.y0, 0);
  in.x1 = std::min(in.x1, c.width());
  in.y1 = std::min(in.y1, c.height());
  auto inside = [&in](const GpixPoint& p) {
    return p.x >= in.x0 && p.x < in.x1 && p.y >= in.y0 && p.y < in.y1;
  };
  const size_t n = pts.size();
  const GpixPoint& a = pts[n - 2];
  const GpixPoint& b = pts[n - 1];
  const bool closed = b.x == pts[0].x && b.y == pts[0].y;
  const bool last = !(pen.dashes.empty() && closed && inside(a) && inside(b));
  for (size_t i = 0; i + 1 < n; ++i)
    thin_segment(c, pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y, i + 2 == n && last, pen, &dash_offset);
}

void gpix_fill_polygon(GpixCanvas& c, const std::vector<GpixPoint>& pts, uint32_t color, const GpixRect& clip,
                       const uint8_t* stipple) {
  if (pts.size() < 3) return;
  // Edges from their upper to their lower end; a horizontal edge adds
  // nothing. An edge covers the rows [top, bottom) and crosses row y at the
  // first pixel at or right of its exact position.
  struct Edge {
    int ytop, ybot;
    long x0, dx, dy;  // x at row ytop, run and rise
  };
  std::vector<Edge> edges;
  int ymin = pts[0].y, ymax = pts[0].y;
  for (size_t i = 0; i < pts.size(); ++i) {
    GpixPoint a = pts[i], b = pts[(i + 1) % pts.size()];
    ymin = std::min(ymin, a.y);
    ymax = std::max(ymax, a.y);
    if (a.y == b.y) continue;
    if (a.y > b.y) std::swap(a, b);
    edges.push_back(Edge{a.y, b.y, a.x, long(b.x) - a.x, long(b.y) - a.y});
  }
  const int y0 = std::max({ymin, clip.y0, 0}), y1 = std::min({ymax, clip.y1, c.height()});
  std::vector<long> xs;
  for (int y = y0; y < y1; ++y) {
    xs.clear();
    for (const Edge& e : edges) {
      if (y < e.ytop || y >= e.ybot) continue;
      // x0 + ceil(k * dx / dy) with k the rows below the top.
      const long num = long(y - e.ytop) * e.dx;
      long q = num / e.dy;
      if (num % e.dy != 0 && num > 0) ++q;
      xs.push_back(e.x0 + q);
    }
    std::sort(xs.begin(), xs.end());
    for (size_t i = 0; i + 1 < xs.size(); i += 2) {
      const long xa = std::max<long>({xs[i], clip.x0, 0});
      const long xb = std::min<long>({xs[i + 1], clip.x1, c.width()});
      for (long x = xa; x < xb; ++x) {
        if (stipple && !((stipple[y & 7] >> (x & 7)) & 1)) continue;
        c.set(int(x), y, color);
      }
    }
  }
}
