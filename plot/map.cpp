// Map overlays.
#include "plot/map.h"

#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/files.h"
#include "base/flag.h"
#include "base/mess.h"
#include "base/resrc.h"
#include "base/string.h"
#include "base/tools.h"
#include "base/workers.h"
#include "geo/maptran.h"
#include "gks/colors.h"
#include "gks/gks_img.h"
#include "gks/gks_meta.h"
#include "gks/gph.h"
#include "plot/plt_tool.h"
#include "plot/rawfile.h"
#include "plot/stn_plot.h"

namespace {

constexpr float MISSING = -9999.0f;
// Latitude/longitude spacings finer than this would draw thousands of lines
// (and take minutes); they are refused.
constexpr float MIN_SPACING = 0.01f;

struct MapState {
  std::string map_name;
  // Lines every 10 degrees unless the plot parameters say otherwise
  // ("lalo=0" turns them off).
  float latln = 10.0f;
  float lonln = 10.0f;
  int dot = 0;
  int extra = 0;
  int over = 4;
  int reg_found = 1;
  bool fill = false;
  int plot_limit = 1;
  std::string list;
};

MapState ms;

bool earth_proj(int proj) { return proj >= 1 && proj <= 9; }

MAP_limits limits() {
  MAP_limits l;
  MAP_get_limits(&l);
  return l;
}

// Width of the map's seam at height y: how far apart the two images of one
// point on either side of the seam lie. 0 for maps without a seam.
float seam_width(int proj, float y) {
  switch (proj) {
    case 2: return 360.0f;
    case 3: return 400.31555f;
    case 4: return 1000.0f;
    case 7: {
      const float r = y / 63.713f;
      const float q = 1.0f - r * r;
      return q > 0.0f ? 254.852f * std::sqrt(q) : 0.0f;
    }
    default: return 0.0f;
  }
}

void draw_run(std::vector<Gpt>& run) {
  if (run.size() >= 2) {
    if (ms.fill) {
      gfill_area(int(run.size()), run.data());
    } else {
      gpolyline(int(run.size()), run.data());
    }
  }
  run.clear();
}

// The segments of one map file: their latitude/longitude points one after
// the other, and where each segment ends.
struct Segments {
  std::vector<Gpt> pts;
  std::vector<size_t> ends;
  void end_segment() { ends.push_back(pts.size()); }
};

// Projects every point of the segments and draws each segment's runs of
// valid points in file order, split where a segment crosses the map's seam.
// The segments go in chunks of some thousand points: the threads project
// chunks (each worker with the caller's projection state) while the calling
// thread, once it has a task of its own, draws those already projected, in
// order, and projects too when none is ready. Only the calling thread draws.
void draw_segments(const Segments& segs) {
  const size_t n = segs.pts.size();
  std::vector<Gpt> xy(n);
  std::vector<uint8_t> ok(n, 0);
  const int proj = MAP_get_proj();
  const auto project = [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      float x = MISSING, y = MISSING;
      ok[i] = MAP_tran(segs.pts[i].x, segs.pts[i].y, &x, &y) == 1 && x != MISSING;
      xy[i] = Gpt{x, y};
    }
  };
  std::vector<Gpt> run;
  const auto draw = [&](size_t first, size_t last) {  // segments [first, last)
    for (size_t s = first; s < last; ++s) {
      run.clear();
      bool prev_valid = false;
      float px = 0.0f;
      for (size_t i = s == 0 ? 0 : segs.ends[s - 1], end = segs.ends[s]; i < end; ++i) {
        if (!ok[i]) {
          draw_run(run);
          prev_valid = false;
          continue;
        }
        const float x = xy[i].x, y = xy[i].y;
        if (prev_valid && std::fabs(x - px) > 20.0f) {
          const float w = seam_width(proj, y);
          run.push_back(Gpt{x > px ? x - w : x + w, y});
          draw_run(run);
        }
        run.push_back(Gpt{x, y});
        px = x;
        prev_valid = true;
      }
      draw_run(run);
    }
  };
  const int threads = WORK_threads();
  if (threads <= 1 || n < 8192) {
    project(0, n);
    draw(0, segs.ends.size());
    return;
  }
  // Chunks of whole segments: chunk c holds segments [first[c], first[c + 1]).
  constexpr size_t kChunkPoints = 4096;
  std::vector<size_t> first{0};
  for (size_t s = 0, since = 0; s < segs.ends.size(); ++s) {
    since += segs.ends[s] - (s == 0 ? 0 : segs.ends[s - 1]);
    if (since >= kChunkPoints || s + 1 == segs.ends.size()) {
      first.push_back(s + 1);
      since = 0;
    }
  }
  const size_t chunks = first.size() - 1;
  const auto chunk_points = [&](size_t c, size_t* begin, size_t* end) {
    *begin = first[c] == 0 ? 0 : segs.ends[first[c] - 1];
    *end = segs.ends[first[c + 1] - 1];
  };
  std::vector<std::atomic<bool>> ready(chunks);  // false until projected
  std::atomic<size_t> next{0};
  size_t drawn = 0;  // chunks drawn, by the calling thread alone
  const std::shared_ptr<const MAP_state> state = MAP_get_state();
  const std::thread::id caller = std::this_thread::get_id();
  WORK_run(threads, [&](int) {
    const bool drawer = std::this_thread::get_id() == caller;
    if (!drawer) MAP_set_state(*state);
    for (;;) {
      if (drawer) {
        for (; drawn < chunks && ready[drawn].load(std::memory_order_acquire); ++drawn)
          draw(first[drawn], first[drawn + 1]);
        if (drawn == chunks) return;
      }
      const size_t c = next.fetch_add(1);
      if (c < chunks) {
        size_t begin, end;
        chunk_points(c, &begin, &end);
        project(begin, end);
        ready[c].store(true, std::memory_order_release);
      } else if (!drawer) {
        return;
      } else {
        std::this_thread::yield();  // the last chunks are being projected
      }
    }
  });
  // The workers may have taken every task before the calling thread took
  // one: what it did not draw then, it draws now.
  for (; drawn < chunks; ++drawn) draw(first[drawn], first[drawn + 1]);
}

