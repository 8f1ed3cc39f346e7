// File name conventions, template expansion, reading typed names back,
// latest-file search, the time series of files, listing and opening files.
#include "base/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <glob.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/flag.h"
#include "base/mess.h"
#include "base/resrc.h"
#include "base/string.h"
#include "base/system.h"
#include "base/tools.h"

#ifndef SAT_SHARE_DIR
// With no share directory given at build time this stays empty, and FILE_data_file and
// FILE_find_user_file test its first character and leave it out of their search.
#define SAT_SHARE_DIR ""
#endif

namespace {

constexpr uint32_t DEBUG_CONV = 0x10000000;  // convention file tracing
constexpr uint32_t DEBUG_TOP = 0x80000000;   // template walk tracing
// One less than the buffer size leaves room for the terminating NUL; put_name refuses longer
// results, and FILE_set_file refuses longer typed text.
constexpr int MAX_NAME = FILE_NAME_SIZE - 1;
// Keys are cut to KEY_SIZE - 1 characters by FILE_set_key, so FILE_get_key's bounded copy of
// KEY_SIZE always holds a whole key.
constexpr int KEY_SIZE = 30;
// Period used whenever late_off is zero, negative or still unset (-9999), so every division or
// step by the period has a positive value.
constexpr int LATE_FALLBACK = 100000;

// One naming convention, copied whole by FILE_save_name_conv and FILE_restore_name_conv. conv is
// the template for ordinary names and hconv the one for header mode. late_off is the period in
// seconds between files, min_size the size a file must exceed to count in a latest-file search,
// and ext fills %e. filename and filename_type record the last name produced: 0 when it came from
// expanding a date, 1 when it came from typed text.
struct Conv {
  std::string conv;
  std::string hconv;
  // expand and walk overwrite this with the smallest period among the template's day, hour and
  // minute fields; -9999 means the template had none.
  int late_off = 3600;
  int min_size = 0;
  std::string ext;
  std::string filename;
  int filename_type = 0;
  // The name is the user's own text, verbatim: a leading "|" may run it.
  bool verbatim = false;
};

// Every public function reads and writes the single instance st, so a convention, key or forced
// time set by one caller stays in force for all later calls until changed or until FILE_reset.
struct State {
  Conv cur;
  Conv saved;
  bool have_saved = false;
  // An explicit minimum size; when nonzero it wins over the convention's min_size.
  int rmin_size = 0;
  // Date fields of the last name built or read back; a field at -9999 is unknown.
  Date file_date;
  // Forced date fields: -9999 is unforced, a value of zero or more replaces the date's field, and
  // a negative hour, minute or day selects a fixed series of files (see expand).
  Date set;
  // Indexed by the unsigned character of a specifier letter that is neither a date, extension nor
  // path letter; an empty entry means the key is unset.
  std::string keys[256];
  // Selects hconv instead of conv in expand, walk, list_pattern, FILE_set_date and FILE_set_file.
  bool header = false;
  // File list.
  std::vector<std::string> files;
  // Next index into files for FILE_get_next.
  size_t file_ind = 0;
  Date first_date;
  // Series fields set by FILE_first: num_hour is the span in seconds, offset the step between
  // names, secs the first offset and nsecs the next one to produce.
  int num_hour = 0;
  int skip = 0;
  int offset = 3600;
  int secs = 0;
  int nsecs = 0;
  // Returned by FILE_num_hour when the num_hour resource is not set.
  int def_hours = 0;
};

// File-scope state; FILE_reset replaces it with a default-built State.
State st;

// Pipes opened by FILE_open and the process at their other end.
std::map<FILE*, pid_t>& pipes() {
  // Function-local static, built on first use; FILE_close looks a stream up here to know whether
  // it must wait for a process.
  static std::map<FILE*, pid_t> p;
  return p;
}

// Used as a divisor and as the stride of the latest-file search, so it must never be zero or
// negative.
int eff_late_off() { return st.cur.late_off > 0 ? st.cur.late_off : LATE_FALLBACK; }

bool starts_with_ci(const char* s, const char* prefix) {
  // Case-insensitive prefix test; a null string never matches. starts_with_ci("LAtest", "la") is
  // true.
  return s && strnicmp(s, prefix, int(strlen(prefix))) == 0;
}

// Copies a result into a caller's name buffer; refuses names that do not fit.
int put_name(char* name, const std::string& value) {
  // A null buffer is accepted and ignored, so callers can ask only for the side effects on st.
  if (!name) return 0;
  // A result of exactly MAX_NAME characters still fits with its NUL; one more is refused and
  // leaves an empty name.
  if (value.size() > size_t(MAX_NAME)) {
    MESS_print(MESS_WARN, "File name too long (%zu characters): %.60s...\n", value.size(),
               value.c_str());
    name[0] = '\0';
    return -1;
  }
  // Copies the terminating NUL as well.
  memcpy(name, value.c_str(), value.size() + 1);
  return 0;
}

// A missing resource becomes an empty string, so callers treat empty and unset the same.
std::string res_value(const char* res) {
  const char* v = RES_get(res);
  return v ? std::string(v) : std::string();
}

// Value of a path specifier letter, "." when the resource is not set.
const char* path_resource(char c) {
  // A non-null result is also how expand, walk and list_pattern tell a path letter from a key
  // letter.
  switch (c) {
    case 'C': return "con_path";
    case 'D': return "data_path";
    case 'F': return "file_path";
    case 'R': return "raw_path";
    case 'G': return "grid_path";
    case 'I': return "image_path";
    case 'W': return "watch_path";
    case 'T': return "text_path";
    case 'M': return "model_path";
    case 'S': return "sat_path";
    default: return nullptr;
  }
}

std::string path_value(char c) {
  std::string v = res_value(path_resource(c));
  // Unset or empty path resources fall back to the current directory.
  return v.empty() ? std::string(".") : v;
}

// Appends a directory value; a trailing "/" is dropped when the template
// supplies its own separator next.
void append_dir(std::string& out, std::string value, bool next_is_slash) {
  // A lone "/" is kept so the root is never emptied: "/data//" before a template "/" becomes
  // "/data", while "/" stays "/".
  if (next_is_slash) {
    while (value.size() > 1 && value.back() == '/') value.pop_back();
  }
  out += value;
}

// Two-digit years pivot at 50: 0–49 become 2000–2049 and 50–199 become 1950–2099 (99 gives 1999,
// 123 gives 2023). Negative years and years of 200 or more are returned unchanged.
int full_year(int y) {
  if (y >= 0 && y < 50) return y + 2000;
  if (y >= 0 && y < 200) return y + 1900;
  return y;
}

// Reads a year ("%4d") then month, day, hour and minute ("%2d" each) while
// digits follow; returns the number of characters used.
size_t read_date_digits(const char* s, Date& d) {
  // Fields not reached keep the values the caller preset. "2023061512x" sets year 2023, month 6,
  // day 15 and hour 12, stops at "x" and returns 10, leaving the minute untouched.
  size_t i = 0;
  auto digits = [&](int n, int& out) {
    int k = 0, v = 0;
    while (k < n && isdigit(static_cast<unsigned char>(s[i + k]))) v = v * 10 + (s[i + k++] - '0');
    if (k == 0) return false;
    out = v;
    i += size_t(k);
    return true;
  };
  if (!digits(4, d.year)) return i;
  if (!digits(2, d.month)) return i;
  if (!digits(2, d.day)) return i;
  if (!digits(2, d.hour)) return i;
  digits(2, d.min);
  return i;
}

// -9999 is the value that marks a forced field as unset.
bool forced(int v) { return v != -9999; }

// The optional step number of a specifier at tpl[i] (advancing i past it);
// a step of 0 would divide by zero, so it counts as 1.
int read_step(const std::string& tpl, size_t& i, bool* has_step) {
  // "%3h" gives step 3 and "%h" step 1. Reading stops once the value reaches 1000 and the other
  // digits are skipped, so "%12345h" gives 1234 and moves past all five digits.
  int step = 1;
  *has_step = false;
  if (i < tpl.size() && isdigit(static_cast<unsigned char>(tpl[i]))) {
    step = 0;
    *has_step = true;
    // At most four digits count: a step of days in seconds must fit an int.
    while (i < tpl.size() && isdigit(static_cast<unsigned char>(tpl[i])) && step < 1000)
      step = step * 10 + (tpl[i++] - '0');
    while (i < tpl.size() && isdigit(static_cast<unsigned char>(tpl[i]))) i++;
  }
  return step < 1 ? 1 : step;
}

// Builds a name from the active template and a date. Along the way it refills file_date with the
// values actually written, and it leaves late_off set to the period the template implies.
std::string expand(const Date& date) {
  const std::string& tpl = st.header ? st.cur.hconv : st.cur.conv;
  Date d = date;
  // Two-digit years in the date are widened before any field is written.
  d.year = full_year(d.year);
  // Fills the day of year through DATE_monday_julian when the date has none but has a valid month
  // and day, so %j can be written.
  if (d.jday < 1 && d.year > 0 && d.month >= 1 && d.month <= 12 && d.day >= 1)
    DATE_monday_julian(d.year, d.month, d.day, &d.jday);
  Date& fd = st.file_date;
  // Cleared on every expansion so fields from an earlier name never survive into this one.
  fd = Date{};
  // lower_late keeps the smallest period of the fields seen; a forced series or a forced day
  // series sets it outright.
  int late = -9999;
  auto lower_late = [&](int v) {
    if (late == -9999 || v < late) late = v;
  };
  std::string out;
  char buf[32];
  for (size_t i = 0; i < tpl.size(); i++) {
    char c = tpl[i];
    // Braces are dropped here; walk uses them to mark literals the user need not type.
    if (c == '{' || c == '}') continue;
    // Spaces become underscores, the same rule FILE_set_key applies to key values.
    if (c == ' ') {
      out += '_';
      continue;
    }
    if (c != '%') {
      out += c;
      continue;
    }
    i++;
    bool has_step = false;
    int step = read_step(tpl, i, &has_step);
    // A template ending in "%" or "%3" ends the name there.
    if (i >= tpl.size()) break;
    char s = tpl[i];
    // Tells append_dir whether the template supplies its own separator after the directory.
    bool next_slash = i + 1 < tpl.size() && tpl[i + 1] == '/';
    // Negative values are written as zeros and recorded as unknown (-9999). Other values are
    // rounded down to a multiple of the step, so "%3h" with hour 14 writes "12" and records 12.
    auto field = [&](int value, int& record, const char* fmt) {
      if (value < 0) {
        snprintf(buf, sizeof buf, fmt, 0);
        record = -9999;
      } else {
        value = value / step * step;
        snprintf(buf, sizeof buf, fmt, value);
        record = value;
      }
      out += buf;
    };
    // A forced negative hour or minute -k, k = 100 x offset + step, writes a
    // fixed series; returns the value and sets the period.
    auto series = [&](int value, int k, int unit) {
      int sstep = k % 100, soff = k / 100;
      if (sstep < 1) sstep = 1;
      late = sstep * unit;
      if (value < 0) value = 0;
      return value / sstep * sstep + soff;
    };
    switch (s) {
      case '%': out += '%'; break;
      case 'Y':
      case 'y': {
        // A forced year of zero or more replaces the date's year; a negative forced year is
        // ignored.
        int v = forced(st.set.year) && st.set.year >= 0 ? full_year(st.set.year) : d.year;
        if (s == 'Y') {
          field(v, fd.year, "%4.4d");
        } else {
          // "%y" writes only the last two digits: 2023 writes "23" while file_date keeps 2023.
          if (v < 0) {
            out += "00";
            fd.year = -9999;
          } else {
            v = v / step * step;
            snprintf(buf, sizeof buf, "%2.2d", v % 100);
            out += buf;
            fd.year = v;
          }
        }
        break;
      }
      case 'm':
      case 'b': {
        int v = forced(st.set.month) && st.set.month >= 1 ? st.set.month : d.month;
        if (s == 'm') {
          field(v, fd.month, "%2.2d");
        } else {
          // "%b" writes the lowercase month name from DATE_month_lower; a month out of range
          // writes "jan" and is recorded as unknown.
          out += v >= 1 && v <= 12 ? DATE_month_lower(v) : "jan";
          fd.month = v >= 1 && v <= 12 ? v : -9999;
        }
        break;
      }
      case 'd':
      case 'j': {
        int v;
        // A forced day of -k makes the period k days (-7 gives 604800 seconds) while the value
        // still comes from the date.
        if (forced(st.set.day) && st.set.day < 0) {
          late = -st.set.day * 86400;
          v = s == 'd' ? d.day : d.jday;
        } else {
          // Otherwise a day field adds a candidate period of step days.
          lower_late(step * 86400);
          if (s == 'd')
            v = forced(st.set.day) ? st.set.day : d.day;
          else
            v = d.jday;
        }
        if (s == 'd') {
          field(v, fd.day, "%2.2d");
        } else {
          field(v, fd.jday, "%3.3d");
          // When a day of year was written, the month and day are derived back from it, so
          // file_date holds a full calendar date.
          if (fd.jday > 0 && d.year > 0) DATE_julian_monday(d.year, fd.jday, &fd.month, &fd.day);
        }
        break;
      }
      case 'h': {
        int v = d.hour;
        // Hours work like days: a negative forced hour selects a series, a forced value of zero or
        // more replaces the date's hour.
        if (forced(st.set.hour) && st.set.hour < 0) {
          v = series(d.hour, -st.set.hour, 3600);
          snprintf(buf, sizeof buf, "%2.2d", v);
          out += buf;
          fd.hour = v;
          break;
        }
        lower_late(step * 3600);
        if (forced(st.set.hour)) v = st.set.hour;
        field(v, fd.hour, "%2.2d");
        break;
      }
      case 'n': {
        int v = d.min;
        if (forced(st.set.min) && st.set.min < 0) {
          v = series(d.min, -st.set.min, 60);
          snprintf(buf, sizeof buf, "%2.2d", v);
          out += buf;
          fd.min = v;
          break;
        }
        lower_late(step * 60);
        if (forced(st.set.min)) v = st.set.min;
        field(v, fd.min, "%2.2d");
        break;
      }
      case 'e': out += st.cur.ext; break;
      // "%{res}" inserts the value of resource res. A "{" with no closing brace ends the name.
      case '{': {
        size_t close = tpl.find('}', i + 1);
        if (close == std::string::npos) {
          i = tpl.size();
          break;
        }
        std::string res = tpl.substr(i + 1, close - i - 1);
        out += res_value(res.c_str());
        i = close;
        break;
      }
      default:
        if (path_resource(s)) {
          append_dir(out, path_value(s), next_slash);
        } else {
          // Any other letter writes its key: "%3x" uses at most the first 3 characters of key x,
          // and an unset key writes "0".
          const std::string& key = st.keys[static_cast<unsigned char>(s)];
          if (key.empty())
            out += "0";
          else
            out += has_step ? key.substr(0, size_t(step)) : key;
        }
        break;
    }
  }
  // A template with no day, hour or minute field leaves -9999 here, and eff_late_off then falls
  // back to LATE_FALLBACK.
  st.cur.late_off = late;
  return out;
}

void set_current(const std::string& name, int type, bool verbatim = false) {
  // The recorded name is cut to MAX_NAME. verbatim is what later lets FILE_open run a name that
  // starts with "|".
  st.cur.filename = name.substr(0, MAX_NAME);
  st.cur.filename_type = type;
  st.cur.verbatim = verbatim;
}

// Parses one optional shift "[+|-]h[:m]" or "[+|-]Nd[h][:m]" at `p`; returns
// the seconds (negative backward) and moves `p`. `forward` reports a "+".
int64_t parse_shift(const char*& p, bool* forward) {
  // Without a sign the shift goes backward. "3" gives -10800, "+1d2:30" gives 95400 and "-:15"
  // gives -900. With neither a digit nor a colon after the sign, it returns 0 and leaves p
  // unmoved.
  const char* s = p;
  int sign = -1;
  if (*s == '+') {
    sign = 1;
    s++;
  } else if (*s == '-') {
    s++;
  }
  if (!isdigit(static_cast<unsigned char>(*s)) && *s != ':') return 0;
  int64_t days = 0, hours = 0, mins = 0;
  auto number = [&](int64_t& out) {
    if (!isdigit(static_cast<unsigned char>(*s))) return false;
    out = 0;
    while (isdigit(static_cast<unsigned char>(*s))) {
      // Each number stops growing near a million, so the products below stay well inside int64_t.
      if (out < 1000000) out = out * 10 + (*s - '0');
      s++;
    }
    return true;
  };
  int64_t first = 0;
  bool have_first = number(first);
  if (have_first && *s == 'd') {
    days = first;
    s++;
    number(hours);
  } else {
    hours = first;
  }
  if (*s == ':') {
    s++;
    number(mins);
  }
  p = s;
  if (forward && sign > 0) *forward = true;
  return sign * (days * 86400 + hours * 3600 + mins * 60);
}

// Bounded copy of at most `n` characters of the rest of `s` into `out`.
std::string take(const char* s, size_t n) {
  // strnlen never reads past n, so a fixed-width field at the end of the text yields a shorter
  // string, which walk rejects.
  size_t len = strnlen(s, n);
  return std::string(s, len);
}

// An empty string is not all digits, so a missing field is rejected.
bool all_digits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Walks the template and the typed text together (see FILE_set_file).
std::string walk(const char* text) {
  const std::string& tpl = st.header ? st.cur.hconv : st.cur.conv;
  Date& fd = st.file_date;
  std::string out;
  // Reset so only fields read in this walk set the period; late aliases late_off so set_late
  // writes it directly.
  st.cur.late_off = -9999;
  int& late = st.cur.late_off;
  int mode = 0;
  bool in_brace = false;
  const char* s = text;
  size_t i = 0;
  // Whenever the text cannot follow the template, the rest of it is appended unchanged and the
  // walk ends.
  auto copy_rest = [&]() {
    out += s;
    s += strlen(s);
    i = tpl.size();
  };
  // Forced negative hours and minutes use k % 100 as the step, as in expand (-306 gives 6 hours);
  // forced negative days use all of k.
  auto set_late = [&](int forced_v, int step, int unit) {
    if (forced(forced_v) && forced_v < 0) {
      int k = -forced_v;
      if (unit != 86400) {
        k %= 100;
        if (k < 1) k = 1;
      }
      late = k * unit;
    } else if (late == -9999 || step * unit < late) {
      late = step * unit;
    }
  };
  while (i < tpl.size()) {
    char c = tpl[i];
    MESS_print(DEBUG_TOP, "FILES:%s:%s:%s:%s:%s:%d\n", tpl.c_str(), tpl.c_str() + i, text, s,
               out.c_str(), mode);
    if (out.size() > size_t(4 * FILE_NAME_SIZE)) break;  // refused by the caller
    // A "*" outside braces takes the rest of the text as it stands.
    if (c == '*' && !in_brace) {
      copy_rest();
      break;
    }
    if (c == '{' && !in_brace) {
      in_brace = true;
      i++;
      continue;
    }
    // Leaving a brace group allows later literals to be filled in when the text lacks them.
    if (c == '}' && in_brace) {
      in_brace = false;
      mode = 1;
      i++;
      continue;
    }
    if (c != '%') {
      // Literals inside braces are written without being compared with or consuming the text.
      if (in_brace) {
        out += c;
        i++;
        continue;
      }
      if (mode >= 1 && *s == c) {
        out += c;
        i++;
        s++;
        if (!*s) mode = 3;
        continue;
      }
      if (mode >= 2 && *s) {
        copy_rest();
        break;
      }
      if (mode == 0 && *s != c) {
        copy_rest();
        break;
      }
      // A literal the text does not hold (a directory of the template the
      // user left out) is filled in without eating the typed name.
      out += c;
      i++;
      if (*s == c) s++;
      continue;
    }
    // A specifier: optional step, then a letter.
    i++;
    bool has_step = false;
    int step = read_step(tpl, i, &has_step);
    if (i >= tpl.size()) break;
    char sp = tpl[i++];
    // Date fields: read a fixed width from the text.
    int width = 0;
    switch (sp) {
      case 'Y': width = 4; break;
      case 'y': case 'm': case 'd': case 'h': case 'n': width = 2; break;
      case 'j': case 'b': width = 3; break;
      default: break;
    }
    if (width) {
      std::string chars = take(s, size_t(width));
      int v = 0;
      // A short read, non-digits or an unknown month name copies the text through unchanged.
      bool ok = chars.size() == size_t(width);
      if (ok && sp == 'b') {
        v = DATE_decode_month(chars.c_str());
        ok = v != 0;
      } else if (ok) {
        ok = all_digits(chars);
        if (ok) v = atoi(chars.c_str());
      }
      if (!ok) {
        copy_rest();
        break;
      }
      switch (sp) {
        case 'Y': fd.year = v; break;
        // Here the pivot is at 50 only: "49" reads as 2049 and "50" as 1950.
        case 'y': fd.year = v < 50 ? v + 2000 : v + 1900; break;
        case 'm': fd.month = v; break;
        case 'b': fd.month = v; break;
        case 'd': fd.day = v; set_late(st.set.day, step, 86400); break;
        case 'j':
          fd.jday = v;
          // The month and day come from the year read so far, so this relies on %Y or %y, or a
          // forced year, coming earlier.
          DATE_julian_monday(fd.year, v, &fd.month, &fd.day);
          set_late(st.set.day, step, 86400);
          break;
        case 'h': fd.hour = v; set_late(st.set.hour, step, 3600); break;
        case 'n': fd.min = v; set_late(st.set.min, step, 60); break;
        default: break;
      }
      out += chars;
      s += width;
      // After a date field, a mismatching literal while text remains ends the template walk.
      mode = 2;
      continue;
    }
    if (sp == '%') {
      out += '%';
      continue;
    }
    if (sp == 'e') {
      // The literal text that follows %e in the template ends the extension.
      std::string rest = tpl.substr(i, tpl.find_first_of("%{*", i) - i);
      const char* at = rest.empty() ? s + strlen(s) : strstr(s, rest.c_str());
      // An extension already set, for instance by a partial match in FILE_set_name, is used as it
      // stands, and the text is skipped to the literal.
      if (!st.cur.ext.empty()) {
        out += st.cur.ext;
        if (at) s = at;
      } else if (at) {
        st.cur.ext.assign(s, size_t(at - s));
        out += st.cur.ext;
        s = at;
      } else {
        copy_rest();
        break;
      }
      continue;
    }
    if (path_resource(sp)) {
      // A relative typed name gets the resource directory. A typed full path keeps its own
      // directory instead.
      if (!FILE_fullpath(text)) {
        bool next_slash = i < tpl.size() && tpl[i] == '/';
        append_dir(out, path_value(sp), next_slash);
        if (next_slash) {
          out += '/';
          i++;
        }
      } else {
        // The typed directory replaces the resource: the step-th separator
        // from the end of the text ends it.
        size_t len = strlen(s);
        int found = 0;
        const char* sep = nullptr;
        for (size_t k = len; k-- > 0;) {
          const char* q = s + k;
          if (*q == '/' || (*q == ':' && q == text + 1)) {
            if (++found == step) {
              sep = q;
              break;
            }
          }
        }
        if (sep) {
          out.append(s, size_t(sep - s));
          s = sep;
        }
      }
      mode = 1;
      continue;
    }
    // The typed characters in a key's place are skipped, not compared, so the key's value always
    // wins; an unset key copies the rest of the text.
    const std::string& key = st.keys[static_cast<unsigned char>(sp)];
    if (key.empty()) {
      copy_rest();
      break;
    }
    size_t n = has_step ? size_t(step) : key.size();
    out += key.substr(0, n);
    s += strnlen(s, n);
  }
  MESS_print(DEBUG_TOP, "FILES:%s:%s:%d\n", text, out.c_str(), mode);
  if (MESS_check(DEBUG_TOP)) DATE_print(DEBUG_TOP, &fd);
  return out;
}

// A listing pattern for fnmatch: wildcards for date fields, every literal
// character escaped so no name or resource value acts as a wildcard.
std::string list_pattern() {
  const std::string& tpl = st.header ? st.cur.hconv : st.cur.conv;
  std::string pat;
  auto lit = [&](const std::string& s) {
    for (char c : s) {
      if (c != '/') pat += '\\';
      pat += c;
    }
  };
  for (size_t i = 0; i < tpl.size(); i++) {
    char c = tpl[i];
    if (c == '{' || c == '}') continue;
    if (c != '%') {
      // Spaces become underscores, matching what expand writes.
      lit(std::string(1, c == ' ' ? '_' : c));
      continue;
    }
    i++;
    int step = 0;
    // Unlike read_step, no digits leaves 0 here, which tells an unset key with a width from one
    // without.
    while (i < tpl.size() && isdigit(static_cast<unsigned char>(tpl[i]))) {
      if (step < 1000) step = step * 10 + (tpl[i] - '0');
      i++;
    }
    if (i >= tpl.size()) break;
    char s = tpl[i];
    bool next_slash = i + 1 < tpl.size() && tpl[i + 1] == '/';
    switch (s) {
      case '%': lit("%"); break;
      case 'Y': pat += "?[0-9]??"; break;
      case 'y': case 'm': case 'd': case 'h': case 'n': pat += "[0-9]?"; break;
      case 'j': pat += "?[0-9]?"; break;
      case 'b': pat += "?[a-z]?"; break;
      case 'e':
        // With no extension set, any extension matches.
        if (st.cur.ext.empty())
          pat += "*";
        else
          lit(st.cur.ext);
        break;
      case '{': {
        size_t close = tpl.find('}', i + 1);
        if (close == std::string::npos) {
          i = tpl.size();
          break;
        }
        lit(res_value(tpl.substr(i + 1, close - i - 1).c_str()));
        i = close;
        break;
      }
      default:
        if (path_resource(s)) {
          std::string v = path_value(s);
          if (next_slash)
            while (v.size() > 1 && v.back() == '/') v.pop_back();
          lit(v);
        } else if (!st.keys[static_cast<unsigned char>(s)].empty()) {
          lit(st.keys[static_cast<unsigned char>(s)]);
        } else if (step > 0) {
          pat += std::string(size_t(std::min(step, 64)), '?');
        } else {
          pat += "*";
        }
        break;
    }
  }
  return pat;
}

// Escaped characters are skipped, so "\*" is a literal star and the component needs no directory
// read.
bool has_wildcard(const std::string& comp) {
  for (size_t i = 0; i < comp.size(); i++) {
    if (comp[i] == '\\') {
      i++;
      continue;
    }
    if (comp[i] == '*' || comp[i] == '?' || comp[i] == '[') return true;
  }
  return false;
}

// A trailing lone backslash is kept as it is.
std::string unescape(const std::string& comp) {
  std::string out;
  for (size_t i = 0; i < comp.size(); i++) {
    if (comp[i] == '\\' && i + 1 < comp.size()) i++;
    out += comp[i];
  }
  return out;
}

// Expands the pattern one component at a time. A literal component is joined without reading the
// directory; a wildcard component is matched against the sorted entries of the directory so far. A
// complete path is kept only when lstat finds it. Matching stops once more than 100000 paths are
// found.
void glob_walk(const std::string& prefix, const std::vector<std::string>& comps, size_t k,
               std::vector<std::string>& found) {
  if (found.size() > 100000) return;
  if (k == comps.size()) {
    struct stat sb;
    // An empty prefix at the end, from a pattern made only of separators, adds nothing.
    if (!prefix.empty() && lstat(prefix.c_str(), &sb) == 0) found.push_back(prefix);
    return;
  }
  auto join = [&](const std::string& name) {
    if (prefix.empty()) return name;
    if (prefix.back() == '/') return prefix + name;
    return prefix + "/" + name;
  };
  const std::string& comp = comps[k];
  // An empty component comes from "//" or a trailing "/".
  if (comp.empty()) {  // repeated "/"
    glob_walk(prefix, comps, k + 1, found);
    return;
  }
  if (!has_wildcard(comp)) {
    glob_walk(join(unescape(comp)), comps, k + 1, found);
    return;
  }
  DIR* dir = opendir(prefix.empty() ? "." : prefix.c_str());
  if (!dir) return;
  std::vector<std::string> names;
  while (struct dirent* e = readdir(dir)) {
    if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
    // FNM_PERIOD keeps wildcards from matching names that begin with a dot.
    if (fnmatch(comp.c_str(), e->d_name, FNM_PERIOD) == 0) names.push_back(e->d_name);
  }
  closedir(dir);
  // Sorting per directory puts zero-padded date fields in date order in the listing.
  std::sort(names.begin(), names.end());
  for (const auto& n : names) glob_walk(join(n), comps, k + 1, found);
}

// Prints names across the rows of as many columns as fit in 80 characters.
void print_columns(const std::vector<std::string>& names) {
  const size_t width = 80;
  size_t n = names.size();
  size_t cols = 1;
  std::vector<size_t> widths;
  for (size_t c = std::min(n, width / 3 + 1); c >= 1; c--) {
    std::vector<size_t> w(c, 0);
    for (size_t i = 0; i < n; i++) w[i % c] = std::max(w[i % c], names[i].size());
    size_t total = 0;
    for (size_t j = 0; j < c; j++) total += w[j] + (j + 1 < c ? 2 : 0);
    if (total <= width || c == 1) {
      cols = c;
      widths = w;
      break;
    }
  }
  std::string line;
  for (size_t i = 0; i < n; i++) {
    size_t col = i % cols;
    line += names[i];
    if (col + 1 < cols && i + 1 < n) line += std::string(widths[col] + 2 - names[i].size(), ' ');
    if (col + 1 == cols || i + 1 == n) {
      MESS_print(MESS_PRINT, "%s\n", line.c_str());
      line.clear();
    }
  }
}

// An input file: present and not a directory (a standard stream or a
// command counts as present).
bool is_file(const char* name) {
  // Standard stream names, and commands marked verbatim, count as present without any stat.
  if (FILE_is_stdio(name) || (name[0] == '|' && st.cur.verbatim)) return true;
  return FILE_exist(name) && !FILE_is_dir(name);
}

// Runs cmd through /bin/sh with its standard output (for reading) or standard input (for writing)
// on a pipe. O_CLOEXEC makes the unused pipe ends close when the child execs. dup2 gives the new
// descriptor 0 or 1 without that flag, so it stays open for the command.
FILE* open_pipe(const char* cmd, const char* mode) {
  bool reading = mode[0] == 'r';
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return nullptr;
  // Flushed before the fork so text the parent has buffered reaches the streams before the
  // command's own output.
  fflush(stdout);
  fflush(stderr);
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return nullptr;
  }
  if (pid == 0) {
    if (reading)
      dup2(fds[1], 1);
    else
      dup2(fds[0], 0);
    execl("/bin/sh", "sh", "-c", cmd, static_cast<char*>(nullptr));
    // When exec fails, _exit skips the parent's exit handlers and stdio buffers, and FILE_close
    // then reports 127.
    _exit(127);
  }
  close(reading ? fds[1] : fds[0]);
  int fd = reading ? fds[0] : fds[1];
  FILE* f = fdopen(fd, reading ? "r" : "w");
  if (!f) {
    close(fd);
    waitpid(pid, nullptr, 0);
    return nullptr;
  }
  // FILE_close uses this entry to find the process it must wait for.
  pipes()[f] = pid;
  return f;
}

