// HPGL driver. Lines are always drawn with pen 1; grey levels become
// screening ("SV") for lines and shading ("FT") for fills, taken from the
// grey table of the PostScript driver.
#include "gks/gks_hpgl.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/mess.h"
#include "base/resrc.h"
#include "base/string.h"
#include "gks/gks.h"
#include "gks/gks_fileopt.h"
#include "gks/gks_out.h"
#include "gks/gks_ps.h"

namespace {

constexpr float kUnitsPerInch = 1015.0f;

struct HpglState {
  FILE* out_file = nullptr;  // the stream's file while open
  GksStream stream;
  bool append = false;

  int pcl = 1;
  float gray_level = 0.0f;
  float fill_level = 0.0f;
  int col_ind = -1;
  float base_width = 0.2f;
  float line_width = 1.0f;
  float line_type = 1.0f;
  int pr_color = 0;
  int pr_rot = 0;
  float pr_scale = 1.0f;
  float sx = 10.5f, sy = 8.0f;
};

HpglState hp;

void out_str(const std::string& s) {
  if (hp.out_file) fwrite(s.data(), 1, s.size(), hp.out_file);
}

// Closes the stream; true when everything written reached its target.
bool close_stream() {
  if (!hp.out_file) return true;
  int rc = 0;
  bool ok = gks_stream_close(&hp.stream, &rc) == 0;
  hp.out_file = nullptr;
  if (rc != 0) {
    gerr_printf("ghpgl_close_file", "print command failed (status %d)\n", rc);
    ok = false;
  }
  return ok;
}

void set_screen(float level, const char* text) {
  if (hp.gray_level == level) return;
  out_str(text);
  hp.gray_level = level;
}

void set_shade(float gray) {
  if (gray == hp.fill_level) return;
  out_str(gks_format("FT10,%.0f;\n", double(100.0f - 100.0f * gray)));
  hp.fill_level = gray;
}

// One option item; `from_env` allows the roll-paper width.
void apply_option(const std::string& item, bool from_env) {
  if (item.empty()) return;
  const char* s = item.c_str();
  if (stricmp(s, "pcl") == 0) {
    hp.pcl = 1;
  } else if (stricmp(s, "nopcl") == 0) {
    hp.pcl = 0;
  } else if (stricmp(s, "lj") == 0) {
    hp.pcl = 2;
  } else if (stricmp(s, "port") == 0) {
    hp.pr_rot = 90;
  } else if (stricmp(s, "land") == 0) {
    hp.pr_rot = 0;
  } else if (strnicmp(s, "scale", 5) == 0) {
    if (!gopt_scale(item, &hp.pr_scale)) gerr_printf("gopen_ws", "invalid HPGL scale: %s\n", s);
  } else if (strnicmp(s, "lwidth", 6) == 0) {
    float v = float(atof(gopt_value(item, 7)));
    if (v > 0 && v <= 100) {
      hp.base_width = v;
    } else {
      gerr_printf("gopen_ws", "invalid HPGL line width: %s\n", s);
    }
  } else if (strnicmp(s, "rot", 3) == 0) {
    const char* v = gopt_value(item, 4);
    int r = atoi(v);
    if (*v && (r == 0 || r == 90 || r == 180 || r == 270)) {
      hp.pr_rot = r;
    } else {
      gerr_printf("gopen_ws", "invalid HPGL rotation: %s\n", s);
    }
  } else if (from_env && strnicmp(s, "roll", 4) == 0) {
    float w = float(atof(gopt_value(item, 5)));
    if (w > 1 && w < 1000) {
      hp.sx = w;
      hp.sy = 23.5f;
    } else {
      gerr_printf("gopen_ws", "invalid HPGL roll width: %s\n", s);
    }
  } else if (strnicmp(s, "sz", 2) == 0) {
    if (!gopt_page_size(item, &hp.sx, &hp.sy)) gerr_printf("gopen_ws", "invalid HPGL page size: %s\n", s);
  } else if (!gps_page_size(s, &hp.sx, &hp.sy)) {
    gerr_printf("gopen_ws", "unknown HPGL option: %s\n", s);
  }
}

// Part of the page given to the plot, from the geometry setting: a panel
// of the page as in PostScript, or sizes and offsets in hundredths of an
// inch, offsets counted from the plotter's 10-unit margin.
void apply_geometry(int* w, int* h, int* x, int* y) {
  const char* g = RES_get("geometry");
  if (!g || !*g) g = getenv("zorhp_geometry");
  gopt_geometry(g, 100000, kUnitsPerInch / 100.0, 10, w, h, x, y);
}

void reset_options() {
  hp.pcl = 1;
  hp.base_width = 0.2f;
  hp.pr_rot = 0;
  hp.pr_scale = 1.0f;
  hp.sx = 10.5f;
  hp.sy = 8.0f;
}

class HpglDevice : public GksDevice {
 public:
  ~HpglDevice() override { close_stream(); }