// The first header of a map file decides its form: a text line of six
// numbers makes a text file.
bool read_text_header(FILE* f, int* count) {
  short n = 0;
  float a, b, c, d;
  long id;
  if (fscanf(f, "%hd %f %f %f %f %ld", &n, &a, &b, &c, &d, &id) != 6) return false;
  *count = n;
  return true;
}

// The segments of a map file are read to its end (or to the first damaged
// segment, drawn as far as it goes), then drawn.
int map_text(FILE* f, int count) {
  Segments segs;
  int status = 0;
  for (;;) {
    // A count of 0 ends the file; a negative count cannot be a segment and
    // ends it too.
    if (count <= 0) break;
    bool whole = true;
    for (int i = 0; i < count; ++i) {
      Gpt p;
      if (fscanf(f, "%f %f", &p.x, &p.y) != 2) {
        whole = false;
        break;
      }
      segs.pts.push_back(p);
    }
    segs.end_segment();
    if (!whole || !read_text_header(f, &count)) {
      status = -1;
      break;
    }
  }
  draw_segments(segs);
  return status;
}

// A binary map file: segments of a 22-byte header (the point count, big
// endian, first) and that many (latitude, longitude) pairs of big-endian
// floats; a count of 0 ends the file. The file is read in large pieces and
// the segments taken from memory.
int map_binary(FILE* f) {
  constexpr size_t kPiece = size_t(1) << 16;
  std::vector<uint8_t> bytes;
  size_t at = 0;  // the next unread byte of `bytes`
  bool end = false;
  // At least n bytes from `at` on, unless the file ends first.
  const auto have = [&](size_t n) {
    while (bytes.size() - at < n && !end) {
      if (at >= kPiece) {
        bytes.erase(bytes.begin(), bytes.begin() + long(at));
        at = 0;
      }
      const size_t old = bytes.size();
      bytes.resize(old + kPiece);
      const size_t got = fread(bytes.data() + old, 1, kPiece, f);
      bytes.resize(old + got);
      end = got == 0;
    }
    return bytes.size() - at >= n;
  };
  Segments segs;
  // Room for every point of a regular file at once (no growing copies).
  struct stat st {};
  if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    segs.pts.reserve(std::min<size_t>(size_t(st.st_size) / 8, size_t(1) << 22));
  int status = 0;
  for (;;) {
    if (!have(22)) {
      status = -1;
      break;
    }
    const int count = get_be16(&bytes[at]);
    at += 22;
    if (count == 0) break;
    const size_t want = size_t(count) * 8;
    have(want);
    const size_t got = std::min(want, (bytes.size() - at) / 8 * 8);
    for (size_t i = 0; i < got; i += 8) {
      uint32_t la = get_be32(&bytes[at + i]), lo = get_be32(&bytes[at + i + 4]);
      Gpt p;
      memcpy(&p.x, &la, 4);
      memcpy(&p.y, &lo, 4);
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) p.x = MISSING;
      segs.pts.push_back(p);
    }
    segs.end_segment();
    at += got;
    if (got != want) {
      status = -1;
      break;
    }
  }
  draw_segments(segs);
  return status;
}

