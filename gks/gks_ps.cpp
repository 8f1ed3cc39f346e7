// PostScript driver. Coordinates are points (1/72 inch) from the print
// conversions of the kernel, origin at the lower left of the plot area.
#include "gks/gks_ps.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "base/mess.h"
#include "base/resrc.h"
#include "base/string.h"
#include "gks/gks.h"
#include "gks/gks_fileopt.h"
#include "gks/gks_img.h"
#include "gks/gks_out.h"
#include "image/img_tool.h"

namespace {

// A named page in inches; gps_page_size copies w and h and open() sorts them, so their order is
// not relied on.
struct PageSize {
  const char* name;
  float w, h;
};

// Looked up only by gps_page_size, matched case-insensitively.
const PageSize page_sizes[] = {
    {"letter", 11.0f, 8.5f},  {"legal", 14.0f, 8.5f},  {"11x17", 17.0f, 11.0f},
    {"a4", 11.69f, 8.26f},    {"a3", 16.54f, 11.69f},  {"a2", 23.39f, 16.54f},
    {"a1", 33.11f, 23.39f},   {"b4", 14.33f, 10.12f},  {"b3", 20.27f, 14.33f},
    {"b2", 28.66f, 20.27f},   {"b1", 40.55f, 28.66f},  {"ansid", 34.0f, 22.0f},
};

// A box in plot units; empty while x0 > x1.
struct Box {
  // x0 > x1 marks the box empty, so the first point added sets both corners.
  float x0 = 1, y0 = 1, x1 = 0, y1 = 0;
  bool empty() const { return x0 > x1 || y0 > y1; }
  void add(float x, float y) {
    if (empty()) {
      x0 = x1 = x;
      y0 = y1 = y;
      return;
    }
    x0 = std::fmin(x0, x);
    x1 = std::fmax(x1, x);
    y0 = std::fmin(y0, y);
    y1 = std::fmax(y1, y);
  }
  // An empty box adds nothing; otherwise its two corners are enough to widen this one.
  void add(const Box& b) {
    if (b.empty()) return;
    add(b.x0, b.y0);
    add(b.x1, b.y1);
  }
};

// One state for the single PostScript output; the cached colour, width and dash values let the set
// functions skip writing what is already in effect.
struct PsState {
  // Output: a file or a pipe; Encapsulated output is kept in `body` until
  // the bounding box is known at close.
  FILE* out_file = nullptr;  // the stream's file while open
  GksStream stream;
  bool append = false;       // "+" name given
  // Set in gps_open_file when an appended file already has content; open() then turns Encapsulated
  // output off and gps_init_file writes a page marker instead of the header.
  bool append_page = false;  // appending a page to a file that has one
  std::string body;

  // The last grey written; -1 means an RGB colour is in effect (set_rgb), so any later grey
  // request differs and is written.
  float gray_level = 0.0f;
  // The index of the last RGB colour written, checked together with gray_level == -1.
  int ps_col_ind = -1;
  // The last width factor written, so repeated widths write no "lw".
  float line_width = 1.0f;
  float line_type = 1.0f;
  // The "lwidth" option, 1 to 100; multiplies every width written by gps_set_width.
  float base_width = 1.0f;
  int pr_port = 0;
  int pr_eps = 0;
  float pr_scale = 1.0f;
  // Page size in inches; open() makes sx the long side and sy the short one.
  float sx = 11.0f, sy = 8.5f;

