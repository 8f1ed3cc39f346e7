// Raster workstation (type 7): the picture the X11 window would show, drawn
// into memory with no display at all, for the image file writers. It draws
// what the window draws with the same pixels: a 24-bit TrueColor picture
// whose colour cells are computed as an X server computes them, primitives
// rasterised by the server's rules (gks_pixels), images converted as the
// window converts them, frames as surfaces of their own; reading it back
// gives the record a dump of the window gives.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/mess.h"
#include "base/resrc.h"
#include "base/string.h"
#include "base/workers.h"
#include "gks/colors.h"
#include "gks/gks.h"
#include "gks/gks_colr.h"
#include "gks/gks_dev.h"
#include "gks/gks_fill.h"
#include "gks/gks_img.h"
#include "gks/gks_loop.h"
#include "gks/gks_pixels.h"
#include "image/img_tool.h"

namespace {

constexpr unsigned long BASE_SURFACE = 1;
constexpr uint32_t BLACK = 0x000000, WHITE = 0xffffff;

// A colour component as the window's colour cells hold it: the 16-bit
// request (truncated) cut to the 8 bits of the TrueColor visual.
uint32_t cell8(float v) {
  unsigned c16 = 0;
  if (v >= 1.0f)
    c16 = 65535;
  else if (v > 0.0f)
    c16 = unsigned(v * 65535.0f);
  return c16 >> 8;
}

uint32_t cell_pixel(float r, float g, float b) { return cell8(r) << 16 | cell8(g) << 8 | cell8(b); }

// A component of an image pixel, converted as the window converts images.
uint32_t image8(float v) {
  v = std::clamp(v, 0.0f, 1.0f);
  return uint32_t(255.0f * v) & 0xff;
}

// "#RGB", "#RRGGBB" or "#RRRRGGGGBBBB".
bool parse_hex_colour(const std::string& s, float* r, float* g, float* b) {
  if (s.size() < 4 || s[0] != '#') return false;
  const size_t n = s.size() - 1;
  if (n % 3 != 0 || n / 3 > 4) return false;
  const size_t k = n / 3;
  float c[3];
  for (int i = 0; i < 3; ++i) {
    unsigned v = 0;
    for (size_t j = 0; j < k; ++j) {
      const char ch = s[1 + size_t(i) * k + j];
      if (!isxdigit(static_cast<unsigned char>(ch))) return false;
      v = v * 16 + unsigned(isdigit(static_cast<unsigned char>(ch)) ? ch - '0' : (tolower(ch) - 'a' + 10));
    }
    c[i] = float(v) / float((1u << (4 * k)) - 1);
  }
  *r = c[0];
  *g = c[1];
  *b = c[2];
  return true;
}

// A colour of the X colour database (rgb.txt), as the window's server
// knows the names: case and blanks do not count.
bool database_colour(const std::string& name, float* r, float* g, float* b) {
  auto key = [](const std::string& s) {
    std::string k;
    for (char c : s)
      if (c != ' ' && c != '\t') k.push_back(char(tolower(static_cast<unsigned char>(c))));
    return k;
  };
  const std::string want = key(name);
  for (const char* path : {"/etc/X11/rgb.txt", "/usr/share/X11/rgb.txt", "/usr/lib/X11/rgb.txt"}) {
    FILE_handle f(fopen(path, "r"));
    if (!f) continue;
    char line[256];
    while (fgets(line, sizeof line, f.get())) {
      int cr, cg, cb, used = 0;
      if (line[0] == '!' || sscanf(line, "%d %d %d %n", &cr, &cg, &cb, &used) < 3) continue;
      std::string n = line + used;
      while (!n.empty() && (n.back() == '\n' || n.back() == '\r')) n.pop_back();
      if (key(n) != want) continue;
      *r = float(cr) / 255.0f;
      *g = float(cg) / 255.0f;
      *b = float(cb) / 255.0f;
      return true;
    }
    return false;
  }
  return false;
}

// A colour name: the colour table's, a hexadecimal form, else the X colour
// database's.
bool named_colour(const std::string& name, float* r, float* g, float* b) {
  const int ci = CLR_get_ind(name.c_str());
  if (ci >= 0 && ci < 256 && CLR_get_rgb(ci, r, g, b) == 0) return true;
  return parse_hex_colour(name, r, g, b) || database_colour(name, r, g, b);
}

class RasterDevice : public GksDevice {
 public:
  int open(int ws, const std::vector<std::string>& items) override {
    int w = 640, h = 512;
    int pw = 0, ph = 0;
    gget_win_size(&pw, &ph);
    if (pw > 0 && ph > 0) w = pw, h = ph;
    if (const char* g = RES_get("geometry")) {
      int gw = 0, gh = 0;
      if (sscanf(g, "%dx%d", &gw, &gh) == 2 && gw > 0 && gh > 0) w = gw, h = gh;
    }
    w = std::clamp(w, 1, 32767);
    h = std::clamp(h, 1, 32767);
    if (const char* inv = getenv("zorinverse")) {
      (void)inv;
      gset_inverse(1);
    }
    back_ = gget_inverse() ? WHITE : BLACK;
    fore_ = gget_inverse() ? BLACK : WHITE;
    // The title as the window shows it.
    std::string title = gget_win_title();
    std::replace(title.begin(), title.end(), '_', ' ');
    gset_win_title(title.c_str());
    init_background();
    surfaces_.clear();
    surfaces_[BASE_SURFACE] = GpixCanvas(w, h, back_);
    base_ = draw_ = BASE_SURFACE;
    next_id_ = BASE_SURFACE + 1;
    gset_win_geometry(w, h, 0, 0);
    return 0;
  }