void reset_attributes() {
  GPH_line_attr(nullptr);
  GPH_fill_attr(nullptr);
  GPH_text_attr(nullptr, 1.0f);
}

// Latitude/longitude line attributes: the color_line resource over the
// default, and the label height.
Gattribs line_attribs(const char* entry_attr, float* height) {
  Gattribs a;
  ATTRIB_init(&a);
  const int proj = MAP_get_proj();
  if (earth_proj(proj)) {
    a.style = 4;
    ATTRIB_get("color_line", "magenta:s4", &a);
    *height = 0.018f * MAP_get_vert();
  } else {
    ATTRIB_get("color_line", "red", &a);
    *height = 0.015f;
  }
  if (entry_attr && *entry_attr) ATTRIB_parse(entry_attr, &a);
  return a;
}

void apply_line_attribs(const Gattribs& a, float height) {
  GPH_line_attr(&a);
  GPH_text_attr(&a, height);
}

int draw_latlon(float dlat, float dlon, const char* attr) {
  float height = 0.0f;
  const Gattribs a = line_attribs(attr, &height);
  if (a.color == -1) return -1;
  apply_line_attribs(a, height);
  const int r = MAP_lines(dlat, dlon);
  reset_attributes();
  return r;
}

// An entry whose file name is empty or too long to be one.
int bad_entry(const char* body) {
  MESS_print(MESS_WARN, "MAP_process: Bad map list entry: %s\n", body);
  return -1;
}

int process_map_file(const char* body) {
  char name[FILE_NAME_SIZE];
  const char* colon = strchr(body, ':');
  const size_t len = colon ? size_t(colon - body) : strlen(body);
  if (len == 0 || len >= sizeof name) return bad_entry(body);
  memcpy(name, body, len);
  name[len] = '\0';
  GPH_line_attr(nullptr);
  GPH_fill_attr(nullptr);
  Gattribs a;
  ATTRIB_init(&a);
  if (colon && colon[1]) {
    ATTRIB_parse(colon + 1, &a);
  } else {
    ATTRIB_get("color_map", "red", &a);
  }
  if (a.color == -1) return 1;
  std::string looked;
  const std::string path = FILE_find_user_file(name, &looked);
  FILE_handle f(path.empty() ? nullptr : FILE_open_data(path.c_str(), "rb"));
  if (!f) {
    MESS_print(MESS_WARN, "MAP_process: Map file not found: %s (looked in %s)\n", name,
               path.empty() ? looked.c_str() : path.c_str());
    return -1;
  }
  GPH_line_attr(&a);
  GPH_fill_attr(&a);
  ms.fill = a.fill_pat != -9999;
  PLT_mess("Map: %s", name);
  MAP_map(f.get());
  ms.fill = false;
  GPH_line_attr(nullptr);
  GPH_fill_attr(nullptr);
  return 0;
}

// "im:NAME[:COLOUR:X:Y]" and "if:..." image overlays.
int process_image(const char* body, bool normalised) {
  char name[FILE_NAME_SIZE] = "";
  char colour[CLR_NAME_LEN] = "";
  int x = 0, y = 0;
  const char* colon = strchr(body, ':');
  const size_t len = colon ? size_t(colon - body) : strlen(body);
  if (len == 0 || len >= sizeof name) return bad_entry(body);
  memcpy(name, body, len);
  if (colon) {
    if (colon[1] == ':') {
      sscanf(colon, "::%d:%d", &x, &y);
    } else {
      sscanf(colon, ":%19[^:]:%d:%d", colour, &x, &y);
    }
  }
  std::string looked;
  const std::string path = FILE_find_user_file(name, &looked, "image_path");
  PLT_mess("Map-image: %s", name);
  if (path.empty()) {
    MESS_print(MESS_WARN, "MAP_process: Image file not found: %s (looked in %s)\n", name, looked.c_str());
    return -1;
  }
  // "if:" images are placed on the page, "im:" images on the map.
  if (normalised) GPH_trans(1);
  const int r = goverlay_image_file(path.c_str(), colour, x, y);
  GPH_trans(2);
  if (r != 0) {
    MESS_print(MESS_WARN, "MAP_process: Unable to read image file: %s\n", path.c_str());
    return -1;
  }
  return 0;
}

