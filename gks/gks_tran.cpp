// Kernel-open state, normalization transforms and the conversions between
// world coordinates, NDC, pixels and print units.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "base/mess.h"
#include "gks/gks.h"
#include "gks/gks_dev.h"
#include "gks/gks_obj.h"

namespace {

// Deleter for err_file; gopen_gks stores stderr in the same pointer when no file name is given, so
// stderr must be skipped here rather than closed.
struct FileCloser {
  void operator()(FILE* f) const {
    if (f && f != stderr) fclose(f);
  }
};

// Transform numbers 0 to 5 are valid; valid_tran checks against this bound before any index into
// wn or vp.
constexpr int NUM_TRAN = 6;

// open_graphics is what gchk_graphics reports. The window size sets the workstation viewport in
// ginit_tran, and win_x and win_y offset the device rectangle in compute_plt.
struct KernelState {
  int open_graphics = 0;
  bool gks_open = false;
  std::unique_ptr<FILE, FileCloser> err_file;
  Gws_type win_type = 0;
  int win_width = 0, win_height = 0, win_x = 0, win_y = 0;
};

// cur_wn and cur_vp are copies of the selected entries of wn and vp, so a setter must refresh them
// when it changes the selected transform. wn_vp and wkwn_plt are per-axis scale factors, and
// compute_scales must rerun whenever an extent they use changes.
struct TranState {
  Gcoords wn[NUM_TRAN], vp[NUM_TRAN];
  int cur_trans = 0;
  Gcoords cur_wn, cur_vp;
  Gcoords wkwn, wkvp, plt;
  Gtransform wn_vp, wkwn_plt;
  Gxrect clip_rect;
};

KernelState ks;
TranState ts;

// Extents are max minus min, so a flipped rectangle gets a negative extent; make_coords(0, 0, 639,
// 479) gives extents 639 and 479.
Gcoords make_coords(float x_min, float y_min, float x_max, float y_max) {
  Gcoords c;
  c.x_min = x_min;
  c.y_min = y_min;
  c.x_max = x_max;
  c.y_max = y_max;
  c.x_ext = x_max - x_min;
  c.y_ext = y_max - y_min;
  return c;
}

Gcoords unit_square() { return make_coords(0, 0, 1, 1); }

Gcoords from_lim(const Glim& l) { return make_coords(l.x_min, l.y_min, l.x_max, l.y_max); }

Glim to_lim(const Gcoords& c) {
  Glim l;
  l.x_min = c.x_min;
  l.x_max = c.x_max;
  l.y_min = c.y_min;
  l.y_max = c.y_max;
  return l;
}

// Ratio that stays finite when a rectangle collapses to a line.
float ratio(float a, float b) { return b != 0 ? a / b : 0.0f; }

// NaN becomes 0 and values are capped at plus or minus limit; 30000 for pixels keeps results
// inside the int16_t range that compute_clip_rect casts to.
float clamp(float v, float limit) {
  if (std::isnan(v)) return 0;
  if (v > limit) return limit;
  if (v < -limit) return -limit;
  return v;
}

// Each scale is an output extent over an input extent, and ratio turns a zero-width window into
// scale 0 instead of infinity.
void compute_scales() {
  ts.wn_vp.x = ratio(ts.cur_vp.x_ext, ts.cur_wn.x_ext);
  ts.wn_vp.y = ratio(ts.cur_vp.y_ext, ts.cur_wn.y_ext);
  ts.wkwn_plt.x = ratio(ts.plt.x_ext, ts.wkwn.x_ext);
  ts.wkwn_plt.y = ratio(ts.plt.y_ext, ts.wkwn.y_ext);
}

// The device rectangle with the aspect ratio of the workstation window.
void compute_plt() {
  // The workstation window is fitted into the workstation viewport along the tighter axis, keeping
  // its shape. With a unit-square window and a 0..639 by 0..479 viewport, the x ratio 639 exceeds
  // the y ratio 479. The x extent becomes 1*479/1 = 479, so the plot area is square.
  const float offx = float(ks.win_x), offy = float(ks.win_y);
  Gcoords& p = ts.plt;
  const Gcoords& vp = ts.wkvp;
  const Gcoords& wn = ts.wkwn;
  if (ratio(vp.x_ext, wn.x_ext) > ratio(vp.y_ext, wn.y_ext)) {
    p.x_min = offx + vp.x_min;
    p.x_ext = ratio(wn.x_ext * vp.y_ext, wn.y_ext);
    p.x_max = p.x_ext + vp.x_min;
    p.y_min = offy + vp.y_min;
    p.y_max = vp.y_max;
    p.y_ext = vp.y_ext;
  } else {
    p.x_min = offx + vp.x_min;
    p.x_max = vp.x_max;
    p.x_ext = vp.x_ext;
    p.y_min = offy + vp.y_min;
    p.y_ext = ratio(wn.y_ext * vp.x_ext, wn.x_ext);
    p.y_max = p.y_ext + vp.y_min;
  }
  compute_scales();
}

void compute_clip_rect() {
  // Adding 0.5 before int() rounds non-negative positions; the width runs from the rounded left
  // column to the right edge inclusive. A left edge of 10.2 gives x 10; a right edge of 99.6 gives
  // 99.6-10+1.5 = 91.1, so width 91. The top comes from y_max because yNDC_p flips y, and negative
  // sizes become 0.
  double x = double(xNDC_p(ts.cur_vp.x_min)) + 0.5;
  double w = double(xNDC_p(ts.cur_vp.x_max)) - double(int(x)) + 1.5;
  double y = double(yNDC_p(ts.cur_vp.y_max)) + 0.5;
  double h = double(yNDC_p(ts.cur_vp.y_min)) - double(int(y)) + 1.5;
  ts.clip_rect.x = int16_t(int(x));
  ts.clip_rect.y = int16_t(int(y));
  ts.clip_rect.width = uint16_t(w > 0 ? int(w) : 0);
  ts.clip_rect.height = uint16_t(h > 0 ? int(h) : 0);
}

// Clip of the current viewport: the pixel rectangle is kept for the window
// types, and the open device installs its own clip.
void update_clip() {
  // The rectangle is refreshed before the device is told, so anything the device reads of it
  // during clip() matches the new viewport.
  compute_clip_rect();
  if (GksDevice* d = gks_device()) d->clip();
}

bool valid_tran(int n) { return n >= 0 && n < NUM_TRAN; }

}  // namespace

