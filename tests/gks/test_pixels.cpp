// The in-memory canvas notes a fill of the whole canvas and makes it row by
// row when a row is next read or drawn. Whatever the order of whole fills,
// partial fills, pixels set (from several threads too) and copies, it must
// hold what a plain array filled at once holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "base/workers.h"
#include "gks/gks_pixels.h"

namespace {

// The eager picture: every operation made at once on a plain array.
struct Model {
  int w, h;
  std::vector<uint32_t> px;
  Model(int w, int h, uint32_t v) : w(w), h(h), px(size_t(w) * size_t(h), v) {}
  void fill(int x0, int y0, int x1, int y1, uint32_t v) {
    for (int y = std::max(y0, 0); y < std::min(y1, h); ++y)
      for (int x = std::max(x0, 0); x < std::min(x1, w); ++x) px[size_t(y) * size_t(w) + size_t(x)] = v;
  }
};

TEST(GpixCanvas, NotedFillsGiveThePixelsOfFillsMadeAtOnce) {
  std::mt19937 rng(2026);
  const auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
  WORK_set_threads(3);
  for (int round = 0; round < 60; ++round) {
    const int w = 1 + pick(50), h = 1 + pick(40);
    GpixCanvas c(w, h, 5);
    GpixCanvas other(w, h, 9);
    Model m(w, h, 5), mo(w, h, 9);
    for (int op = 0; op < 30; ++op) {
      const uint32_t v = rng() & 0xffffff;
      switch (pick(6)) {
        case 0:  // the whole canvas
          c.fill_rect(0, 0, w, h, v, c.bounds());
          m.fill(0, 0, w, h, v);
          break;
        case 1: {  // a part, partly off the canvas
          const int x = pick(w + 4) - 2, y = pick(h + 4) - 2, fw = pick(w + 2), fh = pick(h + 2);
          c.fill_rect(x, y, fw, fh, v, c.bounds());
          m.fill(x, y, x + fw, y + fh, v);
          break;
        }
        case 2: {
          const int x = pick(w), y = pick(h);
          c.set(x, y, v);
          m.px[size_t(y) * size_t(w) + size_t(x)] = v;
          break;
        }
        case 3:  // rows drawn by the threads at once, as an image is
          WORK_run(h, [&](int y) {
            for (int x = y % 3; x < w; x += 3) c.set(x, y, v + uint32_t(y));
          });
          for (int y = 0; y < h; ++y)
            for (int x = y % 3; x < w; x += 3) m.px[size_t(y) * size_t(w) + size_t(x)] = v + uint32_t(y);
          break;
        case 4: {  // a copy from a canvas with fills of its own still noted
          if (pick(2)) {
            other.fill_rect(0, 0, w, h, v, other.bounds());
            mo.fill(0, 0, w, h, v);
          }
          const int x = pick(w), y = pick(h), cw = 1 + pick(w), ch = 1 + pick(h);
          c.copy_from(other, x, y, cw, ch);
          for (int yy = y; yy < std::min(y + ch, h); ++yy)
            for (int xx = x; xx < std::min(x + cw, w); ++xx)
              m.px[size_t(yy) * size_t(w) + size_t(xx)] = mo.px[size_t(yy) * size_t(w) + size_t(xx)];
          break;
        }
        default: {
          const int x = pick(w), y = pick(h);
          ASSERT_EQ(c.at(x, y), m.px[size_t(y) * size_t(w) + size_t(x)]) << "round " << round << " op " << op;
        }
      }
    }
    const GpixStore& px = c.pixels();
    ASSERT_TRUE(std::equal(px.begin(), px.end(), m.px.begin(), m.px.end())) << "round " << round;
  }
  WORK_set_threads(0);
}

}  // namespace
