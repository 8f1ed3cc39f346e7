// Polymarkers and the marker attributes.
#include <vector>

#include <cstring>

#include "gks/gks.h"
#include "gks/gks_colr.h"
#include "gks/gks_dev.h"

namespace {

// The current marker attributes. Each setter compares against them so that an unchanged value is
// neither recorded nor sent. gmarker_state and gmarker_restore copy the struct as raw bytes.
struct MarkerState {
  int color = 1;
  int type = 1;
  float width = 1.0f;
  float height = 10.0f;
};

// One state for the whole file, shared by the setters, the getters and draw_marker. greset_marker
// puts back the defaults.
MarkerState ms;

void shape(GksDevice* d, std::initializer_list<Gpt> pts) {
  d->marker_shape(int(pts.size()), pts.begin());
}

// Draws one marker of the current type centred on device point (x, y).
void draw_marker(GksDevice* d, float x, float y) {
  // Half the marker's extent in whole device units, truncated. For example, height 10 gives size
  // 100 and h 50, while height 0.15 gives size 1.5 and h 1. c and s are h times cos 30° and sin
  // 30°, used for the twelve-sided circle of type 4.
  const float size = 10.0f * ms.height;
  const float h = float(int(size / 2));
  const float c = 0.866f * h, s = 0.5f * h;
  switch (ms.type) {
    // A one-unit square, whatever the height.
    case 1:
      shape(d, {{x, y}, {x + 1, y}, {x + 1, y + 1}, {x, y + 1}, {x, y}});
      break;
    case 2:
      shape(d, {{x - h, y}, {x + h, y}});
      shape(d, {{x, y + h}, {x, y - h}});
      break;
    case 3:
      shape(d, {{x - h, y}, {x + h, y}});
      shape(d, {{x, y + h}, {x, y - h}});
      shape(d, {{x - h, y - h}, {x + h, y + h}});
      shape(d, {{x + h, y - h}, {x - h, y + h}});
      break;
    case 4:
      shape(d, {{x - h, y},
                {x - c, y + s},
                {x - s, y + c},
                {x, y + h},
                {x + s, y + c},
                {x + c, y + s},
                {x + h, y},
                {x + c, y - s},
                {x + s, y - c},
                {x, y - h},
                {x - s, y - c},
                {x - c, y - s},
                {x - h, y}});
      break;
    case 5:
      shape(d, {{x - h, y - h}, {x + h, y + h}});
      shape(d, {{x + h, y - h}, {x - h, y + h}});
      break;
    case 6:
      shape(d, {{x - h, y + h}, {x + h, y + h}, {x + h, y - h}, {x - h, y - h}, {x - h, y + h}});
      break;
    case 7:
      shape(d, {{x - h, y + h}, {x + h, y + h}, {x, y - h}, {x - h, y + h}});
      break;
    case 8:
      shape(d, {{x, y}});
      break;
    case 9:
      shape(d, {{x - h, y - h}, {x + h, y - h}, {x, y + h}, {x - h, y - h}});
      break;
    // Any other type draws nothing, since gset_marker_type accepts any int.
    default:
      break;
  }
}

}  // namespace

int greset_marker() {
  ms = MarkerState{};
  return 0;
}

int gpolymarker(int n, const Gpt* pts) {
  GksDevice* d = gks_device();
  if (!gchk_graphics() || !d) {
    gerr_printf("gpolymarker", "GKS not opened\n");
    return -1;
  }
  // An empty or null point list is neither recorded nor drawn, and still counts as success.
  if (n < 1 || !pts) return 0;
  // The points are recorded before drawing so that replay and metafiles get them.
  grecord(GOBJ_PM, n, int(n * sizeof(Gpt)), pts);
  d->marker_begin(n, pts);
  // With a drop of N, each marker is drawn N times in shadow mode at offsets 0 to N-1 along both
  // axes, then once more normally on top. For example, N = 2 gives shadows at +0 and +1.
  const int shadows = gget_font_drop();
  for (int i = 0; i < n; ++i) {
    Gpt p = d->marker_point(pts[i]);
    if (shadows > 0) {
      d->marker_shadow(true);
      for (int k = 0; k < shadows; ++k) draw_marker(d, p.x + float(k), p.y + float(k));
      d->marker_shadow(false);
    }
    draw_marker(d, p.x, p.y);
  }
  return 0;
}

int gset_marker_colr_ind(int i) {
  GksDevice* d = gks_device();
  if (!gchk_graphics() || !d) {
    gerr_printf("gset_marker_colr_ind", "GKS not opened\n");
    return -1;
  }
  // gcheck_colr_ind can change i, so the comparison uses the checked index.
  if (gcheck_colr_ind("gset_marker_colr_ind", &i) < 0) return -1;
  if (i == ms.color) return 0;
  ms.color = i;
  grecord(GOBJ_PM_COLR, i, 0, nullptr);
  d->marker_color(i);
  return 0;
}

int gset_marker_type(int t) {
  GksDevice* d = gks_device();
  if (!gchk_graphics() || !d) {
    gerr_printf("gset_marker_type", "GKS not opened\n");
    return -1;
  }
  if (t == ms.type) return 0;
  ms.type = t;
  grecord(GOBJ_PM_TYPE, t, 0, nullptr);
  d->marker_type(t);
  return 0;
}

int gset_marker_size(float s) {
  GksDevice* d = gks_device();
  if (!gchk_graphics() || !d) {
    gerr_printf("gset_marker_size", "GKS not opened\n");
    return -1;
  }
  if (s < 0) {
    gerr_printf("gset_marker_size", "invalid marker size: %f\n", double(s));
    return -1;
  }
  if (s == ms.height) return 0;
  ms.height = s;
  grecord(GOBJ_PM_SIZE, 1, sizeof(float), &s);
  d->marker_size(s);
  return 0;
}

int gset_marker_width(float w) {
  GksDevice* d = gks_device();
  if (!gchk_graphics() || !d) {
    gerr_printf("gset_marker_width", "GKS not opened\n");
    return -1;
  }
  if (w < 0) {
    gerr_printf("gset_marker_width", "invalid marker width: %f\n", double(w));
    return -1;
  }
  // A width of 0 means the device's thinnest line; the stored and recorded width is that value.
  if (w == 0) w = d->min_line_width();
  if (w == ms.width) return 0;
  ms.width = w;
  grecord(GOBJ_PM_WIDTH, 1, sizeof(float), &w);
  d->marker_width(w);
  return 0;
}

int gget_marker_colr() { return ms.color; }
int gget_marker_type() { return ms.type; }
float gget_marker_size() { return ms.height; }
float gget_marker_width() { return ms.width; }

void gmarker_state(std::string* out) { gks_state_add(out, ms); }

// Reads one raw MarkerState at *at and returns false without moving *at when too few bytes remain.
// The values go through the setters, so only those that differ from the current state are recorded
// and sent to the device.
bool gmarker_restore(const std::string& in, size_t* at) {
  MarkerState s;
  if (in.size() < *at + sizeof s) return false;
  memcpy(&s, in.data() + *at, sizeof s);
  *at += sizeof s;
  gset_marker_colr_ind(s.color);
  gset_marker_type(s.type);
  gset_marker_size(s.height);
  gset_marker_width(s.width);
  return true;
}
