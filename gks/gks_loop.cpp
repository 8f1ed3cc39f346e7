// Frame table, frame creation, selection, copying, deletion and display,
// the looping order and the per-frame delays.
#include "gks/gks_loop.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "base/mess.h"
#include "base/string.h"
#include "base/system.h"
#include "gks/gks.h"
#include "gks/gks_dev.h"
#include "gks/gks_evnt.h"
#include "gks/gks_obj.h"
#include "gks/gks_window.h"
#include "gks/gks_zoom.h"

namespace {

// A frame's surface on the open device, freed with the frame.
class Surface {
 public:
  Surface() = default;
  explicit Surface(unsigned long id) : id_(id) {}
  ~Surface() { reset(); }
  Surface(Surface&& o) noexcept : id_(o.id_) { o.id_ = 0; }
  Surface& operator=(Surface&& o) noexcept {
    if (this != &o) {
      reset();
      id_ = o.id_;
      o.id_ = 0;
    }
    return *this;
  }
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  void reset() {
    if (id_)
      if (GksDevice* d = gks_device()) d->free_surface(id_);
    id_ = 0;
  }
  unsigned long get() const { return id_; }
  unsigned long release() {
    const unsigned long id = id_;
    id_ = 0;
    return id;
  }
  explicit operator bool() const { return id_ != 0; }

 private:
  unsigned long id_ = 0;
};

struct Images {
  Surface pixmap;
  unsigned long colormap = 0;
  float delay = 0.5f;
  int flag = 1;
};

struct LoopState {
  std::array<Images, GMAX_FRAMES> images;
  int num_images = 0;
  int cur_image = -1;
  int looping = 0;
  int loop_direct = 1;
  float loop_delay = 0.5f;
  float loop_pause = 1.0f;
  int loop_start = -1, loop_end = -1;
  int loop_title = 1;
};

LoopState ls;

// The device, when it has a picture to draw frames of.
GksDevice* frame_device() {
  GksDevice* d = gks_device();
  return d && d->draw_surface() ? d : nullptr;
}

bool have_display() { return frame_device() != nullptr; }

// Resolves -1 (last) and -2 (current); -3 stays the base drawable. -4 when
// out of range.
int resolve(int n) {
  if (n == GFRAME_LAST) n = ls.num_images - 1;
  if (n == GFRAME_CUR) n = ls.cur_image;
  if (n == GFRAME_BASE) return n;
  if (n < 0 || n >= GMAX_FRAMES) return -4;
  return n;
}

unsigned long drawable_of(int n) {
  if (n == GFRAME_BASE) return frame_device() ? frame_device()->base_surface() : 0;
  if (n < 0 || n >= GMAX_FRAMES) return 0;
  return ls.images[size_t(n)].pixmap.get();
}

void reset_entry(Images& e) {
  e.pixmap.reset();
  e.colormap = 0;
  e.delay = ls.loop_delay;
  e.flag = 1;
}

}  // namespace

int ginit_loop() {
  for (Images& e : ls.images) {
    e.pixmap.reset();
    e = Images{};
  }
  ls = LoopState{};
  return 0;
}

int gcreate_frame(int n) {
  GksDevice* d = frame_device();
  if (!d) return 0;
  if (n < 0) n = ls.num_images;
  if (n >= GMAX_FRAMES) {
    gerr_printf("gcreate_frame", "too many frames: %d\n", n);
    return -1;
  }
  // Frames are numbered without gaps.
  if (n > ls.num_images) n = ls.num_images;
  Images& e = ls.images[size_t(n)];
  if (!e.pixmap) e.pixmap = Surface(d->new_surface());
  gclear_frame(n);
  if (n > 0) ls.images[size_t(n - 1)].delay = ls.loop_delay;
  if (n == ls.num_images) {
    e.delay = ls.loop_pause;
    ++ls.num_images;
  }
  gsync();
  MESS_print(MESS_OUT4, "Created frame: %d-%ld\n", ls.num_images, long(e.pixmap.get()));
  return n;
}

int gclear_frame(int n) {
  GksDevice* d = frame_device();
  if (!d) return 0;
  n = resolve(n);
  const unsigned long dr = drawable_of(n);
  if (!dr) return 0;
  d->clear_surface(dr);
  return 1;
}

int gselect_frame(int n) {
  if (!have_display()) return 0;
  n = resolve(n);
  const unsigned long dr = drawable_of(n);
  if (!dr) return 0;
  frame_device()->set_draw_surface(dr);
  gset_redraw(0);
  MESS_print(MESS_OUT4, "Selected frame: %d\n", n);
  return 1;
}

