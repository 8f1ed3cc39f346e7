// Text attributes and the text primitive. The stroke fonts are not loaded
// by this module yet: gtext records the call and draws nothing.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gks/gks.h"
#include "gks/gks_colr.h"
#include "gks/gks_dev.h"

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

// Common head of the setters: a workstation must be open.
GksDevice* open_device(const char* fn) {
  GksDevice* d = gks_device();
  if (!gchk_graphics() || !d) {
    gerr_printf(fn, "GKS not opened\n");
    return nullptr;
  }
  return d;
}

void record_float(GksDevice* d, int code, float v) {
  if (!d->is_meta()) gnew_obj(code, 1, sizeof(float), &v);
}

}  // namespace

int greset_text() {
  int drop = tx.drop_shadow;
  tx = TextState{};
  tx.drop_shadow = drop;
  return 0;
}

int gtext(const Gpt* pos, const char* str) {
  GksDevice* d = open_device("gtext");
  if (!d) return -1;
  if (!str || !*str || !pos) return 0;
  if (!d->is_meta()) {
    size_t len = strlen(str);
    std::vector<uint8_t> data(sizeof(Gpt) + len + 1, 0);
    memcpy(data.data(), pos, sizeof(Gpt));
    memcpy(data.data() + sizeof(Gpt), str, len);
    gnew_obj(GOBJ_TEXT, 1, int(data.size()), data.data());
  }
  return 0;
}

int gset_text_colr_ind(int i) {
  GksDevice* d = open_device("gset_text_colr_ind");
  if (!d) return -1;
  if (gcheck_colr_ind("gset_text_colr_ind", &i) < 0) return -1;
  if (i == tx.color) return 0;
  tx.color = i;
  if (!d->is_meta()) gnew_obj(GOBJ_TE_COLR, i, 0, nullptr);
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
  record_float(d, GOBJ_TE_EXPAN, e);
  return 0;
}

int gset_text_width(float w) {
  GksDevice* d = open_device("gset_text_width");
  if (!d) return -1;
  if (w < 0) {
    gerr_printf("gset_text_width", "invalid text width: %f\n", double(w));
    return -1;
  }
  if (w == 0 && gtype_is_PS()) w = 1.0f;
  if (w == tx.width) return 0;
  tx.width = w;
  record_float(d, GOBJ_TE_WIDTH, w);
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
  record_float(d, GOBJ_TE_HEIGHT, h);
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
  if (!d->is_meta()) gnew_obj(GOBJ_TE_UP, 1, sizeof(Gpt), up);
  return 0;
}

int gset_text_align(const Gtext_align* a) {
  GksDevice* d = open_device("gset_text_align");
  if (!d) return -1;
  if (a->hor == tx.align.hor && a->vert == tx.align.vert) return 0;
  tx.align = *a;
  if (!d->is_meta()) gnew_obj(GOBJ_TE_ALIGN, 1, sizeof(Gtext_align), a);
  return 0;
}

int gset_space(float s) {
  GksDevice* d = open_device("gset_space");
  if (!d) return -1;
  if (s == tx.space) return 0;
  tx.space = s;
  record_float(d, GOBJ_TE_SPACE, s);
  return 0;
}

int gset_char_space(float s) {
  GksDevice* d = open_device("gset_char_space");
  if (!d) return -1;
  if (s == tx.char_space) return 0;
  tx.char_space = s;
  record_float(d, GOBJ_TE_CSPACE, s);
  return 0;
}

int gset_fontprec(const Gfontprec* f) {
  GksDevice* d = open_device("gset_fontprec");
  if (!d) return -1;
  if (f->font == tx.font.font && f->prec == tx.font.prec) return 0;
  tx.font = *f;
  if (!d->is_meta()) gnew_obj(GOBJ_TE_FONT, 1, sizeof(Gfontprec), f);
  return 0;
}

int ginq_text_align(int* err, Gtext_align* a) {
  *err = 0;
  *a = tx.align;
  return 0;
}

int gget_text_colr() { return tx.color; }

int gget_font_index(const char* str) {
  if (str && isdigit(static_cast<unsigned char>(str[0]))) return atoi(str);
  return 1;
}

int gset_font_drop(int n) {
  tx.drop_shadow = n < 0 ? 0 : n;
  return 0;
}

int gget_font_drop() { return tx.drop_shadow; }