  // What has been drawn, for the bounding box of Encapsulated output.
  float cur_lw = 0.33f;  // current line width in points
  Box path;
  Box drawn;
  Box clip;
  bool has_clip = false;
};

PsState ps;

// Encapsulated output is held in body, because its header and bounding box must come first and are
// only known at close; every other output goes straight to the file. Nothing is written while no
// file is open.
void out_text(const char* text, size_t len) {
  if (!ps.out_file) return;
  if (ps.pr_eps && !ps.append_page) {
    ps.body.append(text, len);
  } else {
    fwrite(text, 1, len, ps.out_file);
  }
}

void out_str(const std::string& s) { out_text(s.data(), s.size()); }

// Adds a finished path to the drawn box: widened by half the line width
// when stroked, cut to the clip of the viewport.
void flush_path(bool stroked) {
  if (ps.path.empty()) return;
  Box b = ps.path;
  ps.path = Box{};
  if (stroked) {
    // Half the line width plus one point of margin; for the default 0.33 point line that is 1.165
    // on each side.
    float half = ps.cur_lw / 2 + 1.0f;
    b.x0 -= half;
    b.y0 -= half;
    b.x1 += half;
    b.y1 += half;
  }
  // Nothing outside the viewport clip can be painted, so the box is cut to it.
  if (ps.has_clip) {
    b.x0 = std::fmax(b.x0, ps.clip.x0);
    b.y0 = std::fmax(b.y0, ps.clip.y0);
    b.x1 = std::fmin(b.x1, ps.clip.x1);
    b.y1 = std::fmin(b.y1, ps.clip.y1);
  }
  ps.drawn.add(b);
}

void set_gray(float level, const char* text) {
  if (ps.gray_level == level) return;
  out_str(text);
  ps.gray_level = level;
}

// The print-only black, white and grey indices; true when handled.
bool special_color(int i) {
  if (i >= 500 && i <= 502) {
    set_gray(0.0f, "0 setgray\n");
  } else if (i >= 503 && i <= 505) {
    set_gray(1.0f, "1 setgray\n");
  } else if (i >= 506 && i <= 508) {
    set_gray(0.7f, ".7 setgray\n");
  } else {
    return false;
  }
  return true;
}

void set_rgb(int i) {
  // Skipped only when the same index is already the current RGB colour; after any grey the colour
  // is written again.
  if (i == ps.ps_col_ind && ps.gray_level == -1.0f) return;
  float r = 0, g = 0, b = 0;
  gget_color_rgb(i, &r, &g, &b);
  out_str(gks_format("%4.2f %4.2f %4.2f setrgbcolor\n", double(r), double(g), double(b)));
  ps.ps_col_ind = i;
  ps.gray_level = -1.0f;
}

// The page transformation of the prolog applied to a point in plot units.
void page_point(float x, float y, float* px, float* py) {
  x *= ps.pr_scale;
  y *= ps.pr_scale;
  if (ps.pr_port) {
    *px = x;
    *py = y;
  } else {
    // "90 rotate" then "0. inch -sy inch translate"
    float ty = -ps.sy * 72.0f;
    *px = -(y + ty);
    *py = x;
  }
}

// All four corners go through page_point because rotation swaps the axes; the result is rounded
// outward to whole points. With nothing drawn the box is 0 0 0 0.
std::string bounding_box() {
  if (ps.drawn.empty()) return "%%BoundingBox: 0 0 0 0\n";
  float xs[2] = {ps.drawn.x0, ps.drawn.x1}, ys[2] = {ps.drawn.y0, ps.drawn.y1};
  float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
  for (float x : xs)
    for (float y : ys) {
      float px, py;
      page_point(x, y, &px, &py);
      x0 = std::fmin(x0, px);
      y0 = std::fmin(y0, py);
      x1 = std::fmax(x1, px);
      y1 = std::fmax(y1, py);
    }
  return gks_format("%%%%BoundingBox: %d %d %d %d\n", int(std::floor(x0)), int(std::floor(y0)),
                int(std::ceil(x1)), int(std::ceil(y1)));
}

void close_stream() {
  gks_stream_close(&ps.stream);
  ps.out_file = nullptr;
}

// Options of one opening. Colour and reverse mode may be chosen by the plot
// parameters before the workstation opens, so they are cleared when it
// closes instead (close_options).
void reset_options() {
  ps.base_width = 1.0f;
  ps.pr_port = 0;
  ps.pr_eps = 0;
  ps.pr_scale = 1.0f;
  ps.sx = 11.0f;
  ps.sy = 8.5f;
  ps.append = ps.append_page = false;
  ps.body.clear();
  ps.drawn = ps.path = Box{};
  ps.has_clip = false;
}

// Keywords match in any case; "scale", "lwidth" and "sz" match as prefixes and their values are
// parsed by the gopt helpers; anything else is tried as a page name before it is reported as
// unknown. "color" also turns on inverse mode.
void apply_option(const std::string& item) {
  if (item.empty()) return;
  const char* s = item.c_str();
  if (stricmp(s, "port") == 0) {
    ps.pr_port = 1;
  } else if (stricmp(s, "land") == 0) {
    ps.pr_port = 0;
  } else if (stricmp(s, "eps") == 0) {
    ps.pr_eps = 1;
  } else if (stricmp(s, "noeps") == 0) {
    ps.pr_eps = 0;
  } else if (stricmp(s, "color") == 0) {
    gset_print_color(1);
    gset_inverse(1);
  } else if (stricmp(s, "gray") == 0) {
    gset_print_color(0);
  } else if (strnicmp(s, "scale", 5) == 0) {
    if (!gopt_scale(item, &ps.pr_scale)) gerr_printf("gopen_ws", "invalid postscript scale: %s\n", s);
  } else if (strnicmp(s, "lwidth", 6) == 0) {
    int v = atoi(gopt_value(item, 7));
    if (v > 0 && v <= 100) {
      ps.base_width = float(v);
    } else {
      gerr_printf("gopen_ws", "invalid postscript line width: %s\n", s);
    }
  } else if (strnicmp(s, "sz", 2) == 0) {
    if (!gopt_page_size(item, &ps.sx, &ps.sy))
      gerr_printf("gopen_ws", "invalid postscript page size: %s\n", s);
  } else if (!gps_page_size(s, &ps.sx, &ps.sy)) {
    gerr_printf("gopen_ws", "unknown postscript option: %s\n", s);
  }
}

// Part of the page given to the plot, from the geometry setting: sizes and
// offsets in hundredths of an inch, kept within a sane range.
void apply_geometry(int* w, int* h, int* x, int* y) {
  // The resource "geometry" comes first, then the environment's "zorps_geometry", then
  // "PSGEOMETRY".
  const char* g = RES_get("geometry");
  if (!g || !*g) g = getenv("zorps_geometry");
  if (!g || !*g) g = getenv("PSGEOMETRY");
  gopt_geometry(g, 100000, 0.72, 0, w, h, x, y);
}

class PsDevice : public GksDevice {
 public:
  // A page never closed through close() is closed here without its trailer.
  ~PsDevice() override {
    if (ps.out_file) close_stream();
  }

