// The drawing layer over the graphics kernel.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/flag.h"
#include "base/mess.h"
#include "base/resrc.h"
#include "base/system.h"
#include "gks/colors.h"
#include "gks/gks_out.h"
#include "gks/gph.h"

namespace {

// Missing-value markers for Gattribs fields; a field holding one is left unchanged by the
// attribute setters.
constexpr float MISSING_F = -9999.0f;
constexpr int MISSING_I = -9999;

// ws_open tells whether GPH_begin opened the kernel. wk_itype is the device type asked for, which
// GPH_end puts back into the device flag. xvp and yvp are the largest viewport from ginq_maxview.
// The sizes and offsets are the view fraction from GPH_set_view_size.
struct GphState {
  int ws_open = 0;
  int wk_type = 0;
  int wk_itype = 0;
  float xvp = 1.0f, yvp = 1.0f;
  float sizex = 1.0f, sizey = 1.0f, offx = 0.0f, offy = 0.0f;
  std::string font_name;
};

GphState gs;

Glim make_lim(float x0, float x1, float y0, float y1) {
  Glim l;
  l.x_min = x0;
  l.x_max = x1;
  l.y_min = y0;
  l.y_max = y1;
  return l;
}

// 37 points at 10-degree steps. The last one, at 360 degrees, repeats the first, so the outline
// closes.
int circle(float x, float y, float r, bool filled) {
  Gpt pts[37];
  for (int i = 0; i < 37; ++i) {
    double a = double(i) * 10.0 * M_PI / 180.0;
    pts[i].x = x + r * float(std::cos(a));
    pts[i].y = y + r * float(std::sin(a));
  }
  return filled ? gfill_area(37, pts) : gpolyline(37, pts);
}

int rect(float x1, float y1, float x2, float y2, bool filled) {
  // The fifth point repeats the first, so the outline closes.
  Gpt pts[5] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}, {x1, y1}};
  return filled ? gfill_area(5, pts) : gpolyline(5, pts);
}

}  // namespace

void GPH_reset_state() { gs = GphState{}; }

int GPH_setup(int* ws, int* type, float aspect, Glim* view) {
  // The connection (file, command, display or window) is everything after
  // the first comma of the device setting; a device word alone leaves it
  // empty so that the device's default output is used.
  const char* device = RES_get("device");
  std::string conn;
  if (device) {
    const char* comma = strchr(device, ',');
    if (comma) conn = comma + 1;
  }
  int flag = FLAG_get(FLAG_DEVICE);
  *type = flag >= 1 ? flag : (FLAG_batch() ? 1 : 0);
  GPH_set_win_title();
  CLR_read_table(nullptr);
  RES_get("draw");
  GPH_begin(ws, conn.c_str(), type);
  return GPH_reset(ws, type, aspect, view);
}

int GPH_begin(int* ws, const char* conn, int* type) {
  *ws = 1;
  gs.wk_itype = *type;
  // Type 0 prompts the user; without an answer type 1 is taken. The choice is also stored in the
  // device flag.
  if (*type == 0) {
    char answer[11] = "";
    int t = 1;
    if (ZOR_prompts("Display (D) or Postscript (P): ", answer, 10)) t = RES_set_device(answer);
    *type = t;
    FLAG_set(FLAG_DEVICE, t);
  }
  // The kernel and workstation are opened only while ws_open is clear; later calls just activate.
  // A failure to open either one exits with status 4.
  if (!gs.ws_open) {
    if (gopen_gks(nullptr, 10000) != 0) {
      MESS_print(MESS_ERROR, "GPH_begin: Error opening Kernel System\n");
      gclose_gks();
      ZOR_exit(4);
    }
    if (gopen_ws(*ws, conn, *type) != 0) {
      MESS_print(MESS_ERROR, "GPH_begin: Error opening workstation\n");
      gclose_gks();
      ZOR_exit(4);
    }
  }
  gs.ws_open = 1;
  gs.wk_type = *type;
  gactivate_ws(*ws);
  return 0;
}

