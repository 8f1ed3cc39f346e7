// Station models and their parts, laid out around the station position in
// units of the text height h:
//
//            temperature   pressure
//   visibility  weather  O  value or text
//            dew point     station
//
// The sky cover circle O sits on the station, the wind barb's shaft leaves
// it towards the direction the wind blows from.
#include "plot/stn_plot.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>

#include "base/cty_tool.h"
#include "base/mess.h"
#include "base/resrc.h"
#include "base/string.h"
#include "geo/maptran.h"
#include "gks/colors.h"
#include "gks/gks_font.h"
#include "gks/gph.h"
#include "plot/map.h"
#include "plot/metar.h"
#include "plot/rawfile.h"

namespace {

constexpr float MISSING = -9999.0f;
constexpr int MISSING_I = -9999;
constexpr float PI = 3.14159265358979f;

struct Settings {
  float hours = 1.0f;
  char units = 'F';
};
Settings settings;
std::vector<STN_drawn> last_drawn;

// Parts of the drawing of one station, h = text height.
constexpr float RADIUS = 0.45f;  // sky circle
constexpr float GAP = 0.3f;      // between the circle and the texts
constexpr float SHAFT = 2.6f;    // barb shaft beyond the circle
constexpr float FEATHER = 1.0f;  // full barb
constexpr float SPACING = 0.3f;  // between barbs along the shaft

struct Box {
  float x0, y0, x1, y1;
  void add(float x, float y) {
    x0 = std::min(x0, x);
    x1 = std::max(x1, x);
    y0 = std::min(y0, y);
    y1 = std::max(y1, y);
  }
  bool overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

// A text part: string, anchor and alignment.
struct TextPart {
  std::string s;
  float x = 0, y = 0;
  int hor = 1, vert = 3;
};

// The meteorological symbol of a present weather group, drawn from the
// symbol font "meteo" (character codes of its glyphs: 33 drizzle, 34 rain,
// 35 snow, 36 ice pellets, 45 a bar, 95 haze, 96 the freezing mark, 124
// thunderstorm). Pieces are strings placed relative to the symbol's centre
// in units of h; `flip` draws the piece upside down.
struct Piece {
  const char* s;
  float dx, dy;
  bool flip;
};
struct Symbol {
  Piece p[3];
  int n;
  float width;  // in h
};

// Rank and symbol of one group; 0 when it has no symbol.
int weather_symbol(const std::string& g, Symbol* sym) {
  std::string s = g;
  int intensity = 1;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    intensity = s[0] == '-' ? 0 : 2;
    s.erase(0, 1);
  } else if (s.rfind("VC", 0) == 0) {
    s.erase(0, 2);
    intensity = 0;
  }
  auto has = [&](const char* code) {
    for (size_t i = 0; i + 1 < s.size(); i += 2)
      if (s.compare(i, 2, code) == 0) return true;
    return false;
  };
  static const char* const rain[] = {"\"", "\"\"", "\"\"\""};
  static const char* const snow[] = {"#", "##", "###"};
  static const char* const drizzle[] = {"!", "!!", "!!!"};
  Symbol out{};
  int rank = 0;
  const char* precip = has("SN") ? "#" : has("RA") || has("DZ") ? "\"" : nullptr;
  if (has("TS")) {
    out = {{{"|", 0, 0, false}}, 1, 1.0f};
    rank = 10;
  } else if (has("FZ") && (has("RA") || has("DZ"))) {
    out = {{{"`", 0, 0, false}, {has("RA") ? "\"" : "!", 0, 0, false}}, 2, 1.2f};
    rank = 9;
  } else if (has("SH") && precip) {
    out = {{{precip, 0, 0.35f, false}, {"$", 0, -0.4f, true}}, 2, 0.8f};
    rank = 8;
  } else if (has("SN")) {
    out = {{{snow[intensity], 0, 0, false}}, 1, 0.8f * float(intensity + 1)};
    rank = 7;
  } else if (has("RA")) {
    out = {{{rain[intensity], 0, 0, false}}, 1, 0.6f * float(intensity + 1)};
    rank = 6;
  } else if (has("DZ")) {
    out = {{{drizzle[intensity], 0, 0, false}}, 1, 0.6f * float(intensity + 1)};
    rank = 5;
  } else if (has("PL") || has("GR") || has("GS")) {
    out = {{{"$", 0, 0, false}}, 1, 0.8f};
    rank = 4;
  } else if (has("FG")) {
    out = {{{"-", 0, 0.3f, false}, {"-", 0, 0, false}, {"-", 0, -0.3f, false}}, 3, 1.0f};
    rank = 3;
  } else if (has("BR")) {
    out = {{{"-", 0, 0.15f, false}, {"-", 0, -0.15f, false}}, 2, 1.0f};
    rank = 2;
  } else if (has("HZ")) {
    out = {{{"_", 0, 0, false}}, 1, 1.2f};
    rank = 1;
  }
  if (sym) *sym = out;
  return rank;
}

int best_weather(const std::string& weather, std::string* group, Symbol* sym) {
  int best = 0;
  size_t i = 0;
  while (i < weather.size()) {
    size_t j = weather.find(' ', i);
    if (j == std::string::npos) j = weather.size();
    const std::string g = weather.substr(i, j - i);
    Symbol s;
    const int r = weather_symbol(g, &s);
    if (r > best) {
      best = r;
      if (group) *group = g;
      if (sym) *sym = s;
    }
    i = j + 1;
  }
  return best;
}

std::string degrees(float c) {
  if (c == MISSING) return "";
  const float v = settings.units == 'C' ? c : c * 9.0f / 5.0f + 32.0f;
  char b[16];
  snprintf(b, sizeof b, "%d", int(std::lround(v)));
  return b;
}

// Sea-level pressure as plotted: the last three digits of the tenths of
// hPa (1021.9 -> "219"). Without SLP, the altimeter setting stands in.
std::string pressure_code(const STN_obs& o) {
  float p = o.slp;
  if (p == MISSING && o.altimeter != MISSING) p = o.altimeter * 33.86389f;
  if (p == MISSING) return "";
  char b[16];
  snprintf(b, sizeof b, "%03d", int(std::lround(p * 10.0f)) % 1000);
  return b;
}

std::string visibility_text(float v) {
  if (v == MISSING) return "";
  char b[16];
  if (v >= 1.0f || v == 0.0f) {
    snprintf(b, sizeof b, "%d", int(std::lround(v)));
    return b;
  }
  static const struct {
    float v;
    const char* s;
  } fractions[] = {{0.125f, "1/8"}, {0.25f, "1/4"}, {0.375f, "3/8"}, {0.5f, "1/2"},
                   {0.625f, "5/8"}, {0.75f, "3/4"}, {0.875f, "7/8"}};
  const char* best = "1/8";
  float d = 10.0f;
  for (const auto& f : fractions) {
    if (std::fabs(f.v - v) < d) {
      d = std::fabs(f.v - v);
      best = f.s;
    }
  }
  return best;
}

// Width of a text in world units at height h with the loaded font (a
// generous estimate when none is loaded).
float text_width(const std::string& s, float h) {
  if (s.empty()) return 0.0f;
  const StrokeFont* f = gfont_current();
  if (!f) return 0.9f * h * float(s.size());
  GtextLayout t;
  t.height = h;
  return float(gfont_width(*f, s.c_str(), t)) * h / 105.0f;
}

// Extent of an aligned text: x range from the alignment, y from the
// vertical alignment (font units: bottom 0, base 35, half 85, cap 140).
void add_text_box(const TextPart& t, float h, float w, Box* b) {
  const float x0 = t.hor == 3 ? t.x - w : t.hor == 2 ? t.x - w / 2 : t.x;
  float base = t.y;  // the baseline
  if (t.vert == 3)
    base = t.y - 0.5f * h;
  else if (t.vert == 2 || t.vert == 1)
    base = t.y - h;
  b->add(x0, base - 0.35f * h);
  b->add(x0 + w, base + h + 0.2f * h);
}

// Everything of one station, placed.
struct Layout {
  Box box;
  std::vector<TextPart> texts;
  std::vector<std::vector<Gpt>> lines;  // barb shaft and barbs
  std::vector<std::vector<Gpt>> fills;  // pennants and the sky sectors
  bool circle = false, marker = false, calm = false;
  int cover = MISSING_I;
  const Symbol* symbol = nullptr;
  Symbol sym{};
  float sym_x = 0, sym_y = 0;
};

// Unit vector of geographic north at the station, in world coordinates.
bool north_at(float lat, float lon, float x, float y, float* ux, float* uy) {
  const float d = lat > 89.0f ? -0.05f : 0.05f;
  float x2 = MISSING, y2 = MISSING;
  if (MAP_tran(lat + d, lon, &x2, &y2) != 1 || x2 == MISSING) return false;
  float dx = (x2 - x) * (d > 0 ? 1.0f : -1.0f), dy = (y2 - y) * (d > 0 ? 1.0f : -1.0f);
  const float n = std::hypot(dx, dy);
  if (!(n > 0.0f)) return false;
  *ux = dx / n;
  *uy = dy / n;
  return true;
}

// The barb of `speed` knots blowing from `dir` degrees at (x, y).
void layout_barb(const STN_obs& o, float x, float y, float h, float r, Layout* L) {
  const float speed = o.wind_speed;
  if (std::lround(speed) == 0 && !o.wind_vrb) {
    L->calm = true;
    L->box.add(x - 1.8f * r, y - 1.8f * r);
    L->box.add(x + 1.8f * r, y + 1.8f * r);
    return;
  }
  if (o.wind_dir == MISSING_I) return;
  float nx = 0, ny = 1;
  if (!north_at(o.station.lat, o.station.lon, x, y, &nx, &ny)) return;
  // Direction towards where the wind comes from: `dir` clockwise from north.
  const float a = float(o.wind_dir) * PI / 180.0f;
  const float ux = nx * std::cos(a) + ny * std::sin(a);
  const float uy = ny * std::cos(a) - nx * std::sin(a);
  // Barbs point to the right of the shaft seen from the station (clockwise)
  // in the northern hemisphere, to the left in the southern.
  const float side = o.station.lat >= 0.0f ? 1.0f : -1.0f;
  const float vx = side * uy, vy = -side * ux;
  const float start = r, end = r + SHAFT * h;
  const Gpt tip{x + ux * end, y + uy * end};
  L->lines.push_back({{x + ux * start, y + uy * start}, tip});
  L->box.add(tip.x, tip.y);

  int knots = int(std::lround(speed / 5.0f)) * 5;
  const int pennants = knots / 50;
  knots -= pennants * 50;
  const int barbs = knots / 10;
  const bool half = knots % 10 >= 5;
  const float f = FEATHER * h, s = SPACING * h;
  float pos = end;  // distance from the station of the next barb
  auto at = [&](float d) { return Gpt{x + ux * d, y + uy * d}; };
  for (int k = 0; k < pennants; ++k) {
    const Gpt b0 = at(pos), b1 = at(pos - 1.2f * s);
    const Gpt p{b0.x + vx * f, b0.y + vy * f};
    L->fills.push_back({b0, p, b1, b0});
    L->box.add(p.x, p.y);
    pos -= 1.6f * s;
  }
  // A half barb alone stands one step in from the end of the shaft.
  if (pennants == 0 && barbs == 0 && half) pos -= s;
  for (int k = 0; k < barbs + (half ? 1 : 0); ++k) {
    const float len = k < barbs ? f : 0.5f * f;
    const Gpt b0 = at(pos);
    // Barbs lean out towards the wind's origin.
    const Gpt p{b0.x + (vx * 0.94f + ux * 0.34f) * len, b0.y + (vy * 0.94f + uy * 0.34f) * len};
    L->lines.push_back({b0, p});
    L->box.add(p.x, p.y);
    pos -= s;
  }
}

// A sector of the sky circle from `a0` to `a1` degrees clockwise from the
// top, as a polygon through the centre.
std::vector<Gpt> sector(float x, float y, float r, float a0, float a1) {
  std::vector<Gpt> pts{{x, y}};
  const int n = std::max(2, int((a1 - a0) / 10.0f) + 1);
  for (int i = 0; i <= n; ++i) {
    const float a = (a0 + (a1 - a0) * float(i) / float(n)) * PI / 180.0f;
    pts.push_back({x + r * std::sin(a), y + r * std::cos(a)});
  }
  pts.push_back({x, y});
  return pts;
}

void sky_parts(int cover, float x, float y, float r, Layout* L) {
  auto vline = [&](float y0, float y1) { L->lines.push_back({{x, y0}, {x, y1}}); };
  switch (cover) {
    case 1:
      vline(y - r, y + r);
      break;
    case 2:
      L->fills.push_back(sector(x, y, r, 0, 90));
      break;
    case 3:
      L->fills.push_back(sector(x, y, r, 0, 90));
      vline(y - r, y);
      break;
    case 4:
      L->fills.push_back(sector(x, y, r, 0, 180));
      break;
    case 5:
      L->fills.push_back(sector(x, y, r, 0, 180));
      L->lines.push_back({{x - r, y}, {x, y}});
      break;
    case 6:
      L->fills.push_back(sector(x, y, r, 0, 270));
      break;
    case 7:
      // Overcast with openings: full but for a slit through the middle.
      L->fills.push_back(sector(x, y, r, 12, 168));
      L->fills.push_back(sector(x, y, r, 192, 348));
      break;
    case 8:
      L->fills.push_back(sector(x, y, r, 0, 360));
      break;
    case 9: {
      const float d = r * 0.7071f;
      L->lines.push_back({{x - d, y - d}, {x + d, y + d}});
      L->lines.push_back({{x - d, y + d}, {x + d, y - d}});
      break;
    }
    default:
      break;
  }
}

Layout layout(const STN_obs& o, unsigned what, float x, float y, float h) {
  Layout L;
  const float r = RADIUS * h;
  L.box = {x - r, y - r, x + r, y + r};
  const float left = x - r - GAP * h, right = x + r + GAP * h;
  if (what & STN_SKY) {
    L.circle = true;
    L.cover = o.cover;
    sky_parts(o.cover, x, y, r, &L);
  } else {
    L.marker = true;
  }
  if ((what & STN_WIND) && o.wind_speed != MISSING) layout_barb(o, x, y, h, r, &L);
  auto text = [&](unsigned part, const std::string& s, float tx, float ty, int hor, int vert) {
    if (!(what & part) || s.empty()) return 0.0f;
    TextPart t{s, tx, ty, hor, vert};
    const float w = text_width(s, h);
    add_text_box(t, h, w, &L.box);
    L.texts.push_back(t);
    return w;
  };
  text(STN_TEMP, degrees(o.temp), left, y + 0.45f * h, 3, 4);
  text(STN_DEWP, degrees(o.dewp), left, y - 0.45f * h, 3, 2);
  text(STN_PRES, pressure_code(o), right, y + 0.45f * h, 1, 4);
  text(STN_ID, o.station.id, right, y - 0.45f * h, 1, 2);
  if (o.value != MISSING) {
    char b[32];
    snprintf(b, sizeof b, "%g", double(o.value));
    text(STN_VALUE, b, right, y, 1, 3);
  }
  text(STN_TEXT, o.text, right, y, 1, 3);
  float wx_left = left;
  if ((what & STN_WX) && best_weather(o.weather, nullptr, &L.sym) > 0) {
    L.symbol = &L.sym;
    const float w = L.sym.width * h;
    L.sym_x = left - w / 2;
    L.sym_y = y;
    L.box.add(left - w, y - 0.75f * h);
    L.box.add(left, y + 0.75f * h);
    wx_left = left - w - GAP * h;
  }
  text(STN_VIS, visibility_text(o.visibility), wx_left, y, 3, 3);
  return L;
}

void draw(const Layout& L, float x, float y, float h, int meteo_font) {
  const float r = RADIUS * h;
  if (L.circle) GPH_circle(x, y, r);
  if (L.marker) GPH_mark(x, y);
  if (L.calm) GPH_circle(x, y, 1.8f * r);
  for (const auto& f : L.fills) gfill_area(int(f.size()), f.data());
  for (const auto& l : L.lines) gpolyline(int(l.size()), l.data());
  for (const TextPart& t : L.texts) {
    GPH_text_align(t.hor, t.vert);
    Gpt p{t.x, t.y};
    GPH_pprint(&p, t.s.c_str());
  }
  if (L.symbol && meteo_font > 0) {
    GPH_text_font("meteo");
    GPH_text_align(2, 3);
    for (int i = 0; i < L.symbol->n; ++i) {
      const Piece& pc = L.symbol->p[i];
      if (pc.flip) GPH_text_rotate(180.0f);
      Gpt p{L.sym_x + pc.dx * h, L.sym_y + pc.dy * h};
      GPH_pprint(&p, pc.s);
      if (pc.flip) GPH_text_rotate(0.0f);
    }
    GPH_text_font(nullptr);
  }
}

// Accepted boxes in a grid of cells so that each new box is compared with
// its neighbours only.
class Declutter {
 public:
  Declutter(const MAP_limits& lim, float cell) : lim_(lim), cell_(cell) {
    nx_ = std::clamp(int((lim.x_max - lim.x_min) / cell) + 1, 1, 512);
    ny_ = std::clamp(int((lim.y_max - lim.y_min) / cell) + 1, 1, 512);
    cells_.resize(size_t(nx_) * size_t(ny_));
  }