  int close() override {
    gdelete_all_frames();
    surfaces_.clear();
    base_ = draw_ = 0;
    return 0;
  }

  int init_class() const override { return 0; }
  bool print_colors() const override { return false; }
  GksUnits units() const override { return GksUnits::pixels; }
  bool has_picture() const override { return true; }
  void init_plot(int cls) override { ginit_loop(); }

  void clip() override {
    const Gxrect c = gget_clip_rect();
    clip_ = GpixRect{c.x, c.y, c.x + c.width, c.y + c.height};
  }

  void polyline(int n, const Gpt* pts) override {
    GpixCanvas* c = canvas();
    if (!c) return;
    GpixPen pen = make_pen(pixel(gget_line_colr()), gget_linewidth());
    static const std::vector<int> dash = {8, 4}, dot = {2, 3}, dash_dot = {8, 3, 2, 3};
    const int t = gget_linetype();
    if (t == 2) pen.dashes = dash;
    if (t == 3) pen.dashes = dot;
    if (t >= 4) pen.dashes = dash_dot;
    const std::vector<GpixPoint> p = to_pixels(n, pts);
    gpix_lines(*c, p, pen);
    if (rec_) gpix_lines(*rec_, p, pen);
  }

  void fill_area(int n, const Gpt* pts) override {
    GpixCanvas* c = canvas();
    if (!c || n < 2) return;
    std::vector<GpixPoint> p = to_pixels(n, pts);
    const uint32_t colour = pixel(gget_fill_colr());
    const int style = gget_fill_int_style();
    if (style == GHOLLOW) {
      p.push_back(p.front());
      gpix_lines(*c, p, make_pen(colour, 0.0f));
      if (rec_) gpix_lines(*rec_, p, make_pen(colour, 0.0f));
      return;
    }
    const uint8_t* stipple = nullptr;
    if (style == GPAT || style == GHATCH) stipple = gget_fill_pattern(gget_fill_style_ind());
    gpix_fill_polygon(*c, p, colour, clip_, stipple);
    if (rec_) gpix_fill_polygon(*rec_, p, colour, clip_, stipple);
  }

  void marker_shape(int n, const Gpt* dev) override {
    GpixCanvas* c = canvas();
    if (!c || n < 1) return;
    std::vector<GpixPoint> p(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      p[size_t(i)].x = short(lround(dev[i].x));
      p[size_t(i)].y = short(lround(2 * mark_center_y_ - dev[i].y));
    }
    const GpixPen pen =
        make_pen(mark_shadow_ ? BLACK : pixel(gget_marker_colr()), n == 1 ? 0.0f : mark_width_);
    gpix_lines(*c, p, pen);
    if (rec_) gpix_lines(*rec_, p, pen);
  }

  void marker_shadow(bool on) override { mark_shadow_ = on; }
  void marker_width(float w) override { mark_width_ = w; }

  Gpt marker_point(const Gpt& w) const override {
    Gpt p;
    p.x = xW_p(w.x);
    p.y = yW_p(w.y);
    mark_center_y_ = p.y;
    return p;
  }

  void text_begin(const Gpt& pos, const char* str) override {
    text_colour_ = pixel(gget_text_colr());
    text_width_ = gget_text_width();
    text_shadow_ = false;
  }

