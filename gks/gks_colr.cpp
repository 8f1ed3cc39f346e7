// The kernel's colour table: the colour of every index 0 to 255 and of the
// background (slot 256), and whether the index was set up on the device.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/mess.h"
#include "gks/gks.h"
#include "gks/gks_colr.h"
#include "gks/gks_dev.h"

namespace {

// Indices 0 to 255 use their own slot; index -1 and the background share slot 256, as mapped by
// slot_of.
constexpr int NUM_SLOTS = 257;
constexpr int BACK_SLOT = 256;

// color_ind holds the device pixel of each slot: -1 means never set up, -2 means set up on a
// device without pixels. The constructor fills it with -1 because a brace initialiser cannot give
// every element that value.
struct ColorState {
  long color_ind[NUM_SLOTS];
  float red[NUM_SLOTS] = {}, grn[NUM_SLOTS] = {}, blu[NUM_SLOTS] = {};
  // Highest index set so far, or -1 before any; galloc_colr allocates new indices just above it.
  int max_color_ind = -1;
  int inverse = 0;
  float gray[NUM_SLOTS] = {};
  int print_reverse = 0;
  int print_color = 0;
  std::string background;
  ColorState() {
    for (long& c : color_ind) c = -1;
  }
};

ColorState cs;

// Any negative index, not only -1, lands in the background slot.
int slot_of(int i) { return i < 0 ? BACK_SLOT : i; }

// The grey is stored when the colour is set, so gset_print_reverse affects only colours set after
// it. For example, pure red (1, 0, 0) gives 0.30, or 0.70 when reversed.
void set_gray(int i, float r, float g, float b) {
  if (i < 0 || i > BACK_SLOT) return;
  // Luminance: the same grey as the images and a grey rendering of a colour page.
  const float gray = 0.30f * r + 0.59f * g + 0.11f * b;
  cs.gray[i] = cs.print_reverse ? 1 - gray : gray;
}

}  // namespace

// Only marks every slot unset; the stored components and greys stay until overwritten.
void ginit_colors() {
  for (long& c : cs.color_ind) c = -1;
  cs.max_color_ind = -1;
}

int gis_valid_colr(int i) { return (i >= -1 && i <= 256) || (i >= 500 && i <= 508); }

int gget_color_ind(int i) {
  if (i < -1 || i > 256) return -1;
  return int(cs.color_ind[slot_of(i)]);
}

int gget_color_rgb(int i, float* r, float* g, float* b) {
  if (i < -1 || i > 256) return -1;
  int s = slot_of(i);
  *r = cs.red[s];
  *g = cs.grn[s];
  *b = cs.blu[s];
  return 0;
}

// Near means the summed absolute difference of the three components is below 0.01. For example,
// (0.5, 0.5, 0.5) against (0.503, 0.5, 0.505) gives 0.008, which counts as near.
int gis_color_near(int i, float r, float g, float b, int by_pixel) {
  if (i < -1 || i > 256) return 0;
  int s = slot_of(i);
  float d = std::fabs(cs.red[s] - r) + std::fabs(cs.grn[s] - g) + std::fabs(cs.blu[s] - b);
  return d < 0.01f ? 1 : 0;
}

// The print-colour replacement comes before the set-up check, so an index from 500 to 508 turned
// into 1 is refused if colour 1 was never set up.
int gcheck_colr_ind(const char* fn, int* i) {
  if (!gis_valid_colr(*i)) {
    gerr_printf(fn, "invalid color index: %d\n", *i);
    return -1;
  }
  const GksDevice* d = gks_device();
  if (d && !d->print_colors() && *i >= 500) *i = 1;
  if (*i < 500 && gget_color_ind(*i) == -1) {
    gerr_printf(fn, "color index not initialized\n");
    return -1;
  }
  return 0;
}

