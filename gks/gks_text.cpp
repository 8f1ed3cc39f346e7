// Text attributes and the text primitive. Text is drawn with stroke fonts
// (gks_font) so that it scales, rotates and prints alike on every device;
// the open device receives the laid-out strokes.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/mess.h"
#include "base/resrc.h"
#include "gks/gks.h"
#include "gks/gks_colr.h"
#include "gks/gks_dev.h"
#include "gks/gks_font.h"

namespace {

struct TextState {
  int color = 1;
  float width = 1.0f;
  float height = 0.01f;
  float expan = 1.0f;
  float space = 0.25f;
  float char_space = 0.0f;
  Gtext_align align;
  float upx = 0, upy = 1;
  Gfontprec font;
  int drop_shadow = 0;
};

TextState tx;

std::string font_list_text;  // set by the program (gset_font_list)
int loaded_font = 0;         // list entry of the loaded font, 0 none or a file

// Hands the laid-out strokes of one string to the device.
class DeviceSink : public GtextSink {
 public:
  explicit DeviceSink(GksDevice* d, float ox = 0, float oy = 0) : d_(d), ox_(ox), oy_(oy) {}
  void glyph_begin() override { d_->text_glyph_begin(); }
  void stroke(const std::vector<GtextPoint>& pts) override {
    pts_.resize(pts.size());
    for (size_t i = 0; i < pts.size(); ++i) {
      pts_[i].x = pts[i].x + ox_;
      pts_[i].y = pts[i].y + oy_;
    }
    d_->text_stroke(int(pts_.size()), pts_.data());
  }
  void glyph_end() override { d_->text_glyph_end(); }

 private:
  GksDevice* d_;
  float ox_, oy_;
  std::vector<Gpt> pts_;
};

GtextLayout layout() {
  GtextLayout t;
  t.height = tx.height;
  t.expan = tx.expan;
  t.space = tx.space;
  t.char_space = tx.char_space;
  t.hor = tx.align.hor;
  t.vert = tx.align.vert;
  t.upx = tx.upx;
  t.upy = tx.upy;
  return t;
}

// World offset of k device units to the right and k down (pixels on the
// window types, points on paper), for drop shadows.
void shadow_offset(const GksDevice* d, int k, float* dx, float* dy) {
  float sx, sy;
  if (d->units() == GksUnits::pixels) {
    sx = xW_p(1) - xW_p(0);
    sy = yW_p(1) - yW_p(0);  // pixel rows grow downward
  } else {
    sx = xW_ps(1) - xW_ps(0);
    sy = -(yW_ps(1) - yW_ps(0));
  }
  *dx = sx != 0 ? float(k) / sx : 0.0f;
  *dy = sy != 0 ? float(k) / sy : 0.0f;
}

// Loads list entry n; the loaded font stays when it cannot be read.
int load_entry(int n) {
  const GfontEntry* e = gfont_entry(n);
  if (!e) return -1;
  if (read_font(e->name) < 0) return -1;
  loaded_font = n;
  return 0;
}

// Common head of the setters: a workstation must be open.
GksDevice* open_device(const char* fn) {
  GksDevice* d = gks_device();
  if (!gchk_graphics() || !d) {
    gerr_printf(fn, "GKS not opened\n");
    return nullptr;
  }
  return d;
}

void record_float(int code, float v) { grecord(code, 1, sizeof(float), &v); }

}  // namespace

int greset_text() {
  int drop = tx.drop_shadow;
  tx = TextState{};
  tx.drop_shadow = drop;
  // The font number is back to 1: the loaded font must be entry 1 again.
  if (loaded_font > 1 && gchk_graphics()) load_entry(1);
  return 0;
}

int gset_font_list(const char* list) {
  font_list_text = list ? list : "";
  return 0;
}

int gsetup_fonts() {
  const char* names = font_list_text.c_str();
  if (!*names) {
    const char* res = RES_get("font_list");
    names = res ? res : "";
  }
  loaded_font = 0;
  int n = gfont_list_setup(names);
  int ind = tx.font.font;
  if (n > 0 && ind >= 1 && ind <= n && load_entry(ind) == 0) return 0;
  if (n > 0) MESS_print(MESS_WARN, "gsetup_fonts: using the default font %s\n", "modern.fnt");
  return read_font("modern.fnt");
}

int read_font(const char* name) {
  if (!gchk_graphics() || !name) return -1;
  if (name[0] == '#') {
    // Server fonts need an X11 workstation; stroke fonts serve every device.
    MESS_print(MESS_WARN, "read_font: unable to load font: %s\n", name + 1);
    return -1;
  }
  if (gfont_load(name) < 0) return -1;
  loaded_font = 0;
  return 0;
}