int GPH_end(int ws) {
  int status = 0;
  if (gs.ws_open) {
    gdeactivate_ws(ws);
    status = gclose_ws(ws);
    gclose_gks();
  }
  gs.ws_open = 0;
  // The flag gets back the type asked for, so a type chosen at the prompt is asked for again at
  // the next GPH_begin.
  FLAG_set(FLAG_DEVICE, gs.wk_itype);
  return status;
}

int GPH_reset(int* ws, int* type, float aspect, Glim* view) {
  // The workstation window and transformation 1 are set to the whole display space. Then the panel
  // is laid out, up to 256 colours are loaded from the colour table, and the default font is
  // selected.
  gclear_ws(*ws, 1);
  ginq_maxview(*ws, &gs.xvp, &gs.yvp);
  Glim all = make_lim(0, gs.xvp, 0, gs.yvp);
  gset_ws_win(*ws, &all);
  gset_vp(1, &all);
  gset_win(1, &all);
  GPH_panel(*ws, *type, aspect, view);
  const int n = CLR_get_num();
  for (int i = 0; i < n && i < 256; ++i) {
    Gcolr_rep rgb;
    CLR_get_rgb(i, &rgb.red, &rgb.green, &rgb.blue);
    gset_colr_rep(*ws, i, &rgb);
  }
  GPH_text_font(nullptr);
  return 0;
}

int GPH_panel(int ws, int type, float aspect, Glim* view) {
  const float left = view->x_min, right = view->x_max, bottom = view->y_min, top = view->y_max;
  // view holds margin fractions, not limits, and narrows the view area. With xvp 1, sizex 1, offx
  // 0, left 0.1 and right 0.1, x runs from 0.1 to 0.9.
  Glim avail = make_lim((gs.sizex * left + gs.offx) * gs.xvp,
                        (gs.sizex + gs.offx - gs.sizex * right) * gs.xvp,
                        (gs.sizey * bottom + gs.offy) * gs.yvp,
                        (gs.sizey + gs.offy - gs.sizey * top) * gs.yvp);
  float ax = gs.sizex * gs.xvp, ay = gs.sizey * gs.yvp;
  // A non-zero aspect asks for width and height in the ratio aspect:1; otherwise the proportions
  // of the view area are kept.
  if (aspect != 0) {
    ax = aspect;
    ay = 1.0f;
  }
  Glim panel;
  // The panel is centred both ways and set as viewport and window of transformations 2 and 3.
  // Their world coordinates therefore equal normalised coordinates.
  gset_aspect(&avail, &panel, 2, 2, ax, ay);
  for (int n = 2; n <= 3; ++n) {
    gset_vp(n, &panel);
    gset_win(n, &panel);
  }
  GPH_line_attr(nullptr);
  GPH_fill_attr(nullptr);
  GPH_mark_attr(nullptr, 1.0f);
  GPH_text_attr(nullptr, 1.0f);
  *view = panel;
  return 0;
}

int ginq_maxview(int ws, float* xvp, float* yvp) {
  int err = 0;
  Gdsp_size d;
  ginq_disp_space_size(ws, &err, &d);
  // An error or an empty size falls back to the unit square.
  if (err != 0 || d.coord_size.x <= 0 || d.coord_size.y <= 0) {
    *xvp = *yvp = 1.0f;
    return err;
  }
  // The longer side gets 1: a display 400 by 300 gives xvp 1 and yvp 0.75.
  if (d.coord_size.x > d.coord_size.y) {
    *xvp = 1.0f;
    *yvp = d.coord_size.y / d.coord_size.x;
  } else {
    *xvp = d.coord_size.x / d.coord_size.y;
    *yvp = 1.0f;
  }
  return 0;
}