int process_lalo(const char* body) {
  // "lalo" and one separator, then DLAT[:DLON][:ATTRIBUTES].
  float dlat = 5.0f, dlon = MISSING;
  const char* p = body[4] ? body + 5 : body + 4;
  const char* attr = nullptr;
  int n1 = 0, n2 = 0;
  const int got = sscanf(p, "%f%n:%f%n", &dlat, &n1, &dlon, &n2);
  if (got <= 0) {
    dlat = 5.0f;
    attr = *p == ':' ? p + 1 : nullptr;
  } else if (got == 1) {
    attr = p[n1] == ':' ? p + n1 + 1 : nullptr;
  } else {
    attr = p[n2] == ':' ? p + n2 + 1 : nullptr;
  }
  if (got < 2) dlon = dlat;
  PLT_mess("Map-lalo: %.1f,%.1f", double(dlat), double(dlon));
  return draw_latlon(dlat, dlon, attr) < 0 ? 1 : 0;
}

// The scale gates in front of an entry body; null when a gate skips the
// entry.
const char* pass_gates(const char* p) {
  const float v = MAP_get_vert();
  auto next = [](const char* s) -> const char* {
    const char* c = strchr(s, ':');
    return c ? c + 1 : s + strlen(s);
  };
  auto splus = [&](const char*& s) {
    if (strnicmp(s, "s+", 2) != 0) return true;
    const float a = float(atof(s + 2));
    s = next(s);
    return !(v < a);
  };
  auto greater = [&](const char*& s) {
    if (*s != '>') return true;
    float a = 0.0f, b = 0.0f;
    const int n = sscanf(s + 1, "%f<%f", &a, &b);
    s = next(s);
    return !(n >= 1 && v < a) && !(n == 2 && v > b);
  };
  if (!splus(p) || !greater(p)) return nullptr;
  if (strnicmp(p, "s-", 2) == 0) {
    const float a = float(atof(p + 2));
    p = next(p);
    if (v > a) return nullptr;
  }
  if (*p == '<') {
    float a = 0.0f, b = 0.0f;
    const int n = sscanf(p + 1, "%f>%f", &a, &b);
    p = next(p);
    if ((n >= 1 && v > a) || (n == 2 && v < b)) return nullptr;
  }
  if (!splus(p) || !greater(p)) return nullptr;
  return p;
}

void region_header(const char* text) {
  if (ms.reg_found == 2 || ms.reg_found == -1) {
    ms.reg_found = -1;
    return;
  }
  float v[5] = {0.0f, 0.0f, 0.0f, 0.0f, 1000.0f};
  const int n = sscanf(text + 1, "%f,%f,%f,%f,%f", &v[0], &v[1], &v[2], &v[3], &v[4]);
  bool match = true;
  if (n >= 4) {
    if (v[0] > v[1]) std::swap(v[0], v[1]);
    if (v[2] > v[3]) std::swap(v[2], v[3]);
    const float clat = MAP_get_clat();
    float clon = MAP_get_clon();
    if (clon > 180.0f) clon -= 360.0f;
    if (clon < -180.0f) clon += 360.0f;
    match = clat >= v[0] && clat <= v[1] && clon >= v[2] && clon <= v[3] && MAP_get_vert() <= v[4];
  }
  if (match) {
    ms.reg_found = 2;
  } else if (ms.reg_found == 1) {
    ms.reg_found = 0;
  }
}

// The entries of a list file; the number that failed (the file itself
// counts as one when it cannot be opened).
int process_list_file(const char* name) {
  std::string looked;
  const std::string path = FILE_find_user_file(name, &looked);
  FILE_handle f(path.empty() ? nullptr : FILE_open_data(path.c_str(), "r"));
  if (!f) {
    MESS_print(MESS_WARN, "MAP_draw: Unable to open map list file: %s (looked in %s)\n", name,
               path.empty() ? looked.c_str() : path.c_str());
    return 1;
  }
  int failed = 0;
  char token[512];
  while (fscanf(f.get(), "%511s", token) == 1) failed += MAP_process(token) < 0;
  return failed;
}

// Text at a world point of the current transform.
void label_at(float x, float y, const char* text) {
  Gpt p{x, y};
  GPH_pprint(&p, text);
}