// A negative i asks for any index: a set-up index holding a near colour is reused, the last match
// winning; otherwise the next index above max_color_ind is taken, up to 255.
int galloc_colr(float r, float g, float b, int i) {
  if (i > cs.max_color_ind) cs.max_color_ind = i;
  if (i < 0) {
    int found = -1;
    for (int k = 0; k < cs.max_color_ind; ++k)
      if (cs.color_ind[k] != -1 && gis_color_near(k, r, g, b, 0)) found = k;
    if (found < 0) {
      if (cs.max_color_ind + 1 > 255) {
        gerr_printf("galloc_colr", "no free color index\n");
        return -1;
      }
      i = ++cs.max_color_ind;
      MESS_print(MESS_DEBUG, "Allocated new ind: %d (%.2f %.2f %.2f)\n", i, double(r), double(g),
                 double(b));
    } else {
      MESS_print(MESS_DEBUG, "Used existing ind: %d (%.2f %.2f %.2f)\n", found, double(r),
                 double(g), double(b));
      return found;
    }
  }
  if (i > 256) return -1;
  cs.red[i] = r;
  cs.grn[i] = g;
  cs.blu[i] = b;
  set_gray(i, r, g, b);
  GksDevice* d = gks_device();
  long pixel = d ? d->alloc_pixel(i, r, g, b) : -2;
  // On a device without pixels (-2), a slot that already holds a real pixel keeps it; an unset
  // slot becomes -2, which marks it set up.
  if (pixel != -2 || cs.color_ind[i] == -1) cs.color_ind[i] = pixel;
  return i;
}

void gset_back_pixel(long pixel) { cs.color_ind[BACK_SLOT] = pixel; }

void gset_back_components(float r, float g, float b) {
  cs.red[BACK_SLOT] = r;
  cs.grn[BACK_SLOT] = g;
  cs.blu[BACK_SLOT] = b;
}

std::string gget_background() { return cs.background; }

void gset_back_rgb(float r, float g, float b) {
  cs.red[BACK_SLOT] = r;
  cs.grn[BACK_SLOT] = g;
  cs.blu[BACK_SLOT] = b;
  cs.color_ind[BACK_SLOT] = -2;
  set_gray(BACK_SLOT, r, g, b);
}

// Print indices 500 to 508 are accepted without being recorded. Other indices are recorded before
// they are applied, so the redraw list replays the change in the same order.
int gset_colr_rep(int ws, int i, const Gcolr_rep* rgb) {
  GksDevice* d = gks_device();
  if (!gchk_graphics() || !d) {
    gerr_printf("gset_colr_rep", "GKS not opened\n");
    return -1;
  }
  if (i >= 500 && i <= 508) return 0;
  if (!gis_valid_colr(i)) {
    gerr_printf("gset_colr_rep", "invalid color index: %d\n", i);
    return -1;
  }
  grecord(GOBJ_COLR_REP, i, sizeof(Gcolr_rep), rgb);
  if (i == -1) {
    gset_back_rgb(rgb->red, rgb->green, rgb->blue);
  } else {
    galloc_colr(rgb->red, rgb->green, rgb->blue, i);
  }
  d->color_rep(ws, i, rgb->red, rgb->green, rgb->blue);
  return 0;
}

int gset_inverse(int on) {
  cs.inverse = on;
  return 0;
}

int gget_inverse() { return cs.inverse; }

// Slot 256 reads the background grey; negative indices read 0 (black) rather than mapping to the
// background.
float gget_color_gray(int i) { return i >= 0 && i <= BACK_SLOT ? cs.gray[i] : 0.0f; }

int gset_print_reverse(int on) {
  cs.print_reverse = on;
  return 0;
}

int gset_print_color(int on) {
  cs.print_color = on;
  return 0;
}

int gget_print_color() { return cs.print_color; }

int gset_background(const char* name) {
  cs.background = name ? name : "";
  return 0;
}

int gget_back_color() { return int(cs.color_ind[BACK_SLOT]); }

long gget_color_pixel(int i) { return i >= -1 && i <= 256 ? cs.color_ind[slot_of(i)] : -1; }

void gcolor_state(std::string* out) {
  gks_state_add(out, cs.color_ind);
  gks_state_add(out, cs.red);
  gks_state_add(out, cs.grn);
  gks_state_add(out, cs.blu);
  for (int v : {cs.max_color_ind, cs.inverse}) gks_state_add(out, v);
  out->append(cs.background);
}