  // The first item is the output name; an empty one falls back to "zorps_print", then "PSPRINT",
  // then "zor.ps". Options from "zorps_param" are applied before the remaining items, so the items
  // win.
  int open(int ws, const std::vector<std::string>& items) override {
    reset_options();
    std::string name = items.empty() ? std::string() : items[0];
    if (name.empty()) {
      const char* e = getenv("zorps_print");
      if (!e || !*e) e = getenv("PSPRINT");
      name = (e && *e) ? e : "zor.ps";
    }
    // gps_open_file has already reported the file and the reason; this adds the workstation's own
    // message.
    if (!gps_open_file(name.c_str())) {
      gerr_printf("gopen_ws", "unable to open postscript file\n");
      return -1;
    }
    gps_init();
    gopt_each(getenv("zorps_param"), apply_option);
    for (size_t i = 1; i < items.size(); ++i) apply_option(items[i]);
    // Encapsulated output is a single picture: a page appended to an existing
    // file is written as an ordinary page.
    if (ps.append_page) ps.pr_eps = 0;
    // The surface is the page less the margins; upright in portrait.
    float long_side = std::fmax(ps.sx, ps.sy), short_side = std::fmin(ps.sx, ps.sy);
    ps.sx = long_side;
    ps.sy = short_side;
    float pw = ps.pr_port ? short_side : long_side;
    float ph = ps.pr_port ? long_side : short_side;
    // Half an inch less in each direction leaves the quarter-inch margins of the prolog's
    // translate. Example a4 landscape: w = int(11.19 * 72) = 805, h = int(7.76 * 72) = 558.
    int w = int((pw - 0.5f) * 72), h = int((ph - 0.5f) * 72), x = 0, y = 0;
    gps_set_size(ps.sx, ps.sy);
    gps_init_file();
    // The geometry setting may then change these defaults before the kernel receives them.
    apply_geometry(&w, &h, &x, &y);
    gset_win_geometry(w, h, x, y);
    return 0;
  }

  // Colour and reverse mode are cleared here rather than at open, since the plot parameters may
  // set them before the workstation opens.
  int close() override {
    int r = gps_close_file();
    gset_print_color(0);
    gset_print_reverse(0);
    return r;
  }
  int init_class() const override { return 2; }
  // A width of 0 would be the thinnest line the printer can make, which
  // some printers do not show at all.
  float min_line_width() const override { return 1.0f; }
  bool white_paper() const override { return true; }
  bool grey_images() const override { return gget_print_color() == 0; }
  bool dithers() const override { return false; }

  void clip() override {
    Glim c = gget_print_clip();
    // The clip is widened by 0.1 on each side so lines on its edge are not cut; "initclip" first
    // drops the previous clip, which "clip" alone would only narrow.
    const double x0 = c.x_min - 0.1, x1 = c.x_max + 0.1, y0 = c.y_min - 0.1, y1 = c.y_max + 0.1;
    out_str("initclip\n");
    out_str("np\n");
    out_str(gks_format("%3.2f %3.2f mv\n", x0, y0));
    out_str(gks_format("%3.2f %3.2f ln\n", x0, y1));
    out_str(gks_format("%3.2f %3.2f ln\n", x1, y1));
    out_str(gks_format("%3.2f %3.2f ln\n", x1, y0));
    out_str("cp\n");
    out_str("clip\n");
    // The same rectangle, widened, then cuts every later path added to the drawn box.
    ps.clip = Box{};
    ps.clip.add(float(x0), float(y0));
    ps.clip.add(float(x1), float(y1));
    ps.has_clip = true;
  }