void circle_label(float lat, char* buf, size_t size) {
  if (lat == 0.0f) {
    snprintf(buf, size, "EQ");
  } else if (lat > 0.0f) {
    snprintf(buf, size, "%1.0fN", double(lat));
  } else {
    snprintf(buf, size, "%1.0fS", double(-lat));
  }
}

void meridian_label(float lon, char* buf, size_t size) {
  if (lon == 0.0f) {
    snprintf(buf, size, "PM");
  } else if (std::fabs(lon) == 180.0f) {
    snprintf(buf, size, "DL");
  } else if (lon > 0.0f) {
    snprintf(buf, size, "%1.0fE", double(lon));
  } else {
    snprintf(buf, size, "%1.0fW", double(-lon));
  }
}

// One latitude circle, in 2.5-degree segments.
void draw_circle(float lat, const MAP_limits& lim, float lw, std::vector<Gpt>& run) {
  const int proj = MAP_get_proj();
  char text[16];
  circle_label(lat, text, sizeof text);
  run.clear();
  float x1 = MISSING, y1 = MISSING;
  bool v1 = MAP_tran(lat, -180.0f, &x1, &y1) == 1 && x1 != MISSING;
  for (int k = 1; k <= 144; ++k) {
    const float lon = -180.0f + 2.5f * float(k);
    float x2 = MISSING, y2 = MISSING;
    const bool v2 = MAP_tran(lat, lon, &x2, &y2) == 1 && x2 != MISSING;
    if (!v1 || !v2) {
      draw_run(run);
    } else if (std::fabs(x2 - x1) > 50.0f) {
      // The segment crosses the seam: draw it once from each side.
      draw_run(run);
      const float w = seam_width(proj, y2);
      const float s = x2 > x1 ? -w : w;
      Gpt a[2] = {{x1, y1}, {x2 + s, y2}};
      Gpt b[2] = {{x1 - s, y1}, {x2, y2}};
      gpolyline(2, a);
      gpolyline(2, b);
    } else {
      if (run.empty()) run.push_back(Gpt{x1, y1});
      run.push_back(Gpt{x2, y2});
      if ((x1 <= lim.x_min) != (x2 <= lim.x_min)) {
        const float y = y1 + (y2 - y1) * (lim.x_min - x1) / (x2 - x1);
        if (y > lim.y_min && y < lim.y_max) {
          GPH_text_align(1, 3);
          label_at(lim.x_min + lw, y, text);
        }
      }
    }
    x1 = x2;
    y1 = y2;
    v1 = v2;
  }
  draw_run(run);
}

// One meridian from south to north in steps of dlat.
void draw_meridian(float lon, float dlat, const MAP_limits& lim, float lw, std::vector<Gpt>& run) {
  const int proj = MAP_get_proj();
  float first = -90.0f, last = 90.0f;
  if (proj == 1 || proj == 9 || proj == 4) {
    last = std::trunc(89.0f / dlat) * dlat;
    first = -last;
  }
  char text[16];
  meridian_label(lon, text, sizeof text);
  run.clear();
  float x1 = MISSING, y1 = MISSING;
  bool v1 = MAP_tran(first, lon, &x1, &y1) == 1 && x1 != MISSING;
  const int steps = int(std::floor((last - first) / dlat + 1e-4f));
  for (int k = 1; k <= steps; ++k) {
    const float lat = first + dlat * float(k);
    float x2 = MISSING, y2 = MISSING;
    const bool v2 = MAP_tran(lat, lon, &x2, &y2) == 1 && x2 != MISSING;
    if (!v1 || !v2) {
      draw_run(run);
    } else {
      if (run.empty()) run.push_back(Gpt{x1, y1});
      run.push_back(Gpt{x2, y2});
      if ((y1 <= lim.y_min) != (y2 <= lim.y_min)) {
        const float x = x1 + (x2 - x1) * (lim.y_min - y1) / (y2 - y1);
        if (x > lim.x_min && x < lim.x_max) {
          GPH_text_align(2, 4);
          label_at(x, lim.y_min + lw, text);
        }
      }
    }
    x1 = x2;
    y1 = y2;
    v1 = v2;
  }
  draw_run(run);
}

bool inside(const MAP_limits& lim, float x, float y) {
  return x > lim.x_min && x < lim.x_max && y > lim.y_min && y < lim.y_max;
}

