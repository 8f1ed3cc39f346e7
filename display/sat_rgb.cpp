#include "display/sat_rgb.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/date.h"
#include "base/files.h"
#include "base/mess.h"
#include "base/string.h"
#include "geo/maptran.h"
#include "geo/region.h"
#include "sat/abi.h"
#include "sat/hrit.h"
#include "image/img_tool.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRad = kPi / 180.0;

// The published recipes, written for the ABI channels (air mass: WV 6.2 =
// C08, WV 7.3 = C10, IR 9.6 = C12, IR 10.3 = C13; dust: IR 12.3 = C15,
// IR 10.3 = C13, IR 8.4 = C11). True colour has no green band: green is
// made as 0.45 red (C02) + 0.10 veggie (C03) + 0.45 blue (C01), and the
// reflectances go through gamma 2.2 so that the dark land is not black.
struct Builtin {
  const char* name;
  const char* title;
  const char* text;
};
const Builtin kBuiltins[] = {
    {"airmass", "air mass", "C08-C10:-25:0;C12-C13:-40:5;C08:243:208"},
    {"dust", "dust", "C15-C13:-4:2;C13-C11:0:15:2.5;C13:261:289"},
    {"truecolor", "true colour",
     "C02:0:100:2.2;0.45*C02+0.10*C03+0.45*C01:0:100:2.2;C01:0:100:2.2"},
    {"natural", "natural colour", "IR_016:0:100;VIS008:0:100;VIS006:0:100"},
    // Night picture: the clean infrared window as a grey scale, cold clouds
    // white.
    {"ir", "infrared", "C13:310:200;C13:310:200;C13:310:200"},
};

struct SeviriName {
  const char* name;
  int code;
};
// SEVIRI channel n (1..12 in the segment identification) is band
// RGB_SEVIRI_BASE + n.
const SeviriName kSeviri[] = {
    {"VIS006", RGB_SEVIRI_BASE + 1}, {"VIS008", RGB_SEVIRI_BASE + 2},  {"IR_016", RGB_SEVIRI_BASE + 3},
    {"IR_039", RGB_SEVIRI_BASE + 4}, {"WV_062", RGB_SEVIRI_BASE + 5},  {"WV_073", RGB_SEVIRI_BASE + 6},
    {"IR_087", RGB_SEVIRI_BASE + 7}, {"IR_097", RGB_SEVIRI_BASE + 8},  {"IR_108", RGB_SEVIRI_BASE + 9},
    {"IR_120", RGB_SEVIRI_BASE + 10}, {"IR_134", RGB_SEVIRI_BASE + 11}, {"HRV", RGB_SEVIRI_BASE + 12},
};

bool seviri_band(int band) { return band > RGB_SEVIRI_BASE && band <= RGB_SEVIRI_BASE + 12; }

std::string band_name(int band) {
  for (const SeviriName& s : kSeviri)
    if (s.code == band) return s.name;
  char t[16];
  snprintf(t, sizeof t, "C%02d", band);
  return t;
}

// One value of a composite channel per pixel of the scan's grid, kept for
// the location readout.
struct Composite {
  bool valid = false;
  Domain domain;
  int width = 0, height = 0;
  std::vector<std::string> names;               // channel expressions
  std::vector<std::vector<float>> values;       // per channel
  std::vector<IMG_report> planes;               // planes 1..n-1 (0 is the image)
  bool night = false;
  Date when;
  std::vector<std::string> scan_files;  // the given files of the scan
};

Composite comp;
RGB_settings settings;

// Reads a term: "[COEF*]BAND". Moves `p` past it.
bool parse_term(const char*& p, double sign, RGB_term* t) {
  t->coef = sign;
  char* end;
  const double c = strtod(p, &end);
  if (end != p && *end == '*') {
    t->coef *= c;
    p = end + 1;
  }
  for (const SeviriName& s : kSeviri) {
    const size_t n = strlen(s.name);
    if (strnicmp(p, s.name, int(n)) == 0) {
      t->band = s.code;
      p += n;
      return true;
    }
  }
  if (toupper(static_cast<unsigned char>(*p)) != 'C' || !isdigit(static_cast<unsigned char>(p[1]))) return false;
  const long b = strtol(p + 1, &end, 10);
  if (b < 1 || b > 16) return false;
  t->band = int(b);
  p = end;
  return true;
}