FILE* open_file(const char* name, const char* mode, bool allow_pipe) {
  if (!name || !mode) return nullptr;
  // Standard stream names give stdin for reading and stdout for any other mode.
  if (FILE_is_stdio(name)) return mode[0] == 'r' ? stdin : stdout;
  if (name[0] == '|') {
    // A leading "|" runs a command only when the caller allows it; otherwise a warning is printed
    // and nullptr is returned.
    if (!allow_pipe) {
      MESS_print(MESS_WARN, "FILE_open: Not running a command named by data: %s\n", name);
      return nullptr;
    }
    return open_pipe(name + 1, mode);
  }
  std::string path = FILE_add_user_path(name);
  // Writing or appending creates the parent directories first; slash > 0 keeps a name like "/f"
  // from asking for an empty directory.
  if (mode[0] == 'w' || mode[0] == 'a') {
    size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) FILE_make_dir(path.substr(0, slash).c_str());
  }
  return fopen(path.c_str(), mode);
}

}  // namespace

// ---------------------------------------------------------------------------
// Conventions

void FILE_reset() {
  // Restores defaults for conventions, keys, forced time, saved convention and file list; the pipe
  // map is not part of st and stays.
  st = State{};
}

// "none" clears both templates and returns 0, and "@tpl" uses tpl itself as the template. Any
// other label first has its ":c=value" key assignments applied and stripped. It is then looked up
// in the convention file, named by the name_conv resource or "name_conv". The first line whose
// label equals the given label, or is a prefix of it, wins and returns 1.
int FILE_set_name(const char* conv) {
  st.cur.filename.clear();
  st.cur.filename_type = 0;
  if (!conv) conv = "";
  if (!stricmp(conv, "none")) {
    st.cur.conv.clear();
    st.cur.hconv.clear();
    return 0;
  }
  // The "@" form resets min_size but leaves late_off and ext as they were.
  if (conv[0] == '@') {
    st.cur.conv = conv + 1;
    st.cur.hconv.clear();
    st.cur.min_size = 0;
    return 1;
  }
  std::string label = conv;
  size_t colon = label.find(':');
  if (colon != std::string::npos) {
    // Key assignments "c=value" after each ":".
    for (size_t p = colon; p != std::string::npos; p = label.find(':', p + 1)) {
      // "goes_vis:s=east:b=3" sets key 's' to "east" and key 'b' to "3" and leaves the label
      // "goes_vis"; parts without "c=" are skipped.
      if (p + 2 >= label.size() || label[p + 2] != '=') continue;
      char c = label[p + 1];
      size_t end = label.find(':', p + 3);
      std::string value =
          label.substr(p + 3, end == std::string::npos ? std::string::npos : end - p - 3);
      FILE_set_key(static_cast<unsigned char>(c), value.c_str());
      MESS_print(DEBUG_TOP, "KEY: %c = %s\n", c, value.c_str());
    }
    label.resize(colon);
  }
  std::string conv_name = res_value("name_conv");
  if (conv_name.empty()) conv_name = "name_conv";
  std::string path = FILE_data_file(conv_name.c_str());
  FILE_handle f(FILE_open_data(path.c_str(), "r"));
  // Without the convention file, the label itself becomes the template.
  if (!f) {
    MESS_print(MESS_WARN, "FILE_set_name: No file name convention file: %s\n", path.c_str());
    st.cur.conv = label;
    st.cur.hconv.clear();
    st.cur.min_size = 0;
    return 0;
  }
  MESS_print(DEBUG_CONV, "Opening name convention file: %s\n", path.c_str());
  // ext is cleared only once the file is open, so a partial match can set it freshly.
  st.cur.ext.clear();
  char line[200];
  for (;;) {
    int n = fgetline(f.get(), line);
    if (n < 0 || (n == 0 && feof(f.get()))) break;
    // The rest of a long line is skipped so the next read starts on the following line.
    if (n >= 160) fskipline(f.get());  // only the first 160 characters count
    if (line[0] == '#') continue;
    char lab[161] = "", tpl[161] = "", htpl[161] = "";
    int size = 0;
    // Each line holds a label, a template, an optional header template ("-" for none) and an
    // optional minimum size.
    int got = sscanf(line, "%160s %160s %160s %d", lab, tpl, htpl, &size);
    if (got < 2) continue;
    bool exact = !stricmp(lab, label.c_str());
    // A file label that is a prefix of the requested one matches partly: "goes" matches "goes_ir"
    // and sets ext to "ir", the text after the last "_". Lines are read in order, so an exact line
    // placed after a matching prefix line is never reached.
    bool partial = !exact && strnicmp(label.c_str(), lab, int(strlen(lab))) == 0 &&
                   strlen(lab) <= label.size();
    if (!exact && !partial) continue;
    st.cur.conv = tpl;
    st.cur.hconv = (got < 3 || !strcmp(htpl, "-")) ? "" : htpl;
    st.cur.min_size = got >= 4 ? size : 0;
    if (exact) {
      MESS_print(DEBUG_CONV, "File name match for: %s\n", label.c_str());
    } else {
      size_t us = label.rfind('_');
      st.cur.ext = us == std::string::npos ? "" : label.substr(us + 1);
      MESS_print(DEBUG_CONV, "File name partial match for: %s-%s ext: %s\n", label.c_str(), lab,
                 st.cur.ext.c_str());
    }
    return 1;
  }
  // With no matching line, the label itself becomes the template.
  st.cur.conv = label;
  st.cur.hconv.clear();
  st.cur.min_size = 0;
  MESS_print(DEBUG_CONV, "No file name conversion for: %s\n", label.c_str());
  return 0;
}