  void text_stroke(int n, const Gpt* pts) override {
    GpixCanvas* c = canvas();
    if (!c) return;
    const std::vector<GpixPoint> p = to_pixels(n, pts);
    const GpixPen pen = make_pen(text_shadow_ ? BLACK : text_colour_, text_width_);
    gpix_lines(*c, p, pen);
    if (rec_) gpix_lines(*rec_, p, pen);
  }

  void text_shadow(bool on) override { text_shadow_ = on; }

  long alloc_pixel(int i, float r, float g, float b) override {
    if (i < 0 || i > 256) return -2;
    return long(cell_pixel(r, g, b));
  }

  void color_rep(int ws, int i, float r, float g, float b) override {
    if (i >= 0) return;
    // A new background colour gets a pixel of its own.
    const long p = alloc_pixel(256, r, g, b);
    gset_back_pixel(p);
    back_ = uint32_t(p);
  }

  void clear_region(const Glim& l) override {
    GpixCanvas* c = canvas();
    if (!c) return;
    int x0 = int(lround(xW_p(l.x_min))), x1 = int(lround(xW_p(l.x_max)));
    int y0 = int(lround(yW_p(l.y_max))), y1 = int(lround(yW_p(l.y_min)));
    if (x1 < x0) std::swap(x0, x1);
    if (y1 < y0) std::swap(y0, y1);
    c->fill_rect(x0, y0, x1 - x0 + 1, y1 - y0 + 1, back_, c->bounds());
    if (rec_) rec_->fill_rect(x0, y0, x1 - x0 + 1, y1 - y0 + 1, back_, rec_->bounds());
  }

  void clear() override {
    rec_spoiled_ = rec_spoiled_ || rec_;
    auto it = surfaces_.find(base_);
    if (it != surfaces_.end())
      it->second.fill_rect(0, 0, it->second.width(), it->second.height(), back_, it->second.bounds());
  }

  int image(IMG_report* img, int x, int y, bool overlay, const char* background) override;
  int capture(IMG_report* img) override;
  bool view(IMG_report* img) override;

  // An overlay is drawn a second time onto a canvas of a value no colour
  // has (colours are 0x00RRGGBB): the pixels it sets are those that lost
  // that value, kept with their colours and set again by a replay.
  bool overlay_begin() override {
    const GpixCanvas* c = canvas();
    rec_.reset();
    rec_spoiled_ = false;
    if (!c) return false;
    rec_ = std::make_unique<GpixCanvas>(c->width(), c->height(), kUnset);
    return true;
  }

  std::unique_ptr<GksOverlay> overlay_end() override {
    std::unique_ptr<GpixCanvas> rec = std::move(rec_);
    if (!rec || rec_spoiled_) return nullptr;
    auto o = std::make_unique<RasterOverlay>();
    o->width = rec->width();
    o->height = rec->height();
    const GpixStore& px = rec->pixels();
    for (size_t i = 0; i < px.size(); ++i) {
      if (px[i] == kUnset) continue;
      o->at.push_back(uint32_t(i));
      o->colour.push_back(px[i]);
    }
    return o;
  }

  bool overlay_put(const GksOverlay& overlay) override {
    const auto* o = dynamic_cast<const RasterOverlay*>(&overlay);
    GpixCanvas* c = canvas();
    if (!o || !c || c->width() != o->width || c->height() != o->height) return false;
    const size_t w = size_t(o->width);
    for (size_t i = 0; i < o->at.size(); ++i) c->set(int(o->at[i] % w), int(o->at[i] / w), o->colour[i]);
    return true;
  }

  unsigned long new_surface() override {
    const GpixCanvas* base = surface(base_);
    if (!base) return 0;
    const unsigned long id = next_id_++;
    surfaces_[id] = GpixCanvas(base->width(), base->height(), back_);
    return id;
  }
  void free_surface(unsigned long id) override {
    if (id != base_) surfaces_.erase(id);
  }
  void clear_surface(unsigned long id) override {
    if (GpixCanvas* c = surface(id)) c->fill_rect(0, 0, c->width(), c->height(), back_, c->bounds());
  }
  void copy_surface(unsigned long from, unsigned long to, int x, int y, int w, int h) override {
    const GpixCanvas* f = surface(from);
    GpixCanvas* t = surface(to);
    if (f && t && f != t) t->copy_from(*f, x, y, w, h);
  }
  unsigned long base_surface() const override { return base_; }
  void set_base_surface(unsigned long id) override {
    if (!surface(id)) return;
    const bool draw_was_base = draw_ == base_;
    base_ = id;
    if (draw_was_base) draw_ = id;
  }
  unsigned long draw_surface() const override { return draw_; }
  void set_draw_surface(unsigned long id) override {
    if (surface(id)) draw_ = id;
  }

