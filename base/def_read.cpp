/*
 * Reads a configuration file of key/value lines, in which IF/ELIF/ELSE/END blocks keep or drop
 * lines depending on a list of tags. Tags come from DEF_tag or from DEF and UNDEF lines already
 * read in the file. All state lives in one static DefState, so only one file is read at a time.
 * DEF_open finds and opens the file, and each DEF_get returns the next kept pair with a lowercase
 * key. DEF_cmp and DEF_env build names from the program name and title, so DEF_prog and DEF_name
 * must be called before them.
 */
#include "base/def_read.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/mess.h"
#include "base/string.h"
#include "base/tools.h"

namespace {

// DEF_tag refuses tags beyond this count, including those from DEF lines, which are then dropped
// without a message.
constexpr size_t kMaxTags = 10;
// Deeper IFs are only counted in `overflow`, so their ELIF, ELSE and END lines do not reach the
// blocks around them.
constexpr size_t kMaxConditions = 12;
constexpr int kLineChunk = 249;

// One open IF: `now` is the truth of the current branch; `was` tells whether
// any branch has been true already (the IF is then closed for ELIF/ELSE).
struct Condition {
  bool now;
  bool was;
};

struct FileCloser {
  void operator()(FILE* f) const {
    if (f) fclose(f);
  }
};

struct DefState {
  std::unique_ptr<FILE, FileCloser> file;
  std::string prog_name = "Zor";
  std::string prog_title;
  std::vector<std::string> tags;
  std::vector<Condition> match;
  int overflow = 0;  // IFs beyond the limit, ignored but kept balanced
  // True only when the current branch of every open IF is true; `combine` recomputes it after each
  // directive.
  bool matches = true;
};

// A function-local static, built on first use and shared by every DEF_ function.
DefState& st() {
  static DefState s;
  return s;
}

bool has_tag(const std::string& word) {
  for (const auto& t : st().tags)
    if (stricmp(t.c_str(), word.c_str()) == 0) return true;
  return false;
}

// With IF A true and a nested IF B false, lines are dropped until the END of B pops it.
void combine() {
  DefState& s = st();
  s.matches = true;
  for (const auto& c : s.match)
    if (!c.now) s.matches = false;
}

// Full name "PROG.resource" with PROG the title or program name; a title
// starting with "+" gives "program.title.resource".
std::string full_name(const char* resource) {
  const DefState& s = st();
  if (!s.prog_title.empty() && s.prog_title[0] == '+')
    return s.prog_name + "." + s.prog_title.substr(1) + "." + resource;
  const std::string& prog = s.prog_title.empty() ? s.prog_name : s.prog_title;
  return prog + "." + resource;
}

// "*" stands for any run of characters; at each "*" the next literal part is
// searched forward and the comparison continues after its first occurrence.
bool pattern_match(const std::string& name, const std::string& key) {
  size_t k = 0, n = 0;
  size_t star = key.find('*');
  std::string head = key.substr(0, star);
  if (name.compare(0, head.size(), head) != 0) return false;
  if (star == std::string::npos) return name.size() == head.size();
  n = head.size();
  k = star;
  while (k < key.size() && key[k] == '*') {
    ++k;
    size_t next = key.find('*', k);
    std::string part = key.substr(k, next == std::string::npos ? std::string::npos : next - k);
    if (part.empty()) {
      if (next == std::string::npos) return true;  // trailing "*" takes the rest
      k = next;
      continue;
    }
    size_t at = name.find(part, n);
    if (at == std::string::npos) return false;
    n = at + part.size();
    if (next == std::string::npos) return n == name.size();
    k = next;
  }
  return n == name.size();
}

bool is_dir(const std::string& path) {
  struct stat sb;
  return stat(path.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode);
}

// True only for paths that exist and are not directories.
bool exists(const std::string& path) {
  struct stat sb;
  return stat(path.c_str(), &sb) == 0 && !S_ISDIR(sb.st_mode);
}

// Splits a line into its key and value words; a value starting with a double
// quote runs to the closing quote.
void split_pair(const std::string& line, std::string& key, std::string& value) {
  key.clear();
  value.clear();
  size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos) return;
  size_t e = line.find_first_of(" \t", i);
  key = line.substr(i, e == std::string::npos ? std::string::npos : e - i);
  if (e == std::string::npos) return;
  size_t v = line.find_first_not_of(" \t", e);
  if (v == std::string::npos) return;
  if (line[v] == '"') {
    size_t q = line.find('"', v + 1);
    value = line.substr(v + 1, q == std::string::npos ? std::string::npos : q - v - 1);
  } else {
    size_t ve = line.find_first_of(" \t", v);
    value = line.substr(v, ve == std::string::npos ? std::string::npos : ve - v);
  }
}

}  // namespace

void DEF_reset() {
  DefState& s = st();
  s.file.reset();
  s.prog_name = "Zor";
  s.prog_title.clear();
  s.tags.clear();
  s.match.clear();
  s.overflow = 0;
  s.matches = true;
}

int DEF_prog(const char* name) {
  std::string n = name ? name : "";
  size_t slash = n.rfind('/');
  if (slash != std::string::npos) n = n.substr(slash + 1);
  // The directory part is dropped and at most 31 characters are kept, so "/usr/bin/zor" gives
  // "zor".
  st().prog_name = n.substr(0, 31);
  return 0;
}

int DEF_name(const char* title) {
  st().prog_title = std::string(title ? title : "").substr(0, 47);
  return 0;
}