// Reads "late template [header]", the form FILE_get_name_conv writes, so the two round-trip. "3600
// %D/a%Y%m%d%h -" sets a one-hour period and no header template.
int FILE_set_name_conv(const char* text) {
  if (!text) return -1;
  char tpl[161] = "", htpl[161] = "";
  int late = 0;
  int n = sscanf(text, "%d %160s %160s", &late, tpl, htpl);
  if (n < 2) return -1;
  st.cur.late_off = late;
  st.cur.conv = tpl;
  st.cur.hconv = n >= 3 && strcmp(htpl, "-") ? htpl : "";
  return 0;
}

std::string FILE_get_name_conv() {
  return std::to_string(st.cur.late_off) + " " + st.cur.conv + " " +
         (st.cur.hconv.empty() ? std::string("-") : st.cur.hconv);
}

int FILE_save_name_conv() {
  // The whole convention is copied, including ext and the last file name; restoring returns -1 if
  // nothing was ever saved.
  st.saved = st.cur;
  st.have_saved = true;
  return 0;
}

int FILE_restore_name_conv() {
  if (!st.have_saved) return -1;
  st.cur = st.saved;
  return 0;
}

int FILE_set_header_mode(int on) {
  st.header = on != 0;
  return 0;
}

int FILE_set_late_off(int seconds) {
  st.cur.late_off = seconds;
  return 0;
}