int gtext(const Gpt* pos, const char* str) {
  GksDevice* d = open_device("gtext");
  if (!d) return -1;
  if (!str || !*str || !pos) return 0;
  size_t len = strlen(str);
  std::vector<uint8_t> data(sizeof(Gpt) + len + 1, 0);
  memcpy(data.data(), pos, sizeof(Gpt));
  memcpy(data.data() + sizeof(Gpt), str, len);
  grecord(GOBJ_TEXT, 1, int(data.size()), data.data());

  const StrokeFont* font = gfont_current();
  if (!font) return 0;
  d->text_begin(*pos, str);
  GtextLayout t = layout();
  if (tx.drop_shadow > 0) {
    d->text_shadow(true);
    for (int k = 0; k < tx.drop_shadow; ++k) {
      float dx, dy;
      shadow_offset(d, k, &dx, &dy);
      DeviceSink shadow(d, dx, dy);
      gfont_strokes(*font, pos->x, pos->y, str, t, shadow);
    }
    d->text_shadow(false);
  }
  DeviceSink sink(d);
  gfont_strokes(*font, pos->x, pos->y, str, t, sink);
  return 0;
}

int gset_text_colr_ind(int i) {
  GksDevice* d = open_device("gset_text_colr_ind");
  if (!d) return -1;
  if (gcheck_colr_ind("gset_text_colr_ind", &i) < 0) return -1;
  if (i == tx.color) return 0;
  tx.color = i;
  grecord(GOBJ_TE_COLR, i, 0, nullptr);
  return 0;
}

int gset_expan(float e) {
  GksDevice* d = open_device("gset_expan");
  if (!d) return -1;
  if (e < 0) {
    gerr_printf("gset_expan", "invalid expansion factor: %f\n", double(e));
    return -1;
  }
  if (e == tx.expan) return 0;
  tx.expan = e;
  record_float(GOBJ_TE_EXPAN, e);
  return 0;
}

int gset_text_width(float w) {
  GksDevice* d = open_device("gset_text_width");
  if (!d) return -1;
  if (w < 0) {
    gerr_printf("gset_text_width", "invalid text width: %f\n", double(w));
    return -1;
  }
  if (w == 0) w = d->min_line_width();
  if (w == tx.width) return 0;
  tx.width = w;
  record_float(GOBJ_TE_WIDTH, w);
  return 0;
}

int gset_char_ht(float h) {
  GksDevice* d = open_device("gset_char_ht");
  if (!d) return -1;
  if (h < 0) {
    gerr_printf("gset_char_ht", "invalid character height: %f\n", double(h));
    return -1;
  }
  if (h == tx.height) return 0;
  tx.height = h;
  record_float(GOBJ_TE_HEIGHT, h);
  return 0;
}

int gset_char_up_vec(const Gpt* up) {
  GksDevice* d = open_device("gset_char_up_vec");
  if (!d) return -1;
  float len = std::hypot(up->x, up->y);
  if (len <= 0) return 0;
  float ux = up->x / len, uy = up->y / len;
  if (ux == tx.upx && uy == tx.upy) return 0;
  tx.upx = ux;
  tx.upy = uy;
  grecord(GOBJ_TE_UP, 1, sizeof(Gpt), up);
  return 0;
}

int gset_text_align(const Gtext_align* a) {
  GksDevice* d = open_device("gset_text_align");
  if (!d) return -1;
  if (a->hor == tx.align.hor && a->vert == tx.align.vert) return 0;
  tx.align = *a;
  grecord(GOBJ_TE_ALIGN, 1, sizeof(Gtext_align), a);
  return 0;
}

int gset_space(float s) {
  GksDevice* d = open_device("gset_space");
  if (!d) return -1;
  if (s == tx.space) return 0;
  tx.space = s;
  record_float(GOBJ_TE_SPACE, s);
  return 0;
}

int gset_char_space(float s) {
  GksDevice* d = open_device("gset_char_space");
  if (!d) return -1;
  if (s == tx.char_space) return 0;
  tx.char_space = s;
  record_float(GOBJ_TE_CSPACE, s);
  return 0;
}

int gset_fontprec(const Gfontprec* f) {
  GksDevice* d = open_device("gset_fontprec");
  if (!d) return -1;
  if (f->font == tx.font.font && f->prec == tx.font.prec) return 0;
  bool changed = f->font != tx.font.font;
  tx.font = *f;
  grecord(GOBJ_TE_FONT, 1, sizeof(Gfontprec), f);
  int n = gfont_num_fonts();
  if (changed && n > 0) {
    if (f->font < 1 || f->font > n) {
      gerr_printf("gset_fontprec", "invalid font id: %d\n", f->font);
      return -1;
    }
    load_entry(f->font);
  }
  return 0;
}

int ginq_text_align(int* err, Gtext_align* a) {
  *err = 0;
  *a = tx.align;
  return 0;
}

int gget_text_colr() { return tx.color; }

int gget_font_index(const char* str) { return gfont_index(str); }

float gget_text_width() { return tx.width; }

int gset_font_drop(int n) {
  tx.drop_shadow = n < 0 ? 0 : n;
  return 0;
}

int gget_font_drop() { return tx.drop_shadow; }

void gtext_state(std::string* out) { gks_state_add(out, tx); }

// The drivers read the text attributes when they draw: the state is put
// back as it was (the setters would normalise the up vector again).
bool gtext_restore(const std::string& in, size_t* at) {
  TextState s;
  if (in.size() < *at + sizeof s) return false;
  memcpy(&s, in.data() + *at, sizeof s);
  *at += sizeof s;
  gset_text_colr_ind(s.color);
  tx = s;
  return true;
}
