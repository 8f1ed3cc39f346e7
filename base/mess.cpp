/*
 * Routes messages by a level bit mask to an extra file set by MESS_file, a log file chosen through
 * MESS_set_str, and the screen. All settings live in one function-local MessState and apply to
 * every later MESS_print until MESS_reset. Screen output can pause for a key press.
 */
#include "base/mess.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "base/date.h"
#include "base/flag.h"
#include "base/string.h"
#include "base/system.h"

namespace {

constexpr uint32_t kDefaultLevel = 0xfffff;  // everything up to out2

struct FileCloser {
  void operator()(FILE* f) const {
    if (f) fclose(f);
  }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// `set` counts explicit level settings, so that later defaults given with MESS_set modes above 15
// give way to them. `lines` counts screen lines since the last pause.
struct MessState {
  uint32_t level = kDefaultLevel;
  int set = 0;
  int out = 1;   // 1 screen (+log), 0 log only, -1 time-stamped log, 2 log reopened per message
  int page = 1;  // 0 none, 1 only explicit holds, 2 all screen output
  int lines = 0;
  int max_lines = 22;
  FilePtr ofile;
  FilePtr pfile;
  std::string filename;
};

MessState& st() {
  static MessState s;
  return s;
}

// Every bit from the highest set bit of `bits` down to bit 0.
uint32_t cumulative(uint32_t bits) {
  if (bits == 0) return 0;
  int hi = 31;
  while (!(bits & (1u << hi))) --hi;
  // 1u << 32 would be undefined, so a top bit of 31 gives the full mask. For example, 0x30 gives
  // hi 5 and so 0x3f.
  return hi == 31 ? 0xffffffffu : ((1u << (hi + 1)) - 1);
}

struct LevelWord {
  const char* name;
  uint32_t value;
};
const LevelWord kLevels[] = {
    {"none", MESS_NONE}, {"print", MESS_PRINT}, {"error", MESS_ERROR}, {"warn", MESS_WARN},
    {"mess", MESS_MESS}, {"out1", MESS_OUT1},   {"out2", MESS_OUT2},   {"out3", MESS_OUT3},
    {"out4", MESS_OUT4}, {"debug", MESS_DEBUG},
};

int count_newlines(const char* s) {
  int n = 0;
  for (; *s; ++s)
    if (*s == '\n') ++n;
  return n;
}

void open_log(const char* name, const char* mode, int routing) {
  MessState& s = st();
  s.pfile.reset(fopen(name, mode));
  s.out = routing;
}

}  // namespace

void MESS_reset() {
  MessState& s = st();
  s.level = kDefaultLevel;
  s.set = 0;
  s.out = 1;
  s.page = 1;
  s.lines = 0;
  s.max_lines = 22;
  s.ofile.reset();
  s.pfile.reset();
  s.filename.clear();
}

int MESS_set(int mode, uint32_t bits) {
  MessState& s = st();
  // Modes below 5 are explicit settings. Modes above 15 are dropped once any explicit setting
  // exists, including one made by MESS_set_str. Modes 0/10/20 keep every bit up to the highest
  // given one, 1/11/21 add bits, and -1/9/19 clear them.
  if (mode < 5) ++s.set;
  if (mode > 15 && s.set > 0) return 0;
  switch (mode) {
    case 0:
    case 10:
    case 20:
      s.level = cumulative(bits);
      break;
    case 1:
    case 11:
    case 21:
      s.level |= bits;
      break;
    case -1:
    case 9:
    case 19:
      s.level &= ~bits;
      break;
    default:
      break;
  }
  return 0;
}

int MESS_set_str(const char* text) {
  MessState& s = st();
  ++s.set;
  if (!text) return 0;
  // The prefixed file keys are tested before the bare "fi" key, which they would otherwise match.
  // arg skips the key and one separator, so "fi=run.log" logs to run.log.
  for (const std::string& item : parse_string(std::string_view(text), ',')) {
    const char* w = item.c_str();
    size_t len = item.size();
    auto arg = [&](size_t keylen) { return len > keylen + 1 ? w + keylen + 1 : ""; };
    if (strnicmp(w, "@fi", 3) == 0) {
      open_log(arg(3), "a", -1);
    } else if (strnicmp(w, "+fi", 3) == 0) {
      open_log(arg(3), "a", 1);
    } else if (strnicmp(w, "-fi", 3) == 0) {
      open_log(arg(3), "w", 1);
    } else if (strnicmp(w, "dfi", 3) == 0) {
      // Only the name is kept; MESS_print reopens it in append mode for each message and closes it
      // again.
      s.filename = arg(3);
      s.pfile.reset();
      s.out = 2;
    } else if (strnicmp(w, "fi", 2) == 0) {
      open_log(arg(2), "a", 0);
    } else if (stricmp(w, "nopage") == 0) {
      s.page = 0;
    } else if (stricmp(w, "page") == 0) {
      s.page = 2;
    } else if (strnicmp(w, "line", 4) == 0) {
      int n = atoi(arg(4));
      s.max_lines = n < 1 ? 22 : n;
    } else {
      int sign = 0;
      if (*w == '+' || *w == '-') {
        sign = *w == '+' ? 1 : -1;
        ++w;
        --len;
      }
      uint32_t mask = 0xffffffffu;
      // A word of five letters or more ending in a-d keeps one bit of every four-bit group, so
      // "+out2b" adds only the out2 bits inside 0x22222222.
      if (len >= 5) {
        switch (w[len - 1] | 0x20) {
          case 'a': mask = 0x11111111u; break;
          case 'b': mask = 0x22222222u; break;
          case 'c': mask = 0x44444444u; break;
          case 'd': mask = 0x88888888u; break;
          default: break;
        }
      }
      uint32_t value = 0;
      bool found = false;
      for (const LevelWord& lw : kLevels) {
        size_t n = strlen(lw.name);
        // Keywords compare on their first 4 or 5 letters; a trailing a-d
        // selector follows the keyword.
        if (len >= 4 && strnicmp(w, lw.name, int(n)) == 0 && (len == n || len == n + 1)) {
          value = lw.value;
          found = true;
          break;
        }
      }
      // An unknown word gives 0, so an unsigned unknown word turns every level off, while a signed
      // one changes nothing.
      if (!found) value = 0;
      if (sign == 0) {
        s.level = cumulative(value) & mask;
      } else if (sign > 0) {
        s.level |= value & mask;
      } else {
        s.level &= ~(value & mask);
      }
    }
  }
  return 0;
}

uint32_t MESS_get() { return st().level; }
int MESS_check(uint32_t bits) { return (st().level & bits) != 0; }
int MESS_check_set() { return st().set; }
int MESS_get_max_lines() { return st().max_lines; }

int MESS_file(const char* name, const char* mode) {
  MessState& s = st();
  s.ofile.reset(name ? fopen(name, mode ? mode : "w") : nullptr);
  return s.ofile ? 0 : -1;
}

int MESS_file_close() {
  st().ofile.reset();
  return 0;
}

int MESS_set_out(int v) {
  st().out = v;
  return 0;
}

int MESS_set_page(int v) {
  st().page = v;
  return 0;
}

int MESS_hold(uint32_t level, const char* text) {
  MessState& s = st();
  if (!(s.level & level) || s.out == 0 || FLAG_batch() || s.page == 0) return 0;
  FILE* to = ((level & 0x30) && (level & 0xc0)) ? stderr : stdout;
  fputs(text, to);
  fflush(to);
  // Waits for one character of standard input, then restarts the page line count.
  int c = getchar();
  (void)c;
  s.lines = 0;
  return 1;
}

int MESS_print(uint32_t level, const char* format, ...) {
  MessState& s = st();
  if (!(s.level & level)) return 0;

  va_list ap;
  va_start(ap, format);
  va_list ap2;
  va_copy(ap2, ap);
  // A first pass with no buffer measures the text; it uses a copy of the argument list because the
  // pass consumes it. An empty or failed format leaves the text empty.
  int n = vsnprintf(nullptr, 0, format, ap2);
  va_end(ap2);
  std::string text;
  if (n > 0) {
    text.resize(size_t(n) + 1);
    vsnprintf(text.data(), text.size(), format, ap);
    text.resize(size_t(n));
  }
  va_end(ap);

  // The MESS_file output receives every enabled message, whatever the routing.
  if (s.ofile) {
    fputs(text.c_str(), s.ofile.get());
    fflush(s.ofile.get());
  }
  if (s.out == 2 && !s.filename.empty()) s.pfile.reset(fopen(s.filename.c_str(), "a"));
  if (s.pfile) {
    if (s.out == -1) {
      char stamp[64];
      fprintf(s.pfile.get(), "%s -- ", DATE_get_current_str(stamp));
    }
    fputs(text.c_str(), s.pfile.get());
    fflush(s.pfile.get());
    if (s.out == 2) s.pfile.reset();
  }
  // Log-only routing stops here. Otherwise the message goes to the screen, and to stderr when its
  // level has any bit in 0xf0.
  if (s.out == 0) return 0;

  FILE* to = (level & (0x30 | 0xc0)) ? stderr : stdout;
  fputs(text.c_str(), to);
  fflush(to);

  if (s.page == 2) {
    // Lines are counted from the format's newlines, not the expanded text's.
    s.lines += count_newlines(format);
    if (s.lines > s.max_lines) MESS_hold(level, "Press return to continue\n");
  }
  return 1;
}

int MESS_print_prog(const char* title) {
  return MESS_print(0xf00, "      %s (Ver %s)\n\n", title, ZOR_version());
}