const char* DEF_title() { return st().prog_title.c_str(); }

int DEF_clr_tag() {
  st().tags.clear();
  return 0;
}

int DEF_tag(const char* tag) {
  // Duplicates are accepted; only the count is limited.
  if (!tag || st().tags.size() >= kMaxTags) return -1;
  st().tags.emplace_back(tag);
  return 0;
}

// Open IF blocks are cleared, but tags and program names are kept.
int DEF_open(const char* entry) {
  DefState& s = st();
  s.file.reset();
  s.match.clear();
  s.overflow = 0;
  s.matches = true;
  std::string name = (entry && *entry) ? entry : ".zordef";
  if (is_dir(name)) {
    if (name.back() != '/') name += '/';
    std::string found;
    // For a directory, the first of these names that exists as a file is opened.
    for (const char* f : {"zor.cfg", ".zordef", "Zor.res"}) {
      if (exists(name + f)) {
        found = name + f;
        break;
      }
    }
    if (found.empty()) return -1;
    name = found;
  }
  s.file.reset(fopen(name.c_str(), "r"));
  return s.file ? 0 : -1;
}

int DEF_close() {
  st().file.reset();
  return 0;
}

// Returns 1 for each kept pair and -1 at end of file or when no file is open. Blank lines, "#"
// lines, lines without a value and lines in a false branch are skipped. DEF and UNDEF lines take
// effect and are then returned as pairs too.
int DEF_get(std::string& key, std::string& value) {
  DefState& s = st();
  if (!s.file) return -1;
  char buf[kLineChunk + 1];
  for (;;) {
    int r = fgetstring(s.file.get(), buf, kLineChunk);
    if (r < 0) return -1;
    if (r == 0 || buf[0] == '#') continue;
    std::string k, v;
    split_pair(buf, k, v);
    if (k.empty()) continue;

    // Directives are recognised only in upper case.
    if (k == "IF" || k == "ELIF" || k == "ELSE" || k == "END") {
      if (k == "IF") {
        // An IF without a tag opens no block.
        if (v.empty()) continue;
        if (s.match.size() >= kMaxConditions) {
          ++s.overflow;
          continue;
        }
        bool t = has_tag(v);
        // Both fields start equal: an IF whose tag is set has had its true branch.
        s.match.push_back({t, t});
      } else if (s.overflow > 0) {
        if (k == "END") --s.overflow;
        continue;
      } else if (s.match.empty()) {
        const char* what = k == "ELSE" ? "else" : k == "ELIF" ? "elif" : "end";
        MESS_print(MESS_WARN, "DEF_get: %s without an if\n", what);
        continue;
      } else if (k == "ELIF") {
        if (v.empty()) continue;
        Condition& c = s.match.back();
        // With tags {B}, the sequence IF A, ELIF B, ELSE gives false, then true, then false.
        if (c.was) {
          c.now = false;
        } else {
          c.now = has_tag(v);
          c.was = c.now;
        }
      } else if (k == "ELSE") {
        Condition& c = s.match.back();
        c.now = !c.was;
        c.was = true;
      } else {
        s.match.pop_back();
      }
      combine();
      continue;
    }
    // DEF and UNDEF in a false branch have no effect.
    if (!s.matches || v.empty()) continue;
    if (k == "DEF") DEF_tag(v.c_str());
    if (k == "UNDEF") {
      for (auto it = s.tags.begin(); it != s.tags.end(); ++it) {
        if (stricmp(it->c_str(), v.c_str()) == 0) {
          s.tags.erase(it);
          break;
        }
      }
    }
    // low_string works on a writable C string, hence the copy; "Color:" becomes "color".
    std::vector<char> lower(k.begin(), k.end());
    lower.push_back('\0');
    low_string(lower.data());
    key = lower.data();
    if (!key.empty() && key.back() == ':') key.pop_back();
    value = v;
    return 1;
  }
}

int DEF_cmp(const char* resource, const char* key) {
  if (!resource || !key || !*resource) return 0;
  // With program "zor", resource "color" and key "zor*color", the result is 1.
  return pattern_match(full_name(resource), key) ? 1 : 0;
}

std::string DEF_parse_name(const char* key) {
  std::string k = key ? key : "";
  // The word after the last "." or "*": "zor.map.color" gives "color", and "zor.map." gives an
  // empty string, which DEF_valid rejects.
  size_t p = k.find_last_of(".*");
  return p == std::string::npos ? k : k.substr(p + 1);
}

int DEF_valid(const char* key) {
  std::string last = DEF_parse_name(key);
  if (last.empty()) return 0;
  // A key is valid when it matches the full name built from its own last word for this program.
  return DEF_cmp(last.c_str(), key);
}

int DEF_env(const char* resource, const char* variable, std::string& result) {
  const DefState& s = st();
  std::string first;
  if (!s.prog_title.empty() && s.prog_title[0] == '+')
    first = "zor" + s.prog_name + "." + s.prog_title.substr(1) + "." + resource;
  else
    first = "zor" + (s.prog_title.empty() ? s.prog_name : s.prog_title) + "." + resource;
  // For program "map" and resource "color" the order is "zormap.color", then `variable`, then
  // "zorcolor". Empty names are skipped, and `result` is left unchanged when none is set.
  for (const std::string& name : {first, std::string(variable ? variable : ""),
                                  std::string("zor") + resource}) {
    if (name.empty()) continue;
    const char* v = getenv(name.c_str());
    if (v) {
      result = v;
      return 1;
    }
  }
  return 0;
}
