/*
 * Parses the option words of the file devices. gopt_each splits a comma list and hands each item
 * to a callback. The callback can pass an item to gopt_scale or gopt_page_size, which read the
 * text after a fixed prefix through gopt_value and accept only values inside their ranges.
 * gopt_geometry turns a geometry text into device units; a page panel is tried first, then sizes
 * and offsets.
 */
#include "gks/gks_fileopt.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "gks/gks_ps.h"

const char* gopt_value(const std::string& item, size_t n) { return item.size() > n ? item.c_str() + n : ""; }

void gopt_each(const char* list, const std::function<void(const std::string&)>& apply) {
  if (!list) return;
  const std::string all = list;
  size_t start = 0;
  for (;;) {
    const size_t comma = all.find(',', start);
    apply(all.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
}

bool gopt_scale(const std::string& item, float* scale) {
  // The six characters of "scale=" are skipped. A non-numeric value gives 0 from atof, which fails
  // the range test and leaves *scale unchanged.
  const float v = float(atof(gopt_value(item, 6)));
  if (!(v > 0 && v <= 100)) return false;
  *scale = v;
  return true;
}

bool gopt_page_size(const std::string& item, float* w, float* h) {
  float a = 0, b = 0;
  if (sscanf(gopt_value(item, 3), "%fx%f", &a, &b) != 2 || !(a > 1 && b > 1 && a < 1000 && b < 1000))
    return false;
  *w = a;
  *h = b;
  return true;
}

void gopt_geometry(const char* g, long limit, double scale, int origin, int* w, int* h, int* x, int* y) {
  if (!g || !*g || gps_panel_geometry(g, w, h, x, y)) return;
  // Each number is clamped before scaling: with limit 1000 and scale 72, 5000 becomes 1000 and
  // gives 72000 units.
  auto units = [&](long v) { return int(double(std::max(-limit, std::min(v, limit))) * scale); };
  long a = 0, b = 0, c = 0, d = 0;
  const int n = sscanf(g, "%ldx%ld%ld%ld", &a, &b, &c, &d);
  if (n == 4 || n == 2) {
    if (units(a) >= 1 && units(b) >= 1) {
      *w = units(a);
      *h = units(b);
    }
    if (n == 4) {
      *x = units(c) + origin;
      *y = units(d) + origin;
    }
  } else if (sscanf(g, "%ld%ld", &a, &b) == 2) {
    *x = units(a) + origin;
    *y = units(b) + origin;
  }
}
