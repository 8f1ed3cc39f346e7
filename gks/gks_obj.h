// The redraw list: every call made on a window workstation is recorded so
// that the picture can be replayed (onto the window again, or into a
// metafile on request).
#pragma once

#include <cstdint>
#include <vector>

#include "gks/gks.h"

// One recorded call: the object code, a count, index or value, and an owned
// copy of the call's data (points, a rectangle, a float...).
struct drawable {
  int type = 0;
  int values = 0;
  std::vector<uint8_t> data;
};

// The records in the order they were made.
const std::vector<drawable>& gget_objs();
