// Fill areas and the fill attributes.
#include <cstdint>

#include <cstring>

#include "gks/gks.h"
#include "gks/gks_colr.h"
#include "gks/gks_dev.h"
#include "gks/gks_fill.h"

namespace {

// The current fill attributes, which greset_fill sets back to these defaults. gfill_state saves
// the raw bytes of this struct and gfill_restore reads them back, so its layout is the saved
// format.
struct FillState {
  int color = 1;
  int inter_style = GSOLID;
  int inter_index = 1;
  int print_solid = 0;
};

FillState fs;

// 8x8 stipples, one byte per row, least significant bit leftmost.
const uint8_t patterns[GNUM_FILL_PAT][8] = {
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55},
    {0x55, 0x00, 0x55, 0x00, 0x55, 0x00, 0x55, 0x00}, {0x24, 0x11, 0x82, 0x48, 0x42, 0x11, 0x28, 0x84},
    {0x33, 0x33, 0x00, 0x00, 0xCC, 0xCC, 0x00, 0x00}, {0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33},
    {0x03, 0x06, 0x0C, 0x18, 0x30, 0x60, 0xC0, 0x81}, {0x81, 0xC0, 0x60, 0x30, 0x18, 0x0C, 0x06, 0x03},
    {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00}, {0xC3, 0x66, 0x3C, 0x18, 0x3C, 0x66, 0xC3, 0x81},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, {0x40, 0x10, 0x20, 0x01, 0x00, 0x04, 0x08, 0x02},
    {0x08, 0xA0, 0x44, 0x11, 0x22, 0x10, 0x81, 0x44}, {0x45, 0x28, 0x94, 0x43, 0x50, 0x09, 0x52, 0xA8},
    {0x19, 0xCA, 0x34, 0x1A, 0xE1, 0x32, 0xA5, 0xCC}, {0x55, 0xDC, 0x3B, 0xE2, 0x97, 0xAA, 0x65, 0x3E},
    {0x7A, 0xE5, 0x5F, 0xAB, 0xF5, 0xEB, 0x5E, 0xB5}, {0xFE, 0xBB, 0xF5, 0x6F, 0xFE, 0xD7, 0xBD, 0xEB},
    {0xFD, 0xFF, 0xEF, 0x7F, 0xDF, 0xFE, 0xF7, 0xAF}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
};

}  // namespace

const uint8_t* gget_fill_pattern(int n) {
  return n >= 0 && n < GNUM_FILL_PAT ? patterns[n] : nullptr;
}

int gfill_test(int pattern, int x, int y) {
  if (pattern < 0 || pattern >= GNUM_FILL_PAT) return 0;
  // Negative coordinates wrap into 0..7 because C++ % keeps the sign of the dividend. x = -1 gives
  // ((-1 % 8) + 8) % 8 = 7.
  int row = ((y % 8) + 8) % 8, col = ((x % 8) + 8) % 8;
  // Column 0 is the least significant bit, so a row byte 0x01 sets only the pixels where x mod 8
  // is 0.
  return (patterns[pattern][row] >> col) & 1;
}

int greset_fill() {
  fs = FillState{};
  return 0;
}

int gfill_area(int n, const Gpt* pts) {
  GksDevice* d = gks_device();
  if (!gchk_graphics() || !d) {
    gerr_printf("gfill_area", "GKS not opened\n");
    return -1;
  }
  // An empty or null point list, or points that gpts_in_win rejects, draw and record nothing and
  // still return 0.
  if (n < 1 || !pts || !gpts_in_win(n, pts)) return 0;
  grecord(GOBJ_FA, n, int(n * sizeof(Gpt)), pts);
  d->fill_area(n, pts);
  return 0;
}

int gset_fill_colr_ind(int i) {
  // This comparison comes before the open check, so setting the current colour succeeds even when
  // GKS is not open.
  if (i == fs.color) return 0;
  GksDevice* d = gks_device();
  if (!gchk_graphics() || !d) {
    gerr_printf("gset_fill_colr_ind", "GKS not opened\n");
    return -1;
  }
  if (gcheck_colr_ind("gset_fill_colr_ind", &i) < 0) return -1;
  // The colour is compared again because gcheck_colr_ind takes i by pointer and may change it.
  if (i == fs.color) return 0;
  fs.color = i;
  grecord(GOBJ_FA_COLR, i, 0, nullptr);
  d->fill_color(i);
  return 0;
}

int gset_fill_int_style(int s) {
  GksDevice* d = gks_device();
  if (!gchk_graphics() || !d) {
    gerr_printf("gset_fill_int_style", "GKS not opened\n");
    return -1;
  }
  // Unlike the colour, the style is compared only after the open check.
  if (s == fs.inter_style) return 0;
  fs.inter_style = s;
  grecord(GOBJ_FA_INT, s, 0, nullptr);
  d->fill_int_style(s);
  return 0;
}

int gset_fill_style_ind(int n) {
  GksDevice* d = gks_device();
  if (!gchk_graphics() || !d) {
    gerr_printf("gset_fill_style_ind", "GKS not opened\n");
    return -1;
  }
  if (n < 0 || n >= GNUM_FILL_PAT) {
    gerr_printf("gset_fill_style_ind", "invalid style index: %d\n", n);
    return -1;
  }
  // There is no comparison here, so an unchanged index is still recorded and sent to the device.
  fs.inter_index = n;
  grecord(GOBJ_FA_STYLE, n, 0, nullptr);
  d->fill_style_ind(n);
  return 0;
}

// Only stores and records the flag: there is no open check and the device is not told.
int gset_fill_print_solid(int f) {
  fs.print_solid = f;
  grecord(GOBJ_FA_SOLID, f, 0, nullptr);
  return 0;
}

int gget_fill_print_solid() { return fs.print_solid; }
int gget_fill_colr() { return fs.color; }
int gget_fill_int_style() { return fs.inter_style; }
int gget_fill_style_ind() { return fs.inter_index; }

void gfill_state(std::string* out) { gks_state_add(out, fs); }

// Reads one FillState at *at and advances *at past it. When too few bytes remain it returns false
// and leaves *at as it was. The values go through the setters so they are recorded and reach the
// device. A setter that fails leaves that field as it was.
bool gfill_restore(const std::string& in, size_t* at) {
  FillState s;
  if (in.size() < *at + sizeof s) return false;
  memcpy(&s, in.data() + *at, sizeof s);
  *at += sizeof s;
  gset_fill_colr_ind(s.color);
  gset_fill_int_style(s.inter_style);
  gset_fill_style_ind(s.inter_index);
  gset_fill_print_solid(s.print_solid);
  return true;
}