int FILE_get_late_off() { return eff_late_off(); }

int FILE_set_min_size(int n) {
  st.rmin_size = n;
  return 0;
}

// The explicit minimum from FILE_set_min_size wins when nonzero.
int FILE_get_min_size() { return st.rmin_size != 0 ? st.rmin_size : st.cur.min_size; }

int FILE_set_time(const Date* date) {
  // A null date clears every forced field.
  if (!date) return FILE_reset_time();
  st.set = *date;
  return 0;
}

int FILE_get_time(Date* date) {
  if (date) *date = st.set;
  return 0;
}

int FILE_reset_time() {
  // Marks the year, month, day, hour and minute unforced; other fields of set are left as they
  // are.
  st.set.year = st.set.month = st.set.day = st.set.hour = st.set.min = -9999;
  return 0;
}

// Values are cut to 29 characters and spaces become underscores, matching how expand writes names.
int FILE_set_key(int c, const char* value) {
  if (c < 0 || c > 255) return -1;
  std::string v = value ? value : "";
  if (v.size() > size_t(KEY_SIZE - 1)) v.resize(KEY_SIZE - 1);
  std::replace(v.begin(), v.end(), ' ', '_');
  st.keys[c] = v;
  return 0;
}

int FILE_get_key(int c, char* buffer) {
  if (c < 0 || c > 255 || !buffer) return -1;
  str_copy(buffer, st.keys[c].c_str(), KEY_SIZE);
  return 0;
}