// The sun's position at one time: declination and the equation of time,
// from the solar coordinates of the NOAA solar calculator (Julian
// centuries since J2000).
struct Sun {
  double decl = 0.0;      // rad
  double eqtime = 0.0;    // minutes
  double utc_min = 0.0;   // minutes after midnight UTC
};

Sun sun_at(const Date& when) {
  Date d = when;
  const int64_t secs = DATE_num_sec(&d);
  const double jd = double(secs) / 86400.0 + 2440587.5;
  const double t = (jd - 2451545.0) / 36525.0;
  const double l0 = std::fmod(280.46646 + t * (36000.76983 + t * 0.0003032), 360.0);
  const double m = 357.52911 + t * (35999.05029 - 0.0001537 * t);
  const double e = 0.016708634 - t * (0.000042037 + 0.0000001267 * t);
  const double c = std::sin(m * kRad) * (1.914602 - t * (0.004817 + 0.000014 * t)) +
                   std::sin(2 * m * kRad) * (0.019993 - 0.000101 * t) + std::sin(3 * m * kRad) * 0.000289;
  const double omega = 125.04 - 1934.136 * t;
  const double lambda = l0 + c - 0.00569 - 0.00478 * std::sin(omega * kRad);
  const double eps0 = 23.0 + (26.0 + (21.448 - t * (46.815 + t * (0.00059 - t * 0.001813))) / 60.0) / 60.0;
  const double eps = eps0 + 0.00256 * std::cos(omega * kRad);
  Sun s;
  s.decl = std::asin(std::sin(eps * kRad) * std::sin(lambda * kRad));
  const double y = std::pow(std::tan(eps * kRad / 2.0), 2);
  const double l0r = l0 * kRad, mr = m * kRad;
  s.eqtime = 4.0 / kRad *
             (y * std::sin(2 * l0r) - 2 * e * std::sin(mr) + 4 * e * y * std::sin(mr) * std::cos(2 * l0r) -
              0.5 * y * y * std::sin(4 * l0r) - 1.25 * e * e * std::sin(2 * mr));
  const int64_t day_secs = ((secs % 86400) + 86400) % 86400;
  s.utc_min = double(day_secs) / 60.0;
  return s;
}

double zenith(const Sun& s, double lat, double lon) {
  const double tst = s.utc_min + s.eqtime + 4.0 * lon;
  const double ha = (tst / 4.0 - 180.0) * kRad;
  const double cz = std::sin(lat * kRad) * std::sin(s.decl) + std::cos(lat * kRad) * std::cos(s.decl) * std::cos(ha);
  return std::acos(std::clamp(cz, -1.0, 1.0)) / kRad;
}

// The file of the same scan that holds ABI channel `band`: the file itself
// when it does (a multi-band file), else the file whose name differs only in
// the channel field ("-M6C13_" -> "-M6C08_") up to the scan start ("_s...").
std::string abi_sibling(const std::string& name, int band) {
  if (SAT_abi_has_channel(name.c_str(), band)) return name;
  const size_t slash = name.rfind('/');
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  for (size_t p = name.find("-M", base); p != std::string::npos; p = name.find("-M", p + 1)) {
    int mode, ch;
    if (sscanf(name.c_str() + p, "-M%1dC%2d", &mode, &ch) != 2) continue;
    const size_t s = name.find("_s", p);
    if (s == std::string::npos) break;
    char field[16];
    snprintf(field, sizeof field, "C%02d", band);
    std::string pattern = name.substr(0, s + 16);  // "_s" and YYYYJJJHHMMSSt
    pattern.replace(p + 3, 3, std::string(field, 3));
    pattern += "*";
    const std::string found = FILE_resolve_pattern(pattern.c_str());
    if (found != pattern && SAT_abi_has_channel(found.c_str(), band)) return found;
    break;
  }
  return "";
}

// What a composite's channels are read from.
enum class Family { none, abi, hrit };