  // True (and the box kept) when `b` overlaps no kept box.
  bool place(const Box& b) {
    int i0, i1, j0, j1;
    range(b, &i0, &i1, &j0, &j1);
    for (int j = j0; j <= j1; ++j)
      for (int i = i0; i <= i1; ++i)
        for (int k : cells_[size_t(j) * size_t(nx_) + size_t(i)])
          if (boxes_[size_t(k)].overlaps(b)) return false;
    const int id = int(boxes_.size());
    boxes_.push_back(b);
    for (int j = j0; j <= j1; ++j)
      for (int i = i0; i <= i1; ++i) cells_[size_t(j) * size_t(nx_) + size_t(i)].push_back(id);
    return true;
  }

 private:
  void range(const Box& b, int* i0, int* i1, int* j0, int* j1) const {
    auto cx = [&](float v) { return std::clamp(int((v - lim_.x_min) / cell_), 0, nx_ - 1); };
    auto cy = [&](float v) { return std::clamp(int((v - lim_.y_min) / cell_), 0, ny_ - 1); };
    *i0 = cx(b.x0);
    *i1 = cx(b.x1);
    *j0 = cy(b.y0);
    *j1 = cy(b.y1);
  }

  MAP_limits lim_;
  float cell_;
  int nx_ = 1, ny_ = 1;
  std::vector<std::vector<int>> cells_;
  std::vector<Box> boxes_;
};

int meteo_font_index() {
  const int i = gfont_index("meteo");
  const GfontEntry* e = gfont_entry(i);
  return e && stricmp(e->abbr, "meteo") == 0 ? i : 0;
}

}  // namespace

