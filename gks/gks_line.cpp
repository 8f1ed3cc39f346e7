// Polylines and the line attributes.
#include <cstring>

#include "gks/gks.h"
#include "gks/gks_colr.h"
#include "gks/gks_dev.h"

namespace {

struct LineState {
  int color = 1;
  int type = 1;
  float width = 1.0f;
  int print_bold = 1;
  int gc_function = 3;  // copy
};

LineState ls;

}  // namespace

int greset_line() {
  int gc = ls.gc_function;
  ls = LineState{};
  ls.gc_function = gc;
  return 0;
}

int gpolyline(int n, const Gpt* pts) {
  GksDevice* d = gks_device();
  if (!gchk_graphics() || !d) {
    gerr_printf("gpolyline", "GKS not opened\n");
    return -1;
  }
  if (n < 2 || !pts) {
    gerr_printf("gpolyline", "invalid number of points: %d\n", n);
    return -1;
  }
  if (!gpts_in_win(n, pts)) return 0;
  grecord(GOBJ_PL, n, int(n * sizeof(Gpt)), pts);
  d->polyline(n, pts);
  return 0;
}

int gset_line_colr_ind(int i) {
  GksDevice* d = gks_device();
  if (!gchk_graphics() || !d) {
    gerr_printf("gset_line_colr_ind", "GKS not opened\n");
    return -1;
  }
  if (gcheck_colr_ind("gset_line_colr_ind", &i) < 0) return -1;
  if (i == ls.color) return 0;
  ls.color = i;
  grecord(GOBJ_PL_COLR, i, 0, nullptr);
  d->line_color(i);
  return 0;
}

int gset_linetype(int t) {
  GksDevice* d = gks_device();
  if (!gchk_graphics() || !d) {
    gerr_printf("gset_linetype", "GKS not opened\n");
    return -1;
  }
  if (t < 0) {
    gerr_printf("gset_linetype", "invalid line type: %d\n", t);
    return -1;
  }
  if (t == ls.type) return 0;
  ls.type = t;
  grecord(GOBJ_PL_TYPE, t, 0, nullptr);
  d->line_type(t);
  return 0;
}

int gset_linewidth(float w) {
  GksDevice* d = gks_device();
  if (!gchk_graphics() || !d) {
    gerr_printf("gset_linewidth", "GKS not opened\n");
    return -1;
  }
  if (w < 0) {
    gerr_printf("gset_linewidth", "invalid line width: %f\n", double(w));
    return -1;
  }
  if (w == 0) w = d->min_line_width();
  if (w == ls.width) return 0;
  ls.width = w;
  grecord(GOBJ_PL_WIDTH, 1, sizeof(float), &w);
  d->line_width(w);
  return 0;
}

int gset_line_print_bold(int n) {
  ls.print_bold = n < 1 ? 1 : n;
  grecord(GOBJ_PL_BOLD, ls.print_bold, 0, nullptr);
  return 0;
}

int gget_line_print_bold() { return ls.print_bold; }

int gset_line_gc_func(int f) {
  ls.gc_function = f;
  return 0;
}

int gget_line_gc_func() { return ls.gc_function; }
int gget_line_colr() { return ls.color; }
int gget_linetype() { return ls.type; }
float gget_linewidth() { return ls.width; }

void gline_state(std::string* out) { gks_state_add(out, ls); }

bool gline_restore(const std::string& in, size_t* at) {
  LineState s;
  if (in.size() < *at + sizeof s) return false;
  memcpy(&s, in.data() + *at, sizeof s);
  *at += sizeof s;
  gset_line_colr_ind(s.color);
  gset_linetype(s.type);
  gset_linewidth(s.width);
  gset_line_print_bold(s.print_bold);
  gset_line_gc_func(s.gc_function);
  return true;
}
