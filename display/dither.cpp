// Ordered dither patterns: level L of a mode sets exactly L cells of the
// n x n block, each level adding one cell to the level below, in an order
// that spreads the set cells evenly.
#include "display/dither.h"

#include <algorithm>

namespace {

struct Cell {
  int x, y;
};

constexpr Cell kOrder3[9] = {{1, 1}, {2, 2}, {0, 0}, {2, 0}, {0, 2}, {2, 1}, {0, 1}, {1, 0}, {1, 2}};
constexpr Cell kOrder5[25] = {{2, 2}, {0, 0}, {4, 2}, {1, 3}, {3, 1}, {2, 4}, {0, 2}, {4, 4}, {3, 3},
                              {1, 1}, {2, 0}, {0, 4}, {4, 0}, {1, 2}, {3, 0}, {2, 3}, {0, 1}, {4, 1},
                              {3, 4}, {1, 0}, {0, 3}, {3, 2}, {4, 3}, {1, 4}, {2, 1}};

// rank[n][y][x]: the position of cell (x, y) in the order of mode n.
struct Ranks {
  int r3[3][3];
  int r5[5][5];
  constexpr Ranks() : r3(), r5() {
    for (int i = 0; i < 9; ++i) r3[kOrder3[i].y][kOrder3[i].x] = i;
    for (int i = 0; i < 25; ++i) r5[kOrder5[i].y][kOrder5[i].x] = i;
  }
};

constexpr Ranks kRanks;

int wrap(int v, int n) { return ((v % n) + n) % n; }

}  // namespace

int DITHER_val(int mode, int level, int x, int y) {
  if (mode == 3) return kRanks.r3[wrap(y, 3)][wrap(x, 3)] < std::clamp(level, 0, 9) ? 1 : 0;
  if (mode == 5) return kRanks.r5[wrap(y, 5)][wrap(x, 5)] < std::clamp(level, 0, 25) ? 1 : 0;
  return 0;
}