const char* FILE_get_ext() { return st.cur.ext.c_str(); }
const char* FILE_get_filename() { return st.cur.filename.c_str(); }
int FILE_get_filename_type() { return st.cur.filename_type; }

int FILE_get_date(Date* date) {
  if (date) *date = st.file_date;
  return 0;
}

// ---------------------------------------------------------------------------
// Expansion and reading back

int FILE_set_date(const Date* date, char* name) {
  const std::string& tpl = st.header ? st.cur.hconv : st.cur.conv;
  if (tpl.empty()) {
    put_name(name, st.cur.filename.empty() ? std::string("filename") : st.cur.filename);
    return 1;
  }
  if (tpl == "-") {
    put_name(name, "-");
    return 1;
  }
  Date d = date ? *date : st.file_date;
  if (d.year < 0 && !st.cur.filename.empty()) {
    put_name(name, st.cur.filename);
    return 1;
  }
  std::string out = expand(d);
  if (put_name(name, out) != 0) return 0;
  set_current(out, 0);
  return 0;
}

// The shift goes through whole seconds with DATE_num_sec and DATE_get_gmdate. The result counts
// whole periods of the template just expanded: 7200 seconds with a 3600 period gives 2.
int FILE_set_date_off(const Date* date, int seconds, char* name) {
  Date d = date ? *date : st.file_date;
  if (d.year < 0) {
    FILE_set_date(&d, name);
  } else {
    int64_t t = DATE_num_sec(&d) + seconds;
    Date s;
    DATE_get_gmdate(&t, &s);
    FILE_set_date(&s, name);
  }
  int late = st.cur.late_off > 0 ? st.cur.late_off : LATE_FALLBACK;
  return seconds / late;
}

