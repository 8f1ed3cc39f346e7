// Text metafile driver, metafile replay and the redraw list written as a
// metafile.
#include "gks/gks_meta.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "base/mess.h"
#include "base/resrc.h"
#include "base/string.h"
#include "gks/gks.h"
#include "gks/gks_colr.h"
#include "gks/gks_fileopt.h"
#include "gks/gks_obj.h"
#include "gks/gks_out.h"
#include "gks/gks_ps.h"

namespace {

struct MetaState {
  FILE* out_file = nullptr;  // the stream's file while open
  GksStream stream;
  bool append = false;
  int meta_type = 0;
};

constexpr uint16_t kBeginMetafile = 0x0021;  // class 0, id 1, one parameter byte
constexpr uint16_t kEndMetafile = 0x0040;    // class 0, id 2, no parameter

MetaState mt;

void out_str(const std::string& s) {
  if (mt.out_file && mt.meta_type == 0) fwrite(s.data(), 1, s.size(), mt.out_file);
}

// ---- Binary CGM: big-endian 16-bit words ----

void cgm_bytes(const std::vector<uint8_t>& b) {
  if (mt.out_file && mt.meta_type == 1) fwrite(b.data(), 1, b.size(), mt.out_file);
}

void put_word(std::vector<uint8_t>* b, int v) {
  const uint16_t w = uint16_t(v);
  b->push_back(uint8_t(w >> 8));
  b->push_back(uint8_t(w & 0xff));
}

// A coordinate as one signed word, truncated and kept within its range.
int cgm_coord(float v) {
  if (!std::isfinite(v)) return 0;
  return int(std::max(-32768.0f, std::min(v, 32767.0f)));
}

// Element header; lengths of 31 and more, and polylines always, take the
// long form.
void cgm_header(std::vector<uint8_t>* b, int cls, int id, int length, bool long_form) {
  if (length < 31 && !long_form) {
    put_word(b, (cls << 12) | (id << 5) | length);
  } else {
    put_word(b, (cls << 12) | (id << 5) | 31);
    put_word(b, length);
  }
}

void cgm_element(int cls, int id, const std::vector<uint8_t>& param, bool long_form = false) {
  std::vector<uint8_t> b;
  cgm_header(&b, cls, id, int(param.size()), long_form);
  b.insert(b.end(), param.begin(), param.end());
  if (param.size() % 2) b.push_back(0);
  cgm_bytes(b);
}

// A string parameter: its length byte and its characters.
std::vector<uint8_t> cgm_string(const std::string& text) {
  std::vector<uint8_t> p;
  p.reserve(text.size() + 1);
  p.push_back(uint8_t(text.size()));
  for (char c : text) p.push_back(uint8_t(c));
  return p;
}

// The elements in the order ISO 8632 asks for: BEGIN METAFILE, the metafile
// descriptor, BEGIN PICTURE, the picture descriptor (VDC EXTENT), BEGIN
// PICTURE BODY. The VDC extent is the page the drawing uses (print units of
// the surface, whole page at least), so that readers show all of it.
void cgm_picture_head();

void cgm_preamble() {
  cgm_element(0, 1, cgm_string(""));
  std::vector<uint8_t> p;
  put_word(&p, 1);
  cgm_element(1, 1, p);
  cgm_element(1, 2, cgm_string("ZORCGM-1.0"));
  p.clear();
  for (int v : {1, -1, 1}) put_word(&p, v);
  cgm_element(1, 11, p);
  cgm_element(1, 9, {255});
  cgm_picture_head();
}

// BEGIN PICTURE, its descriptor and BEGIN PICTURE BODY: the start of every
// picture, also of one appended to an existing metafile.
void cgm_picture_head() {
  std::vector<uint8_t> p;
  cgm_element(0, 3, cgm_string(""));
  int w = 0, h = 0, x = 0, y = 0;
  gget_win_size(&w, &h);
  gget_win_offset(&x, &y);
  p.clear();
  for (int v : {0, 0, std::clamp(std::max(1000, x + w), 1, 32767), std::clamp(std::max(800, y + h), 1, 32767)})
    put_word(&p, v);
  cgm_element(2, 6, p);
  cgm_element(0, 4, {});
}

// Polylines of more than 8191 points do not fit the 15-bit length: they
// are cut into pieces that share their end points.
void cgm_polyline(int n, const Gpt* pts) {
  const int max_points = 8191;
  for (int start = 0; start < n - 1; start += max_points - 1) {
    const int count = std::min(max_points, n - start);
    std::vector<uint8_t> p;
    for (int i = start; i < start + count; ++i) {
      put_word(&p, cgm_coord(xW_ps(pts[i].x)));
      put_word(&p, cgm_coord(yW_ps(pts[i].y)));
    }
    cgm_element(4, 1, p, true);
  }
}

void cgm_clip() {
  const Glim c = gget_print_clip();
  std::vector<uint8_t> p;
  for (float v : {c.x_min, c.y_min, c.x_max, c.y_max}) put_word(&p, cgm_coord(v));
  cgm_element(3, 5, p);
}

// A line break inside a text would end its record early: written as a blank.
std::string one_line(const char* s) {
  std::string t = s ? s : "";
  for (char& c : t)
    if (c == '\n' || c == '\r') c = ' ';
  return t;
}

// ---- Records, shared by the workstation and the redraw list writer ----

void rec_lim(const char* key, int n, const Glim& l) {
  out_str(gks_format("%s %d %f %f %f %f\n", key, n, double(l.x_min), double(l.y_min), double(l.x_max),
                 double(l.y_max)));
}

// Points four to a line. A polyline breaks only between points and ends
// with a newline; markers and fill areas break after every fourth point and
// add a newline only after a short last line.
void rec_points(const char* key, int n, const Gpt* pts, bool polyline) {
  std::string s = gks_format("%s %d ", key, n);
  for (int i = 0; i < n; ++i) {
    s += gks_format("%f,%f ", double(pts[i].x), double(pts[i].y));
    if ((i + 1) % 4 == 0 && (!polyline || i + 1 < n)) s += "\n   ";
  }
  if (polyline || n % 4 != 0) s += "\n";
  out_str(s);
}

void rec_text(const Gpt& pos, const char* str) {
  out_str(gks_format("TE %f,%f %s\n", double(pos.x), double(pos.y), one_line(str).c_str()));
}

void rec_int(const char* key, int v) { out_str(gks_format("%s %d\n", key, v)); }
void rec_float(const char* key, float v) { out_str(gks_format("%s %f\n", key, double(v))); }

float data_float(const void* data) {
  float v = 0;
  if (data) memcpy(&v, data, sizeof v);
  return v;
}

// The text attribute records by redraw object code.
void rec_text_attr(int code, int value, const void* data) {
  switch (code) {
    case GOBJ_TE_COLR:
      rec_int("TE_CLR", value);
      break;
    case GOBJ_TE_HEIGHT:
      rec_float("TE_HGHT", data_float(data));
      break;
    case GOBJ_TE_EXPAN:
      rec_float("TE_EXP", data_float(data));
      break;
    case GOBJ_TE_WIDTH:
      rec_float("TE_WDTH", data_float(data));
      break;
    case GOBJ_TE_SPACE:
      rec_float("TE_SPC", data_float(data));
      break;
    case GOBJ_TE_CSPACE:
      rec_float("TE_CSPC", data_float(data));
      break;
    case GOBJ_TE_UP: {
      Gpt up;
      if (data) memcpy(&up, data, sizeof up);
      out_str(gks_format("TE_UP %f,%f\n", double(up.x), double(up.y)));
      break;
    }
    case GOBJ_TE_ALIGN: {
      Gtext_align a;
      if (data) memcpy(&a, data, sizeof a);
      out_str(gks_format("TE_ALGN %d %d\n", a.hor, a.vert));
      break;
    }
    case GOBJ_TE_FONT: {
      Gfontprec f;
      if (data) memcpy(&f, data, sizeof f);
      out_str(gks_format("TE_FNT %d %d\n", f.font, f.prec));
      break;
    }
    default:
      break;
  }
}

void close_stream() {
  gks_stream_close(&mt.stream);
  mt.out_file = nullptr;
}

// The geometry setting: a panel as for PostScript, or sizes and offsets in
// whole inches ("%dx%d%d%d" or the offsets alone), in hundredths.
void apply_geometry(int* w, int* h, int* x, int* y) {
  gopt_geometry(RES_get("geometry"), 1000, 100.0, 0, w, h, x, y);
}

void write_obj(const drawable& d);

class MetaDevice : public GksDevice {
 public:
  ~MetaDevice() override { close_stream(); }