unsigned STN_parse_what(const char* words) {
  static const struct {
    const char* word;
    unsigned parts;
  } table[] = {{"model", STN_MODEL},      {"sky", STN_SKY},        {"wind", STN_WIND},
               {"temperature", STN_TEMP}, {"dewpoint", STN_DEWP},  {"weather", STN_WX},
               {"pressure", STN_PRES},    {"visibility", STN_VIS}, {"station", STN_ID},
               {"value", STN_VALUE},      {"text", STN_TEXT}};
  if (!words || !*words || strstr(words, "++") || words[0] == '+' || words[strlen(words) - 1] == '+')
    return 0;
  unsigned parts = 0;
  for (const std::string& w : parse_string(words, '+')) {
    unsigned found = 0;
    for (const auto& t : table) {
      if (w.size() >= 3 && w.size() <= strlen(t.word) && strnicmp(w.c_str(), t.word, w.size()) == 0) {
        found = t.parts;
        break;
      }
    }
    if (!found) return 0;
    parts |= found;
  }
  return parts;
}

void STN_set_hours(float hours) { settings.hours = hours; }
float STN_get_hours() { return settings.hours; }
void STN_set_units(char unit) {
  settings.units = char(toupper(static_cast<unsigned char>(unit))) == 'C' ? 'C' : 'F';
}