  // A comment line with the point count comes first; width, colour and dash are set before the
  // path. pts[0] is read, so n must be at least 1.
  void polyline(int n, const Gpt* pts) override {
    out_str(gks_format("%%%%PL:%d\n", n));
    gps_set_width(gget_line_colr(), gget_linewidth());
    gps_set_color(gget_line_colr());
    gps_set_type(gget_linetype());
    out_str("np\n");
    gps_move(pts[0].x, pts[0].y);
    for (int i = 1; i < n; ++i) gps_line(pts[i].x, pts[i].y);
    gps_stroke();
  }

  void fill_area(int n, const Gpt* pts) override {
    // Only solid fills are drawn; any other interior style writes nothing.
    if (gget_fill_int_style() != GSOLID) return;
    out_str(gks_format("%%%%FA:%d\n", n));
    out_str("np\n");
    gps_move(pts[0].x, pts[0].y);
    for (int i = 1; i < n; ++i) gps_line(pts[i].x, pts[i].y);
    out_str("cp\n");
    gps_set_fill_color(gget_fill_colr());
    gps_fill();
  }

  void marker_begin(int n, const Gpt* pts) override {
    out_str(gks_format("%%%%PM:%d\n", n));
    // Markers are always drawn solid (dash type 1) in the marker's colour and width.
    gps_set_width(gget_marker_colr(), gget_marker_width());
    gps_set_color(gget_marker_colr());
    gps_set_type(1);
  }

  void marker_shape(int n, const Gpt* dev) override {
    out_str("np\n");
    // Shapes come in page points from marker_point, so the absolute moves are used.
    gps_move_abs(dev[0].x, dev[0].y);
    for (int i = 1; i < n; ++i) gps_line_abs(dev[i].x, dev[i].y);
    gps_stroke();
  }

  // The shadow is drawn in index 500, black.
  void marker_shadow(bool on) override { gps_set_color(on ? 500 : gget_marker_colr()); }

  Gpt marker_point(const Gpt& w) const override {
    Gpt p;
    p.x = xW_ps(w.x);
    p.y = yW_ps(w.y);
    return p;
  }

  // The region is painted white with a filled rectangle, since paper cannot be erased.
  void clear_region(const Glim& l) override {
    out_str("%%CLR\n");
    out_str("np\n");
    gps_move(l.x_min, l.y_min);
    gps_line(l.x_max, l.y_min);
    gps_line(l.x_max, l.y_max);
    gps_line(l.x_min, l.y_max);
    out_str("cp\n");
    set_gray(1.0f, "1 setgray\n");
    gps_fill();
  }

  void message(const char* text) override {
    std::string t = text;
    // Newlines would end the comment line, so they become spaces.
    for (char& c : t)
      if (c == '\n' || c == '\r') c = ' ';
    out_str(gks_format("%%%%Message: %s\n", t.c_str()));
  }

  // Paper has no transparency: an overlay is drawn as it is.
  int image(IMG_report* img, int x, int y, bool, const char*) override {
    gps_image(img, x, y);
    return 0;
  }

  void text_begin(const Gpt& pos, const char* str) override {
    std::string t = str;
    for (char& c : t)
      if (c == '\n' || c == '\r') c = ' ';
    out_str(gks_format("%%%%TE:%f %f %s\n", double(pos.x), double(pos.y), t.c_str()));
    gps_set_width(gget_text_colr(), gget_text_width());
    gps_set_color(gget_text_colr());
    gps_set_type(1);
  }

  void text_glyph_begin() override {
    out_str("np\n");
    // The count lets the first stroke use the "np" written here and each later one start its own
    // path.
    glyph_strokes_ = 0;
  }

  // A stroke of more than 30 points is cut into paths of 30 that share
  // their end points.
  void text_stroke(int n, const Gpt* pts) override {
    if (glyph_strokes_++ > 0) out_str("np\n");
    gps_move(pts[0].x, pts[0].y);
    int in_path = 1;
    for (int i = 1; i < n; ++i) {
      if (in_path == 30) {
        gps_stroke();
        out_str("np\n");
        gps_move(pts[i - 1].x, pts[i - 1].y);
        in_path = 1;
      }
      gps_line(pts[i].x, pts[i].y);
      ++in_path;
    }
    gps_stroke();
  }

  void text_shadow(bool on) override { gps_set_color(on ? 500 : gget_text_colr()); }

 private:
  int glyph_strokes_ = 0;
};

}  // namespace

std::unique_ptr<GksDevice> gps_device() { return std::make_unique<PsDevice>(); }