// The date fields start unknown, and the forced time fills those it sets. The checks then run in
// order: "exit", "@name" verbatim, standard streams, no template, current-file forms, "none", a
// full path under a full-path template, and finally the template walk.
int FILE_set_file(const char* text, char* name) {
  Date& fd = st.file_date;
  fd.year = fd.month = fd.day = fd.hour = fd.min = -9999;
  fd.jday = -9999;
  if (!text) text = "";
  if (strlen(text) > size_t(MAX_NAME)) {
    MESS_print(MESS_WARN, "File name too long (%zu characters): %.60s...\n", strlen(text), text);
    if (name) name[0] = '\0';
    return -1;
  }
  std::string typed = text;
  // A "#date" suffix forces the time: "img.dat#2023061512" forces year 2023, month 6, day 15 and
  // hour 12. The search starts at index 1 so a leading "#" is left for the current-file form.
  size_t hash = typed.find('#', 1);
  if (hash != std::string::npos) {
    read_date_digits(typed.c_str() + hash + 1, st.set);
    typed.resize(hash);
  }
  // The forced time gives the fields the name does not carry.
  if (st.set.year >= 0) fd.year = full_year(st.set.year);
  if (st.set.month >= 0) fd.month = st.set.month;
  if (st.set.day >= 0) fd.day = st.set.day;
  if (st.set.hour >= 0) fd.hour = st.set.hour;
  if (st.set.min >= 0) fd.min = st.set.min;
  const char* t = typed.c_str();
  // Typing "exit" ends the program here.
  if (!stricmp(t, "exit")) ZOR_exit(0);
  const std::string& tpl = st.header ? st.cur.hconv : st.cur.conv;
  if (t[0] == '@') {
    set_current(t + 1, 1, true);
    return put_name(name, t + 1);
  }
  if (FILE_is_stdio(t) || FILE_is_stdio(tpl.c_str())) {
    set_current("-", 1);
    return put_name(name, "-");
  }
  if (tpl.empty()) {
    set_current(t, 1, true);
    return put_name(name, t);
  }
  // "#...", "cu..." and "la..." name a current file; "cu" is stripped, while "la" is kept because
  // FILE_set_current reads it as the latest-file search.
  if (t[0] == '#' || starts_with_ci(t, "cu") || starts_with_ci(t, "la")) {
    char buf[FILE_NAME_SIZE];
    FILE_set_current(starts_with_ci(t, "cu") ? t + 2 : t, buf);
    MESS_print(MESS_MESS, "Current filename: %s\n", buf);
    return put_name(name, buf);
  }
  if (!stricmp(t, "none")) {
    set_current(t, 1, true);
    return put_name(name, t);
  }
  if (FILE_fullpath(tpl.c_str()) && FILE_fullpath(t)) {
    set_current(t, 1, true);
    return put_name(name, t);
  }
  std::string out = walk(t);
  if (out.size() > size_t(MAX_NAME)) {
    put_name(name, out);
    return -1;
  }
  // A name the user gave that exists as it stands is the file meant, even
  // when the convention's template would place it elsewhere (the date read
  // from it by the walk is kept).
  if (!FILE_exist(out.c_str()) && FILE_exist(t) && !FILE_is_dir(t)) out = t;
  set_current(out, 1);
  return put_name(name, out);
}

// Works on a reference time: "#YYYYMMDDhhmm" in the text, the zorcurtime environment variable when
// the text has no "#", or else DATE_get_gmdate with a null time. Forced fields then move it back,
// a first shift applies, an optional "la[#N][+]" searches for an existing file, and a second shift
// follows. The name is built for the final time, and the return value is that time rounded down to
// a whole period.
int64_t FILE_set_current(const char* text, char* name) {
  if (!text) text = "la";
  const char* p = text;
  Date ref;
  bool have_ref = false;
  if (*p == '#') {
    p++;
    Date d;
    // Missing fields default to midnight on the first, so "#2023" means 1 January 2023 00:00.
    d.hour = d.min = 0;
    d.month = d.day = 1;
    p += read_date_digits(p, d);
    if (d.year >= 0) {
      ref = d;
      have_ref = true;
    }
  } else if (const char* env = getenv("zorcurtime"); env && *env) {
    const char* e = env[0] == '#' ? env + 1 : env;
    Date d;
    d.hour = d.min = 0;
    d.month = d.day = 1;
    read_date_digits(e, d);
    if (d.year >= 0) {
      ref = d;
      have_ref = true;
    }
  }
  if (!have_ref) DATE_get_gmdate(nullptr, &ref);
  // Dropping seconds and round-tripping through DATE_num_sec gives a normalized reference.
  ref.sec = 0;
  int64_t t = DATE_num_sec(&ref);
  DATE_get_gmdate(&t, &ref);

  // Forced fields move the reference back to their last occurrence.
  const Date& f = st.set;
  if (f.year >= 0) ref.year = full_year(f.year);
  if (f.month >= 1 && f.month <= 12) {
    // A forced month later than the reference's means last year: reference 2023-03-10 with month
    // 11 forced gives 2022-11-10.
    if (f.month > ref.month) ref.year--;
    ref.month = f.month;
  }
  if (f.day >= 1 && f.day <= 31) {
    // A forced day later than the reference's day means last month, wrapping December back into
    // the year before.
    if (f.day > ref.day) {
      if (--ref.month < 1) {
        ref.month = 12;
        ref.year--;
      }
    }
    ref.day = f.day;
  }
  ref.jday = -9999;
  t = DATE_num_sec(&ref);
  if (f.hour >= 0 && f.hour <= 23) {
    // With the reference at 08:xx and hour 14 forced, a day is taken off and 6 hours added, giving
    // 14:00 on the day before.
    if (f.hour > ref.hour) t -= 86400;
    t += int64_t(f.hour - ref.hour) * 3600;
    DATE_get_gmdate(&t, &ref);
  }
  if (f.min >= 0 && f.min <= 59) {
    if (f.min > ref.min) t -= 3600;
    t += int64_t(f.min - ref.min) * 60;
    DATE_get_gmdate(&t, &ref);
  }

  bool forward = false;
  // A bare number shifts backward ("3" is three hours back); a leading "+" also makes the later
  // search go forward.
  t += parse_shift(p, &forward);
  if (*p == 'l' || *p == 'L') {
    p++;
    if (*p == 'a' || *p == 'A') p++;
    // Tries up to 500 periods, or the N of "la#N" (at least 1), stepping back by the period, or
    // forward after "+". It stops at the first name whose size exceeds the minimum. A missing file
    // has size -1, so with minimum 0 an empty file is passed over. When nothing qualifies, the
    // time stays at the last one tried.
    int tries = 500;
    if (*p == '#') {
      p++;
      tries = 0;
      while (isdigit(static_cast<unsigned char>(*p))) {
        if (tries < 1000000) tries = tries * 10 + (*p - '0');
        p++;
      }
      if (tries < 1) tries = 1;
    }
    if (*p == '+') forward = true;
    int64_t min = st.rmin_size > 0 ? st.rmin_size : st.cur.min_size;
    char buf[FILE_NAME_SIZE];
    for (int k = 0; k < tries; k++) {
      Date d;
      DATE_get_gmdate(&t, &d);
      FILE_set_date(&d, buf);
      // Each FILE_set_date call also refreshes late_off from the template, which sets the stride
      // for the next step.
      if (FILE_size(buf) > min) break;
      if (k + 1 < tries) t += forward ? eff_late_off() : -eff_late_off();
    }
  }
  // A second shift after the search, as in "la-6", moves from the file found.
  t += parse_shift(p, nullptr);
  Date d;
  DATE_get_gmdate(&t, &d);
  char buf[FILE_NAME_SIZE];
  FILE_set_date(&d, buf);
  put_name(name, buf);
  int64_t late = eff_late_off();
  // With a period of 3600, a time of 1000000 gives 997200, the start of its period.
  return late * (t / late);
}

