// Overlay reuse: an overlay that is the same for every frame of a loop (map
// outlines, latitude/longitude lines and their labels on one domain) is
// drawn once while the device keeps the pixels it sets, and later frames
// get those pixels put back instead of drawing again. One overlay is kept:
// the last one recorded.
#include <memory>
#include <string>

#include "base/mess.h"
#include "gks/gks.h"
#include "gks/gks_dev.h"

namespace {

struct OverlayCache {
  bool enabled = true;
  std::string key;  // caller's key and the kernel state the drawing started from
  std::string end_state;  // attributes the drawing left behind
  std::unique_ptr<GksOverlay> overlay;
  GksDevice* device = nullptr;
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
  oc.overlay.reset();
  oc.key.clear();
  oc.end_state.clear();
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
  const std::string tran = tran_and_colors();
  std::string full = std::string(key) + '\0' + tran + attributes();
  if (oc.overlay && oc.device == d && full == oc.key && d->overlay_put(*oc.overlay) && restore(oc.end_state)) {
    MESS_print(MESS_DEBUG, "Overlay put again: %s\n", key);
    ++oc.puts;
    return 1;
  }
  gks_drop_overlay();
  if (!d->overlay_begin()) return 0;
  oc.recording = true;
  oc.device = d;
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
  if (!overlay || tran_and_colors() != oc.start_tran) {
    gks_drop_overlay();
    return 0;
  }
  oc.overlay = std::move(overlay);
  oc.key = std::move(oc.pending_key);
  oc.end_state = attributes();
  return 0;
}