 private:
  static constexpr uint32_t kUnset = 0xff000000u;
  struct RasterOverlay : GksOverlay {
    int width = 0, height = 0;
    std::vector<uint32_t> at, colour;  // pixel offsets and their colours
  };
  std::unique_ptr<GpixCanvas> rec_;  // while an overlay is recorded
  bool rec_spoiled_ = false;
  std::map<unsigned long, GpixCanvas> surfaces_;
  unsigned long base_ = 0, draw_ = 0, next_id_ = BASE_SURFACE + 1;
  uint32_t back_ = BLACK, fore_ = WHITE;
  GpixRect clip_;
  mutable float mark_center_y_ = 0;
  float mark_width_ = 0;
  bool mark_shadow_ = false;
  uint32_t text_colour_ = WHITE;
  float text_width_ = 0;
  bool text_shadow_ = false;

  GpixCanvas* surface(unsigned long id) {
    auto it = surfaces_.find(id);
    return it == surfaces_.end() ? nullptr : &it->second;
  }
  const GpixCanvas* surface(unsigned long id) const {
    auto it = surfaces_.find(id);
    return it == surfaces_.end() ? nullptr : &it->second;
  }
  GpixCanvas* canvas() { return surface(draw_); }

  uint32_t pixel(int i) const {
    const int p = gget_color_ind(i);
    return p < 0 ? fore_ : uint32_t(p);
  }

  // Widths below 1.5 draw thin lines, as on the window.
  GpixPen make_pen(uint32_t colour, float width) const {
    GpixPen pen;
    pen.color = colour;
    pen.clip = clip_;
    pen.width = width > 1.5f ? int(lround(width)) : 0;
    return pen;
  }

  static std::vector<GpixPoint> to_pixels(int n, const Gpt* pts) {
    std::vector<GpixPoint> p(size_t(std::max(n, 0)));
    for (int i = 0; i < n; ++i) {
      p[size_t(i)].x = short(lround(xW_p(pts[i].x)));
      p[size_t(i)].y = short(lround(yW_p(pts[i].y)));
    }
    return p;
  }