// ---------------------------------------------------------------------------
// File list

int FILE_num_hour() {
  const char* v = RES_get("num_hour");
  if (!v) return st.def_hours;
  std::string s = v;
  size_t comma = s.find(',');
  if (comma != std::string::npos) s.resize(comma);
  auto parse = [](const std::string& text) {
    int h = 0, m = 0;
    if (text.empty()) return 0;
    if (text[0] == ':') {
      sscanf(text.c_str(), ":%d", &m);
    } else {
      sscanf(text.c_str(), "%d:%d", &h, &m);
    }
    // "-0:30" reads hour 0, but the leading "-" still makes the minutes negative, giving -1800.
    bool neg = h < 0 || (text[0] == '-' && h == 0);
    if (neg && m > 0) m = -m;
    if (h > 100000) h = 100000;
    if (h < -100000) h = -100000;
    if (m > 1000000) m = 1000000;
    if (m < -1000000) m = -1000000;
    return h * 3600 + m * 60;
  };
  return parse(s);
}

// Reads the part after the comma the same way. No comma, or values out of range, gives the period.
int FILE_get_skip() {
  const char* v = RES_get("num_hour");
  std::string s = v ? v : "";
  size_t comma = s.find(',');
  if (comma == std::string::npos) return eff_late_off();
  std::string part = s.substr(comma + 1);
  int h = 0, m = 0;
  if (!part.empty() && part[0] == ':')
    sscanf(part.c_str(), ":%d", &m);
  else
    sscanf(part.c_str(), "%d:%d", &h, &m);
  if (h < -100000 || h > 100000 || m < -1000000 || m > 1000000) return eff_late_off();
  return h * 3600 + m * 60;
}

int FILE_get_offset() { return eff_late_off(); }

// A first filename value of "la" or "cu" discards the list, so the time series is used.
int FILE_first(const Date* date) {
  st.files.clear();
  RES_getvals("filename", st.files);
  if (!st.files.empty() && (starts_with_ci(st.files[0].c_str(), "la") ||
                            starts_with_ci(st.files[0].c_str(), "cu")))
    st.files.clear();
  st.file_ind = 0;
  st.first_date = date ? *date : st.file_date;
  st.num_hour = FILE_num_hour();
  st.skip = FILE_get_skip();
  st.offset = FILE_get_offset();
  // A skip of at least one period becomes a whole number of periods: period 3600 with skip 10800
  // steps 10800, while skip 5400 steps 3600.
  if (st.skip >= st.offset) st.offset = st.offset * (st.skip / st.offset);
  if (st.num_hour < 0)
    st.secs = st.offset * ((st.num_hour - st.offset + 1) / st.offset);
  else
    st.secs = 0;
  st.nsecs = st.secs;
  return 0;
}

int FILE_get_next(char* name) {
  // The series is used when there is no list, or exactly one name and a nonzero span. A negative
  // span gives offsets from secs up to 0. A positive span gives 0 up to num_hour inclusive (7200
  // with offset 3600 gives three names). A span of 0 gives the current name once.
  if (st.files.empty() || (st.files.size() == 1 && st.num_hour != 0)) {
    if (st.num_hour < 0 && st.nsecs > 0) return 0;
    if (st.num_hour >= 0 && st.nsecs > st.num_hour) return 0;
    if (st.num_hour == 0)
      put_name(name, st.cur.filename);
    else
      FILE_set_date_off(&st.first_date, st.nsecs, name);
    st.nsecs += st.offset;
    MESS_print(DEBUG_CONV, "Next file: %s\n", name);
    return 1;
  }
  if (st.file_ind >= st.files.size()) return 0;
  // Listed names are read back one by one through FILE_set_file.
  FILE_set_file(st.files[st.file_ind++].c_str(), name);
  MESS_print(DEBUG_CONV, "Next file: %s\n", name);
  return 1;
}

int FILE_get_num_file() {
  // Gives the list length minus one, or, for the time series, the span in seconds.
  if (st.files.size() == 1 && st.num_hour != 0) return st.num_hour;
  if (!st.files.empty()) return int(st.files.size()) - 1;
  return st.num_hour;
}

// Tries, in order: the filename resource ("list" prints the listing and ends the program), then
// the current resource or batch mode, which ends with status 10 if the file is missing, then up to
// four prompts.
int FILE_get_file(const char* prompt, char* name) {
  std::vector<std::string> files;
  RES_getvals("filename", files);
  if (!files.empty()) {
    if (files[0] == "list") {
      MESS_print(MESS_PRINT, "List of available files:\n");
      FILE_list_file();
      ZOR_exit(0);
    }
    FILE_set_file(files[0].c_str(), name);
    // The type is set to 1 whatever FILE_set_file recorded.
    st.cur.filename_type = 1;
    return is_file(name);
  }
  const char* current = RES_get("current");
  if (current || FLAG_batch()) {
    FILE_set_current(current ? current : "la", name);
    if (is_file(name)) {
      MESS_print(MESS_MESS, "Current filename: %s\n", name);
      return 1;
    }
    MESS_print(MESS_WARN, "File not found: %s\n", name);
    ZOR_exit(10);
  }
  MESS_print(MESS_PRINT, "List of available files:\n");
  FILE_list_file();
  MESS_print(MESS_PRINT, "\n");
  for (int tries = 0; tries < 4; tries++) {
    char buf[80];
    // ZOR_prompts failing is taken as the end of input and ends the program with status 10.
    if (!ZOR_prompts(prompt, buf, 80)) ZOR_exit(10);  // end of input
    if (!stricmp(buf, "exit")) ZOR_exit(0);
    if (!stricmp(buf, "list")) {
      FILE_list_file();
      // "list" prints the listing again without using up a try.
      tries--;
      continue;
    }
    if (buf[0] == '#' || starts_with_ci(buf, "cu") || starts_with_ci(buf, "la")) {
      FILE_set_current(starts_with_ci(buf, "cu") ? buf + 2 : buf, name);
      MESS_print(MESS_MESS, "Current filename: %s\n", name);
    } else {
      FILE_set_file(buf, name);
    }
    if (is_file(name)) return 1;
    MESS_print(MESS_WARN, "File not found: %s\n", name);
  }
  ZOR_exit(10);
}

// Splits the listing pattern on "/" (a leading "/" makes the root the first prefix), expands it,
// prints the matches in columns and returns their count.
int FILE_list_file() {
  std::string pat = list_pattern();
  MESS_print(MESS_DEBUG, "SEARCH: %s\n", pat.c_str());
  if (pat.empty()) return 0;
  std::vector<std::string> comps;
  size_t start = 0;
  std::string prefix;
  if (pat[0] == '/') {
    prefix = "/";
    start = 1;
  }
  for (size_t p = start;; ) {
    size_t slash = pat.find('/', p);
    comps.push_back(pat.substr(p, slash == std::string::npos ? std::string::npos : slash - p));
    if (slash == std::string::npos) break;
    p = slash + 1;
  }
  std::vector<std::string> found;
  glob_walk(prefix, comps, 0, found);
  if (found.empty()) {
    MESS_print(MESS_PRINT, "No files match: %s\n", unescape(pat).c_str());
    return 0;
  }
  print_columns(found);
  return int(found.size());
}