void extra_labels(float dlat, float dlon, const MAP_limits& lim) {
  const float e = float(ms.extra);
  char text[16];
  GPH_text_align(2, 3);
  const float lon0 = std::trunc((e * std::trunc(-179.0f / e) - e / 2.0f) / dlon) * dlon - dlon / 2.0f;
  auto label_circle = [&](float lat) {
    circle_label(lat, text, sizeof text);
    for (int k = 0; lon0 + float(k) * e <= 180.0f; ++k) {
      const float lon = lon0 + float(k) * e;
      float x, y;
      if (MAP_tran(lat, lon, &x, &y) == 1 && inside(lim, x, y)) label_at(x, y, text);
    }
  };
  for (int k = 0; float(k) * dlat < 90.0f; ++k) label_circle(float(k) * dlat);
  for (int k = 1; -float(k) * dlat > -90.0f; ++k) label_circle(-float(k) * dlat);
  const float lat0 = std::trunc((e * std::trunc(-89.0f / e) - e / 2.0f) / dlat) * dlat - dlat / 2.0f;
  auto label_meridian = [&](float lon) {
    meridian_label(lon, text, sizeof text);
    for (int k = 0; lat0 + float(k) * e < 90.0f; ++k) {
      const float lat = lat0 + float(k) * e;
      float x, y;
      if (MAP_tran(lat, lon, &x, &y) == 1 && inside(lim, x, y)) label_at(x, y, text);
    }
  };
  for (int k = 0; float(k) * dlon <= 180.0f; ++k) label_meridian(float(k) * dlon);
  for (int k = 1; -float(k) * dlon > -180.0f; ++k) label_meridian(-float(k) * dlon);
}

void dots() {
  const float d = float(ms.dot);
  const float lat0 = d * std::trunc(-79.0f / d), lon0 = d * std::trunc(-179.0f / d);
  for (int i = 0; lat0 + float(i) * d < 80.0f; ++i) {
    const float lat = lat0 + float(i) * d;
    for (int j = 0; lon0 + float(j) * d <= 180.0f; ++j) {
      const float lon = lon0 + float(j) * d;
      float x1, y1, x2, y2;
      if (MAP_tran(lat, lon - 0.1f, &x1, &y1) == 1 && MAP_tran(lat, lon + 0.1f, &x2, &y2) == 1 &&
          x1 != MISSING && x2 != MISSING && std::fabs(x2 - x1) < 5.0f)
        GPH_line(x1, y1, x2, y2);
      if (MAP_tran(lat - 0.1f, lon, &x1, &y1) == 1 && MAP_tran(lat + 0.1f, lon, &x2, &y2) == 1 &&
          x1 != MISSING && x2 != MISSING && std::fabs(x2 - x1) < 5.0f)
        GPH_line(x1, y1, x2, y2);
    }
  }
}

// Straight lines of the graph coordinates, numbered below and left of the
// plot view.
int graph_lines(float dlat, float dlon) {
  Domain d;
  MAP_get_domain(&d);
  const int proj = d.proj;
  if (d.clat == MISSING || d.clon == MISSING || d.dx == MISSING || d.dy == MISSING) return -1;
  const MAP_limits lim = limits();
  Glim view;
  GPH_get_view(2, &view);
  char num[32];
  const float th = 0.015f;

  auto start = [](float c, float s) { return s < 0.0f ? std::trunc(c / s) * s : c; };
  auto count = [](float extent, float step) { return int(std::floor(std::fabs(extent) / step + 1e-4f)); };

  const float sx = std::fabs(dlat);
  const float x0 = start(d.clat, dlat);
  const int nxl = count(d.clat + d.dx - x0, sx);
  const float xdir = d.dx < 0.0f ? -1.0f : 1.0f;
  for (int k = 0; k <= nxl; ++k) {
    const float xv = x0 + xdir * sx * float(k);
    float x = MISSING, y = MISSING;
    MAP_tran(xv, d.clon, &x, &y);
    if (x == MISSING) continue;
    GPH_trans(2);
    GPH_line(x, lim.y_min, x, lim.y_max);
    if (proj != 24) {
      GPH_trans(1);
      gset_char_ht(th);
      GPH_text_align(2, 1);
      label_at(xW_trans(x, 2, 1), view.y_min - 0.005f, set_num(num, "2.2.0", xv));
    }
  }
  const float sy = std::fabs(dlon);
  const float y0 = start(d.clon, dlon);
  const float ydir = (proj == 22 || proj == 41 || d.dy < 0.0f) ? -1.0f : 1.0f;
  const int nyl = count(d.clon + d.dy - y0, sy);
  for (int k = 0; k <= nyl; ++k) {
    const float yv = y0 + ydir * sy * float(k);
    float x = MISSING, y = MISSING;
    MAP_tran(d.clat, yv, &x, &y);
    if (y == MISSING) continue;
    GPH_trans(2);
    GPH_line(lim.x_min, y, lim.x_max, y);
    GPH_trans(1);
    gset_char_ht(th);
    GPH_text_align(3, 3);
    label_at(view.x_min - 0.005f, yW_trans(y, 2, 1), set_num(num, "2.2.0", yv));
  }
  GPH_trans(2);
  return 0;
}

}  // namespace