  int open(int ws, const std::vector<std::string>& items) override {
    int type = 0;
    for (size_t i = 1; i < items.size(); ++i) {
      if (stricmp(items[i].c_str(), "cgm") == 0) type = 1;
      if (stricmp(items[i].c_str(), "zor") == 0) type = 0;
    }
    gmeta_set_type(type);
    std::string name = items.empty() ? std::string() : items[0];
    if (name.empty()) {
      const char* e = getenv("zormeta_out");
      name = (e && *e) ? e : (type == 1 ? "zor.cgm" : "zor.meta");
    }
    if (gmeta_open_file(name.c_str()) < 0) {
      gerr_printf("gopen_ws", "unable to open metafile\n");
      return -1;
    }
    // 10 x 8 inches in hundredths, or the part of it the geometry setting
    // selects.
    int w = 1000, h = 800, x = 0, y = 0;
    apply_geometry(&w, &h, &x, &y);
    gset_win_geometry(w, h, x, y);
    gmeta_init_file();
    return 0;
  }

  int close() override { return gmeta_close_file(); }
  int init_class() const override { return 4; }
  GksUnits units() const override { return GksUnits::none; }
  bool white_paper() const override { return true; }
  bool draws_images() const override { return false; }
  const char* device_name() const override { return "metafile"; }