// Returns 1 for a missing name or "-", then any positive FLAG_FILE_PARAM value, then 3 in batch
// mode. Otherwise it prompts: Y or O gives 1, A gives 2 (mode 2 only), and anything else or the
// end of input gives 3. A mode other than 1 or 2 returns 0.
int FILE_overwrite(const char* name, int mode) {
  if (!name || !strcmp(name, "-") || !FILE_exist(name)) return 1;
  int param = FLAG_get(FLAG_FILE_PARAM);
  if (param > 0) return param;
  if (FLAG_batch()) return 3;
  char prompt[FILE_NAME_SIZE + 64];
  char answer[16];
  if (mode == 1) {
    snprintf(prompt, sizeof prompt, "%s: exists overwrite (Y,N,Use,Over): ", name);
    if (!ZOR_prompts(prompt, answer, sizeof answer)) return 3;
    char c = char(toupper(static_cast<unsigned char>(answer[0])));
    return c == 'Y' || c == 'O' ? 1 : 3;
  }
  if (mode == 2) {
    snprintf(prompt, sizeof prompt, "%s: exists overwrite (Y,N,Use,Over,App): ", name);
    if (!ZOR_prompts(prompt, answer, sizeof answer)) return 3;
    char c = char(toupper(static_cast<unsigned char>(answer[0])));
    if (c == 'Y' || c == 'O') return 1;
    return c == 'A' ? 2 : 3;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Paths and files

int FILE_fullpath(const char* name) {
  // Names starting with "/", "." or "~" count as full, so "./x" and "~name/x" are not searched for
  // or joined to a directory.
  return name && (name[0] == '/' || name[0] == '.' || name[0] == '~');
}

std::string FILE_add_path(const char* dir, const char* name) {
  if (!name) name = "";
  // A full-path name, a null dir or an empty dir returns the name unchanged.
  if (!dir || !dir[0] || FILE_fullpath(name)) return name;
  return FILE_add_path_delim(dir) + name;
}

char* FILE_add_path(const char* dir, const char* name, char* result) {
  put_name(result, FILE_add_path(dir, name));
  return result;
}

std::string FILE_add_path_delim(const char* dir) {
  std::string d = dir ? dir : "";
  if (!d.empty() && d.back() != '/') d += '/';
  return d;
}

// "~/x" uses HOME, falling back to the current user's password entry; "~name/x" uses that user's
// home. When no home is found the name is returned unchanged.
std::string FILE_add_user_path(const char* name) {
  if (!name) return "";
  if (name[0] != '~') return name;
  const char* slash = strchr(name, '/');
  std::string user(name + 1, slash ? size_t(slash - name - 1) : strlen(name + 1));
  const char* home = nullptr;
  struct passwd pw, *res = nullptr;
  std::vector<char> buf(16384);
  if (user.empty()) {
    home = getenv("HOME");
    if (!home && getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &res) == 0 && res)
      home = pw.pw_dir;
  } else if (getpwnam_r(user.c_str(), &pw, buf.data(), buf.size(), &res) == 0 && res) {
    home = pw.pw_dir;
  }
  if (!home) return name;
  return std::string(home) + (slash ? slash : "");
}

const char* FILE_share_dir() { return SAT_SHARE_DIR; }

// Searches the colon-separated file_path resource and then the share directory, returning the
// first candidate that exists. When none exists it returns the first candidate, or the name itself
// when there are no directories.
std::string FILE_data_file(const char* name) {
  if (!name) name = "";
  if (FILE_fullpath(name)) return FILE_add_user_path(name);
  std::vector<std::string> dirs;
  const char* fp = RES_get("file_path");
  if (fp && *fp) {
    for (auto& d : parse_string(std::string_view(fp), ':'))
      if (!d.empty()) dirs.push_back(d);
  }
  if (FILE_share_dir()[0]) dirs.push_back(FILE_share_dir());
  std::string first;
  for (const auto& d : dirs) {
    std::string p = FILE_add_user_path(FILE_add_path(d.c_str(), name).c_str());
    if (first.empty()) first = p;
    if (FILE_exist(p.c_str())) return p;
  }
  return first.empty() ? std::string(name) : first;
}

// Tries the name as given, then each directory of the given path resource, and the share directory
// only for file_path; directories never match. On failure it returns "" and, when looked is given,
// lists every place tried, separated by ", ".
std::string FILE_find_user_file(const char* name, std::string* looked, const char* path_resource) {
  if (looked) looked->clear();
  if (!name || !*name) return "";
  std::vector<std::string> places;
  if (FILE_fullpath(name)) {
    places.push_back(FILE_add_user_path(name));
  } else {
    places.emplace_back(name);
    const char* dirs = RES_get(path_resource);
    if (dirs && *dirs)
      for (const auto& d : parse_string(std::string_view(dirs), ':'))
        if (!d.empty()) places.push_back(FILE_add_user_path(FILE_add_path(d.c_str(), name).c_str()));
    if (strcmp(path_resource, "file_path") == 0 && FILE_share_dir()[0])
      places.push_back(FILE_add_path(FILE_share_dir(), name));
  }
  for (const auto& p : places) {
    struct stat sb;
    if (stat(p.c_str(), &sb) == 0 && !S_ISDIR(sb.st_mode)) return p;
  }
  if (looked) {
    for (const auto& p : places) {
      if (!looked->empty()) *looked += ", ";
      *looked += p;
    }
  }
  return "";
}

std::string FILE_resolve_pattern(const char* name) {
  // Only names with glob characters that do not exist as written are replaced, by the first glob
  // match; with no match the name is returned as given.
  if (!name || !strpbrk(name, "*?[")) return name ? name : "";
  std::string path = FILE_add_user_path(name);
  struct stat sb;
  if (stat(path.c_str(), &sb) == 0) return name;
  glob_t g{};
  std::string found = name;
  if (glob(path.c_str(), 0, nullptr, &g) == 0 && g.gl_pathc > 0) found = g.gl_pathv[0];
  globfree(&g);
  return found;
}

int FILE_exist(const char* name) {
  if (!name || !*name) return 0;
  struct stat sb;
  // Patterns are resolved first, so a pattern counts as present when any file matches it.
  return stat(FILE_add_user_path(FILE_resolve_pattern(name).c_str()).c_str(), &sb) == 0;
}

int FILE_is_stdio(const char* name) {
  // A null or empty name, "-", "std" and "stdn" (in any case) all mean a standard stream.
  return !name || !name[0] || !strcmp(name, "-") || !stricmp(name, "std") ||
         !stricmp(name, "stdn");
}

int FILE_is_dir(const char* name) {
  struct stat sb;
  return name && stat(FILE_add_user_path(name).c_str(), &sb) == 0 && S_ISDIR(sb.st_mode);
}

int64_t FILE_size(const char* name) {
  struct stat sb;
  if (!name || !*name || stat(FILE_add_user_path(FILE_resolve_pattern(name).c_str()).c_str(), &sb) != 0)
    return -1;
  return int64_t(sb.st_size);
}

int FILE_delete(const char* name) {
  if (!name || !*name) return -1;
  return unlink(FILE_add_user_path(name).c_str()) == 0 ? 0 : -1;
}

int FILE_make_dir(const char* name) {
  if (!name || !*name) return -1;
  std::string path = FILE_add_user_path(name);
  // Creates every prefix that ends before a "/", and then the whole path; directories that already
  // exist are accepted. Starting at 1 skips the root.
  for (size_t p = 1; p <= path.size(); p++) {
    if (p == path.size() || path[p] == '/') {
      std::string part = path.substr(0, p);
      if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return -1;
    }
  }
  // Fails when the final path exists but is not a directory.
  return FILE_is_dir(path.c_str()) ? 0 : -1;
}

FILE* FILE_open(const char* name, const char* mode) {
  // A command runs only when this name is the current file name that FILE_set_file took verbatim,
  // for instance from "@|cmd".
  bool user = name && st.cur.verbatim && st.cur.filename == name;
  return open_file(name, mode, user);
}

// Commands are always allowed for user-named files.
FILE* FILE_open_user(const char* name, const char* mode) { return open_file(name, mode, true); }

// Data files never run commands.
FILE* FILE_open_data(const char* name, const char* mode) { return open_file(name, mode, false); }

// Standard streams are flushed, not closed. For a pipe it returns the command's exit status, or -1
// when the command did not exit normally; for any other file it returns fclose's result.
int FILE_close(FILE* file) {
  if (!file) return -1;
  if (file == stdin || file == stdout || file == stderr) {
    fflush(file);
    return 0;
  }
  auto it = pipes().find(file);
  if (it == pipes().end()) return fclose(file);
  pid_t pid = it->second;
  pipes().erase(it);
  // Closing first lets a command reading this stream see end of file and exit, so the wait can
  // finish; waitpid is retried when a signal interrupts it.
  fclose(file);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