void STN_from_metar(const METAR_report& r, STN_obs* o) {
  *o = STN_obs();
  CTY_data_init(&o->station);
  str_copy(o->station.id, r.station, sizeof o->station.id);
  o->temp = r.temp;
  o->dewp = r.dewp;
  o->wind_dir = r.wind_dir;
  o->wind_vrb = r.wind_vrb;
  o->wind_speed = r.wind_speed == MISSING_I ? MISSING : float(r.wind_speed);
  o->wind_gust = r.wind_gust == MISSING_I ? MISSING : float(r.wind_gust);
  o->cover = r.cover;
  for (const std::string& w : r.weather) {
    if (!o->weather.empty()) o->weather += ' ';
    o->weather += w;
  }
  o->slp = r.slp;
  o->altimeter = r.altimeter;
  o->visibility = r.visibility;
}

const std::vector<STN_drawn>& STN_last_drawn() { return last_drawn; }

int STN_weather_rank(const std::string& weather, std::string* group) {
  return best_weather(weather, group, nullptr);
}

int STN_plot(const std::vector<STN_obs>& obs, unsigned what, const Gattribs& attr) {
  if (what == 0) what = STN_MODEL;
  const float vert = MAP_get_vert();
  float scale = attr.height != MISSING ? attr.height : 1.0f;
  if (const char* ps = RES_get("plot_scale")) {
    const float v = float(atof(ps));
    if (v > 0.0f && v < 100.0f) scale *= v;
  }
  const float h = 0.013f * vert * scale;
  MAP_limits lim;
  MAP_get_limits(&lim);

  const int max_prior = CTY_get_prior();
  std::vector<size_t> order(obs.size());
  std::iota(order.begin(), order.end(), size_t(0));
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return obs[a].station.prior < obs[b].station.prior; });

  Gattribs line = attr;
  line.style = 1;
  GPH_line_attr(&line);
  Gattribs fill = attr;
  fill.fill_pat = 0;
  GPH_fill_attr(&fill);
  Gattribs mark = attr;
  mark.style = 2;
  mark.height = MISSING;
  GPH_mark_attr(&mark, 0.6f);
  Gattribs text = attr;
  text.height = MISSING;
  GPH_text_attr(&text, h);
  const int meteo = meteo_font_index();
  if ((what & STN_WX) && meteo == 0)
    MESS_print(MESS_OUT2, "STN_plot: no \"meteo\" font in the font list: no weather symbols\n");

  Declutter boxes(lim, 6.0f * h);
  last_drawn.clear();
  int drawn = 0;
  for (size_t k : order) {
    const STN_obs& o = obs[k];
    if (o.station.prior > max_prior) continue;
    float x = MISSING, y = MISSING;
    if (MAP_tran(o.station.lat, o.station.lon, &x, &y) != 1 || x == MISSING) continue;
    if (x < lim.x_min || x > lim.x_max || y < lim.y_min || y > lim.y_max) continue;
    const Layout L = layout(o, what, x, y, h);
    if (!boxes.place(L.box)) continue;
    draw(L, x, y, h, meteo);
    STN_drawn d{};
    str_copy(d.id, o.station.id, sizeof d.id);
    d.x = x;
    d.y = y;
    d.x0 = L.box.x0;
    d.y0 = L.box.y0;
    d.x1 = L.box.x1;
    d.y1 = L.box.y1;
    last_drawn.push_back(d);
    CTY_add_loc(&o.station);
    ++drawn;
  }
  GPH_text_align(1, 3);
  GPH_line_attr(nullptr);
  GPH_mark_attr(nullptr, 1.0f);
  GPH_text_attr(nullptr, 1.0f);
  return drawn;
}