// ---- Kernel-open state ----

int gopen_gks(const char* errname, int bufsize) {
  // If the file cannot be opened, 1 is returned and both the previous error file and gks_open are
  // left as they were.
  if (errname) {
    FILE* f = fopen(errname, "w");
    if (!f) return 1;
    ks.err_file.reset(f);
  } else {
    ks.err_file.reset(stderr);
  }
  ks.gks_open = true;
  return 0;
}

// Resetting closes a file opened by gopen_gks; afterwards gerr_printf prints nothing.
int gclose_gks() {
  ks.err_file.reset();
  ks.gks_open = false;
  return 0;
}

int gchk_graphics() { return ks.open_graphics; }
void gset_open_graphics(int open) { ks.open_graphics = open; }

int gset_win_type(Gws_type type) {
  ks.win_type = type;
  return 0;
}
Gws_type gget_win_type() { return ks.win_type; }
int gget_win_size(int* w, int* h) {
  *w = ks.win_width;
  *h = ks.win_height;
  return 0;
}

int gget_win_offset(int* x, int* y) {
  *x = ks.win_x;
  *y = ks.win_y;
  return 0;
}

void gset_win_geometry(int w, int h, int x, int y) {
  ks.win_width = w;
  ks.win_height = h;
  ks.win_x = x;
  ks.win_y = y;
}

// Class 10 keeps every transform and the selected number and only rebuilds the device mapping for
// the new size.
int gset_win_size(int w, int h) {
  ks.win_width = w;
  ks.win_height = h;
  return ginit_tran(10);
}

// err_file only gates output; the text itself goes to MESS_print. The first vsnprintf measures
// with a copy of the arguments, since a va_list cannot be read twice. The second writes size+1
// bytes to include the terminator.
int gerr_printf(const char* funcname, const char* format, ...) {
  if (!ks.err_file) return 0;
  va_list ap;
  va_start(ap, format);
  va_list copy;
  va_copy(copy, ap);
  int n = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(n > 0 ? size_t(n) : 0, '\0');
  if (n > 0) vsnprintf(text.data(), text.size() + 1, format, ap);
  va_end(ap);
  MESS_print(MESS_WARN, "%s: %s", funcname, text.c_str());
  return 0;
}

// ---- Transforms ----

int ginit_tran(int cls) {
  // Class 10 keeps the windows, viewports and selected transform; any other class resets them all
  // to the unit square and selects transform 0. A 640x480 window gives a workstation viewport of
  // 0..639 by 0..479. Only classes 2 to 4 also make the device reinstall its clip.
  if (cls != 10) {
    ts.wkwn = unit_square();
    for (int i = 0; i < NUM_TRAN; ++i) ts.wn[i] = ts.vp[i] = unit_square();
  }
  ts.wkvp = make_coords(0, 0, float(ks.win_width - 1), float(ks.win_height - 1));
  if (cls != 10) {
    ts.cur_trans = 0;
    ts.cur_wn = ts.wn[0];
    ts.cur_vp = ts.vp[0];
  }
  compute_plt();
  compute_clip_rect();
  if (cls >= 2 && cls <= 4) {
    if (GksDevice* d = gks_device()) d->clip();
  }
  return 0;
}