// Case-insensitive; w and h are left as they were when no name matches.
bool gps_page_size(const char* name, float* w, float* h) {
  for (const PageSize& p : page_sizes) {
    if (stricmp(name, p.name) == 0) {
      *w = p.w;
      *h = p.h;
      return true;
    }
  }
  return false;
}

// "P" or "p", then "WxH+X+Y": with W above 1 the page is cut into W by H panels (at most 8) and X,
// Y pick a column and a row counted from the top; otherwise the numbers are fractions of the page.
// Example "P2x2+1+0" on 805 by 558: x = 402, y = 279, w = 402, h = 279, the top right quarter.
bool gps_panel_geometry(const char* g, int* w, int* h, int* x, int* y) {
  if (g[0] != 'P' && g[0] != 'p') return false;
  float fw = 1, fh = 1, fx = 0, fy = 0;
  // Fields sscanf does not read keep their defaults, so "P" alone is the whole page.
  sscanf(g + 1, "%fx%f+%f+%f", &fw, &fh, &fx, &fy);
  if (fw > 1) {
    fw = std::fmin(std::fmax(fw, 1.0f), 8.0f);
    fh = std::fmin(std::fmax(fh, 1.0f), 8.0f);
    fx = fx / fw;
    fy = 1 - (1 + fy) / fh;
    fw = 1 / fw;
    fh = 1 / fh;
  }
  // Any name starting with "P" counts as handled: bad sizes, or panels smaller than a pixel, leave
  // the outputs unchanged but still return true.
  if (!(fw > 0 && fw <= 1 && fh > 0 && fh <= 1)) return true;
  fx = std::fmin(std::fmax(fx, -8.0f), 8.0f);
  fy = std::fmin(std::fmax(fy, -8.0f), 8.0f);
  if (int(float(*w) * fw) < 1 || int(float(*h) * fh) < 1) return true;
  *x = int(float(*w) * fx);
  *y = int(float(*h) * fy);
  *w = int(float(*w) * fw);
  *h = int(float(*h) * fh);
  return true;
}

FILE* gps_open_file(const char* name) {
  if (ps.out_file) close_stream();
  ps.append = ps.append_page = false;
  if (!name || !*name) return nullptr;
  if (name[0] == '|') MESS_print(MESS_MESS, "Spooling to: %s\n", name + 1);
  else if (name[0] == '+') MESS_print(MESS_MESS, "Appending to: %s\n", name + 1);
  else MESS_print(MESS_MESS, "Creating: %s\n", name);
  ps.out_file = gks_stream_open(&ps.stream, name);
  if (!ps.out_file) {
    gerr_printf("gps_open_file", "%s: %s\n", gks_stream_target(name), strerror(errno));
    return nullptr;
  }
  ps.append = ps.stream.append;
  if (ps.append) {
    struct stat st;
    // fstat tells whether the appended file already has content, which decides between a full
    // header and an extra page.
    ps.append_page = fstat(fileno(ps.out_file), &st) == 0 && st.st_size > 0;
  }
  // Setting "PSCOLOR" to any value turns colour printing on.
  if (getenv("PSCOLOR")) gset_print_color(1);
  return ps.out_file;
}

// The cached colour, width and dash are reset so the next set call writes its value; cur_lw
// follows base_width, though gps_init_file later sets it to match its "1 dot lw".
int gps_init() {
  ps.gray_level = 0.0f;
  ps.ps_col_ind = -1;
  ps.line_width = 1.0f;
  ps.line_type = 1.0f;
  ps.cur_lw = 0.33f * ps.base_width;
  return 1;
}

int gps_set_size(float w, float h) {
  ps.sx = w;
  ps.sy = h;
  return 1;
}
int gps_set_EPS(int f) {
  ps.pr_eps = f;
  return 1;
}
int gps_set_orient(int portrait) {
  ps.pr_port = portrait;
  return 1;
}
int gps_set_scale(float s) {
  ps.pr_scale = s;
  return 1;
}
int gps_set_base_width(int n) {
  ps.base_width = float(n);
  return 1;
}

// Returns 0 whether or not a file is open.
int gps_printf(const char* fmt, ...) {
  if (!ps.out_file) return 0;
  va_list ap;
  va_start(ap, fmt);
  std::string s = gks_vformat(fmt, ap);
  va_end(ap);
  out_str(s);
  return 0;
}