  // Every call is written as its record; colours are written by color_rep,
  // which knows the workstation number.
  void record(int code, int values, int size, const void* data) override {
    if (code == GOBJ_COLR_REP) return;
    drawable d;
    d.type = code;
    d.values = values;
    if (size > 0 && data) {
      const auto* p = static_cast<const uint8_t*>(data);
      d.data.assign(p, p + size);
    }
    write_obj(d);
  }

  // Binary CGM receives the clip rectangles and the polylines.
  void clip() override { cgm_clip(); }
  void polyline(int n, const Gpt* pts) override { cgm_polyline(n, pts); }
  Gpt marker_point(const Gpt& w) const override { return w; }

  void color_rep(int ws, int i, float r, float g, float b) override {
    out_str(gks_format("CLR %d %d %f %f %f\n", ws, i, double(r), double(g), double(b)));
  }
};
// One redraw record as its metafile record.
void write_obj(const drawable& d) {
  const void* data = d.data.empty() ? nullptr : d.data.data();
  auto lim = [&](const char* key) {
    Glim l;
    if (d.data.size() >= sizeof l) memcpy(&l, data, sizeof l);
    rec_lim(key, d.values, l);
  };
  auto points = [&](const char* key, bool polyline) {
    const size_t n = d.data.size() / sizeof(Gpt);
    if (d.values <= 0 || size_t(d.values) > n) return;
    std::vector<Gpt> pts(size_t(d.values));
    memcpy(pts.data(), data, pts.size() * sizeof(Gpt));
    rec_points(key, d.values, pts.data(), polyline);
  };
  switch (d.type) {
    case GOBJ_MESSAGE:
      out_str("ME " + one_line(std::string(d.data.begin(), d.data.end()).c_str()) + "\n");
      break;
    case GOBJ_WS_VP:
      lim("WS_VP");
      break;
    case GOBJ_WS_WIN:
      lim("WS_WIN");
      break;
    case GOBJ_VP:
      lim("VP");
      break;
    case GOBJ_WIN:
      lim("WIN");
      break;
    case GOBJ_TRAN:
      rec_int("TR", d.values);
      break;
    case GOBJ_COLR_REP: {
      Gcolr_rep c;
      if (d.data.size() >= sizeof c) memcpy(&c, data, sizeof c);
      out_str(gks_format("CLR %d %d %f %f %f\n", 1, d.values, double(c.red), double(c.green),
                     double(c.blue)));
      break;
    }
    case GOBJ_CLEAR_REGION: {
      Glim l;
      if (d.data.size() >= sizeof l) memcpy(&l, data, sizeof l);
      out_str(gks_format("CLR_REG %f %f %f %f\n", double(l.x_min), double(l.y_min), double(l.x_max),
                     double(l.y_max)));
      break;
    }
    case GOBJ_PL:
      points("PL", true);
      break;
    case GOBJ_PM:
      points("PM", false);
      break;
    case GOBJ_FA:
      points("FA", false);
      break;
    case GOBJ_TEXT:
      if (d.data.size() > sizeof(Gpt)) {
        Gpt pos;
        memcpy(&pos, data, sizeof pos);
        std::string s(d.data.begin() + sizeof(Gpt), d.data.end());
        rec_text(pos, s.c_str());
      }
      break;
    case GOBJ_PL_TYPE:
      rec_int("PL_TYPE", d.values);
      break;
    case GOBJ_PL_WIDTH:
      rec_float("PL_LW", data_float(data));
      break;
    case GOBJ_PL_COLR:
      rec_int("PL_CLR", d.values);
      break;
    case GOBJ_PM_TYPE:
      rec_int("PM_TYPE", d.values);
      break;
    case GOBJ_PM_SIZE:
      rec_float("PM_SIZE", data_float(data));
      break;
    case GOBJ_PM_COLR:
      rec_int("PM_CLR", d.values);
      break;
    case GOBJ_PM_WIDTH:
      rec_float("PM_WDTH", data_float(data));
      break;
    case GOBJ_FA_INT:
      rec_int("FA_INT", d.values);
      break;
    case GOBJ_FA_STYLE:
      rec_int("FA_ST", d.values);
      break;
    case GOBJ_FA_COLR:
      rec_int("FA_CLR", d.values);
      break;
    default:
      rec_text_attr(d.type, d.values, data);
      break;
  }
}

// ---- Replay ----

class Reader {
 public:
  explicit Reader(std::string text) : s_(std::move(text)) {}