int gcopy_frame(int dest, int src) {
  GksDevice* d = frame_device();
  if (!d) return 0;
  dest = resolve(dest);
  src = resolve(src);
  const unsigned long to = drawable_of(dest), from = drawable_of(src);
  if (!to || !from) return 0;
  int w = 0, h = 0, x = 0, y = 0;
  gget_win_size(&w, &h);
  gget_win_offset(&x, &y);
  d->copy_surface(from, to, x, y, std::max(w, 1), std::max(h, 1));
  MESS_print(MESS_DEBUG, "Copy frame: %d->%d\n", src, dest);
  return 1;
}

int gswitch_frame(int a, int b) {
  GksDevice* d = frame_device();
  if (!d) return 0;
  a = resolve(a);
  b = resolve(b);
  if (a == -4 || b == -4 || a == b) return 0;
  const unsigned long pa = drawable_of(a), pb = drawable_of(b);
  if (!pa || !pb) return 0;
  const unsigned long draw = d->draw_surface();
  auto put = [d](int slot, unsigned long p) {
    if (slot == GFRAME_BASE) {
      d->set_base_surface(p);
    } else {
      ls.images[size_t(slot)].pixmap = Surface(p);
    }
  };
  // Give up ownership of both before handing them over.
  if (a != GFRAME_BASE) ls.images[size_t(a)].pixmap.release();
  if (b != GFRAME_BASE) ls.images[size_t(b)].pixmap.release();
  put(a, pb);
  put(b, pa);
  if (draw == pa) {
    d->set_draw_surface(pb);
  } else if (draw == pb) {
    d->set_draw_surface(pa);
  } else {
    d->set_draw_surface(draw);
  }
  return 1;
}

int gdisplay_frame(int n) {
  if (!have_display()) return 0;
  if (n < 0) n = ls.cur_image;
  if (n < 0) n = 0;
  if (n >= ls.num_images) return 0;
  if (gget_zoom() < 2) {
    gcopy_frame(GFRAME_BASE, n);
  } else {
    gzoom(n, -1, -1, -1, 1);
  }
  gupdate_window();
  if (ls.loop_title && ls.num_images > 0) {
    char extra[16];
    snprintf(extra, sizeof extra, "[%d]", n);
    gset_win_title_extra(extra);
  }
  MESS_print(MESS_DEBUG, "Display frame: %d\n", n);
  ls.cur_image = n;
  return 1;
}

int gdelete_frame(int n) {
  if (n == GFRAME_LAST) n = ls.num_images - 1;
  if (n == GFRAME_CUR) n = ls.cur_image;
  if (n < 0 || n >= GMAX_FRAMES) return 0;
  if (n >= ls.num_images && n != 0) {
    ls.images[size_t(n)].pixmap.reset();
    return 1;
  }
  if (ls.num_images == 0) {
    ls.images[0].pixmap.reset();
    return 1;
  }
  // When the only frame is also the drawable in use, drawing goes back to
  // the base drawable.
  const unsigned long dead = ls.images[size_t(n)].pixmap.get();
  if (GksDevice* d = gks_device())
    if (d->draw_surface() == dead) d->set_draw_surface(d->base_surface());
  ls.images[size_t(n)].pixmap.reset();
  for (int k = n; k + 1 < ls.num_images; ++k) {
    Images& to = ls.images[size_t(k)];
    Images& from = ls.images[size_t(k + 1)];
    to.pixmap = std::move(from.pixmap);
    to.colormap = from.colormap;
    to.delay = from.delay;
    to.flag = from.flag;
  }
  const bool was_last = n == ls.num_images - 1;
  reset_entry(ls.images[size_t(ls.num_images - 1)]);
  --ls.num_images;
  if (was_last && ls.num_images >= 1) ls.images[size_t(ls.num_images - 1)].delay = ls.loop_pause;
  if (ls.num_images == 0) {
    if (GksDevice* d = gks_device()) d->frames_gone();
    ls.cur_image = -1;
    return 1;
  }
  const bool was_cur = n == ls.cur_image;
  if (ls.cur_image >= ls.num_images) ls.cur_image = ls.num_images - 1;
  if (was_cur && have_display()) gdisplay_frame(ls.cur_image);
  return 1;
}