void MAP_reset_overlays() { ms = MapState{}; }

int MAP_setup(const Domain* domain) {
  MAP_domain(domain);
  const MAP_limits l = limits();
  Glim w;
  w.x_min = l.x_min;
  w.x_max = l.x_max;
  w.y_min = l.y_min;
  w.y_max = l.y_max;
  GPH_win(2, &w);
  GPH_trans(2);
  return 0;
}

float MAP_get_vert() {
  Glim w;
  GPH_get_win(2, &w);
  return w.y_max - w.y_min;
}

int MAP_set_name(const char* name) {
  ms.map_name = name ? name : "";
  return 0;
}

int MAP_set_plot_limit(int limit) {
  ms.plot_limit = limit;
  return 0;
}

int MAP_latlon(float dlat, float dlon, int dot, int extra) {
  ms.latln = dlat;
  ms.lonln = dlon;
  ms.dot = dot;
  ms.extra = extra;
  return 0;
}

int MAP_get_latlon(float* dlat, float* dlon) {
  if (dlat) *dlat = ms.latln;
  if (dlon) *dlon = ms.lonln;
  return 0;
}

const char* MAP_get_list() {
  const char* res = RES_get("map_file");
  if (res && *res) {
    ms.list = res;
  } else if (!ms.map_name.empty()) {
    ms.list = ms.map_name;
  } else {
    const float clat = MAP_get_clat();
    float clon = MAP_get_clon();
    if (clon > 180.0f) clon -= 360.0f;
    if (clon < -180.0f) clon += 360.0f;
    const bool america = clat > 25.0f && clat < 80.0f && clon > -160.0f && clon < -65.0f;
    ms.list = america && MAP_get_vert() < 75.0f ? "zor.map" : "cont.map,country.map";
  }
  return ms.list.c_str();
}

namespace {

// What a pass of the map list draws depends on: the list, the pass, the
// line settings, the current domain and the data path. Entries that draw
// other files (image, metafile and station data overlays, list files) may
// change between frames: a list holding them is drawn anew every time.
std::string overlay_key(const std::string& list, int pass) {
  for (const char* kind : {"im:", "if:", "mf:", "rf:", "fi:"}) {
    for (size_t at = 0; (at = list.find(':', at)) != std::string::npos; ++at) {
      if (at >= 2 && strnicmp(list.c_str() + at - 2, kind, 3) == 0) return "";
    }
  }
  Domain d;
  MAP_get_domain(&d);
  std::string key = "map\n" + list + '\n' + std::to_string(pass);
  char nums[160];
  snprintf(nums, sizeof nums, "\n%a %a %d %d %d %d", double(ms.latln), double(ms.lonln), ms.dot, ms.extra,
           int(ms.fill), ms.plot_limit);
  key += nums;
  key += '\n' + DOM_string(&d);
  const char* path = RES_get("file_path");
  key += '\n';
  key += path ? path : "";
  return key;
}

// Draws the entries of the list; the number that failed.
int draw_list(const std::string& list) {
  ms.reg_found = 1;
  int failed = 0;
  for (const std::string& item : parse_string(list, ',')) {
    if (item.empty()) continue;
    if (strnicmp(item.c_str(), "fi:", 3) == 0) {
      failed += process_list_file(item.c_str() + 3);
    } else {
      failed += MAP_process(item.c_str()) < 0;
    }
  }
  if (ms.latln > 0.0f) draw_latlon(ms.latln, ms.lonln, nullptr);
  return failed;
}

}  // namespace