  bool at_end() {
    skip_space();
    return p_ >= s_.size();
  }
  void skip_space() {
    while (p_ < s_.size() && isspace(static_cast<unsigned char>(s_[p_]))) ++p_;
  }
  void skip_blanks() {
    while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\t')) ++p_;
  }
  std::string word() {
    skip_space();
    size_t b = p_;
    while (p_ < s_.size() && !isspace(static_cast<unsigned char>(s_[p_]))) ++p_;
    return s_.substr(b, p_ - b);
  }
  void skip_line() {
    while (p_ < s_.size() && s_[p_] != '\n') ++p_;
  }
  // Numbers leave the position where it was when they cannot be read.
  bool get_int(int* v) {
    skip_space();
    const char* b = s_.c_str() + p_;
    char* e = nullptr;
    errno = 0;
    long x = strtol(b, &e, 10);
    if (e == b || errno == ERANGE || x < INT32_MIN || x > INT32_MAX) return false;
    p_ += size_t(e - b);
    *v = int(x);
    return true;
  }
  bool get_float(float* v) {
    skip_space();
    const char* b = s_.c_str() + p_;
    char* e = nullptr;
    float x = strtof(b, &e);
    if (e == b || !std::isfinite(x)) return false;
    p_ += size_t(e - b);
    *v = x;
    return true;
  }
  bool get_pair(Gpt* pt) {
    size_t save = p_;
    if (get_float(&pt->x) && p_ < s_.size() && s_[p_] == ',') {
      ++p_;
      if (get_float(&pt->y)) return true;
    }
    p_ = save;
    return false;
  }
  bool get_lim(Glim* l) {
    size_t save = p_;
    if (get_float(&l->x_min) && get_float(&l->y_min) && get_float(&l->x_max) &&
        get_float(&l->y_max))
      return true;
    p_ = save;
    return false;
  }
  // The rest of the line after blanks, at most max characters.
  std::string rest_of_line(size_t max) {
    skip_blanks();
    size_t b = p_;
    skip_line();
    std::string t = s_.substr(b, p_ - b);
    if (!t.empty() && t.back() == '\r') t.pop_back();
    if (t.size() > max) t.resize(max);
    return t;
  }
  size_t remaining() const { return p_ < s_.size() ? s_.size() - p_ : 0; }
  int line() const {
    int n = 1;
    for (size_t i = 0; i < p_ && i < s_.size(); ++i) n += s_[i] == '\n';
    return n;
  }