int gdelete_all_frames() {
  GksDevice* d = gks_device();
  for (int i = 0; i < GMAX_FRAMES; ++i) {
    Images& e = ls.images[size_t(i)];
    if (d && e.pixmap && d->draw_surface() == e.pixmap.get()) d->set_draw_surface(d->base_surface());
    e.pixmap.reset();
  }
  ls.num_images = 0;
  ls.cur_image = -1;
  return 0;
}

int ginc_frame(int step) {
  if (ls.num_images <= 0) return -1;
  if (ls.cur_image < 0) return 0;
  int next;
  if (step == 0) {
    next = (ls.loop_direct % 2 == 1) ? ls.cur_image + 1 : ls.cur_image - 1;
  } else {
    next = ls.cur_image + step;
  }
  MESS_print(MESS_DEBUG, "INC: %d-%d %d-%d\n", step, ls.loop_direct, ls.cur_image, next);
  const int start = std::max(ls.loop_start, 0);
  int end = ls.loop_end < 0 ? ls.num_images - 1 : std::min(ls.loop_end, ls.num_images - 1);
  if (end < start) end = start;
  if (next > end) {
    if (ls.loop_direct <= 1) {
      next = start;
    } else {
      next = std::max(end - 1, start);
      ls.loop_direct = 2;
    }
  } else if (next < start) {
    if (ls.loop_direct <= 1) {
      next = end;
    } else {
      next = std::min(start + 1, end);
      ls.loop_direct = 3;
    }
  }
  return next;
}

int gset_looping(int on) {
  ls.looping = on == 1 ? 1 : 0;
  if (ls.looping) {
    gset_cursor(3);
    MESS_print(MESS_OUT4, "Looping initiated\n");
  } else {
    gset_cursor(4);
    MESS_print(MESS_OUT4, "Looping stopped\n");
  }
  return 0;
}

int gtoggle_loop(int v) {
  gset_looping(v == 0 || v == 1 ? v : !ls.looping);
  gsync();
  return ls.looping;
}

int gget_looping() { return ls.looping; }

int ginc_loop_delay(float d) {
  ls.loop_delay = std::max(ls.loop_delay + d, 0.0f);
  // Rounding of repeated tenths must not leave a tiny residue.
  if (ls.loop_delay < 1e-4f) ls.loop_delay = 0.0f;
  for (int i = 0; i + 1 < ls.num_images; ++i) ls.images[size_t(i)].delay = ls.loop_delay;
  MESS_print(MESS_OUT4, d > 0 ? "Loop delay incremented to: %2.2f\n" : "Loop delay decremented to: %2.2f\n",
             double(ls.loop_delay));
  return 0;
}

float gget_loop_delay() { return ls.loop_delay; }

int gloop_sleep() {
  if (ls.cur_image < 0 || ls.cur_image >= ls.num_images) return -1;
  const float delay = ls.images[size_t(ls.cur_image)].delay;
  for (;;) {
    // Events that arrived while the frame was shown act on that frame
    // (a stop, a deletion) before the loop moves on.
    gcheck_event();
    if (ls.cur_image < 0 || ls.cur_image >= ls.num_images || gget_input_mode() == 0) break;
    const float left = delay - ZOR_elapse_time();
    if (left <= 0.0f) break;
    ZOR_sleep(std::min(left, 0.2f));
  }
  return 0;
}

int gget_num_images() { return ls.num_images; }
int gget_cur_frame() { return ls.cur_image; }

unsigned long gget_frame_id(int n) {
  n = resolve(n);
  if (n < 0) return 0;
  return ls.images[size_t(n)].pixmap.get();
}

int gset_loop_title(int on) {
  ls.loop_title = on;
  return 0;
}

int gset_loop_direct(int d) {
  if (d >= 0 && d <= 3) ls.loop_direct = d;
  return 0;
}

int gset_loop_range(int start, int end) {
  ls.loop_start = start;
  ls.loop_end = end;
  return 0;
}

float gget_frame_delay(int n) {
  if (n < 0 || n >= ls.num_images) return -1.0f;
  return ls.images[size_t(n)].delay;
}

int gset_loop_delays(float delay, float pause) {
  if (delay >= 0.0f) ls.loop_delay = delay;
  if (pause >= 0.0f) ls.loop_pause = pause;
  for (int i = 0; i < ls.num_images; ++i)
    ls.images[size_t(i)].delay = i + 1 < ls.num_images ? ls.loop_delay : ls.loop_pause;
  return 0;
}

float gget_loop_pause() { return ls.loop_pause; }