// The scan a file belongs to, for finding the other channels of it.
struct Scan {
  Family family = Family::none;
  std::string platform, scene;  // ABI
  int64_t start = 0;            // ABI: seconds since 1970
  HRIT_scan hrit;               // HRIT/LRIT segments
};

Scan scan_of(const std::string& path) {
  Scan s;
  if (HRIT_scan_of(path.c_str(), &s.hrit)) s.family = Family::hrit;
  else if (SAT_abi_scan(path.c_str(), &s.platform, &s.scene, &s.start)) s.family = Family::abi;
  return s;
}

// One scan: the same satellite and a start within a minute (ABI files also
// of the same scene, so that a full disk and a CONUS scan a minute apart
// stay apart).
bool same_scan(const Scan& a, const Scan& b) {
  if (a.family != b.family) return false;
  if (a.family == Family::hrit) return HRIT_same_scan(a.hrit, b.hrit);
  if (a.family == Family::abi)
    return a.platform == b.platform && (a.scene.empty() || b.scene.empty() || a.scene == b.scene) &&
           a.start != INT64_MIN && b.start != INT64_MIN && std::llabs(a.start - b.start) <= 60;
  return false;
}

// Whether a file of `scan` holds `band` (for a file of the scan).
bool holds(const std::string& path, const Scan& scan, int band) {
  if (scan.family == Family::hrit) return seviri_band(band) && scan.hrit.channel == band - RGB_SEVIRI_BASE;
  return scan.family == Family::abi && band <= 16 && SAT_abi_has_channel(path.c_str(), band);
}

// Files given together with the composite's (the command line's), each
// with its scan once looked at.
struct Given {
  std::string name;
  bool looked = false;
  Scan scan;
};
std::vector<Given> given;

const Scan& given_scan(Given& g) {
  if (!g.looked && !FILE_is_stdio(g.name.c_str()) && g.name[0] != '|') g.scan = scan_of(FILE_resolve_pattern(g.name.c_str()));
  g.looked = true;
  return g.scan;
}

// The file of the scan of `path` that holds `band`: the file itself, one of
// the given files of the same scan, else one found by the name convention
// (ABI) or in the same directory (HRIT segments). Empty when none.
std::string band_file(const std::string& path, const Scan& scan, int band) {
  if (holds(path, scan, band)) return path;
  for (Given& g : given) {
    const Scan& s = given_scan(g);
    const std::string file = FILE_resolve_pattern(g.name.c_str());
    if (same_scan(scan, s) && holds(file, s, band)) return file;
  }
  if (scan.family == Family::hrit)
    return seviri_band(band) ? HRIT_scan_segment(path.c_str(), band - RGB_SEVIRI_BASE) : std::string();
  return band <= 16 ? abi_sibling(path, band) : std::string();
}

// Reads `band` of `file` on the file's own grid: the image record and the
// physical values in the recipes' units (brightness temperature in K,
// reflectance in percent). False after one message.
bool read_band(const std::string& file, Family family, int band, const Domain* plot, IMG_report* img,
               std::vector<float>* values) {
  if (family == Family::abi) {
    const int old = SAT_set_abi_channel(band);
    const int rc = SAT_read_ABI(file.c_str(), img, plot);
    SAT_set_abi_channel(old);
    if (rc != 0) return false;
    *values = SAT_abi_values();
    if (band <= 6)
      for (float& x : *values) x *= 100.0f;
    return true;
  }
  HRIT_values hv;
  if (SAT_read_HRIT(file.c_str(), img, &hv) != 0) return false;
  if (hv.kind == HRIT_COUNTS) {
    MESS_print(MESS_ERROR, "SAT_read_rgb: %s: channel %s is not calibrated (no prologue of its scan found)\n",
               file.c_str(), band_name(band).c_str());
    return false;
  }
  const float unit = hv.kind == HRIT_REFLECTANCE ? 100.0f : 1.0f;
  values->assign(size_t(hv.width) * size_t(hv.height), std::nanf(""));
  for (const HRIT_values::Part& p : hv.parts)
    for (int r = 0; r < p.rows; ++r)
      for (int c = 0; c < p.cols; ++c) {
        const uint16_t n = p.counts[size_t(r) * size_t(p.cols) + size_t(c)];
        if (n < hv.table.size())
          (*values)[size_t(p.row0 + r) * size_t(hv.width) + size_t(p.col0 + c)] = hv.table[n] * unit;
      }
  return true;
}