 private:
  std::string s_;
  size_t p_ = 0;
};

enum class Arg { Int, Float, Pair, Two };

struct Setter {
  const char* key;
  Arg arg;
  void (*call)(int, int, float, Gpt);
  bool foreground = false;  // a line, marker or text colour
};

// A drawing made for a black background (the window's default) has its
// labels and frame in white; on a device with inverted colours (a white
// page: colour PostScript, an inverted window) the direct output draws them
// in black. Replayed on such a device (or the other way round: a drawing
// made with inverted colours replayed on a black background), white line,
// marker and text colours become black and black ones white.
int fore_index(int i) {
  if (i < 0 || i > 255) return i;
  int to = -1;
  if (gis_color_near(i, 1.0f, 1.0f, 1.0f, 0)) {
    to = galloc_colr(0.0f, 0.0f, 0.0f, -1);
  } else if (gis_color_near(i, 0.0f, 0.0f, 0.0f, 0)) {
    to = galloc_colr(1.0f, 1.0f, 1.0f, -1);
  }
  return to >= 0 ? to : i;
}

const Setter setters[] = {
    {"PL_CLR", Arg::Int, [](int i, int, float, Gpt) { gset_line_colr_ind(i); }, true},
    {"PL_LW", Arg::Float, [](int, int, float f, Gpt) { gset_linewidth(f); }},
    {"PL_TYPE", Arg::Int, [](int i, int, float, Gpt) { gset_linetype(i); }},
    {"PM_CLR", Arg::Int, [](int i, int, float, Gpt) { gset_marker_colr_ind(i); }, true},
    {"PM_SIZE", Arg::Float, [](int, int, float f, Gpt) { gset_marker_size(f); }},
    {"PM_WDTH", Arg::Float, [](int, int, float f, Gpt) { gset_marker_width(f); }},
    {"PM_TYPE", Arg::Int, [](int i, int, float, Gpt) { gset_marker_type(i); }},
    {"FA_CLR", Arg::Int, [](int i, int, float, Gpt) { gset_fill_colr_ind(i); }},
    {"FA_INT", Arg::Int, [](int i, int, float, Gpt) { gset_fill_int_style(i); }},
    {"FA_ST", Arg::Int, [](int i, int, float, Gpt) { gset_fill_style_ind(i); }},
    {"TE_CLR", Arg::Int, [](int i, int, float, Gpt) { gset_text_colr_ind(i); }, true},
    {"TE_HGHT", Arg::Float, [](int, int, float f, Gpt) { gset_char_ht(f); }},
    {"TE_EXP", Arg::Float, [](int, int, float f, Gpt) { gset_expan(f); }},
    {"TE_WDTH", Arg::Float, [](int, int, float f, Gpt) { gset_text_width(f); }},
    {"TE_SPC", Arg::Float, [](int, int, float f, Gpt) { gset_space(f); }},
    {"TE_CSPC", Arg::Float, [](int, int, float f, Gpt) { gset_char_space(f); }},
    {"TE_UP", Arg::Pair, [](int, int, float, Gpt p) { gset_char_up_vec(&p); }},
    {"TE_ALGN", Arg::Two,
     [](int h, int v, float, Gpt) {
       Gtext_align a;
       a.hor = h;
       a.vert = v;
       gset_text_align(&a);
     }},
    {"TE_FNT", Arg::Two,
     [](int f, int p, float, Gpt) {
       Gfontprec fp;
       fp.font = f;
       fp.prec = p;
       gset_fontprec(&fp);
     }},
};

// Metafiles are read whole; anything beyond this size is not a drawing.
constexpr uint64_t max_metafile = uint64_t(1) << 30;

// 1 read, 0 cannot be opened, -1 too large.
int read_file(const char* name, std::string* text) {
  FILE* f = fopen(name, "rb");
  if (!f) return 0;
  std::string t;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) {
    if (uint64_t(t.size()) + n > max_metafile) {
      fclose(f);
      return -1;
    }
    t.append(buf, n);
  }
  const bool failed = ferror(f) != 0;  // a directory, for one
  fclose(f);
  if (failed) return 0;
  *text = std::move(t);
  return 1;
}