// Invalid numbers are rejected before anything is recorded. For the selected transform only the
// scales change, because the clip depends on the viewport alone.
int gset_win(int n, const Glim* w) {
  if (!valid_tran(n)) {
    gerr_printf("gset_win", "invalid transformation number: %d\n", n);
    return -1;
  }
  grecord(GOBJ_WIN, n, sizeof(Glim), w);
  ts.wn[n] = from_lim(*w);
  if (n == ts.cur_trans) {
    ts.cur_wn = ts.wn[n];
    compute_scales();
  }
  return 0;
}

// Changing the selected transform's viewport moves the clip as well as the scales.
int gset_vp(int n, const Glim* v) {
  if (!valid_tran(n)) {
    gerr_printf("gset_vp", "invalid transformation number: %d\n", n);
    return -1;
  }
  grecord(GOBJ_VP, n, sizeof(Glim), v);
  ts.vp[n] = from_lim(*v);
  if (n == ts.cur_trans) {
    ts.cur_vp = ts.vp[n];
    compute_scales();
    update_clip();
  }
  return 0;
}

// ws is only recorded; a single workstation window and viewport are kept for all numbers.
int gset_ws_win(int ws, const Glim* w) {
  grecord(GOBJ_WS_WIN, ws, sizeof(Glim), w);
  ts.wkwn = from_lim(*w);
  compute_plt();
  update_clip();
  return 0;
}

int gset_ws_vp(int ws, const Glim* v) {
  grecord(GOBJ_WS_VP, ws, sizeof(Glim), v);
  ts.wkvp = from_lim(*v);
  compute_plt();
  update_clip();
  return 0;
}

// Reselecting the current transform is a no-op and writes no record.
int gsel_norm_tran(int n) {
  if (!valid_tran(n)) {
    gerr_printf("gsel_norm_tran", "invalid transformation number: %d\n", n);
    return -1;
  }
  if (n == ts.cur_trans) return 0;
  grecord(GOBJ_TRAN, n, 0, nullptr);
  ts.cur_trans = n;
  ts.cur_wn = ts.wn[n];
  ts.cur_vp = ts.vp[n];
  compute_scales();
  update_clip();
  return 0;
}

// An invalid number returns -1 without setting err or t.
int ginq_norm_tran(int n, int* err, Gtran* t) {
  if (!valid_tran(n)) return -1;
  t->win = to_lim(ts.wn[n]);
  t->vp = to_lim(ts.vp[n]);
  *err = 0;
  return 0;
}

int ginq_cur_norm_tran_num(int* err, int* n) {
  *err = 0;
  *n = ts.cur_trans;
  return 0;
}

// ws is unused; coord_size is the last pixel index and ras_size the pixel count.
int ginq_disp_space_size(int ws, int* err, Gdsp_size* d) {
  d->coord_units = GOTHER_UNIT;
  d->coord_size.x = float(ks.win_width - 1);
  d->coord_size.y = float(ks.win_height - 1);
  d->ras_size.x_coord = ks.win_width;
  d->ras_size.y_coord = ks.win_height;
  *err = 0;
  return 0;
}

int gpts_in_win(int n, const Gpt* pts) {
  if (n < 1) return 0;
  float x0 = pts[0].x, x1 = pts[0].x, y0 = pts[0].y, y1 = pts[0].y;
  for (int i = 1; i < n; ++i) {
    x0 = std::fmin(x0, pts[i].x);
    x1 = std::fmax(x1, pts[i].x);
    y0 = std::fmin(y0, pts[i].y);
    y1 = std::fmax(y1, pts[i].y);
  }
  const Gcoords& w = ts.cur_wn;
  float wx0 = std::fmin(w.x_min, w.x_max), wx1 = std::fmax(w.x_min, w.x_max);
  float wy0 = std::fmin(w.y_min, w.y_max), wy1 = std::fmax(w.y_min, w.y_max);
  return (x1 >= wx0 && x0 <= wx1 && y1 >= wy0 && y0 <= wy1) ? 1 : 0;
}

int gget_xviewport(Gxrect* r) {
  compute_clip_rect();
  *r = ts.clip_rect;
  return 0;
}