// The levels of one channel as RGB_level gives them, without a power a
// pixel: level L starts at ((L - 0.5) / 255)^gamma of the range, and the
// level at the start of each of 4096 bins of the range is kept, so that a
// value's level is its bin's, stepped up past the few starts within the
// bin.
class LevelSteps {
 public:
  explicit LevelSteps(const RGB_channel& ch) : lo_(ch.lo), span_(ch.hi - ch.lo) {
    for (int l = 1; l <= 255; ++l) step_[l - 1] = std::pow((l - 0.5) / 255.0, ch.gamma);
    int l = 0;
    for (int k = 0; k <= kBins; ++k) {
      const double t = double(k) / kBins;
      while (l < 255 && step_[l] <= t) ++l;
      bin_[k] = uint8_t(l);
    }
  }
  int level(double v) const {
    if (std::isnan(v)) return 0;
    const double t = std::clamp((v - lo_) / span_, 0.0, 1.0);
    int l = bin_[int(t * kBins)];
    while (l < 255 && step_[l] <= t) ++l;
    return std::max(1, l);
  }

 private:
  static constexpr int kBins = 4096;
  double lo_, span_;
  double step_[255];
  uint8_t bin_[kBins + 1];
};

// Puts `v` (on the grid of `from`) onto the grid of `to` (same projection,
// other spacing): nearest grid point.
std::vector<float> regrid(const std::vector<float>& v, const IMG_report& from, const IMG_report& to) {
  Domain saved;
  MAP_get_domain(&saved);
  float x0, y0, x1, y1, i0 = 0, j0 = 0, i1 = 1, j1 = 1;
  MAP_domain(&to.domain);
  MAP_grid_tran(0, 0, &x0, &y0);
  MAP_grid_tran(1, 1, &x1, &y1);
  MAP_domain(&from.domain);
  MAP_grid_untran(x0, y0, &i0, &j0);
  MAP_grid_untran(x1, y1, &i1, &j1);
  MAP_domain(&saved);
  std::vector<float> out(size_t(to.width) * size_t(to.height), std::nanf(""));
  for (int j = 0; j < to.height; ++j) {
    const long sj = std::lround(j0 + double(j) * (j1 - j0));
    if (sj < 0 || sj >= from.height) continue;
    for (int i = 0; i < to.width; ++i) {
      const long si = std::lround(i0 + double(i) * (i1 - i0));
      if (si < 0 || si >= from.width) continue;
      out[size_t(j) * size_t(to.width) + size_t(i)] = v[size_t(sj) * size_t(from.width) + size_t(si)];
    }
  }
  return out;
}

}  // namespace

RGB_settings& RGB_param() { return settings; }

bool RGB_active() { return !settings.day.empty(); }

bool RGB_parse_channel(const char* text, RGB_channel* out) {
  RGB_channel ch;
  const char* colon = strchr(text, ':');
  if (!colon) return false;
  ch.text.assign(text, size_t(colon - text));
  const char* p = text;
  double sign = 1.0;
  if (*p == '-') {
    sign = -1.0;
    ++p;
  } else if (*p == '+') {
    ++p;
  }
  while (p < colon) {
    RGB_term t;
    if (!parse_term(p, sign, &t)) return false;
    ch.terms.push_back(t);
    if (p == colon) break;
    if (*p != '+' && *p != '-') return false;
    sign = *p == '-' ? -1.0 : 1.0;
    ++p;
  }
  if (ch.terms.empty()) return false;
  double g = 1.0;
  int n = sscanf(colon + 1, "%lf:%lf:%lf", &ch.lo, &ch.hi, &g);
  if (n < 2 || ch.lo == ch.hi || !(g > 0.0)) return false;
  ch.gamma = n == 3 ? g : 1.0;
  *out = ch;
  return true;
}