  int open(int ws, const std::vector<std::string>& items) override {
    std::string name = items.empty() ? std::string() : items[0];
    if (name.empty()) {
      const char* e = getenv("zorhp_out");
      name = (e && *e) ? e : "zor.hpgl";
    }
    if (!ghpgl_open_file(name.c_str())) {
      gerr_printf("gopen_ws", "unable to open HPGL file\n");
      return -1;
    }
    reset_options();
    ghpgl_init();
    gopt_each(getenv("zorhp_param"), [](const std::string& item) { apply_option(item, true); });
    for (size_t i = 1; i < items.size(); ++i) apply_option(items[i], false);
    int w = int((hp.sx - 0.5f) * kUnitsPerInch), h = int((hp.sy - 0.5f) * kUnitsPerInch);
    int x = 10, y = 10;
    apply_geometry(&w, &h, &x, &y);
    gset_win_geometry(w, h, x, y);
    ghpgl_init_file();
    return 0;
  }

  int close() override { return ghpgl_close_file(); }
  int init_class() const override { return 3; }
  bool white_paper() const override { return true; }
  bool draws_images() const override { return false; }
  const char* device_name() const override { return "HPGL"; }

  void clip() override {
    Glim c = gget_print_clip();
    out_str(gks_format("IW %.0f,%.0f,%.0f,%.0f;\n", c.x_min - 0.1, c.y_min - 0.1, c.x_max + 0.1,
                   c.y_max + 0.1));
  }

  void polyline(int n, const Gpt* pts) override {
    ghpgl_set_width(gget_line_colr(), gget_linewidth());
    ghpgl_set_color(gget_line_colr());
    ghpgl_set_type(gget_linetype());
    ghpgl_move(pts[0].x, pts[0].y);
    for (int i = 1; i < n; ++i) {
      ghpgl_line(pts[i].x, pts[i].y);
      if (i % 10 == 9) out_str("\n");
    }
    out_str("\n");
  }

  // Other interior styles than solid have no form on paper, as in PostScript.
  void fill_area(int n, const Gpt* pts) override {
    if (gget_fill_int_style() != GSOLID) return;
    ghpgl_set_fill_color(gget_fill_colr());
    ghpgl_move(pts[0].x, pts[0].y);
    out_str("PM0;");
    for (int i = 1; i < n; ++i) ghpgl_line(pts[i].x, pts[i].y);
    out_str("PM1;PM2;FP;\n");
  }

  void marker_begin(int n, const Gpt* pts) override {
    ghpgl_set_width(gget_marker_colr(), gget_marker_width());
    ghpgl_set_color(gget_marker_colr());
    ghpgl_set_type(1);
  }

  void marker_shape(int n, const Gpt* dev) override {
    ghpgl_move_abs(dev[0].x, dev[0].y);
    for (int i = 1; i < n; ++i) ghpgl_line_abs(dev[i].x, dev[i].y);
    out_str("\n");
  }

  void marker_shadow(bool on) override { ghpgl_set_color(on ? 500 : gget_marker_colr()); }

  Gpt marker_point(const Gpt& w) const override {
    Gpt p;
    p.x = xW_ps(w.x);
    p.y = yW_ps(w.y);
    return p;
  }

  void text_begin(const Gpt& pos, const char* str) override {
    ghpgl_set_width(gget_text_colr(), gget_text_width());
    ghpgl_set_color(gget_text_colr());
    ghpgl_set_type(1);
  }

  void text_glyph_begin() override { glyph_points_ = 0; }

  void text_stroke(int n, const Gpt* pts) override {
    for (int i = 0; i < n; ++i) {
      if (i == 0) {
        ghpgl_move(pts[i].x, pts[i].y);
      } else {
        ghpgl_line(pts[i].x, pts[i].y);
      }
      if (++glyph_points_ == 30) {
        out_str("\n");
        glyph_points_ = 0;
      }
    }
  }

  void text_glyph_end() override { out_str("\n"); }

  void text_shadow(bool on) override { ghpgl_set_color(on ? 500 : gget_text_colr()); }

 private:
  int glyph_points_ = 0;
};

}  // namespace

std::unique_ptr<GksDevice> ghpgl_device() { return std::make_unique<HpglDevice>(); }

FILE* ghpgl_open_file(const char* name) {
  if (hp.out_file) close_stream();
  hp.append = false;
  if (!name || !*name) return nullptr;
  if (name[0] == '|') MESS_print(MESS_MESS, "Spooling to: %s\n", name + 1);
  else if (name[0] == '+') MESS_print(MESS_MESS, "Appending to: %s\n", name + 1);
  else MESS_print(MESS_MESS, "Creating: %s\n", name);
  hp.out_file = gks_stream_open(&hp.stream, name);
  if (!hp.out_file) {
    gerr_printf("ghpgl_open_file", "%s: %s\n", gks_stream_target(name), strerror(errno));
    return nullptr;
  }
  hp.append = hp.stream.append;
  hp.pr_color = getenv("PSCOLOR") ? 1 : 0;
  return hp.out_file;
}

