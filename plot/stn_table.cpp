// The column-driven reader of station data tables.
#include "plot/stn_table.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/mess.h"
#include "base/string.h"
#include "plot/rawfile.h"

namespace {

// Equals the -9999.0 default of the STN_obs fields, so the position check near the end of
// STN_read_table sees a latitude or longitude that was absent, marked missing or rejected as out
// of range.
constexpr float MISSING = -9999.0f;
// fgets stores at most MAX_LINE - 1 characters plus the terminating NUL, which is why the too-long
// message reports MAX_LINE - 1.
constexpr size_t MAX_LINE = 4096;

enum class Field {
  id,
  name,
  lat,
  lon,
  prior,
  temp,
  temp_f,
  dewp,
  dewp_f,
  wind_dir,
  wind_speed,
  wind_gust,
  pressure,
  altimeter,
  visibility,
  sky,
  weather,
  value,
  text
};

// The one table of column names (compared without regard to case), what
// each one fills and the range of plausible values.
struct Column {
  // Matched whole and without regard to case by find_column; the first row holding an alias wins,
  // so an alias repeated in a later row would never be reached.
  const char* names;  // blank-separated aliases
  Field field;
  // Checked only for numeric fields: id, name, weather and text leave the first switch before the
  // range test, so their 0, 0 is never used.
  float lo, hi;
};
const Column columns[] = {
    {"station id stn icao", Field::id, 0, 0},
    {"name", Field::name, 0, 0},
    {"lat latitude", Field::lat, -90, 90},
    {"lon lng long longitude", Field::lon, -360, 360},
    {"priority prior", Field::prior, 0, 9},
    {"temperature temp t air_temperature", Field::temp, -90, 70},
    {"temperature_f temp_f tf", Field::temp_f, -130, 160},
    {"dewpoint dewp td dew_point", Field::dewp, -90, 70},
    {"dewpoint_f dewp_f tdf", Field::dewp_f, -130, 160},
    {"wind_dir wdir direction", Field::wind_dir, 0, 360},
    {"wind_speed wspd speed", Field::wind_speed, 0, 250},
    {"wind_gust gust", Field::wind_gust, 0, 300},
    {"pressure slp mslp", Field::pressure, 850, 1100},
    {"altimeter alti", Field::altimeter, 25, 35},
    {"visibility vis", Field::visibility, 0, 1000},
    {"sky cover sky_cover", Field::sky, 0, 9},
    {"weather wx present_weather", Field::weather, 0, 0},
    {"value", Field::value, -1e30f, 1e30f},
    {"text label", Field::text, 0, 0},
};

// Returns nullptr for an unknown or empty name, which callers use to skip a column.
const Column* find_column(const std::string& name) {
  for (const Column& c : columns) {
    for (const std::string& alias : parse_string(c.names, ' '))
      if (stricmp(alias.c_str(), name.c_str()) == 0) return &c;
  }
  return nullptr;
}

// Strips blanks, tabs and line ends, then one enclosing pair of double quotes: ` "KJFK" ` becomes
// `KJFK`, while blanks inside the quotes are kept.
std::string trimmed(std::string s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r' || s[a] == '\n')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r' || s[b - 1] == '\n')) --b;
  s = s.substr(a, b - a);
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  return s;
}

// The first of comma, semicolon and tab found anywhere in the line decides, so a line holding both
// ';' and ',' splits at ','; 0 means the line is no table header.
char separator_of(std::string_view line) {
  for (char c : {',', ';', '\t'})
    if (line.find(c) != std::string_view::npos) return c;
  return 0;
}

// Splits at `sep` outside double quotes.
std::vector<std::string> split_fields(std::string_view line, char sep) {
  // Starts with one empty field, so n separators give n + 1 fields and an empty line gives one
  // empty field.
  std::vector<std::string> out(1);
  bool quoted = false;
  for (char c : line) {
    if (c == '"') quoted = !quoted;
    if (c == sep && !quoted)
      out.emplace_back();
    else
      out.back().push_back(c);
  }
  for (std::string& f : out) f = trimmed(f);
  return out;
}

bool missing_text(const std::string& s) {
  return s.empty() || s == "M" || stricmp(s.c_str(), "NA") == 0 || s == "-9999" || s == "-9999.0";
}

// Reads one line of at most MAX_LINE bytes; a longer line is skipped to
// its end and reported. False at the end of the file.
bool read_line(FILE* f, std::string* line, bool* too_long) {
  char buf[MAX_LINE];
  *too_long = false;
  if (!fgets(buf, sizeof buf, f)) return false;
  *line = buf;
  // A buffer without a newline is a cut line unless the file ended there, as on a last line with
  // no newline; the rest is read away so the next call starts on a fresh line.
  if (!strchr(buf, '\n') && !feof(f)) {
    *too_long = true;
    int c;
    while ((c = fgetc(f)) != EOF && c != '\n') {
    }
  }
  return true;
}

}  // namespace

bool STN_table_sniff(std::string_view line) {
  const char sep = separator_of(line);
  if (!sep) return false;
  int known = 0;
  bool id = false, lat = false, lon = false;
  for (const std::string& f : split_fields(line, sep)) {
    const Column* c = find_column(f);
    if (!c) continue;
    ++known;
    id |= c->field == Field::id;
    lat |= c->field == Field::lat;
    lon |= c->field == Field::lon;
  }
  // Needs two recognised names and either an identifier or both coordinates: "lat,lon" passes,
  // "id,name" passes, "temp,value" does not.
  return known >= 2 && (id || (lat && lon));
}