int MAP_draw(int pass) {
  if (!FLAG_getplot(8)) return -1;
  ms.over = pass;
  GPH_line_attr(nullptr);
  GPH_text_font(nullptr);
  const std::string list = MAP_get_list();
  // The same outlines and lines on the same picture state: put back the
  // pixels of the last drawing instead of drawing again.
  const std::string key = overlay_key(list, pass);
  if (!key.empty() && gbegin_overlay(key.c_str())) return 0;
  const int failed = draw_list(list);
  if (!key.empty()) gend_overlay();
  if (failed == 0) return 0;
  PLT_set_map_failed();
  return -1;
}

int MAP_process(const char* entry) {
  if (!entry || !*entry) return 1;
  int bit = 4;
  if (*entry == '-') {
    bit = 1;
    ++entry;
  } else if (*entry == '+') {
    bit = 2;
    ++entry;
  }
  // Region headers steer every pass alike, whatever their prefix.
  if (*entry == '[') {
    region_header(entry);
    return 1;
  }
  if (ms.reg_found != 1 && ms.reg_found != 2) return 1;
  if (!(bit & ms.over)) return 1;
  const char* body = pass_gates(entry);
  if (!body || !*body) return 1;
  if (strnicmp(body, "im:", 3) == 0) return process_image(body + 3, false);
  if (strnicmp(body, "if:", 3) == 0) return process_image(body + 3, true);
  if (strnicmp(body, "mf:", 3) == 0) {
    PLT_mess("Map-metafile: %s", body + 3);
    std::string looked;
    const std::string path = FILE_find_user_file(body + 3, &looked);
    if (path.empty()) {
      MESS_print(MESS_WARN, "MAP_process: Metafile not found: %s (looked in %s)\n", body + 3, looked.c_str());
      return -1;
    }
    return gread_metafile(path.c_str());
  }
  if (strnicmp(body, "rf:", 3) == 0) {
    // "rf:FILE:WORDS" chooses what to draw; a last part that is not a list
    // of such words belongs to the file name.
    std::string name = body + 3;
    unsigned what = 0;
    const size_t colon = name.rfind(':');
    if (colon != std::string::npos) {
      what = STN_parse_what(name.c_str() + colon + 1);
      if (what) name.resize(colon);
    }
    std::string looked;
    const std::string path = FILE_find_user_file(name.c_str(), &looked);
    PLT_mess("Map-rawfile: %s", body + 3);
    if (path.empty()) {
      MESS_print(MESS_WARN, "MAP_process: Station data file not found: %s (looked in %s)\n", name.c_str(),
                 looked.c_str());
      return -1;
    }
    const int drawn = RAW_plot_what(path.c_str(), what, 0);
    return drawn > 0 ? 0 : drawn == 0 ? 1 : -1;
  }
  if (strnicmp(body, "lalo", 4) == 0) return process_lalo(body);
  return process_map_file(body);
}

int MAP_map(FILE* file) {
  if (!file || !earth_proj(MAP_get_proj())) return 1;
  const long start = ftell(file);
  int count = 0;
  if (read_text_header(file, &count)) return map_text(file, count);
  if (start < 0 || fseek(file, start, SEEK_SET) != 0) return -1;
  return map_binary(file);
}

int MAP_lines(float dlat, float dlon) {
  if (dlat == MISSING || dlon == MISSING || !std::isfinite(dlat) || !std::isfinite(dlon)) return -1;
  const int proj = MAP_get_proj();
  if (!earth_proj(proj)) {
    if (std::fabs(dlat) < MIN_SPACING || std::fabs(dlon) < MIN_SPACING) return -1;
    return graph_lines(dlat, dlon);
  }
  // Spacings of zero or below draw nothing; so do spacings so fine that
  // they would blacken the map.
  if (dlat < MIN_SPACING || dlon < MIN_SPACING) return -1;
  const MAP_limits lim = limits();
  const float lw = 0.01f * (lim.x_max - lim.x_min);
  std::vector<Gpt> run;
  for (int k = 0; float(k) * dlat < 90.0f; ++k) draw_circle(float(k) * dlat, lim, lw, run);
  for (int k = 1; -float(k) * dlat > -90.0f; ++k) draw_circle(-float(k) * dlat, lim, lw, run);
  for (int k = 0; float(k) * dlon <= 180.0f; ++k) draw_meridian(float(k) * dlon, dlat, lim, lw, run);
  for (int k = 1; -float(k) * dlon > -180.0f; ++k) draw_meridian(-float(k) * dlon, dlat, lim, lw, run);
  if (ms.extra > 0) extra_labels(dlat, dlon, lim);
  if (ms.dot > 0) dots();
  reset_attributes();
  return 0;
}
