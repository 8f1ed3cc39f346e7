// METAR/SPECI decoding and the bulletin reader.
#include "plot/metar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "base/date.h"
#include "base/files.h"
#include "base/mess.h"

namespace {

// Sentinels for absent values. The code compares fields of a freshly reset report against them to
// tell whether a group has already set a value; for example, cover == MISSING_I means no sky group
// has been seen yet.
constexpr int MISSING_I = -9999;
constexpr float MISSING_F = -9999.0f;
// A report is a few hundred bytes; anything much longer is not one.
constexpr size_t MAX_REPORT = 2048;
// Longest line that is stored. Bytes beyond it are only counted, and end_line then skips the whole
// line.
constexpr size_t MAX_LINE = 4096;
// A speed above MAX_WIND drops the whole wind group and logs a message. A gust above MAX_GUST, or
// one weaker than the speed, drops only the gust.
constexpr int MAX_WIND = 250;  // knots; the strongest surface winds measured are below this
constexpr int MAX_GUST = 300;

using sv = std::string_view;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool all_digits(sv s) { return !s.empty() && std::all_of(s.begin(), s.end(), is_digit); }
bool starts(sv s, sv p) { return s.size() >= p.size() && s.substr(0, p.size()) == p; }
bool ends(sv s, sv p) { return s.size() >= p.size() && s.substr(s.size() - p.size()) == p; }

// Plain decimal accumulation with no sign or overflow handling. Every caller passes at most six
// digits that it has already checked with all_digits, so results stay below 1,000,000.
int to_int(sv s) {
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

// Splits on spaces and tabs, dropping empty tokens; the views point into `text` and are valid only
// while it lives. `out` is cleared first so that METAR_decode can reuse its thread_local vector.
void split_blanks(sv text, std::vector<sv>& out) {
  out.clear();
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    size_t j = i;
    while (j < text.size() && text[j] != ' ' && text[j] != '\t') ++j;
    if (j > i) out.push_back(text.substr(i, j - i));
    i = j;
  }
}

sv trim(sv s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A station identifier: four letters or digits, the first a letter.
bool is_station(sv t) {
  // "KJFK" and "EG12" pass; "1ABC" and "kjfk" fail.
  return t.size() == 4 && is_upper(t[0]) &&
         std::all_of(t.begin(), t.end(), [](char c) { return is_upper(c) || is_digit(c); });
}

// DDHHMMZ, e.g. "061853Z". The ranges of the fields are checked in METAR_decode.
bool is_time_group(sv t) { return t.size() == 7 && t[6] == 'Z' && all_digits(t.substr(0, 6)); }

// Wind: dddff[Gfff]KT, VRBff..., with MPS or KMH units converted to knots.
bool parse_wind(sv t, METAR_report* r) {
  // Factor to knots. "05010G20MPS" gives 10 m/s, which is lround(19.44) = 19 kt, and a 20 m/s
  // gust, which is 39 kt.
  double to_kt = 1.0;
  if (ends(t, "KT")) {
    t.remove_suffix(2);
  } else if (ends(t, "MPS")) {
    t.remove_suffix(3);
    to_kt = 1.943844;
  } else if (ends(t, "KMH")) {
    t.remove_suffix(3);
    to_kt = 0.5399568;
  } else {
    return false;
  }
  // Needs three direction characters plus at least two speed digits.
  if (t.size() < 5) return false;
  const sv dir = t.substr(0, 3);
  sv rest = t.substr(3);
  // A wind group that was not measured counts as recognised but stores nothing, so wind_speed
  // stays missing and a later wind group can still be taken.
  if (dir == "///" && starts(rest, "//")) return true;  // not measured
  if (dir != "VRB" && !all_digits(dir)) return false;
  // With no 'G', substr(0, npos) keeps the whole rest as the speed.
  const size_t g = rest.find('G');
  const sv speed = rest.substr(0, g);
  const sv gust = g == sv::npos ? sv() : rest.substr(g + 1);
  if (speed.size() < 2 || speed.size() > 3 || !all_digits(speed)) return false;
  if (g != sv::npos && (gust.size() < 2 || gust.size() > 3 || !all_digits(gust))) return false;

  // The conversion comes before the limit check. "13000MPS" is rejected for its length, but
  // "130MPS" becomes 253 kt: the token is consumed, but nothing is stored.
  const int spd = int(std::lround(to_int(speed) * to_kt));
  if (spd > MAX_WIND) {
    MESS_print(MESS_OUT3, "METAR: %s: wind speed of %d kt ignored\n", r->station, spd);
    return true;
  }
  r->wind_speed = spd;
  if (dir == "VRB") {
    r->wind_vrb = true;
  } else {
    const int d = to_int(dir);
    // A direction above 360 leaves the direction missing while the speed is still kept.
    if (d <= 360) r->wind_dir = d;
  }
  if (g != sv::npos) {
    const int gs = int(std::lround(to_int(gust) * to_kt));
    if (gs >= spd && gs <= MAX_GUST) r->wind_gust = gs;
  }
  return true;
}

// Visibility in statute miles: 10SM, 1/2SM, M1/4SM, P6SM; `whole` is a
// whole number given in the group before ("1 1/2SM").
bool parse_vis_sm(sv t, int whole, METAR_report* r) {
  // "M1/4SM" reads 0.25 and is stored as 0; "P6SM" stores 6. With whole = 1, "1/2SM" gives 1.5.
  if (!ends(t, "SM")) return false;
  t.remove_suffix(2);
  bool less = false;
  if (starts(t, "M") || starts(t, "P")) {
    less = t[0] == 'M';
    t.remove_prefix(1);
  }
  double v = 0.0;
  const size_t slash = t.find('/');
  if (slash == sv::npos) {
    if (!all_digits(t) || t.size() > 3) return false;
    v = to_int(t);
  } else {
    const sv num = t.substr(0, slash), den = t.substr(slash + 1);
    if (!all_digits(num) || !all_digits(den) || num.size() > 2 || den.size() > 2) return false;
    const int d = to_int(den);
    // A zero denominator rejects the token instead of dividing by it.
    if (d == 0) return false;
    v = double(to_int(num)) / d;
  }
  if (whole > 0) v += whole;
  r->visibility = less ? 0.0f : float(v);
  return true;
}

// Visibility in metres, four digits (9999: 10 km or more), as reported
// outside North America.
bool parse_vis_m(sv t, METAR_report* r) {
  // A trailing NDV is removed before the four digits are read.
  if (ends(t, "NDV")) t.remove_suffix(3);
  if (t.size() != 4 || !all_digits(t)) return false;
  const int m = to_int(t);
  // Converts to statute miles, the unit parse_vis_sm stores. 9999 is read as 10000 m, which is
  // 6.21 mi; 0800 becomes 0.497 mi.
  r->visibility = float((m == 9999 ? 10000 : m) / 1609.344);
  return true;
}

// `list` must end with nullptr.
bool is_code(sv s, const char* const* list) {
  for (const char* const* c = list; *c; ++c)
    if (s == *c) return true;
  return false;
}

// Present weather: [-|+|VC][descriptor][phenomena...].
bool parse_weather(sv t, METAR_report* r) {
  static const char* const descriptors[] = {"MI", "PR", "BC", "DR", "BL", "SH", "TS", "FZ", nullptr};
  static const char* const phenomena[] = {"DZ", "RA", "SN", "SG", "IC", "PL", "GR",   "GS",
                                          "UP", "BR", "FG", "FU", "VA", "DU", "SA",   "HZ",
                                          "PY", "PO", "SQ", "FC", "SS", "DS", nullptr};
  sv s = t;
  // Only one prefix is stripped: intensity or proximity, not both.
  if (starts(s, "-") || starts(s, "+"))
    s.remove_prefix(1);
  else if (starts(s, "VC"))
    s.remove_prefix(2);
  bool any = false;
  if (s.size() >= 2 && is_code(s.substr(0, 2), descriptors)) {
    s.remove_prefix(2);
    any = true;
  }
  while (s.size() >= 2 && is_code(s.substr(0, 2), phenomena)) {
    s.remove_prefix(2);
    any = true;
  }
  // What follows the prefix must consist entirely of codes, with at most one descriptor ahead of
  // the phenomena. "+TSRA" passes, and "RAB15" fails at "B1". Only three groups are stored, but
  // later ones still count as recognised.
  if (!any || !s.empty() || t.size() > 9) return false;
  if (r->weather.size() < 3) r->weather.emplace_back(t);
  return true;
}

// Unlisted covers, meaning VV, map to 9. This outranks OVC in parse_sky, so an obscured sky sets
// the report's cover.
int octas(sv cover) {
  if (cover == "FEW") return 2;
  if (cover == "SCT") return 4;
  if (cover == "BKN") return 6;
  if (cover == "OVC") return 8;
  return 9;  // VV: sky obscured
}

bool parse_sky(sv t, METAR_report* r) {
  // A clear-sky code sets the cover to 0 only when no layer has set it, so it never lowers a cover
  // that a layer reported.
  if (t == "CLR" || t == "SKC" || t == "NSC" || t == "NCD") {
    if (r->cover == MISSING_I) r->cover = 0;
    return true;
  }
  size_t n = 0;
  if (starts(t, "FEW") || starts(t, "SCT") || starts(t, "BKN") || starts(t, "OVC"))
    n = 3;
  else if (starts(t, "VV"))
    n = 2;
  else
    return false;
  // Heights are in hundreds of feet. "BKN025CB" gives cover "BKN", height 2500 and octas 6. A
  // "///" height leaves layer.height unset.
  const sv height = t.substr(n, 3);
  const sv type = t.size() > n + 3 ? t.substr(n + 3) : sv();
  if (height.size() != 3 || (!all_digits(height) && height != "///")) return false;
  if (!type.empty() && type != "CB" && type != "TCU" && type != "///") return false;
  METAR_layer layer;
  memcpy(layer.cover, t.data(), n);
  layer.cover[n] = '\0';
  if (all_digits(height)) layer.height = to_int(height) * 100;
  // At most eight layers are stored, but every layer still raises r->cover, which ends up as the
  // maximum octas.
  if (r->layers.size() < 8) r->layers.push_back(layer);
  const int o = octas(t.substr(0, n));
  if (r->cover == MISSING_I || o > r->cover) r->cover = o;
  return true;
}

// "M05" -> -5, "12" -> 12; false for anything else.
bool whole_degrees(sv s, int* v) {
  bool neg = false;
  if (starts(s, "M")) {
    neg = true;
    s.remove_prefix(1);
  }
  if (s.size() != 2 || !all_digits(s)) return false;
  *v = neg ? -to_int(s) : to_int(s);
  return true;
}

bool plausible_temp(float t) { return t >= -90.0f && t <= 70.0f; }

bool parse_temps(sv t, METAR_report* r) {
  const size_t slash = t.find('/');
  // Requires exactly one slash.
  if (slash == sv::npos || t.find('/', slash + 1) != sv::npos) return false;
  const sv a = t.substr(0, slash), b = t.substr(slash + 1);
  int ta = 0, tb = 0;
  const bool has_a = whole_degrees(a, &ta), has_b = whole_degrees(b, &tb);
  // Each side must be a two-digit value, "//" or empty. "12/" sets only the temperature; "/" alone
  // fails.
  if (!has_a && a != "//" && a != "") return false;
  if (!has_b && b != "//" && b != "") return false;
  if (!has_a && !has_b && a.empty() && b.empty()) return false;
  if (has_a) r->temp = float(ta);
  if (has_b) r->dewp = float(tb);
  return true;
}

bool parse_pressure(sv t, METAR_report* r) {
  // One letter and four digits. Values are stored in inches of mercury: "A2992" gives 29.92, and
  // "Q1013" gives 1013 / 33.86389 = 29.91. An in-range A group overwrites a Q value whatever their
  // order, while a Q value never replaces one already set. Out-of-range values are consumed but
  // not stored.
  if (t.size() != 5 || !all_digits(t.substr(1))) return false;
  if (t[0] == 'A') {
    const float v = to_int(t.substr(1)) / 100.0f;
    if (v >= 25.0f && v <= 35.0f) r->altimeter = v;
    return true;
  }
  if (t[0] == 'Q') {
    const int hpa = to_int(t.substr(1));
    if (r->altimeter == MISSING_F && hpa >= 850 && hpa <= 1100) r->altimeter = hpa / 33.86389f;
    return true;
  }
  return false;
}

// Tsnnnsnnn or Tsnnn: temperature and dew point in tenths, s 1 for minus.
void parse_t_group(sv t, METAR_report* r) {
  // "T01171028" gives 11.7 from "0117" and -2.8 from "1028". Because remarks follow the body,
  // these tenths replace the whole degrees read earlier.
  auto tenths = [](sv g) { return (g[0] == '1' ? -1.0f : 1.0f) * to_int(g.substr(1)) / 10.0f; };
  auto sign_ok = [](sv g) { return (g[0] == '0' || g[0] == '1') && all_digits(g); };
  // Other lengths, or any non-digit, leave the report unchanged.
  if (t.size() != 5 && t.size() != 9) return;
  const sv a = t.substr(1, 4);
  if (!sign_ok(a)) return;
  if (t.size() == 9 && !sign_ok(t.substr(5, 4))) return;
  const float ta = tenths(a);
  if (plausible_temp(ta)) r->temp = ta;
  if (t.size() == 9) {
    const float tb = tenths(t.substr(5, 4));
    if (plausible_temp(tb)) r->dewp = tb;
  }
}

void parse_remark(sv t, METAR_report* r) {
  if (t.size() == 6 && starts(t, "SLP") && all_digits(t.substr(3))) {
    const float v = to_int(t.substr(3)) / 10.0f;
    // "SLP132" gives 13.2, which is below 50, so 1013.2; "SLP982" gives 998.2.
    r->slp = v < 50.0f ? 1000.0f + v : 900.0f + v;
  } else if (starts(t, "T") && t.size() >= 5) {
    parse_t_group(t, r);
  }
}

// Accepts only bytes from 0x20 to 0x7e.
bool printable(sv s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

// Short printable excerpt of a report for messages.
std::string excerpt(sv s) {
  // Takes the first 60 bytes, with non-printable bytes replaced by '?', so each message stays on
  // one line.
  std::string out(s.substr(0, 60));
  for (char& c : out)
    if (c < 0x20 || c >= 0x7f) c = '?';
  return out;
}

bool upper_alnum(sv t) {
  return std::all_of(t.begin(), t.end(), [](char c) { return is_upper(c) || is_digit(c); });
}

// A heading line of a WMO bulletin: "SAUS70 KWBC 060000", maybe with a
// correction or delay indicator after it ("SAEW KAWN 060000 RRM").
bool is_heading(sv line) {
  // "SAUS70 KWBC 060000" has 18 characters and three tokens; a fourth token is allowed.
  if (line.size() < 16 || line.size() > 30) return false;
  std::vector<sv> t;
  split_blanks(line, t);
  if (t.size() < 3 || t.size() > 4) return false;
  return t[0].size() >= 4 && t[0].size() <= 6 && is_upper(t[0][0]) && upper_alnum(t[0]) && t[1].size() == 4 &&
         upper_alnum(t[1]) && all_digits(t[2]) && t[2].size() == 6;
}

// A line that names the kind of the reports that follow: "METAR" or
// "SPECI", sometimes with the bulletin time after it.
bool is_type_line(sv line, bool* speci) {
  // "METAR 061800Z" is accepted. "METAR KJFK 061853Z ..." is not, because what follows must be
  // empty or six digits, so a report that begins with its type word reaches opens_report instead.
  if (!starts(line, "METAR") && !starts(line, "SPECI")) return false;
  sv rest = trim(line.substr(5));
  if (ends(rest, "Z")) rest.remove_suffix(1);
  if (!rest.empty() && !(rest.size() == 6 && all_digits(rest))) return false;
  *speci = line[0] == 'S';
  return true;
}

// A line that opens a report: [METAR|SPECI] CCCC DDHHMMZ.
bool opens_report(sv line) {
  // Only the first 40 bytes are tokenised. The station and time must come first, optionally after
  // the type word.
  if (line.size() < 12) return false;
  std::vector<sv> t;
  split_blanks(line.substr(0, 40), t);
  size_t i = 0;
  if (!t.empty() && (t[0] == "METAR" || t[0] == "SPECI")) ++i;
  return t.size() >= i + 2 && is_station(t[i]) && is_time_group(t[i + 1]);
}

// Gathers bytes into line_. Each finished line goes to take_line, which appends text to report_
// until a '=', a blank line or a boundary calls flush; flush decodes report_ and passes the result
// to out_. feed may be called repeatedly with chunks split anywhere, and finish must come last so
// that the pending line and report are emitted.
class BulletinReader {
 public:
  // Only a reference to the callback is kept, so the function object must outlive the reader. Both
  // callers build the reader inside the scope of their own callback parameter.
  BulletinReader(const std::function<void(const METAR_report&)>& out) : out_(out) {
    line_.reserve(256);
    report_.reserve(512);
  }

  void feed(const char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      // Once a line is over the limit, scanning jumps to the next newline or bulletin mark,
      // counting the bytes on the way. The byte at `stop` is then handled normally below.
      if (line_over_) {
        // The rest of an overlong line is only counted.
        const char* end = static_cast<const char*>(memchr(p + i, '\n', n - i));
        size_t stop = end ? size_t(end - p) : n;
        // Stopping at the bulletin marks too means a boundary inside an overlong line still
        // flushes and resets the type.
        for (char mark : {'\x01', '\x03'})
          if (const void* m = memchr(p + i, mark, stop - i)) stop = size_t(static_cast<const char*>(m) - p);
        line_len_ += stop - i;
        i = stop;
        if (i == n) break;
      }
      const char c = p[i];
      if (c == '\n') {
        end_line();
      } else if (c == '\x01' || c == '\x03') {
        // Start and end of a bulletin: nothing of a report crosses them.
        end_line();
        flush();
        // The type set by a type line lasts until the bulletin ends.
        speci_ = false;
      } else if (c != '\r') {
        if (line_.size() < MAX_LINE)
          line_.push_back(c);
        else
          line_over_ = true;
        ++line_len_;
      }
    }
  }

  void finish() {
    end_line();
    flush();
  }

  // Read by the callers after finish.
  int decoded = 0;
  int skipped = 0;

 private:
  void end_line() {
    if (line_over_) {
      MESS_print(MESS_OUT3, "METAR: line of %zu bytes skipped\n", line_len_);
      ++skipped;
      // The report being gathered is also discarded, since part of its text was lost.
      report_.clear();
      report_over_ = false;
    } else {
      take_line(line_);
    }
    line_.clear();
    line_over_ = false;
    line_len_ = 0;
  }

  void take_line(sv raw) {
    const sv line = trim(raw);
    if (line.empty()) {
      flush();
      return;
    }
    // A line of digits alone before any report text is a sequence number; inside a report it is
    // kept as text.
    if (trim(report_).empty() && all_digits(line)) return;  // bulletin sequence number
    bool speci = false;
    if (is_type_line(line, &speci)) {
      flush();
      speci_ = speci;
      return;
    }
    if (line == "NNNN" || is_heading(line)) {
      flush();
      return;
    }
    // The product identifier of a US bulletin ("MTRDEN") on a line of its own.
    if (trim(report_).empty() && line.size() == 6 && starts(line, "MTR") && upper_alnum(line)) return;
    // A report that lost its "=" ends where the next one begins.
    if (raw[0] != ' ' && !trim(report_).empty() && opens_report(line)) flush();
    size_t start = 0;
    // The `<=` lets text after the last '=' stay pending. "A= B" flushes A, and B then waits for
    // its own end.
    while (start <= line.size()) {
      const size_t eq = line.find('=', start);
      append(line.substr(start, eq == sv::npos ? sv::npos : eq - start));
      if (eq == sv::npos) break;
      flush();
      start = eq + 1;
    }
  }

  void append(sv part) {
    if (part.empty()) return;
    // Once the limit is reached, later parts are dropped until flush logs the report, counts it as
    // skipped and clears it.
    if (report_.size() + part.size() + 1 > MAX_REPORT) {
      report_over_ = true;
      return;
    }
    // The separating space is trimmed again in flush.
    report_.push_back(' ');
    report_.append(part);
  }

  void flush() {
    const sv text = trim(report_);
    if (report_over_) {
      MESS_print(MESS_OUT3, "METAR: skipped report longer than %zu bytes: %s\n", MAX_REPORT,
                 excerpt(text).c_str());
      ++skipped;
    } else if (!text.empty()) {
      METAR_report r;
      std::string why;
      const int status = METAR_decode(text, speci_, &r, &why);
      // A NIL report (status 0) is counted neither as decoded nor as skipped.
      if (status > 0) {
        ++decoded;
        out_(r);
      } else if (status < 0) {
        MESS_print(MESS_OUT3, "METAR: skipped unreadable report (%s): %s\n", why.c_str(),
                   excerpt(text).c_str());
        ++skipped;
      }
    }
    report_.clear();
    report_over_ = false;
  }

  const std::function<void(const METAR_report&)>& out_;
  std::string line_;
  bool line_over_ = false;
  size_t line_len_ = 0;
  std::string report_;
  bool report_over_ = false;
  bool speci_ = false;
};

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t days_from_civil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

int days_in_month(int y, int m) {
  static const int n[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Gregorian rule: 1900 is not a leap year, 2000 is. m must be between 1 and 12.
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : n[m - 1];
}

}  // namespace

// Returns 1 when decoded, 0 for a NIL report (leaving why alone), and -1 on failure, with the
// reason in *why when why is given. The report is reset first, so nothing leaks from an earlier
// call.
int METAR_decode(std::string_view text, bool speci, METAR_report* report, std::string* why) {
  METAR_report& r = *report;
  r = METAR_report();
  r.speci = speci;
  auto fail = [&](const char* reason) {
    if (why) *why = reason;
    return -1;
  };
  if (!printable(text)) return fail("unreadable characters");
  // Reused between calls on the same thread; its views point into `text`.
  thread_local std::vector<sv> tok;
  split_blanks(text, tok);
  size_t i = 0;
  // A leading type word overrides the speci flag the caller passed.
  if (i < tok.size() && (tok[i] == "METAR" || tok[i] == "SPECI")) r.speci = tok[i++] == "SPECI";
  if (i < tok.size() && tok[i] == "NIL") return 0;
  // The correction mark sometimes comes before the station.
  if (i < tok.size() && tok[i] == "COR") {
    r.corrected = true;
    ++i;
  }
  // Station and time must come in this order; the groups after them may come in any order.
  if (i >= tok.size() || !is_station(tok[i])) return fail("no station identifier");
  memcpy(r.station, tok[i].data(), 4);
  r.station[4] = '\0';
  ++i;
  if (i < tok.size() && tok[i] == "NIL") return 0;
  if (i >= tok.size() || !is_time_group(tok[i])) return fail("no issue time");
  r.day = to_int(tok[i].substr(0, 2));
  r.hour = to_int(tok[i].substr(2, 2));
  r.min = to_int(tok[i].substr(4, 2));
  // The day is not checked against a month here; METAR_latest does that when it places the date.
  if (r.day < 1 || r.day > 31 || r.hour > 23 || r.min > 59) return fail("bad issue time");
  ++i;
  if (i < tok.size() && tok[i] == "NIL") return 0;

  // Counts recognised groups. A report with none, and without RMK, fails.
  int known = 0;
  bool remarks = false;
  for (; i < tok.size(); ++i) {
    const sv t = tok[i];
    if (remarks) {
      parse_remark(t, &r);
      continue;
    }
    if (t == "RMK") {
      remarks = true;
      continue;
    }
    // A trend forecast follows: it describes the future, not the observation.
    if (t == "TEMPO" || t == "BECMG" || t == "NOSIG") break;
    if (t == "NIL") return 0;
    if (t == "AUTO") {
      r.auto_obs = true;
      continue;
    }
    if (t == "COR" || (t.size() == 3 && starts(t, "CC") && is_upper(t[2]))) {
      r.corrected = true;
      continue;
    }
    if (t == "CAVOK") {
      // CAVOK sets 10000 m (6.21 mi) and a cover of 0, unless a layer came first.
      r.visibility = float(10000 / 1609.344);
      if (r.cover == MISSING_I) r.cover = 0;
    } else if (r.wind_speed == MISSING_I && !r.wind_vrb && parse_wind(t, &r)) {
    } else if (t.size() == 7 && t[3] == 'V' && all_digits(t.substr(0, 3)) && all_digits(t.substr(4))) {
      // Range of a variable direction: the mean direction is kept.
    } else if (t.size() == 1 && is_digit(t[0]) && i + 1 < tok.size() &&
               parse_vis_sm(tok[i + 1], t[0] - '0', &r)) {
      ++i;
    } else if (r.visibility == MISSING_F && (parse_vis_sm(t, 0, &r) || parse_vis_m(t, &r))) {
    } else if (starts(t, "R") && t.find('/') != sv::npos && t.size() > 4 && is_digit(t[1])) {
      // Runway visual range.
    } else if (parse_weather(t, &r) || parse_sky(t, &r) || parse_temps(t, &r) || parse_pressure(t, &r)) {
    } else {
      // Unknown tokens are skipped without counting.
      continue;
    }
    ++known;
  }
  if (known == 0 && !remarks) return fail("no observation groups");
  // Temperatures are checked again after the remarks, and sea-level pressure outside 850 to 1100
  // hPa is dropped.
  if (r.temp != MISSING_F && !plausible_temp(r.temp)) r.temp = MISSING_F;
  if (r.dewp != MISSING_F && !plausible_temp(r.dewp)) r.dewp = MISSING_F;
  if (r.slp != MISSING_F && (r.slp < 850.0f || r.slp > 1100.0f)) r.slp = MISSING_F;
  return 1;
}

// Feeding the whole buffer at once gives the same result as feeding it in chunks.
int METAR_read_buffer(std::string_view data, const std::function<void(const METAR_report&)>& out,
                      int* skipped) {
  BulletinReader reader(out);
  reader.feed(data.data(), data.size());
  reader.finish();
  if (skipped) *skipped = reader.skipped;
  return reader.decoded;
}

int METAR_read_file(const char* path, const std::function<void(const METAR_report&)>& out, int* skipped) {
  // A null path is opened as an empty name, and -1 is returned when opening fails. The 64 KiB
  // reads may split lines, which the reader's state joins again.
  FILE_handle f(FILE_open_data(path ? path : "", "rb"));
  if (!f) return -1;
  BulletinReader reader(out);
  std::vector<char> buffer(1 << 16);
  size_t n = 0;
  while ((n = fread(buffer.data(), 1, buffer.size(), f.get())) > 0) reader.feed(buffer.data(), n);
  reader.finish();
  if (skipped) *skipped = reader.skipped;
  return reader.decoded;
}

// True as soon as any line looks like a type line or opens a report. Trailing CR and leading 0x01
// bytes are stripped first.
bool METAR_sniff(std::string_view head) {
  size_t start = 0;
  while (start < head.size()) {
    size_t end = head.find('\n', start);
    if (end == sv::npos) end = head.size();
    sv line = head.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.front() == '\x01')) {
      if (line.back() == '\r')
        line.remove_suffix(1);
      else
        line.remove_prefix(1);
    }
    line = trim(line);
    bool speci = false;
    if (is_type_line(line, &speci) || opens_report(line)) return true;
    start = end + 1;
  }
  return false;
}