int gset_aspect(const Glim* in, Glim* out, int h_align, int v_align, float ax, float ay) {
  const float w = in->x_max - in->x_min, h = in->y_max - in->y_min;
  float rw, rh;
  // When the area is relatively wider than the ratio, the height is kept and the width reduced:
  // area 2 by 1 with ratio 1:1 gives 1 by 1. Otherwise the width is kept and the height follows
  // the ratio.
  if (w > 0 && h > 0 && ax > 0 && ay > 0 && ay / h > ax / w) {
    rw = ax * h / ay;
    rh = h;
  } else if (ax > 0 && ay > 0) {
    rw = w;
    rh = ay * w / ax;
  } else {
    rw = w;
    rh = h;
  }
  // Alignment 2 centres, 3 aligns to the maximum edge, anything else to the
  // minimum edge.
  auto place = [](int align, float lo, float hi, float size) {
    // Centring a size of 1 in 0..2 gives 0.5.
    if (align == 2) return lo + (hi - lo - size) / 2;
    if (align == 3) return hi - size;
    return lo;
  };
  out->x_min = place(h_align, in->x_min, in->x_max, rw);
  out->x_max = out->x_min + rw;
  out->y_min = place(v_align, in->y_min, in->y_max, rh);
  out->y_max = out->y_min + rh;
  return 0;
}

int GPH_set_view_size(float sizex, float sizey, float offx, float offy) {
  gs.sizex = sizex;
  gs.sizey = sizey;
  gs.offx = offx;
  gs.offy = offy;
  return 0;
}

int GPH_get_view_size(Glim* v) {
  *v = make_lim(gs.offx * gs.xvp, (gs.sizex + gs.offx) * gs.xvp, gs.offy * gs.yvp,
                (gs.sizey + gs.offy) * gs.yvp);
  return 0;
}

int GPH_set_def_font(const char* name) {
  // At most 19 characters are kept; null gives an empty name.
  gs.font_name = std::string(name ? name : "").substr(0, 19);
  return 0;
}

int GPH_trans(int n) { return gsel_norm_tran(n); }
int GPH_view(int n, const Glim* lim) { return gset_vp(n, lim); }
int GPH_win(int n, const Glim* lim) { return gset_win(n, lim); }

int GPH_get_win(int n, Glim* lim) {
  int err = 0;
  Gtran t;
  if (ginq_norm_tran(n, &err, &t) != 0) return -1;
  *lim = t.win;
  return 0;
}

int GPH_get_view(int n, Glim* lim) {
  int err = 0;
  Gtran t;
  if (ginq_norm_tran(n, &err, &t) != 0) return -1;
  *lim = t.vp;
  return 0;
}

int GPH_hold(int flag) {
  gupdate_window();
  // Only the own window waits for the user; the other devices return.
  ghold(flag);
  return 0;
}

int GPH_set_win_title() {
  const char* name = RES_get("name");
  std::string prog = RES_get_progname();
  // The program name is the "name" resource when set, otherwise the program's own name. The title
  // prefers "title", then "name" without a leading '+', then the program name.
  gset_prog_name(name && *name ? name : prog.c_str());
  const char* title = RES_get("title");
  if (title && *title) {
    gset_win_title(title);
  } else if (name && *name) {
    gset_win_title(name[0] == '+' ? name + 1 : name);
  } else {
    gset_win_title(prog.c_str());
  }
  return 0;
}

int GPH_set_color(int i, float r, float g, float b) {
  Gcolr_rep rgb;
  rgb.red = r;
  rgb.green = g;
  rgb.blue = b;
  return gset_colr_rep(1, i, &rgb);
}

int GPH_line_attr(const Gattribs* a) {
  if (!a) {
    gset_linetype(1);
    gset_linewidth(0);
    return 0;
  }
  // Negative colours are ignored just like missing ones.
  if (a->color != MISSING_I && a->color >= 0) gset_line_colr_ind(a->color);
  if (a->style != MISSING_I) gset_linetype(a->style);
  if (a->width != MISSING_F) gset_linewidth(a->width);
  return 0;
}

int GPH_fill_attr(const Gattribs* a) {
  if (!a) {
    gset_fill_int_style(GSOLID);
    return 0;
  }
  if (a->color != MISSING_I && a->color >= 0) gset_fill_colr_ind(a->color);
  // Pattern 0 means solid fill. Any other given pattern switches to pattern style with that index.
  if (a->fill_pat == 0) {
    gset_fill_int_style(GSOLID);
  } else if (a->fill_pat != MISSING_I) {
    gset_fill_int_style(GPAT);
    gset_fill_style_ind(a->fill_pat);
  }
  return 0;
}

