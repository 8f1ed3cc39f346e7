// Station data overlays and the in-memory station table.
#include "plot/rawfile.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "base/cty_tool.h"
#include "base/files.h"
#include "base/mess.h"
#include "base/resrc.h"
#include "base/string.h"
#include "geo/maptran.h"
#include "gks/colors.h"
#include "gks/gph.h"
#include "plot/map.h"
#include "plot/metar.h"
#include "plot/plt_labl.h"
#include "plot/stn_plot.h"
#include "plot/stn_table.h"

namespace {

// Sentinel for a missing value: CTY_search_loc refuses a latitude or longitude equal to it, and
// RAW_plot_what skips a point whose map x stays at it.
constexpr float MISSING = -9999.0f;

// Stations drawn so far, keyed by their position rounded to tenths of a degree, so a later station
// in the same cell replaces the earlier one.
std::unordered_map<std::string, CTY_data> loc_table;

// Fixed widths keep the pairs apart: lat10 515 and lon10 -1 give "  515    -1", and latitudes up
// to ±900 and longitudes up to ±3600 fit their fields.
std::string loc_key(int lat10, int lon10) {
  char key[32];
  snprintf(key, sizeof key, "%5d%6d", lat10, lon10);
  return key;
}

// Works on a copy; the cast to unsigned char keeps bytes above 127 from reaching toupper as
// negative values.
std::string upper(std::string s) {
  for (char& c : s) c = char(toupper(static_cast<unsigned char>(c)));
  return s;
}

// Positions of the station file by identifier and by WMO number, read on
// first use and kept while the city_file setting stays the same.
class StationIndex {
 public:
  // Loads on the first call and again whenever the city_file resource differs from the one loaded
  // (an unset resource counts as ""). Keys are upper-cased on both sides, so lookups ignore case.
  bool find(const std::string& key, CTY_data* out) {
    const char* res = RES_get("city_file");
    const std::string file = res ? res : "";
    if (!loaded_ || file != file_) load(file);
    auto it = stations_.find(upper(key));
    if (it == stations_.end()) return false;
    *out = it->second;
    return true;
  }

 private:
  // loaded_ is set before the open, so a file that fails to open is not tried again until
  // city_file changes. Each station is stored under its identifier and under its WMO number as
  // decimal text; emplace keeps the first station for a repeated key.
  void load(const std::string& file) {
    loaded_ = true;
    file_ = file;
    stations_.clear();
    int count = 0;
    const int fd = CTY_open_file(nullptr, &count);
    if (fd < 0) {
      MESS_print(MESS_WARN, "RAW_plot: Unable to open the station file\n");
      return;
    }
    CTY_data d;
    while (CTY_read(fd, &d) >= 0) {
      if (d.id[0]) stations_.emplace(upper(d.id), d);
      if (d.wmo > 0) stations_.emplace(std::to_string(d.wmo), d);
    }
    CTY_close(fd);
  }

  bool loaded_ = false;
  std::string file_;
  std::unordered_map<std::string, CTY_data> stations_;
};

StationIndex station_index;

// Reads "LAT,LON" as a position; false when the token is not one.
bool read_position(const char* token, float* lat, float* lon) {
  // For example "51.5,-0.1" gives lat 51.5 and lon -0.1, while "51.5", "51.5,-0.1x" or "95,10" are
  // refused, the last because the latitude lies outside ±90.
  char* end = nullptr;
  const double a = strtod(token, &end);
  if (end == token || *end != ',') return false;
  const char* second = end + 1;
  const double b = strtod(second, &end);
  if (end == second || *end) return false;
  if (!(a >= -90.0 && a <= 90.0 && b >= -360.0 && b <= 360.0)) return false;
  *lat = float(a);
  *lon = float(b);
  return true;
}

// Drawing style of free-form lines, changed by "@" lines as the file is read.
struct Style {
  int marker = 2;
  int decimals = 0;
  Gattribs attr;
};

// The marker uses a copy of the attributes with its style set to the marker, and the text height
// is 0.015 of the map's vertical size.
void apply_style(const Style& st, float vert) {
  Gattribs a = st.attr;
  a.style = st.marker;
  GPH_mark_attr(&a, 0.6f);
  GPH_text_attr(&st.attr, 0.015f * vert);
  GPH_text_align(1, 3);
}

}  // namespace

// Rounds to tenths, so lat 51.47 and lon -0.12 become cell 515, -1. Returns -1 for null, else 0.
int CTY_add_loc(const CTY_data* station) {
  if (!station) return -1;
  const int lat10 = int(std::lround(station->lat * 10.0f));
  const int lon10 = int(std::lround(station->lon * 10.0f));
  loc_table[loc_key(lat10, lon10)] = *station;
  return 0;
}