bool RGB_parse_recipe(const char* text, RGB_recipe* out) {
  std::vector<std::string> parts;
  parse_string(text, ';', parts);
  if (parts.size() != 3) return false;
  RGB_recipe r;
  for (int k = 0; k < 3; ++k)
    if (!RGB_parse_channel(parts[size_t(k)].c_str(), &r.ch[k])) return false;
  r.name = r.title = text;
  *out = r;
  return true;
}

bool RGB_find_recipe(const char* name, RGB_recipe* out) {
  for (const Builtin& b : kBuiltins) {
    if (stricmp(name, b.name) != 0) continue;
    RGB_parse_recipe(b.text, out);
    out->name = b.name;
    out->title = b.title;
    return true;
  }
  // The recipe file: "NAME RED GREEN BLUE" a line, "#" starts a comment.
  const std::string path = FILE_data_file("rgb_recipes");
  if (FILE* f = fopen(path.c_str(), "r")) {
    char line[512];
    bool found = false, good = false;
    while (!found && fgets(line, sizeof line, f)) {
      char word[4][128];
      if (line[0] == '#' || sscanf(line, "%127s %127s %127s %127s", word[0], word[1], word[2], word[3]) != 4 ||
          stricmp(word[0], name) != 0)
        continue;
      found = true;
      const std::string text = std::string(word[1]) + ";" + word[2] + ";" + word[3];
      good = RGB_parse_recipe(text.c_str(), out);
      out->name = out->title = word[0];
    }
    fclose(f);
    if (found) {
      if (!good) MESS_print(MESS_ERROR, "RGB recipe %s in %s is malformed\n", name, path.c_str());
      return good;
    }
  }
  if (strchr(name, ':') && RGB_parse_recipe(name, out)) return true;
  MESS_print(MESS_ERROR,
             "Unknown RGB recipe: %s (airmass, dust, truecolor, natural, ir, a recipe of %s, or "
             "\"EXPR:LO:HI[:GAMMA];...;...\")\n",
             name, path.c_str());
  return false;
}

int RGB_level(const RGB_channel& ch, double value) {
  if (std::isnan(value)) return 0;
  const double t = std::clamp((value - ch.lo) / (ch.hi - ch.lo), 0.0, 1.0);
  const double g = ch.gamma == 1.0 ? t : std::pow(t, 1.0 / ch.gamma);
  return std::clamp(int(std::lround(255.0 * g)), 1, 255);
}

void RGB_levels(const RGB_channel& ch, const float* values, size_t n, uint8_t* out) {
  const LevelSteps steps(ch);
  for (size_t i = 0; i < n; ++i) out[i] = uint8_t(steps.level(double(values[i])));
}

double RGB_solar_zenith(const Date& when, double lat, double lon) { return zenith(sun_at(when), lat, lon); }

double RGB_day_weight(double z, double lo, double hi) {
  if (z <= lo) return 1.0;
  if (z >= hi) return 0.0;
  return (hi - z) / (hi - lo);
}

void RGB_clear() { comp = Composite(); }

void RGB_set_files(const std::vector<std::string>& files) {
  given.clear();
  for (const std::string& f : files)
    if (!f.empty()) given.push_back(Given{f, false, Scan{}});
}

const std::vector<std::string>& RGB_scan_files() { return comp.scan_files; }

int RGB_num_planes() { return int(comp.planes.size()); }