int ghpgl_init() {
  hp.pcl = 1;
  hp.gray_level = 0.0f;
  hp.fill_level = 0.0f;
  hp.col_ind = -1;
  hp.line_width = 1.0f;
  hp.line_type = 1.0f;
  return 1;
}

int ghpgl_set_pcl(int n) {
  hp.pcl = n;
  return 1;
}
int ghpgl_set_rotate(int deg) {
  hp.pr_rot = deg;
  return 1;
}
int ghpgl_set_scale(float s) {
  hp.pr_scale = s;
  return 1;
}
int ghpgl_set_base_width(float w) {
  hp.base_width = w;
  return 1;
}

int ghpgl_printf(const char* fmt, ...) {
  if (!hp.out_file) return 0;
  va_list ap;
  va_start(ap, fmt);
  std::string s = gks_vformat(fmt, ap);
  va_end(ap);
  out_str(s);
  return 0;
}

int ghpgl_init_file() {
  if (!hp.out_file) return -1;
  if (!hp.append) {
    // Printer reset, HP-GL/2 mode, landscape.
    if (hp.pcl) out_str("\033E\033%1B\033&l1O\n");
    out_str("IN;SP1;PA;\n");
    if (hp.pcl == 2) out_str("RO90;\n");
    if (hp.pr_rot == 90 || hp.pr_rot == 180 || hp.pr_rot == 270)
      out_str(gks_format("RO%d;\n", hp.pr_rot));
  }
  out_str(gks_format("PW%.1f;SV;LT;\n", double(hp.base_width)));
  return 0;
}

int ghpgl_close_file() {
  if (!hp.out_file) return -1;
  if (!hp.append) {
    out_str("SP;PG;\n");
    if (hp.pcl) out_str("\033%0A\033E");
  }
  const bool was_pipe = hp.stream.is_pipe;
  if (!close_stream()) {
    if (!was_pipe) gerr_printf("ghpgl_close_file", "error writing HPGL file\n");
    return -1;
  }
  MESS_print(MESS_MESS, "Created HPGL file\n");
  return 0;
}

int ghpgl_move_abs(float x, float y) {
  out_str(gks_format("PU%.0f,%.0f;", double(x), double(y)));
  return 0;
}

int ghpgl_line_abs(float x, float y) {
  out_str(gks_format("PD%.0f,%.0f;", double(x), double(y)));
  return 0;
}

int ghpgl_move(float x, float y) { return ghpgl_move_abs(xW_ps(x), yW_ps(y)); }
int ghpgl_line(float x, float y) { return ghpgl_line_abs(xW_ps(x), yW_ps(y)); }

int ghpgl_set_color(int i) {
  if (i >= 503 && i <= 505) {
    set_screen(1.0f, "SV1,0;\n");
  } else if (i >= 506 && i <= 508) {
    set_screen(0.7f, "SV1,30;\n");
  } else {
    set_screen(0.0f, "SV;\n");
  }
  hp.col_ind = i;
  return 0;
}

int ghpgl_set_fill_color(int i) {
  if (gget_fill_print_solid()) {
    out_str("FT1;\n");
    hp.fill_level = 0.0f;
  } else if (i == -1 || (i >= 503 && i <= 505)) {
    set_shade(1.0f);
  } else if (i >= 500 && i <= 502) {
    set_shade(0.0f);
  } else if (i >= 506 && i <= 508) {
    set_shade(0.7f);
  } else {
    set_shade(gget_color_gray(i));
  }
  return 0;
}

int ghpgl_set_width(int i, float w) {
  if (w == 0) w = 1.0f;
  float factor, width;
  if (i == 501 || i == 504 || i == 507) {
    factor = 2 * w;
    width = 2 * hp.base_width * w;
  } else if (i == 502 || i == 505 || i == 508) {
    factor = 4 * w;
    width = 4 * hp.base_width * w;
  } else {
    factor = float(gget_line_print_bold()) * w;
    width = factor * hp.base_width;
  }
  if (factor == hp.line_width) return 0;
  hp.line_width = factor;
  out_str(gks_format("PW%.1f;\n", double(width)));
  return 0;
}

int ghpgl_set_type(int t) {
  if (float(t) == hp.line_type) return 0;
  static const char* types[] = {"LT;\n", "LT2,5,1;\n", "LT5,8,1;\n", "LT6,10,1;\n", "LT2,1,1;\n"};
  if (t >= 1 && t <= 5) out_str(types[t - 1]);
  hp.line_type = float(t);
  return 0;
}