void CTY_clear_locs() { loc_table.clear(); }

// Returns 1 and copies the station when one is stored in the cell of (lat, lon) or in the rings of
// cells up to 49 tenths away. Nearer rings are probed before farther ones, and the first hit wins.
int CTY_search_loc(float lat, float lon, CTY_data* station) {
  if (loc_table.empty() || lat == MISSING || lon == MISSING) return 0;
  const int la = int(std::lround(lat * 10.0f));
  const int lo = int(std::lround(lon * 10.0f));
  auto probe = [&](int a, int b) {
    auto it = loc_table.find(loc_key(a, b));
    if (it == loc_table.end()) return false;
    if (station) *station = it->second;
    return true;
  };
  // The station in the very cell first: the rings below start one tenth away.
  if (probe(la, lo)) return 1;
  for (int i = 1; i < 50; ++i) {
    for (int j = 1 - i; j <= i; ++j) {
      if (probe(la + i, lo + j) || probe(la + j, lo + i) || probe(la - i, lo + j) ||
          probe(la + j, lo - i))
        return 1;
    }
  }
  return 0;
}

// Matches the key against station identifiers or WMO numbers, ignoring case. Returns 0 when either
// pointer is null.
int RAW_find_station(const char* key, CTY_data* station) {
  return key && station && station_index.find(key, station) ? 1 : 0;
}

namespace {

// Reads the color_data attributes with "yellow" passed as the default.
Gattribs data_attribs() {
  Gattribs a;
  ATTRIB_init(&a);
  ATTRIB_get("color_data", "yellow", &a);
  return a;
}

// The report of each station that the plot shows, at the station file's
// position.
int plot_metar(const char* path, unsigned what) {
  std::vector<METAR_report> reports;
  int skipped = 0;
  if (METAR_read_file(path, [&](const METAR_report& r) { reports.push_back(r); }, &skipped) < 0) {
    MESS_print(MESS_WARN, "RAW_plot: Unable to open station data file: %s\n", path);
    return -1;
  }
  Date when;
  PLT_get_label_date(&when);
  const float hours = STN_get_hours();
  const std::vector<size_t> chosen = METAR_latest(reports, &when, hours);
  std::vector<STN_obs> obs;
  obs.reserve(chosen.size());
  int unknown = 0;
  for (size_t k : chosen) {
    STN_obs o;
    STN_from_metar(reports[k], &o);
    CTY_data s;
    if (!station_index.find(reports[k].station, &s)) {
      MESS_print(MESS_OUT3, "RAW_plot: Unknown station: %s\n", reports[k].station);
      ++unknown;
      continue;
    }
    // The drawn station takes its position from the station file, with num cleared.
    s.num = 0;
    o.station = s;
    obs.push_back(o);
  }
  MESS_print(MESS_OUT2,
             "RAW_plot: %zu reports (%d unreadable skipped), %zu stations to show, %d not in the "
             "station file\n",
             reports.size(), skipped, chosen.size(), unknown);
  if (!reports.empty() && chosen.empty())
    MESS_print(MESS_WARN, "RAW_plot: No report within %g h of the image time: %s\n",
               double(hours), path);
  return STN_plot(obs, what, data_attribs());
}

// Returns -1 when the table cannot be read.
int plot_table(FILE* f, unsigned what) {
  std::vector<STN_obs> obs;
  if (STN_read_table(f, &obs) < 0) return -1;
  return STN_plot(obs, what, data_attribs());
}

}  // namespace

int RAW_plot(const char* path, int labels) { return RAW_plot_what(path, 0, labels); }