int RGB_read(const char* name, IMG_report* image, const Domain* plot) {
  RGB_clear();
  IMG_init(image);
  const std::string path = FILE_resolve_pattern(name);
  RGB_recipe recipes[2];
  const bool night = !settings.night.empty();
  if (!RGB_find_recipe(settings.day.c_str(), &recipes[0])) return -1;
  if (night && !RGB_find_recipe(settings.night.c_str(), &recipes[1])) return -1;
  const int nrec = night ? 2 : 1;
  const Scan scan = scan_of(path);
  if (scan.family == Family::none) {
    MESS_print(MESS_ERROR, "SAT_read_rgb: %s: colour composites are made from ABI files and HRIT/LRIT segments\n",
               path.c_str());
    return -1;
  }
  // The given files of this scan make one frame, whether it can be drawn
  // or not.
  for (Given& g : given)
    if (same_scan(scan, given_scan(g))) comp.scan_files.push_back(g.name);

  // The bands the channels use, each read once.
  std::vector<int> bands;
  for (int r = 0; r < nrec; ++r)
    for (const RGB_channel& ch : recipes[r].ch)
      for (const RGB_term& t : ch.terms)
        if (std::find(bands.begin(), bands.end(), t.band) == bands.end()) bands.push_back(t.band);

  IMG_report ref;
  std::vector<std::vector<float>> values(bands.size());
  for (size_t k = 0; k < bands.size(); ++k) {
    const int band = bands[k];
    const RGB_recipe& who = std::find_if(std::begin(recipes[0].ch), std::end(recipes[0].ch), [&](const RGB_channel& c) {
                              return std::any_of(c.terms.begin(), c.terms.end(),
                                                 [&](const RGB_term& t) { return t.band == band; });
                            }) != std::end(recipes[0].ch)
                                ? recipes[0]
                                : recipes[1];
    const bool fits = scan.family == Family::hrit ? seviri_band(band) && HRIT_is_seviri(scan.hrit.sat) : band <= 16;
    if (!fits) {
      MESS_print(MESS_ERROR,
                 "SAT_read_rgb: %s: the %s picture needs the %s channel %s, which is not read from "
                 "this file\n",
                 path.c_str(), who.title.c_str(), seviri_band(band) ? "SEVIRI" : "ABI", band_name(band).c_str());
      return -1;
    }
    const std::string file = band_file(path, scan, band);
    if (file.empty()) {
      MESS_print(MESS_ERROR,
                 "SAT_read_rgb: %s: no channel %s for the %s picture (neither in this file nor in a file "
                 "of the same scan)\n",
                 path.c_str(), band_name(band).c_str(), who.title.c_str());
      return -1;
    }
    IMG_report img;
    std::vector<float> v;
    if (!read_band(file, scan.family, band, plot, &img, &v)) return -1;
    if (k == 0) {
      ref = std::move(img);
    } else {
      Date a = ref.date, b = img.date;
      if (ref.date.year != -9999 && img.date.year != -9999 && std::llabs(DATE_num_sec(&a) - DATE_num_sec(&b)) > 60) {
        MESS_print(MESS_ERROR, "SAT_read_rgb: %s: channel %s is of another scan (%s, not %s)\n", file.c_str(),
                   band_name(band).c_str(), img.datim, ref.datim);
        return -1;
      }
      if (img.width != ref.width || img.height != ref.height ||
          std::memcmp(&img.domain, &ref.domain, sizeof(Domain)) != 0)
        v = regrid(v, img, ref);
    }
    values[k] = std::move(v);
  }
  SAT_abi_clear();

  // One plane per colour channel (three, six with the night picture).
  const size_t npix = size_t(ref.width) * size_t(ref.height);
  comp.domain = ref.domain;
  comp.width = ref.width;
  comp.height = ref.height;
  comp.night = night;
  comp.when = ref.date;
  for (int r = 0; r < nrec; ++r) {
    for (int c = 0; c < 3; ++c) {
      const RGB_channel& ch = recipes[r].ch[c];
      std::vector<float> value(npix, 0.0f);
      for (const RGB_term& t : ch.terms) {
        const std::vector<float>& bv = values[size_t(std::find(bands.begin(), bands.end(), t.band) - bands.begin())];
        for (size_t i = 0; i < npix; ++i) value[i] += float(t.coef) * bv[i];
      }
      IMG_report plane = ref;
      plane.data.resize(npix);
      RGB_levels(ch, value.data(), npix, plane.data.data());
      comp.names.push_back(ch.text);
      comp.values.push_back(std::move(value));
      if (r == 0 && c == 0) *image = std::move(plane);
      else comp.planes.push_back(std::move(plane));
    }
  }
  std::string info = image->info;
  // "GOES-16 ABI L2 Cloud and Moisture Imagery ... C08 6.19um": the
  // platform and the instrument.
  if (const size_t abi = info.find(" ABI"); abi != std::string::npos) info.resize(abi + 4);
  // "MSG2 IR_016": the platform.
  if (const size_t sp = info.rfind(' '); scan.family == Family::hrit && sp != std::string::npos) info.resize(sp);
  info += (info.empty() ? "" : " ") + recipes[0].title;
  if (night) info += "/" + recipes[1].title;
  str_copy(image->info, info.c_str(), sizeof image->info);
  comp.valid = true;
  return 0;
}