// Returns one index per station, in the order of first appearance. With a usable date, each report
// is placed in the month before, of, or after `when`, whichever is nearest, and kept only within
// `hours`. Without one, day-of-month ordering with a wrap is used.
std::vector<size_t> METAR_latest(const std::vector<METAR_report>& reports, const Date* when, float hours) {
  const bool dated =
      when && when->year > 0 && when->month >= 1 && when->month <= 12 && when->day >= 1 && hours > 0.0f;
  std::vector<int64_t> minutes(reports.size(), INT64_MIN);
  if (dated) {
    // Negative hour or minute values count as 0.
    const int64_t t0 = days_from_civil(when->year, when->month, when->day) * 1440 +
                       std::max(0, when->hour) * 60 + std::max(0, when->min);
    const int64_t window = int64_t(std::llround(double(hours) * 60.0));
    for (size_t k = 0; k < reports.size(); ++k) {
      const METAR_report& r = reports[k];
      int64_t best = INT64_MIN;
      // With `when` at 2024-03-01 00:00, a report for day 29 at 23:00 is placed in February 2024,
      // 60 minutes earlier, rather than March or April. A day 31 skips February.
      for (int shift = -1; shift <= 1; ++shift) {
        int y = when->year, m = when->month + shift;
        if (m < 1) m += 12, --y;
        if (m > 12) m -= 12, ++y;
        if (r.day > days_in_month(y, m)) continue;
        const int64_t t = days_from_civil(y, m, r.day) * 1440 + r.hour * 60 + r.min;
        if (best == INT64_MIN || std::llabs(t - t0) < std::llabs(best - t0)) best = t;
      }
      if (best != INT64_MIN && std::llabs(best - t0) <= window) minutes[k] = best;
    }
  } else {
    // Only day, hour and minute: a file spanning the turn of a month has
    // days near 31 and near 1; the small ones (first half) are the later.
    bool late_days = false, early_days = false;
    for (const METAR_report& r : reports) {
      late_days |= r.day >= 25;
      early_days |= r.day <= 5;
    }
    for (size_t k = 0; k < reports.size(); ++k) {
      const METAR_report& r = reports[k];
      // When days 30 and 2 appear together, day 2 becomes 33 and sorts after 30. Days from 16
      // upward are unchanged.
      const int day = late_days && early_days && r.day < 16 ? r.day + 31 : r.day;
      minutes[k] = int64_t(day) * 1440 + r.hour * 60 + r.min;
    }
  }
  std::unordered_map<std::string, size_t> chosen;
  std::vector<std::string> order;
  for (size_t k = 0; k < reports.size(); ++k) {
    if (minutes[k] == INT64_MIN) continue;
    const std::string id = reports[k].station;
    auto it = chosen.find(id);
    if (it == chosen.end()) {
      chosen.emplace(id, k);
      order.push_back(id);
      continue;
    }
    const size_t old = it->second;
    // The later time wins. At equal times, the report listed later wins unless the older one is
    // corrected and the newer one is not.
    if (minutes[k] > minutes[old] ||
        (minutes[k] == minutes[old] && (reports[k].corrected || !reports[old].corrected)))
      it->second = k;
  }
  std::vector<size_t> out;
  out.reserve(order.size());
  for (const std::string& id : order) out.push_back(chosen[id]);
  return out;
}