int STN_read_table(FILE* file, std::vector<STN_obs>* out) {
  std::string line;
  bool too_long = false;
  // -1 tells a file whose first line is no table header apart from a table with no rows (0).
  if (!read_line(file, &line, &too_long) || too_long || !STN_table_sniff(line)) return -1;
  const char sep = separator_of(line);
  // Parallel to the header fields, with nullptr for unknown names, so data fields stay aligned
  // with their columns.
  std::vector<const Column*> cols;
  for (const std::string& name : split_fields(line, sep)) {
    cols.push_back(find_column(name));
    if (!cols.back() && !name.empty())
      MESS_print(MESS_OUT2, "STN_read_table: column not used: %s\n", name.c_str());
  }
  int count = 0, number = 1;
  while (read_line(file, &line, &too_long)) {
    ++number;
    if (too_long) {
      MESS_print(MESS_OUT2, "STN_read_table: line %d longer than %zu bytes skipped\n", number, MAX_LINE - 1);
      continue;
    }
    const std::string t = trimmed(line);
    if (t.empty() || t[0] == '#') continue;
    // The trimmed copy only tests for blank and comment lines; fields come from the raw line and
    // are trimmed one by one.
    const std::vector<std::string> fields = split_fields(line, sep);
    STN_obs o;
    CTY_data_init(&o.station);
    bool has_prior = false;
    // Fields beyond the header are ignored; columns a short line lacks keep their missing
    // defaults.
    for (size_t i = 0; i < fields.size() && i < cols.size(); ++i) {
      const Column* c = cols[i];
      const std::string& s = fields[i];
      if (!c || missing_text(s)) continue;
      switch (c->field) {
        case Field::id:
          str_copy(o.station.id, s.c_str(), sizeof o.station.id);
          continue;
        case Field::name:
          str_copy(o.station.name, s.c_str(), sizeof o.station.name);
          continue;
        case Field::weather:
          o.weather = s.substr(0, 64);
          continue;
        case Field::text:
          o.text = s.substr(0, 64);
          continue;
        default:
          break;
      }
      char* end = nullptr;
      const double v = strtod(s.c_str(), &end);
      // Rejects text without a number, trailing text such as "12kt", infinities, NaN and values
      // outside the column's range.
      if (end == s.c_str() || *end || !std::isfinite(v) || v < c->lo || v > c->hi) {
        MESS_print(MESS_OUT3, "STN_read_table: line %d: value ignored: %s\n", number, s.c_str());
        continue;
      }
      const float f = float(v);
      switch (c->field) {
        case Field::lat:
          o.station.lat = f;
          break;
        case Field::lon:
          // Longitudes up to 360 east are folded into the western half: 200 becomes -160.
          o.station.lon = f > 180.0f ? f - 360.0f : f;
          break;
        case Field::prior:
          // Truncates: 2.7 gives priority 2.
          o.station.prior = int(f);
          has_prior = true;
          break;
        case Field::temp:
          o.temp = f;
          break;
        case Field::temp_f:
          // Fahrenheit to Celsius: 50 gives 10; when both a Celsius and a Fahrenheit column are
          // filled, the later column wins.
          o.temp = (f - 32.0f) * 5.0f / 9.0f;
          break;
        case Field::dewp:
          o.dewp = f;
          break;
        case Field::dewp_f:
          o.dewp = (f - 32.0f) * 5.0f / 9.0f;
          break;
        case Field::wind_dir:
          o.wind_dir = int(std::lround(f));
          break;
        case Field::wind_speed:
          o.wind_speed = f;
          break;
        case Field::wind_gust:
          o.wind_gust = f;
          break;
        case Field::pressure:
          o.slp = f;
          break;
        case Field::altimeter:
          o.altimeter = f;
          break;
        case Field::visibility:
          o.visibility = f;
          break;
        case Field::sky:
          o.cover = int(f);
          break;
        case Field::value:
          o.value = f;
          break;
        default:
          break;
      }
    }
    // Either coordinate missing takes both from the station file, which needs the identifier.
    if (o.station.lat == MISSING || o.station.lon == MISSING) {
      CTY_data found;
      if (!o.station.id[0] || !RAW_find_station(o.station.id, &found)) {
        MESS_print(MESS_OUT2, "STN_read_table: line %d: station without a position: %s\n", number,
                   o.station.id);
        continue;
      }
      const int prior = o.station.prior;
      o.station.lat = found.lat;
      o.station.lon = found.lon;
      if (!o.station.name[0]) str_copy(o.station.name, found.name, sizeof o.station.name);
      // A priority column in the table outranks the station file's priority.
      o.station.prior = has_prior ? prior : found.prior;
    }
    // A row without an identifier is named by its line number: the first data line right after the
    // header becomes "2".
    if (!o.station.id[0]) str_copy(o.station.id, std::to_string(number).c_str(), sizeof o.station.id);
    out->push_back(o);
    ++count;
  }
  // Rows are appended to `out` without clearing it; the count covers this file's rows only.
  return count;
}