// For pixel devices this is the clip rectangle; for print units y starts at y_min because yNDC_ps
// does not flip. With no device or other units, r is left untouched.
int gget_gviewport(Grectangle* r) {
  const GksDevice* d = gks_device();
  const GksUnits units = d ? d->units() : GksUnits::none;
  if (units == GksUnits::pixels) {
    Gxrect x;
    gget_xviewport(&x);
    r->x = x.x;
    r->y = x.y;
    r->width = x.width;
    r->height = x.height;
  } else if (units == GksUnits::print) {
    r->x = Gint(xNDC_ps(ts.cur_vp.x_min));
    r->y = Gint(yNDC_ps(ts.cur_vp.y_min));
    r->width = Gint(xNDC_ps(ts.cur_vp.x_max) - float(r->x) + 1.5f);
    r->height = Gint(yNDC_ps(ts.cur_vp.y_max) - float(r->y) + 1.5f);
  }
  return 0;
}

Glim gget_print_clip() {
  Glim l;
  l.x_min = xNDC_ps(ts.cur_vp.x_min);
  l.x_max = xNDC_ps(ts.cur_vp.x_max);
  l.y_min = yNDC_ps(ts.cur_vp.y_min);
  l.y_max = yNDC_ps(ts.cur_vp.y_max);
  return l;
}

// ---- Conversions ----

float xW_NDC(float x) { return (x - ts.cur_wn.x_min) * ts.wn_vp.x + ts.cur_vp.x_min; }
float yW_NDC(float y) { return (y - ts.cur_wn.y_min) * ts.wn_vp.y + ts.cur_vp.y_min; }

// Pixel y counts down from the top, so yNDC_p measures from wkwn.y_max while the print versions
// measure from y_min.
float xNDC_p(float x) {
  return clamp((x - ts.wkwn.x_min) * ts.wkwn_plt.x + ts.plt.x_min, 30000.0f);
}
float yNDC_p(float y) {
  return clamp((ts.wkwn.y_max - y) * ts.wkwn_plt.y + ts.plt.y_min, 30000.0f);
}
float xNDC_ps(float x) {
  return clamp((x - ts.wkwn.x_min) * ts.wkwn_plt.x + ts.plt.x_min, 100000.0f);
}
float yNDC_ps(float y) {
  return clamp((y - ts.wkwn.y_min) * ts.wkwn_plt.y + ts.plt.y_min, 100000.0f);
}

float xW_p(float x) { return xNDC_p(xW_NDC(x)); }
float yW_p(float y) { return yNDC_p(yW_NDC(y)); }
float xW_ps(float x) { return xNDC_ps(xW_NDC(x)); }
float yW_ps(float y) { return yNDC_ps(yW_NDC(y)); }

// Inverse of xW_p through NDC, unclamped; a zero scale collapses to the minimum instead of
// dividing by zero.
float xp_W(float p) {
  float ndc = ratio(p - ts.plt.x_min, ts.wkwn_plt.x) + ts.wkwn.x_min;
  return ratio(ndc - ts.cur_vp.x_min, ts.wn_vp.x) + ts.cur_wn.x_min;
}

float yp_W(float p) {
  float ndc = ts.wkwn.y_max - ratio(p - ts.plt.y_min, ts.wkwn_plt.y);
  return ratio(ndc - ts.cur_vp.y_min, ts.wn_vp.y) + ts.cur_wn.y_min;
}

float xW_trans(float v, int from, int to) {
  if (!valid_tran(from) || !valid_tran(to)) return v;
  const Gcoords &wf = ts.wn[from], &vf = ts.vp[from], &wt = ts.wn[to], &vt = ts.vp[to];
  float ndc = ratio((v - wf.x_min) * vf.x_ext, wf.x_ext) + vf.x_min;
  return ratio(ndc - vt.x_min, vt.x_ext) * wt.x_ext + wt.x_min;
}

float yW_trans(float v, int from, int to) {
  if (!valid_tran(from) || !valid_tran(to)) return v;
  const Gcoords &wf = ts.wn[from], &vf = ts.vp[from], &wt = ts.wn[to], &vt = ts.vp[to];
  float ndc = ratio((v - wf.y_min) * vf.y_ext, wf.y_ext) + vf.y_min;
  return ratio(ndc - vt.y_min, vt.y_ext) * wt.y_ext + wt.y_min;
}

Gxrect gget_clip_rect() { return ts.clip_rect; }
Glim gget_plt() { return to_lim(ts.plt); }

// Appends the transform state and then the five window values in this fixed order, which a reader
// must follow.
void gtran_state(std::string* out) {
  gks_state_add(out, ts);
  for (int v : {int(ks.win_type), ks.win_width, ks.win_height, ks.win_x, ks.win_y}) gks_state_add(out, v);
}