  // The background: a preset name, the resource "background", else black
  // (white with inverse colours). "none", "def" and "over" keep the
  // default.
  void init_background() {
    std::string name = gget_background();
    if (name.empty())
      if (const char* res = RES_get("background")) name = res;
    float r = gget_inverse() ? 1.0f : 0.0f, g = r, b = r;
    const bool keep = stricmp(name.c_str(), "none") == 0 || stricmp(name.c_str(), "def") == 0 ||
                      stricmp(name.c_str(), "over") == 0;
    if (!name.empty() && !keep && !named_colour(name, &r, &g, &b))
      gerr_printf("gopen_ws", "unknown background colour: %s\n", name.c_str());
    back_ = cell_pixel(r, g, b);
    gset_back_pixel(long(back_));
    gset_back_components(float((back_ >> 16) & 0xff) * 257.0f / 65535.0f,
                         float((back_ >> 8) & 0xff) * 257.0f / 65535.0f,
                         float(back_ & 0xff) * 257.0f / 65535.0f);
  }
};

// The colour of pixel (x, y) of a record (indexed, grey or direct colour),
// as the window's image conversion reads it.
uint32_t record_pixel(const IMG_report* img, int x, int y) {
  float r, g, b;
  gimage_rgb(img, x, y, &r, &g, &b);
  return image8(r) << 16 | image8(g) << 8 | image8(b);
}

int RasterDevice::image(IMG_report* img, int x, int y, bool overlay, const char* background) {
  rec_spoiled_ = rec_spoiled_ || rec_;  // images are not kept in an overlay
  GpixCanvas* c = canvas();
  if (!c) return 0;
  const char* fn = overlay ? "goverlay_image" : "gload_image";
  if (!gcheck_image(fn, img)) return -1;
  uint32_t trans = back_;
  bool have_trans = overlay;
  if (overlay && background && *background) {
    const int ci = CLR_get_ind(background);
    float r, g, b;
    if (ci >= 0 && ci < 256 && gget_color_ind(ci) >= 0) {
      trans = uint32_t(gget_color_ind(ci));
    } else if (named_colour(background, &r, &g, &b)) {
      trans = cell_pixel(r, g, b);
    } else {
      gerr_printf(fn, "unknown colour: %s\n", background);
      have_trans = false;
    }
  }
  Gxrect vp;
  gget_xviewport(&vp);
  const int dx = x >= 0 ? vp.x + x : vp.x + vp.width - img->width + x;
  const int dy = y >= 0 ? vp.y + y : vp.y + vp.height - img->height + y;
  // The image is drawn no further than the viewport and its own size.
  const int w = std::min<int>(img->width, vp.width), h = std::min<int>(img->height, vp.height);
  // A one-byte pixel's colour depends on its value alone: the 256 colours
  // are looked up once, as the record itself would give them.
  std::vector<uint32_t> lut;
  if (img->depth != 24) {
    IMG_report values;
    values.depth = img->depth;
    values.bits_pixel = 8;
    values.num_colors = img->num_colors;
    values.colors = img->colors;
    values.width = 256;
    values.height = 1;
    values.bytes_line = 256;
    values.data.resize(256);
    for (int v = 0; v < 256; ++v) values.data[size_t(v)] = uint8_t(v);
    lut.resize(256);
    for (int v = 0; v < 256; ++v) lut[size_t(v)] = record_pixel(&values, v, 0);
  }
  const int bpl = img->bytes_line > 0 ? img->bytes_line : img->width;
  // Rows are independent: shared out among the threads.
  const int tasks = std::clamp(h / 64, 1, WORK_threads() * 4);
  // The columns of the image that fall on the canvas.
  const int c0 = std::max(0, -dx), c1 = std::max(c0, std::min(w, c->width() - dx));
  WORK_run(tasks, [&](int task) {
    const int row_end = int(int64_t(h) * (task + 1) / tasks);
    for (int row = int(int64_t(h) * task / tasks); row < row_end; ++row) {
      const int ty = dy + row;
      if (ty < 0 || ty >= c->height()) continue;
      const uint8_t* src = IMG_pixels(img) + size_t(row) * size_t(bpl);
      if (!lut.empty() && !have_trans) {
        // Every pixel is drawn: straight through the colour table.
        uint32_t* out = c->row_to_write(ty, dx + c0, dx + c1) + dx;
        for (int col = c0; col < c1; ++col) out[col] = lut[src[col]];
        continue;
      }
      for (int col = 0; col < w; ++col) {
        const int tx = dx + col;
        if (tx < 0 || tx >= c->width()) continue;
        const uint32_t v = lut.empty() ? record_pixel(img, col, row) : lut[src[col]];
        if (have_trans && v == trans) continue;
        c->set(tx, ty, v);
      }
    }
  });
  return 0;
}

// The record's description of the canvas: 0x00RRGGBB values of 32 bits,
// stored in the machine's byte order by the canvas, in little-endian order
// by a capture.
bool describe_canvas(const GpixCanvas* c, IMG_report* img, int byte_order) {
  if (!c) return false;
  str_copy(img->info, gget_win_name().c_str(), sizeof img->info);
  img->width = c->width();
  img->height = c->height();
  img->depth = 24;
  img->bits_pixel = 32;
  img->bytes_line = c->width() * 4;
  img->byte_order = byte_order;
  img->color_type = 0;
  img->num_colors = 0;
  img->red = 0xff0000;
  img->grn = 0xff00;
  img->blu = 0xff;
  return true;
}

bool RasterDevice::view(IMG_report* img) {
  const GpixCanvas* c = canvas();
  if (!describe_canvas(c, img, std::endian::native == std::endian::big ? 1 : 0)) return false;
  const GpixStore& px = c->pixels();
  img->mapped = IMG_borrow(reinterpret_cast<const uint8_t*>(px.data()), px.size() * sizeof(uint32_t));
  return true;
}

int RasterDevice::capture(IMG_report* img) {
  const GpixCanvas* c = canvas();
  if (!describe_canvas(c, img, 0)) return 0;
  img->data.resize(size_t(img->bytes_line) * size_t(img->height));
  const GpixStore& px = c->pixels();
  const size_t n = std::min(px.size(), img->data.size() / 4);
  const int tasks = std::clamp(int(n >> 16), 1, WORK_threads() * 4);
  WORK_run(tasks, [&](int task) {
    const size_t end = n * size_t(task + 1) / size_t(tasks);
    uint8_t* p = img->data.data() + 4 * (n * size_t(task) / size_t(tasks));
    for (size_t i = n * size_t(task) / size_t(tasks); i < end; ++i) {
      const uint32_t v = px[i];
      *p++ = uint8_t(v);
      *p++ = uint8_t(v >> 8);
      *p++ = uint8_t(v >> 16);
      *p++ = 0;
    }
  });
  return 1;
}

}  // namespace

std::unique_ptr<GksDevice> graster_device() { return std::make_unique<RasterDevice>(); }