void RGB_for_planes(IMG_report* image, const std::function<void(IMG_report*)>& shape) {
  shape(image);
  for (IMG_report& p : comp.planes) shape(&p);
}

int RGB_combine(IMG_report* image) {
  if (comp.planes.size() < 2) return 0;
  const size_t w = size_t(image->width), h = size_t(image->height);
  const size_t bpl = size_t(image->bytes_line > 0 ? image->bytes_line : image->width);
  auto plane_at = [&](const IMG_report& p, size_t x, size_t y) -> int {
    const size_t pbpl = size_t(p.bytes_line > 0 ? p.bytes_line : p.width);
    const size_t k = y * pbpl + x;
    return k < p.data.size() ? p.data[k] : 0;
  };
  std::vector<uint8_t> out(w * h * 3);
  const bool blend = comp.night && comp.planes.size() >= 5 && comp.when.year != -9999;
  Sun sun;
  Domain saved;
  if (blend) {
    sun = sun_at(comp.when);
    MAP_get_domain(&saved);
    MAP_domain(&image->domain);
  }
  const double lo = settings.twilight_lo, hi = settings.twilight_hi;
  for (size_t y = 0; y < h; ++y) {
    for (size_t x = 0; x < w; ++x) {
      int day[3] = {image->data[y * bpl + x], plane_at(comp.planes[0], x, y), plane_at(comp.planes[1], x, y)};
      uint8_t* o = &out[(y * w + x) * 3];
      if (!blend) {
        for (int c = 0; c < 3; ++c) o[c] = uint8_t(day[c]);
        continue;
      }
      float px, py, lat = -9999.0f, lon = -9999.0f;
      double wd = 1.0;
      if (MAP_grid_tran(float(x), float(y), &px, &py) >= 0 && MAP_untran(px, py, &lat, &lon) && lat != -9999.0f)
        wd = RGB_day_weight(zenith(sun, lat, lon), lo, hi);
      for (int c = 0; c < 3; ++c) {
        const int n = plane_at(comp.planes[size_t(2 + c)], x, y);
        o[c] = uint8_t(std::lround(wd * day[c] + (1.0 - wd) * n));
      }
    }
  }
  if (blend) MAP_domain(&saved);
  image->data = std::move(out);
  image->depth = 24;
  image->bits_pixel = 24;
  image->bytes_line = int(w * 3);
  image->byte_order = 1;
  image->red = 0xff0000;
  image->grn = 0xff00;
  image->blu = 0xff;
  image->num_colors = 0;
  image->colors.clear();
  comp.planes.clear();
  return 0;
}

int RGB_print_value(float x, float y) {
  if (!comp.valid) return -1;
  float lat, lon;
  if (!MAP_untran(x, y, &lat, &lon) || lat == -9999.0f) return -1;
  Domain saved;
  MAP_get_domain(&saved);
  MAP_domain(&comp.domain);
  float px, py, i = -9999.0f, j = -9999.0f;
  const bool shown = MAP_tran(lat, lon, &px, &py) && MAP_grid_untran(px, py, &i, &j) >= 0;
  MAP_domain(&saved);
  if (!shown || i == -9999.0f) return -1;
  const long ci = std::lround(i), cj = std::lround(j);
  if (ci < 0 || cj < 0 || ci >= comp.width || cj >= comp.height) return -1;
  static const char* colour[] = {"Red", "Green", "Blue"};
  std::string line;
  for (size_t c = 0; c < comp.values.size(); ++c) {
    const float v = comp.values[c][size_t(cj) * size_t(comp.width) + size_t(ci)];
    char t[160];
    snprintf(t, sizeof t, "%s%s%s %s: %.2f", c == 0 ? "" : "  ", c >= 3 ? "night " : "", colour[c % 3],
             comp.names[c].c_str(), double(v));
    line += t;
  }
  MESS_print(0x8, "%s\n", line.c_str());
  return 0;
}