// A binary metafile being appended to (a copy of it is the open stream):
// an empty one is started afresh; one of ours, from BEGIN METAFILE to END
// METAFILE, loses its END METAFILE so the next picture joins it. False when
// the file is anything else.
bool continue_cgm() {
  FILE* f = mt.out_file;
  const int fd = fileno(f);
  struct stat st;
  if (fflush(f) != 0 || fstat(fd, &st) != 0) return false;
  if (st.st_size == 0) {
    mt.append = false;
    return true;
  }
  uint8_t head[2], tail[2];
  if (st.st_size < 4 || pread(fd, head, 2, 0) != 2 || pread(fd, tail, 2, st.st_size - 2) != 2) return false;
  if ((head[0] << 8 | head[1]) != kBeginMetafile || (tail[0] << 8 | tail[1]) != kEndMetafile) return false;
  return ftruncate(fd, st.st_size - 2) == 0 && fseek(f, 0, SEEK_END) == 0;
}

}  // namespace

std::unique_ptr<GksDevice> gmeta_device() { return std::make_unique<MetaDevice>(); }

int gmeta_set_type(int type) {
  int old = mt.meta_type;
  mt.meta_type = type == 1 ? 1 : 0;
  return old;
}

int gmeta_get_type() { return mt.meta_type; }

int gmeta_open_file(const char* name) {
  close_stream();
  mt.append = false;
  if (!name || !*name) return -1;
  MESS_print(MESS_MESS, "Creating metafile: %s\n", name);
  mt.out_file = gks_stream_open(&mt.stream, name);
  mt.append = mt.stream.append;
  if (!mt.out_file) {
    MESS_print(MESS_WARN, "gmeta_open_file: %s: %s\n", gks_stream_target(name), strerror(errno));
    return -1;
  }
  if (mt.append && mt.meta_type == 1 && !continue_cgm()) {
    MESS_print(MESS_WARN, "gmeta_open_file: %s is not a complete binary metafile: not appended\n",
               gks_stream_target(name));
    gks_stream_discard(&mt.stream);
    mt.out_file = nullptr;
    mt.append = false;
    return -1;
  }
  return 0;
}

int gmeta_init_file() {
  if (!mt.out_file) return -1;
  if (mt.meta_type == 1) {
    if (mt.append)
      cgm_picture_head();
    else
      cgm_preamble();
    return 0;
  }
  time_t now = time(nullptr);
  char stamp[64] = "\n";
  struct tm tm;
  if (localtime_r(&now, &tm)) strftime(stamp, sizeof stamp, "%a %b %e %H:%M:%S %Y\n", &tm);
  out_str("ZORMETA\n");
  out_str(gks_format("#Title: ZOR Graphics Display: %s\n", one_line(gget_win_title()).c_str()));
  out_str("#Creator: ZOR Metafile Processor-1.0\n");
  out_str(gks_format("#CreationDate: %s", stamp));
  if (gget_inverse()) out_str("INV 1\n");
  return 0;
}

int gmeta_close_file() {
  if (!mt.out_file) return -1;
  // A picture appended to a binary metafile goes inside its one BEGIN/END
  // METAFILE pair: the END METAFILE taken off at the opening comes back.
  if (mt.meta_type == 1) {
    cgm_element(0, 5, {});  // END PICTURE
    cgm_element(0, 2, {});  // END METAFILE
  }
  // A full disk or a failed command is reported like the other file
  // workstations do: the run then ends with the output failure status.
  int rc = 0;
  const bool was_pipe = mt.stream.is_pipe;
  const bool ok = gks_stream_close(&mt.stream, &rc) == 0;
  mt.out_file = nullptr;
  if (rc != 0) {
    gerr_printf("gmeta_close_file", "print command failed (status %d)\n", rc);
    return -1;
  }
  if (!ok) {
    if (!was_pipe) gerr_printf("gmeta_close_file", "error writing metafile\n");
    return -1;
  }
  MESS_print(MESS_MESS, "Created metafile\n");
  return 0;
}

int gmeta_printf(const char* fmt, ...) {
  if (!mt.out_file || mt.meta_type != 0) return 0;
  va_list ap;
  va_start(ap, fmt);
  std::string s = gks_vformat(fmt, ap);
  va_end(ap);
  out_str(s);
  return 0;
}