int gps_init_file() {
  if (!ps.out_file) return -1;
  const char* title = gget_win_title();
  const char* color_line = gget_print_color() ? "0 0 0 setrgbcolor\n" : "0 setgray\n";
  // A new file gets the header comments (an Encapsulated one gets its first line and box at
  // close); a page appended to a file with content gets only a page marker.
  if (!ps.append_page) {
    if (ps.pr_eps) {
      // The header line and the bounding box are written at close, when the
      // extent of the drawing is known.
    } else {
      out_str("%!PS-Adobe-1.0\n");
    }
    time_t now = time(nullptr);
    char stamp[64] = "";
    struct tm tm;
    if (localtime_r(&now, &tm)) strftime(stamp, sizeof stamp, "%a %b %e %H:%M:%S %Y\n", &tm);
    out_str(gks_format("%%%%Title: ZOR Graphics Display: %s\n", title));
    out_str("%%Creator: ZOR Postscript Processor-2.0\n");
    out_str(gks_format("%%%%CreationDate: %s", stamp));
    out_str("%%EndComments\n");
    out_str("%%Postscript initialization\n");
  } else {
    out_str("%%Page: ZOR 1\n");
  }
  // Ordinary pages are wrapped in a dictionary and a saved state, which gps_close_file restores
  // before "showpage".
  if (!ps.pr_eps) {
    out_str("30 dict begin\n");
    out_str("/saveobj save def\n");
  }
  out_str(
      "/inch {72 mul} def\n/dot {.33 mul} def\n/mv {moveto} def\n/ln {lineto} def\n"
      "/lw {setlinewidth} def\n/np {newpath} def\n/cp {closepath} def\n");
  // Landscape rotates the page; ordinary pages keep a quarter-inch margin while Encapsulated
  // output starts at the page edge, as page_point assumes.
  if (!ps.pr_port) {
    out_str("90 rotate\n");
    if (!ps.pr_eps) {
      out_str(gks_format(".25 inch -%.2f inch translate\n", double(ps.sy - 0.25f)));
    } else {
      out_str(gks_format("0. inch -%.2f inch translate\n", double(ps.sy)));
    }
  } else if (!ps.pr_eps) {
    out_str(".25 inch .25 inch translate\n");
  }
  out_str(color_line);
  out_str("2 setlinejoin\n");
  out_str("1 dot lw\n");
  out_str("[] 0 setdash\n");
  if (ps.pr_scale != 1.0f)
    out_str(gks_format("%.2f %.2f scale\n", double(ps.pr_scale), double(ps.pr_scale)));
  out_str("%%Begin plot\n");
  out_str(gks_format("%%%%ZOR Plot: %s\n", title));
  // Matches the "1 dot lw" just written, for the bounding box.
  ps.cur_lw = 0.33f;
  return 0;
}

int gps_close_file() {
  if (!ps.out_file) return -1;
  out_str("%%End of plot\n");
  // Appended pages and ordinary files close their saved state and dictionary; Encapsulated output
  // writes its header and bounding box directly, then the body it held back.
  if (!ps.pr_eps || ps.append_page) {
    out_str("saveobj restore\nshowpage\nend\n%%EOF\n");
  } else {
    out_str("showpage\n%%EOF\n");
    std::string head = "%!PS-Adobe-3.0 EPSF-3.0\n" + bounding_box();
    fwrite(head.data(), 1, head.size(), ps.out_file);
    fwrite(ps.body.data(), 1, ps.body.size(), ps.out_file);
    ps.body.clear();
  }
  int status = 0;
  int rc = 0;
  // rc is the command's status for a pipe and 0 for a file; a failed command and a failed write
  // are reported separately, and the success message is printed only when both went well.
  bool failed = gks_stream_close(&ps.stream, &rc) != 0;
  ps.out_file = nullptr;
  if (rc != 0) {
    gerr_printf("gps_close_file", "print command failed (status %d)\n", rc);
    status = -1;
  }
  if (failed) {
    gerr_printf("gps_close_file", "error writing postscript file\n");
    return -1;
  }
  if (status == 0) MESS_print(MESS_MESS, "Created Postscript file\n");
  return status;
}

int gps_move_abs(float x, float y) {
  out_str(gks_format("%3.2f %3.2f mv\n", double(x), double(y)));
  // Every point written widens the path box used for the bounding box.
  ps.path.add(x, y);
  return 0;
}

int gps_line_abs(float x, float y) {
  out_str(gks_format("%3.2f %3.2f ln\n", double(x), double(y)));
  ps.path.add(x, y);
  return 0;
}

// World coordinates are converted to print points before they are written.
int gps_move(float x, float y) { return gps_move_abs(xW_ps(x), yW_ps(y)); }
int gps_line(float x, float y) { return gps_line_abs(xW_ps(x), yW_ps(y)); }

int gps_stroke() {
  out_str("stroke\n");
  flush_path(true);
  return 0;
}

// Fills are added to the drawn box without the line-width margin that strokes get.
int gps_fill() {
  out_str("fill\n");
  flush_path(false);
  return 0;
}