// Judges the file by its first 4096 bytes: it is refused as binary, handed to the METAR reader,
// handed to the table reader, or read as free-form lines. Returns -1 on failure, else the result
// of the chosen reader.
int RAW_plot_what(const char* path, unsigned what, int labels) {
  FILE_handle f(FILE_open_data(path ? path : "", "r"));
  if (!f) {
    MESS_print(MESS_WARN, "RAW_plot: Unable to open station data file: %s\n", path ? path : "");
    return -1;
  }
  // The kind of file from its first bytes.
  {
    char head[4096];
    const size_t n = fread(head, 1, sizeof head, f.get());
    const std::string_view h(head, n);
    // Text with a stray control byte is still read line by line; a file
    // made mostly of them is not text. SOH and ETX frame bulletins.
    size_t control = 0;
    for (unsigned char c : h)
      if ((c < 0x20 && c != '\n' && c != '\r' && c != '\t' && c != 0x01 && c != 0x03) ||
          c == 0x7f)
        ++control;
    // Needs at least 32 control bytes making up more than 5% of the head: 300 in 4096 bytes is
    // refused, while 40 in 4096 or 31 in 100 are accepted.
    if (control >= 32 && control * 20 > h.size()) {
      MESS_print(MESS_WARN, "RAW_plot: Not a station data file (binary data): %s\n", path);
      return -1;
    }
    if (METAR_sniff(h)) {
      // The METAR reader opens the file again by path, so this handle is closed first.
      f.reset();
      return plot_metar(path, what);
    }
    // fread moved the position, so the table reader and the line loop both need the file from its
    // start.
    rewind(f.get());
    // Only the first line is tested; with no newline in the head, npos makes substr take all of
    // it.
    if (STN_table_sniff(h.substr(0, h.find('\n')))) return plot_table(f.get(), what);
    rewind(f.get());
  }
  Style st;
  ATTRIB_init(&st.attr);
  ATTRIB_get("color_data", "yellow", &st.attr);
  const float vert = MAP_get_vert();
  const float gap = 0.008f * vert;
  apply_style(st, vert);
  MAP_limits lim;
  MAP_get_limits(&lim);

  int drawn = 0;
  char line[256];
  while (fgets(line, sizeof line, f.get())) {
    // A line longer than the buffer is cut: the rest is skipped.
    if (!strchr(line, '\n')) {
      int c;
      while ((c = fgetc(f.get())) != EOF && c != '\n') {
      }
    }
    char* text = wstrim_string(trim_cr_string(line));
    if (!*text || *text == '#') continue;
    if (*text == '@') {
      char key[16] = "", value[128] = "";
      // For example "@decimals 9" is clamped to 6. The style is applied again after any "@" line,
      // even one with an unknown key.
      if (sscanf(text + 1, "%15s %127[^\n]", key, value) < 1) continue;
      if (stricmp(key, "marker") == 0) {
        st.marker = ATTR_parse_marker(value);
      } else if (stricmp(key, "attr") == 0) {
        ATTRIB_parse(value, &st.attr);
      } else if (stricmp(key, "decimals") == 0) {
        st.decimals = std::clamp(atoi(value), 0, 6);
      }
      apply_style(st, vert);
      continue;
    }
    char token[64] = "";
    int used = 0;
    // The first word (at most 63 characters) names a station or gives a position; rest is what
    // follows it, with leading blanks skipped.
    if (sscanf(text, "%63s%n", token, &used) != 1) continue;
    const char* rest = text + used;
    while (isspace(static_cast<unsigned char>(*rest))) ++rest;

    CTY_data station;
    CTY_data_init(&station);
    if (!read_position(token, &station.lat, &station.lon)) {
      if (!station_index.find(token, &station)) {
        MESS_print(MESS_OUT2, "RAW_plot: Unknown station: %s\n", token);
        continue;
      }
    } else {
      str_copy(station.id, token, sizeof station.id);
    }
    float x = MISSING, y = MISSING;
    // Points the projection rejects, or that fall outside the map limits, are neither drawn nor
    // counted.
    if (MAP_tran(station.lat, station.lon, &x, &y) != 1 || x == MISSING) continue;
    if (x < lim.x_min || x > lim.x_max || y < lim.y_min || y > lim.y_max) continue;

    Gpt p{x, y};
    gpolymarker(1, &p);
    char out[128] = "";
    char* end = nullptr;
    // A rest that is wholly numeric is printed with the chosen decimals ("3.14159" with 2 gives
    // "3.14"), and -9999 prints no label but keeps the marker. Any other rest is printed as text,
    // and an empty rest prints nothing.
    const double v = *rest ? strtod(rest, &end) : 0.0;
    if (*rest && end && !*end) {
      if (v != -9999.0) snprintf(out, sizeof out, "%.*f", st.decimals, v);
    } else {
      str_copy(out, rest, sizeof out);
    }
    if (out[0]) {
      Gpt t{x + gap, y};
      GPH_pprint(&t, out);
    }
    // Each drawn station is remembered so that CTY_search_loc can find it later.
    CTY_add_loc(&station);
    ++drawn;
  }
  GPH_line_attr(nullptr);
  GPH_mark_attr(nullptr, 1.0f);
  GPH_text_attr(nullptr, 1.0f);
  // Counts drawn markers, which is 0 when no line lands on the map.
  return drawn;
}