int GPH_mark_attr(const Gattribs* a, float scale) {
  if (!a) {
    // Without attributes, the marker size is set to the scale only when the scale is positive.
    if (scale > 0) gset_marker_size(scale);
    gset_marker_width(0);
    return 0;
  }
  if (a->color != MISSING_I && a->color >= 0) gset_marker_colr_ind(a->color);
  if (a->style != MISSING_I) gset_marker_type(a->style);
  if (a->height != MISSING_F) {
    // A given height is multiplied by the scale; without one, the scale itself is the size when
    // positive.
    gset_marker_size(a->height * scale);
  } else if (scale > 0) {
    gset_marker_size(scale);
  }
  if (a->width != MISSING_F) gset_marker_width(a->width);
  return 0;
}

int GPH_text_attr(const Gattribs* a, float scale) {
  if (!a) {
    gset_text_width(0);
    gset_expan(1.0f);
    // Null attributes reset width and expansion and return -1, which GPH_panel ignores.
    return -1;
  }
  if (a->color != MISSING_I && a->color >= 0) gset_text_colr_ind(a->color);
  if (a->height != MISSING_F) {
    gset_char_ht(a->height * scale);
  } else if (scale > 0) {
    gset_char_ht(scale);
  }
  if (a->width != MISSING_F) gset_text_width(a->width);
  if (a->expan != MISSING_F) gset_expan(a->expan);
  if (a->font != MISSING_I) {
    Gfontprec f;
    f.font = a->font;
    f.prec = GSTROKE_PREC;
    gset_fontprec(&f);
  }
  // Whenever attributes are given, the character space is set back to 0.25.
  gset_space(0.25f);
  return 0;
}

int GPH_text_font(const char* name) {
  Gfontprec f;
  // Null uses the default name stored by GPH_set_def_font.
  f.font = gget_font_index(name ? name : gs.font_name.c_str());
  f.prec = GSTROKE_PREC;
  return gset_fontprec(&f);
}

int GPH_text_align(int h, int v) {
  Gtext_align a;
  a.hor = h;
  a.vert = v;
  return gset_text_align(&a);
}

int GPH_get_text_align(int* h, int* v) {
  int err = 0;
  Gtext_align a;
  ginq_text_align(&err, &a);
  *h = a.hor;
  *v = a.vert;
  return 0;
}

int GPH_text_rotate(float deg) {
  Gpt up;
  // The up vector is (sin, cos) of the angle: 0 gives (0,1) and 90 gives (1,0).
  double r = double(deg) * M_PI / 180.0;
  up.x = float(std::sin(r));
  up.y = float(std::cos(r));
  return gset_char_up_vec(&up);
}

int GPH_line(float x1, float y1, float x2, float y2) {
  Gpt pts[2] = {{x1, y1}, {x2, y2}};
  return gpolyline(2, pts);
}

int GPH_mark(float x, float y) {
  Gpt p = {x, y};
  return gpolymarker(1, &p);
}

int GPH_rect(float x1, float y1, float x2, float y2) { return rect(x1, y1, x2, y2, false); }
int GPH_frect(float x1, float y1, float x2, float y2) { return rect(x1, y1, x2, y2, true); }

int GPH_border(const Glim* lim) {
  return rect(lim->x_min, lim->y_min, lim->x_max, lim->y_max, false);
}

int GPH_circle(float x, float y, float r) { return circle(x, y, r, false); }
int GPH_fcircle(float x, float y, float r) { return circle(x, y, r, true); }

int GPH_pprint(const Gpt* p, const char* s) { return gtext(p, s); }

// The arguments are formatted through gks_vformat, and the text is drawn at p by gtext.
int GPH_pprintf(const Gpt* p, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string text = gks_vformat(fmt, ap);
  va_end(ap);
  return gtext(p, text.c_str());
}

int GPH_printf(float x, float y, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string text = gks_vformat(fmt, ap);
  va_end(ap);
  Gpt p = {x, y};
  return gtext(&p, text.c_str());
}