int gps_set_color(int i) {
  if (special_color(i)) return 0;
  if (gget_print_color()) {
    set_rgb(i);
  } else {
    set_gray(0.0f, "0 setgray\n");
  }
  return 0;
}

// Grey pages: "print solid" makes fills black, index -1 white, and 0 to 256 the kernel's grey for
// that index; any other index leaves the current colour in effect.
int gps_set_fill_color(int i) {
  if (special_color(i)) return 0;
  if (gget_print_color()) {
    set_rgb(i);
  } else if (gget_fill_print_solid()) {
    set_gray(0.0f, "0 setgray\n");
  } else if (i == -1) {
    set_gray(1.0f, "1 setgray\n");
  } else if (i >= 0 && i <= 256) {
    float g = gget_color_gray(i);
    if (g != ps.gray_level) {
      out_str(gks_format("%3.3f setgray\n", double(g)));
      ps.gray_level = g;
    }
  }
  return 0;
}

// The factor, not the written text, is compared with the cache, and base_width is fixed for the
// page. Example index 501, w = 1.5, base_width 1: factor 3, "3 dot lw", cur_lw 0.99.
int gps_set_width(int i, float w) {
  float factor;
  std::string text;
  if (i == 501 || i == 504 || i == 507) {
    factor = 2 * w;
    text = gks_format("%d dot lw\n", int(2 * ps.base_width * w));
  } else if (i == 502 || i == 505 || i == 508) {
    factor = 4 * w;
    text = gks_format("%d dot lw\n", int(4 * ps.base_width * w));
  } else {
    factor = float(gget_line_print_bold()) * w;
    text = gks_format("%2.1f dot lw\n", double(ps.base_width * w * float(gget_line_print_bold())));
  }
  if (factor == ps.line_width) return 0;
  ps.line_width = factor;
  out_str(text);
  ps.cur_lw = 0.33f * float(atof(text.c_str()));
  return 0;
}

// Types 1 to 5 pick a dash array; any other type is remembered but writes nothing, so the previous
// dash stays in effect.
int gps_set_type(int t) {
  if (float(t) == ps.line_type) return 0;
  static const char* dashes[] = {"[] 0 setdash\n", "[6] 0 setdash\n", "[3 6] 0 setdash\n",
                                 "[6 6 3 6] 0 setdash\n", "[2] 0 setdash\n"};
  if (t >= 1 && t <= 5) out_str(dashes[t - 1]);
  ps.line_type = float(t);
  return 0;
}

int gps_image(const IMG_report* img, int x, int y) {
  GksImage view;
  // A 24-bit picture is packed into red, green and blue bytes, each clamped to 0 to 1 and rounded:
  // 0.5 gives int(127.5 + 0.5) = 128.
  if (img && img->depth == 24) {
    // A direct-colour picture (a colour composite): red, green and blue
    // bytes of every pixel.
    if (!gcheck_image("gps_image", img)) return -1;
    std::vector<uint8_t> packed(size_t(img->width) * size_t(img->height) * 3);
    for (int j = 0; j < img->height; ++j)
      for (int i = 0; i < img->width; ++i) {
        float r, g, b;
        gimage_rgb(img, i, j, &r, &g, &b);
        uint8_t* o = &packed[(size_t(j) * size_t(img->width) + size_t(i)) * 3];
        o[0] = uint8_t(std::clamp(r, 0.0f, 1.0f) * 255.0f + 0.5f);
        o[1] = uint8_t(std::clamp(g, 0.0f, 1.0f) * 255.0f + 0.5f);
        o[2] = uint8_t(std::clamp(b, 0.0f, 1.0f) * 255.0f + 0.5f);
      }
    view.width = img->width;
    view.height = img->height;
    view.bytes_line = img->width * 3;
    view.data = packed.data();
    view.channels = 3;
    return gps_image(view, x, y);
  }
  std::vector<float> rgb;
  // Other depths are handed to gks_image_view, with rgb declared here so it lives until the second
  // call returns.
  if (!gks_image_view("gps_image", img, &view, &rgb)) return -1;
  return gps_image(view, x, y);
}