int gread_metafile(const char* name) {
  std::string text;
  const int got = name ? read_file(name, &text) : 0;
  if (got == 0) {
    MESS_print(MESS_WARN, "gread_metafile: Unable to open image file: %s\n", name ? name : "");
    return -1;
  }
  if (got < 0) {
    MESS_print(MESS_WARN, "gread_metafile: file larger than %llu bytes: %s\n",
               static_cast<unsigned long long>(max_metafile), name);
    return -1;
  }
  Reader r(std::move(text));
  // A record whose values cannot be read is not replayed; reading goes on
  // with its text as the next keyword.
  auto bad = [&](const std::string& key) {
    MESS_print(MESS_WARN, "gread_metafile: bad %s record at line %d of %s\n", key.c_str(), r.line(),
               name);
  };
  std::vector<Gpt> pts;
  // Colours of a drawing made for the other background: see fore_index.
  int recorded_inverse = 0;
  while (!r.at_end()) {
    const std::string key = r.word();
    const bool swap = (gget_inverse() != 0) != (recorded_inverse != 0);
    int n = 0;
    if (key == "INV") {
      if (r.get_int(&n)) {
        recorded_inverse = n;
      } else {
        bad(key);
      }
    } else if (key == "WS_WIN") {
      Glim l;
      if (!r.get_int(&n) || !r.get_lim(&l)) bad(key);
    } else if (key == "VP" || key == "WIN") {
      Glim l;
      if (!r.get_int(&n) || !r.get_lim(&l)) {
        bad(key);
      } else if (key == "VP") {
        gset_vp(n, &l);
      } else {
        gset_win(n, &l);
      }
    } else if (key == "TR") {
      if (r.get_int(&n)) {
        gsel_norm_tran(n);
      } else {
        bad(key);
      }
    } else if (key == "PL" || key == "FA" || key == "PM") {
      // Every point takes at least four characters ("x,y "): a count the
      // rest of the file cannot hold is refused before allocating.
      if (!r.get_int(&n) || n < 0 || uint64_t(n) > r.remaining() / 4 + 1) {
        bad(key);
        continue;
      }
      pts.assign(size_t(n), Gpt{});
      int got = 0;
      while (got < n && r.get_pair(&pts[size_t(got)])) ++got;
      if (got < n) {
        bad(key);
        continue;
      }
      if (key == "PL") {
        gpolyline(n, pts.data());
      } else if (key == "FA") {
        gfill_area(n, pts.data());
      } else {
        gpolymarker(n, pts.data());
      }
    } else if (key == "TE") {
      Gpt pos;
      if (!r.get_pair(&pos)) {
        bad(key);
        continue;
      }
      const std::string s = r.rest_of_line(100);
      gtext(&pos, s.c_str());
    } else if (key == "CLR") {
      int ws = 0;
      Gcolr_rep c;
      if (r.get_int(&ws) && r.get_int(&n) && r.get_float(&c.red) && r.get_float(&c.green) &&
          r.get_float(&c.blue)) {
        gset_colr_rep(1, n, &c);
      } else {
        bad(key);
      }
    } else {
      const Setter* s = nullptr;
      for (const Setter& e : setters)
        if (key == e.key) s = &e;
      if (!s) {
        // Comments, the header, messages, workstation viewports, cleared
        // regions, segments and unknown words.
        r.skip_line();
        continue;
      }
      int a = 0, b = 0;
      float f = 0;
      Gpt p;
      bool ok = false;
      switch (s->arg) {
        case Arg::Int:
          ok = r.get_int(&a);
          break;
        case Arg::Float:
          ok = r.get_float(&f);
          break;
        case Arg::Pair:
          ok = r.get_pair(&p);
          break;
        case Arg::Two:
          ok = r.get_int(&a) && r.get_int(&b);
          break;
      }
      if (ok) {
        if (swap && s->foreground) a = fore_index(a);
        s->call(a, b, f, p);
      } else {
        bad(key);
      }
    }
  }
  return 0;
}

int gobj_print_meta() {
  const char* env = getenv("METAOUT");
  const std::string name = (env && *env) ? env : "zor.meta";
  const std::vector<drawable>& objs = gget_objs();
  if (objs.empty()) {
    MESS_print(MESS_WARN, "gobj_print_meta: No redraw data to make metafile from\n");
    return -1;
  }
  const int old_type = mt.meta_type;
  mt.meta_type = 0;
  if (gmeta_open_file(name.c_str()) < 0) {
    gerr_printf("gprint_meta", "unable to open metafile\n");
    mt.meta_type = old_type;
    return -1;
  }
  if (gget_inverse()) out_str("INV 1\n");
  for (const drawable& d : objs) write_obj(d);
  const int status = gmeta_close_file();
  mt.meta_type = old_type;
  return status == 0 ? 0 : -1;
}
