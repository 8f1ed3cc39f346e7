/*
 * Byte-level string helpers: splitting at a delimiter, case-insensitive comparison, in-place edits
 * that lowercase, replace, trim or sanitise a NUL-terminated buffer, fixed-width number
 * formatting, bounded copying, and checked conversion of text to numbers. The in-place editors
 * return their argument and stop at a null pointer, so their calls can be chained.
 */
#include "base/string.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int parse_string(const char* text, char delimiter, std::vector<std::string>& fields) {
  fields.clear();
  if (!text || !*text) return -1;
  // Text made only of delimiters, such as ",,,", passes the check above and gives one empty field
  // with status 0.
  fields = parse_string(std::string_view(text), delimiter);
  return 0;
}

std::vector<std::string> parse_string(std::string_view text, char delimiter) {
  std::vector<std::string> fields;
  if (text.empty()) return fields;
  // Trailing delimiters are dropped; a text made only of delimiters leaves
  // one empty field.
  size_t end = text.size();
  while (end > 0 && text[end - 1] == delimiter) --end;
  text = text.substr(0, end);
  size_t start = 0;
  // Example: "a,,b,," is cut to "a,,b" and gives "a", "", "b"; the last piece is taken once no
  // delimiter remains.
  for (;;) {
    size_t pos = text.find(delimiter, start);
    if (pos == std::string_view::npos) {
      fields.emplace_back(text.substr(start));
      break;
    }
    fields.emplace_back(text.substr(start, pos - start));
    start = pos + 1;
  }
  return fields;
}

int stricmp(const char* a, const char* b) {
  // A null argument compares unequal (1) to anything, even to another null.
  if (!a || !b) return 1;
  for (;; ++a, ++b) {
    int ca = tolower(static_cast<unsigned char>(*a));
    int cb = tolower(static_cast<unsigned char>(*b));
    // Stops at the first difference or where both end together, so a string sorts below a longer
    // one it prefixes.
    if (ca != cb || !ca) return ca - cb;
  }
}

int strnicmp(const char* a, const char* b, int n) {
  if (!a || !b) return 1;
  // A count below 1 still compares the first character.
  if (n < 1) n = 1;
  for (int i = 0; i < n; ++i) {
    int ca = tolower(static_cast<unsigned char>(a[i]));
    int cb = tolower(static_cast<unsigned char>(b[i]));
    if (ca != cb || !ca) return ca - cb;
  }
  return 0;
}

char* low_string(char* s) {
  for (char* p = s; p && *p; ++p)
    if (*p >= 'A' && *p <= 'Z') *p = char(*p - 'A' + 'a');
  return s;
}

char* fill_string(char* s, char from, char to) {
  for (char* p = s; p && *p; ++p)
    if (*p == from) *p = to;
  return s;
}

char* trim_string(char* s) {
  if (!s) return s;
  size_t n = strlen(s);
  while (n > 0 && s[n - 1] == ' ') s[--n] = '\0';
  return s;
}

char* trim_cr_string(char* s) {
  if (!s) return s;
  size_t n = strlen(s);
  while (n > 0 && s[n - 1] == '\r') s[--n] = '\0';
  return s;
}

char* wstrim_string(char* s) {
  if (!s) return s;
  char* w = s;
  for (char* r = s; *r; ++r)
    if (*r != '\r' && *r != '\n') *w++ = *r;
  *w = '\0';
  return trim_string(s);
}

char* clean_line(char* s) {
  if (!s) return s;
  size_t n = strlen(s);
  while (n > 0 && static_cast<unsigned char>(s[n - 1]) < 32) s[--n] = '\0';
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 32 || c >= 128) s[i] = ' ';
  }
  return s;
}

char* set_num(char* buffer, const char* format, float value) {
  int width = 0, dec = 0, mindec = 0;
  if (sscanf(format ? format : "", "%d.%d.%d", &width, &dec, &mindec) < 1) width = 0;
  double mag = std::fabs(double(value));
  if (mag < 0.00001) {
    value = 0.0f;
    mag = 0.0;
  }
  // Example: format "6.3.1" and 12.5 give p = 1 and dec = 3 - 1 - 1 = 1, so "%6.1f" prints "
  // 12.5"; zero takes p = 2, dec = 0 is raised to mindec 1, printing "   0.0".
  int p = mag == 0.0 ? 2 : int(std::floor(std::log10(mag)));
  if (width < 1) width = dec + 1;
  if (width > 9) width = 9;
  dec = dec - p - 1;
  if (dec < mindec) dec = mindec;
  if (dec < 0) dec = 0;
  if (width < dec) width = dec;
  char fmt[32];
  snprintf(fmt, sizeof fmt, "%%%d.%df", width, dec);
  // Writes at most 32 bytes, so the caller's buffer must hold that many.
  snprintf(buffer, 32, fmt, double(value));
  return buffer;
}

void str_copy(char* dst, const char* src, size_t size) {
  if (!dst || size == 0) return;
  if (!src) src = "";
  // strnlen bounds the scan, so src need not end within size bytes.
  size_t n = strnlen(src, size - 1);
  memcpy(dst, src, n);
  dst[n] = '\0';
}

bool str_to_float(const std::string& s, float* out) {
  const char* p = s.c_str();
  char* end = nullptr;
  const double v = strtod(p, &end);
  // The 3.0e38 bound keeps the value inside the float range before narrowing.
  if (end == p || !std::isfinite(v) || std::fabs(v) > 3.0e38) return false;
  *out = static_cast<float>(v);
  return true;
}

bool str_to_long(const std::string& s, long* out, bool whole) {
  const char* p = s.c_str();
  char* end = nullptr;
  // Cleared so that ERANGE can only come from this strtol call.
  errno = 0;
  const long v = strtol(p, &end, 10);
  if (end == p || errno == ERANGE || (whole && *end != '\0')) return false;
  *out = v;
  return true;
}

bool str_to_int(const std::string& s, int* out) {
  long v = 0;
  // The range test runs on the long, so values that fit long but not int are refused rather than
  // truncated.
  if (!str_to_long(s, &v) || v < INT_MIN || v > INT_MAX) return false;
  *out = static_cast<int>(v);
  return true;
}