// Writes one sample per viewport point, w by h: the image is not scaled but cut or padded with
// white, (x0, y0) being the image pixel put at the top left; negative offsets pad first. The
// matrix with -h puts the first row written at the top.
int gps_image(const GksImage& img, int x0, int y0) {
  if (!ps.out_file || !img.data || img.width <= 0 || img.height <= 0) return 0;
  // The image fills the viewport in print units, bottom left at its origin.
  Grectangle r;
  gget_gviewport(&r);
  const int x = r.x, y = r.y, w = r.width, h = r.height;
  if (w <= 0 || h <= 0) return 0;
  // More than 64 Mi samples is refused with a message.
  if (int64_t(w) * int64_t(h) > 64LL * 1024 * 1024) {
    gerr_printf("gps_image", "image area too large: %dx%d\n", w, h);
    return -1;
  }
  const int nch = img.channels == 3 ? 3 : 1;
  const int bpl = img.bytes_line > 0 ? img.bytes_line : img.width * nch;
  const bool color = gget_print_color() != 0;
  out_str("gsave\n");
  out_str(gks_format("%d %d translate\n", x, y));
  out_str(gks_format("%d %d scale\n", w, h));
  // One row of samples: three bytes each in colour, one in grey.
  out_str(gks_format("/picstr %d string def\n", color ? 3 * w : w));
  out_str(gks_format("%d %d 8 [ %d 0 0 %d 0 %d ]\n", w, h, w, -h, h));
  out_str("{ currentfile picstr readhexstring pop }\n");
  out_str(color ? "false 3 colorimage\n" : "image\n");

  static const char hex[] = "0123456789ABCDEF";
  const char* pad = color ? "FFFFFF" : "FF";
  std::string row;
  int pos = 0;
  auto put_hex = [&](uint8_t v) {
    row += hex[v >> 4];
    row += hex[v & 15];
  };
  // Padding writes the white text as it is; three-channel pixels give their bytes or, on grey
  // pages, their luminance; one-channel samples look up the image's table (an index past its end
  // takes entry 0), else the kernel's colour, else a grey ramp.
  auto sample = [&](const char* text, const uint8_t* px, bool is_pad) {
    const uint8_t v = px ? px[0] : 0;
    if (is_pad) {
      row += text;
    } else if (nch == 3) {
      // Direct colour; grey pages take the luminance.
      if (color) {
        put_hex(px[0]);
        put_hex(px[1]);
        put_hex(px[2]);
      } else {
        put_hex(uint8_t(std::clamp(0.30f * px[0] + 0.59f * px[1] + 0.11f * px[2] + 0.5f, 0.0f, 255.0f)));
      }
    } else if (!color) {
      // Grey pages: the luminance of the sample's colour in the image's
      // table; without a table the samples are grey levels already.
      if (img.num_colors > 0 && img.rgb) {
        int k = v < img.num_colors ? v : 0;
        const float* c = img.rgb + 3 * k;
        float lum = 0.30f * c[0] + 0.59f * c[1] + 0.11f * c[2];
        put_hex(uint8_t(std::clamp(lum, 0.0f, 1.0f) * 255.0f + 0.5f));
      } else {
        put_hex(v);
      }
    } else {
      float cr, cg, cb;
      if (img.num_colors > 0 && img.rgb) {
        int k = v < img.num_colors ? v : 0;
        cr = img.rgb[3 * k];
        cg = img.rgb[3 * k + 1];
        cb = img.rgb[3 * k + 2];
      } else if (gget_color_ind(v) != -1) {
        gget_color_rgb(v, &cr, &cg, &cb);
      } else {
        cr = cg = cb = float(v) / 255.0f;
      }
      put_hex(uint8_t(cr * 255));
      put_hex(uint8_t(cg * 255));
      put_hex(uint8_t(cb * 255));
    }
    // pos counts the samples of the row; a line break after every 80 keeps lines short, and
    // "readhexstring" skips it.
    if (pos % 80 == 79) row += '\n';
    ++pos;
  };
  auto end_row = [&]() {
    row += '\n';
    out_str(row);
    row.clear();
    pos = 0;
  };
  int rows = 0;
  // Rows above the image, for a negative y0, are white.
  for (int k = 0; k < -y0 && rows < h; ++k, ++rows) {
    for (int c = 0; c < w; ++c) sample(pad, nullptr, true);
    end_row();
  }
  for (int iy = y0 > 0 ? y0 : 0; iy < img.height && rows < h; ++iy, ++rows) {
    const uint8_t* line = img.data + size_t(iy) * size_t(bpl);
    int n = 0;
    for (int k = 0; k < -x0 && n < w; ++k, ++n) sample(pad, nullptr, true);
    for (int ix = x0 > 0 ? x0 : 0; ix < img.width && n < w; ++ix, ++n) sample(nullptr, line + size_t(ix) * size_t(nch), false);
    for (; n < w; ++n) sample(pad, nullptr, true);
    end_row();
  }
  for (; rows < h; ++rows) {
    for (int c = 0; c < w; ++c) sample(pad, nullptr, true);
    end_row();
  }
  out_str("grestore\n");
  // The whole viewport counts as drawn for the bounding box, as a fill with no line margin.
  ps.path = Box{};
  ps.path.add(float(x), float(y));
  ps.path.add(float(x + w), float(y + h));
  flush_path(false);
  return 0;
}
