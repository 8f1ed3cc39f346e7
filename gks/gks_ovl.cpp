// Overlay reuse: an overlay that is the same for every frame of a loop (map
// outlines, latitude/longitude lines and their labels on one domain) is
// drawn once while the device keeps the pixels it sets, and later frames
// get those pixels put back instead of drawing again. A frame can draw
// several (outlines under and over the image): the last few recorded are
// kept, each under its own key.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/mess.h"
#include "gks/gks.h"
#include "gks/gks_dev.h"

namespace {

constexpr size_t kMaxKept = 4;

struct KeptOverlay {
  std::string key;        // caller's key and the kernel state the drawing started from
  std::string end_state;  // attributes the drawing left behind
  std::unique_ptr<GksOverlay> overlay;
};

struct OverlayCache {
  bool enabled = true;
  GksDevice* device = nullptr;     // the device the kept overlays belong to
  std::vector<KeptOverlay> kept;  // the most recently used last
  // While recording.
  bool recording = false;
  std::string pending_key;
  std::string start_tran;
  int puts = 0;
};

OverlayCache oc;

std::string attributes() {
  std::string s;
  gline_state(&s);
  gmarker_state(&s);
  gfill_state(&s);
  gtext_state(&s);
  return s;
}

std::string tran_and_colors() {
  std::string s;
  gtran_state(&s);
  gcolor_state(&s);
  return s;
}

bool restore(const std::string& state) {
  size_t at = 0;
  return gline_restore(state, &at) && gmarker_restore(state, &at) && gfill_restore(state, &at) &&
         gtext_restore(state, &at) && at == state.size();
}

}  // namespace

void gks_drop_overlay() {
  oc.kept.clear();
  oc.device = nullptr;
  oc.recording = false;
}

int gset_overlay_reuse(int on) {
  const int old = oc.enabled ? 1 : 0;
  oc.enabled = on != 0;
  gks_drop_overlay();
  return old;
}

int gget_overlay_puts() { return oc.puts; }

int gbegin_overlay(const char* key) {
  GksDevice* d = gks_device();
  if (oc.recording) gend_overlay();
  // While the redraw list records, every primitive must reach it: no reuse.
  if (!oc.enabled || !key || !d || !gchk_graphics() || gget_redraw()) return 0;
  if (oc.device != d) {
    gks_drop_overlay();
    oc.device = d;
  }
  const std::string tran = tran_and_colors();
  std::string full = std::string(key) + '\0' + tran + attributes();
  for (auto it = oc.kept.begin(); it != oc.kept.end(); ++it) {
    if (it->key != full) continue;
    if (d->overlay_put(*it->overlay) && restore(it->end_state)) {
      MESS_print(MESS_DEBUG, "Overlay put again: %s\n", key);
      ++oc.puts;
      std::rotate(it, it + 1, oc.kept.end());
      return 1;
    }
    oc.kept.erase(it);
    break;
  }
  if (!d->overlay_begin()) return 0;
  oc.recording = true;
  oc.pending_key = std::move(full);
  oc.start_tran = tran;
  return 0;
}

int gend_overlay() {
  if (!oc.recording) return 0;
  oc.recording = false;
  GksDevice* d = gks_device();
  if (d != oc.device) {
    gks_drop_overlay();
    return 0;
  }
  std::unique_ptr<GksOverlay> overlay = d->overlay_end();
  // A drawing that changed the transforms or the colours leaves state that
  // a replay would not: it is not kept.
  if (!overlay || tran_and_colors() != oc.start_tran) return 0;
  oc.kept.push_back(KeptOverlay{std::move(oc.pending_key), attributes(), std::move(overlay)});
  if (oc.kept.size() > kMaxKept) oc.kept.erase(oc.kept.begin());
  return 0;
}
