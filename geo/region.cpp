// Domain record and domain strings: decoding, printing and comparing
// domains, region files, built-in regions and the station priority.
#include "geo/region.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "base/cty_tool.h"
#include "base/files.h"
#include "base/mess.h"
#include "base/resrc.h"
#include "base/string.h"
#include "base/system.h"

namespace {

// Unset Domain fields hold exactly this value, and every missing check in this file compares
// against it with ==.
constexpr float kMiss = -9999.0f;
// decode_depth warns and returns -1 once depth exceeds this, which ends region entries that name
// each other in a loop.
constexpr int kMaxDepth = 8;       // region entries naming regions, at most this deep
// read_line cuts longer lines to this length before it strips a trailing carriage return.
constexpr size_t kMaxLine = 500;   // region file line length
// DOM_read_menu stops once the menu holds this many entries, so at most 19 file entries follow
// "back".
constexpr int kMenuSlots = 20;     // slot 0 is "back"

// Set by DOM_set_base_prior and read by DOM_get_prior; DOM_reset puts both priorities back to
// these start values.
int g_priority = 3;
int g_loc_prior = 4;
std::vector<DOM_menu_entry> g_menu;

// ---- projection keywords

struct Keyword {
  const char* text;
  bool exact;
  int code;
};

// DOM_proj_str returns the first entry that matches, as a case-insensitive prefix or, for exact
// entries, the whole keyword, so order decides. For example, "merc" fails every earlier entry and
// matches "me", giving 3; "xp" must be the whole keyword.
const Keyword kKeywords[] = {
    {"ll", false, 2},      {"lat", false, 2},    {"polar", false, 1},  {"ps", false, 1},
    {"sat", false, 9},     {"lamb", false, 4},   {"lc", false, 4},     {"la", false, 8},
    {"gn", false, 6},      {"or", false, 5},     {"mo", false, 7},     {"me", false, 3},
    {"pix", false, 99},    {"xy", false, 20},    {"xlogy", false, 22}, {"xlogp", false, 22},
    {"cat", false, 24},    {"skewt", false, 40}, {"ema", false, 42},   {"teph", false, 43},
    {"rteph", false, 44},  {"therm", false, 40}, {"stuve", false, 41}, {"hodo", false, 23},
    {"vert", false, 22},   {"xp", true, 25},     {"zoom", false, 50},  {"size", false, 51},
    {"miss", true, -9999},
};

// The projection name DOM_string prints. Codes with no case here, such as 25, 43, 44 and 51, print
// as an empty name.
const char* printed_name(int code) {
  switch (code) {
    case 1: return "pstereo";
    case 2: return "latlon";
    case 3: return "merc";
    case 4: return "lamb";
    case 5: return "ortho";
    case 6: return "gnom";
    case 7: return "moll";
    case 8: return "lambaz";
    case 9: return "sat";
    case 20: return "xy";
    case 21: return "xz";
    case 22: return "xlogp";
    case 23: return "polar";
    case 24: return "cat";
    case 40: return "skewt";
    case 41: return "stuve";
    case 42: return "ema";
    case 50: return "zoom";
    case 99: return "pixel";
    default: return "";
  }
}

bool has_prefix(const std::string& s, const char* prefix) {
  return strnicmp(s.c_str(), prefix, static_cast<int>(strlen(prefix))) == 0;
}

// Empty fields are kept: "ps::-105" gives "ps", "" and "-105", and an empty string gives one empty
// field, so f[0] always exists for decode_proj.
std::vector<std::string> split_all(const std::string& s, char delim) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t pos = s.find(delim, start);
    out.push_back(s.substr(start, pos == std::string::npos ? std::string::npos : pos - start));
    if (pos == std::string::npos) break;
    start = pos + 1;
  }
  return out;
}

// An optional float field: empty leaves the value missing.
bool opt_float(const std::string& s, float* out) {
  if (s.empty()) return true;
  return str_to_float(s, out);
}

// KEYWORD, KEYWORD:PLON or KEYWORD[:e][:PLAT[:PLON[:P1[:P2[:P3[:P4]]]]]].
bool decode_proj(const std::string& token, Domain* d) {
  // With two fields the second is the projection longitude unless it is "e". For example,
  // "ps:-105" sets plon to -105, and "lamb:e:30:-100:33:45" sets ellipse, plat 30, plon -100,
  // param[0] 33 and param[1] 45. At most four parameters are read.
  std::vector<std::string> f = split_all(token, ':');
  const int code = DOM_proj_str(f[0].c_str());
  if (code == -1) return false;
  d->proj = code;
  if (f.size() == 1) return true;
  size_t i = 1;
  if (f[1] == "e") {
    d->ellipse = 1;
    i = 2;
  } else if (f.size() == 2) {
    return opt_float(f[1], &d->plon);
  }
  if (i < f.size() && !opt_float(f[i], &d->plat)) return false;
  if (i + 1 < f.size() && !opt_float(f[i + 1], &d->plon)) return false;
  for (size_t k = 0; k < 4 && i + 2 + k < f.size(); ++k)
    if (!opt_float(f[i + 2 + k], &d->param[k])) return false;
  return true;
}

// "id:KEY" or "id:FILE:KEY": a station of the station location file.
bool decode_id(const std::string& token, Domain* d) {
  // Only clat and clon are set. "id:DEN" passes a null file to CTY_get_loc; "id:st.loc:DEN" passes
  // file "st.loc" and key "DEN".
  if (!has_prefix(token, "id:")) return false;
  const std::string rest = token.substr(3);
  if (rest.empty()) return false;
  std::string file, key = rest;
  if (const size_t colon = rest.find(':'); colon != std::string::npos) {
    file = rest.substr(0, colon);
    key = rest.substr(colon + 1);
  }
  float lat = kMiss, lon = kMiss;
  if (!CTY_get_loc(file.empty() ? nullptr : file.c_str(), key.c_str(), &lat, &lon)) return false;
  d->clat = lat;
  d->clon = lon;
  return true;
}

// ---- forms

enum Kind { K_PROJ, K_PLON, K_CLAT, K_CLON, K_NX, K_NY, K_DX, K_DY, K_ID, K_REG };

// kReported means a nested decode has already printed its warning, so decode_depth stops trying
// forms and prints nothing more.
enum Status { kFail = 0, kOk = 1, kReported = 2 };

int decode_depth(const char* text, Domain* domain, int depth);

// Form 14: a region name, a region file entry or a whole region file.
Status decode_region(const std::string& token, Domain* d, int depth, int* result) {
  // Keeps an "id:" token whose station was not found from being read below as entry "X" of a file
  // named "id".
  if (has_prefix(token, "id:")) return kFail;
  std::string text;
  bool found = false;
  if (has_prefix(token, "fi:")) {
    found = DOM_search_file(token.c_str() + 3, nullptr, text) == 1;
  } else if (const size_t colon = token.find(':'); colon != std::string::npos) {
    const std::string file = token.substr(0, colon), name = token.substr(colon + 1);
    if (name.empty()) {
      // "FILE:" with nothing after the colon loads FILE as the region menu, and the domain stays
      // initialised.
      DOM_read_menu(file.c_str());
      *result = 2;
      return kOk;
    }
    found = DOM_search_file(file.c_str(), name.c_str(), text) == 1;
  } else {
    // A bare name is looked up first in the default region file, then among the built-in regions.
    found = DOM_search_file("zor.reg", token.c_str(), text) == 1;
    if (!found) {
      if (DOM_get_def_region(token.c_str(), d)) {
        *result = 2;
        return kOk;
      }
      d->proj = DOM_UNKNOWN;
      *result = 2;
      return kOk;
    }
  }
  if (!found) {
    d->proj = DOM_UNKNOWN;
    *result = 2;
    return kOk;
  }
  // The nested decode initialises d again and decodes the entry's domain string one level deeper.
  // Its -1 comes only after it has printed a warning.
  const int r = decode_depth(text.c_str(), d, depth + 1);
  if (r == -1) return kReported;
  *result = 2;
  return kOk;
}

// Matches the tokens against one form; see DOM_decode.
Status set_params(const std::vector<Kind>& form, const std::vector<std::string>& tok, Domain* d,
                  int depth, int* result) {
  // A clat position whose token starts with "id:" becomes one K_ID, and a following clon is
  // dropped. For example, form "clat,clon,dx" with tokens "id:DEN,1.5" becomes K_ID,K_DX and fits
  // two tokens.
  std::vector<Kind> kinds;
  for (size_t k = 0; k < form.size(); ++k) {
    const size_t t = kinds.size();
    if (form[k] == K_CLAT && t < tok.size() && has_prefix(tok[t], "id:")) {
      kinds.push_back(K_ID);
      if (k + 1 < form.size() && form[k + 1] == K_CLON) ++k;
    } else {
      kinds.push_back(form[k]);
    }
  }
  // Forms are told apart first by token count, then by whether each token parses.
  if (kinds.size() != tok.size()) return kFail;
  // Each attempt starts from an initialised domain, so values parsed under a form that failed
  // cannot leak into the next one.
  DOM_init(d);
  // A first token of "miss" or "none" accepts the form without parsing any token; only the form's
  // defaults are then applied.
  if (stricmp(tok[0].c_str(), "miss") == 0 || stricmp(tok[0].c_str(), "none") == 0) return kOk;
  for (size_t t = 0; t < tok.size(); ++t) {
    const std::string& s = tok[t];
    bool ok = false;
    switch (kinds[t]) {
      case K_PROJ: ok = decode_proj(s, d); break;
      case K_PLON: ok = str_to_float(s, &d->plon); break;
      case K_CLAT: ok = str_to_float(s, &d->clat); break;
      case K_CLON: ok = str_to_float(s, &d->clon); break;
      case K_NX: ok = str_to_int(s, &d->nx); break;
      case K_NY: ok = str_to_int(s, &d->ny); break;
      case K_DX: ok = str_to_float(s, &d->dx); break;
      case K_DY: ok = str_to_float(s, &d->dy); break;
      case K_ID: ok = decode_id(s, d); break;
      // K_REG appears only in the single-token last form, so decode_region's status is returned as
      // the result for the whole form.
      case K_REG: return decode_region(s, d, depth, result);
    }
    if (!ok) return kFail;
  }
  return kOk;
}

// Truncates toward zero (640.7 gives 640). A value of 1e9 or more in magnitude, or NaN, fails the
// test and gives -9999.
int window_size(float v) {
  return std::fabs(v) < 1.0e9f ? static_cast<int>(v) : -9999;
}

// label is printed at debug level when the form matches, and defaults fills what the form leaves
// out after a successful parse.
struct Form {
  std::vector<Kind> kinds;
  const char* label;
  void (*defaults)(Domain*);
};

// decode_depth tries the forms in this order and the first whose tokens all parse wins, so among
// forms of equal length the earlier one takes any string both accept. Defaults fill a 25 x 17
// grid, a step of 1.2 and projection 1 where the form gives none.
const std::vector<Form>& forms() {
  static const std::vector<Form> table = {
      {{K_PROJ, K_PLON, K_CLAT, K_CLON, K_NX, K_NY, K_DX, K_DY}, "proj,plon,clat,clon,nx,ny,dx,dy",
       [](Domain*) {}},
      {{K_PROJ, K_CLAT, K_CLON, K_NX, K_NY, K_DX, K_DY}, "proj,clat,clon,nx,ny,dx,dy",
       [](Domain*) {}},
      {{K_PROJ, K_PLON, K_CLAT, K_CLON, K_DX, K_DY}, "proj,plon,clat,clon,dx,dy",
       [](Domain* d) { d->nx = 25, d->ny = 17; }},
      {{K_PROJ, K_CLAT, K_CLON, K_NX, K_NY, K_DX}, "proj,clat,clon,nx,ny,dx",
       [](Domain* d) { d->dy = d->dx; }},
      {{K_CLAT, K_CLON, K_NX, K_NY, K_DX, K_DY}, "clat,clon,nx,ny,dx,dy",
       [](Domain* d) { d->proj = 1; }},
      {{K_PROJ, K_CLAT, K_CLON, K_DX, K_DY}, "proj,clat,clon,dx,dy",
       [](Domain* d) { d->nx = 25, d->ny = 17; }},
      {{K_CLAT, K_CLON, K_NX, K_NY, K_DX}, "clat,clon,nx,ny,dx",
       [](Domain* d) { d->proj = 1, d->dy = d->dx; }},
      {{K_PROJ, K_CLAT, K_CLON, K_DX}, "proj,clat,clon,dx",
       [](Domain* d) { d->nx = 25, d->ny = 17, d->dy = d->dx; }},
      {{K_CLAT, K_CLON, K_NX, K_NY}, "clat,clon,nx,ny",
       [](Domain* d) { d->proj = 1, d->dx = d->dy = 1.2f; }},
      {{K_CLAT, K_CLON, K_DX}, "clat,clon,dx",
       [](Domain* d) { d->proj = 1, d->nx = 25, d->ny = 17, d->dy = d->dx; }},
      {{K_PROJ, K_CLAT, K_CLON}, "proj,clat,clon",
       [](Domain* d) {
         // "size" with integer sizes is taken before this table; this branch takes the sizes as
         // floats, so "size,640.5,480" gives nx 640 and ny 480.
         if (d->proj == DOM_SIZE) {
           // The two numbers are the window size.
           d->nx = window_size(d->clat);
           d->ny = window_size(d->clon);
           d->clat = kMiss;
           d->clon = kMiss;
         } else {
           d->nx = 25, d->ny = 17;
           d->dx = d->dy = d->proj == DOM_ZOOM ? 1.0f : 1.2f;
         }
       }},
      {{K_CLAT, K_CLON}, "clat,clon",
       [](Domain* d) { d->proj = 1, d->nx = 25, d->ny = 17, d->dx = d->dy = 1.2f; }},
      {{K_ID}, "id:###",
       [](Domain* d) { d->proj = 1, d->nx = 25, d->ny = 17, d->dx = d->dy = 1.2f; }},
      {{K_REG}, "reg:REG", [](Domain*) {}},
  };
  return table;
}

// Returns -9999 for a null, empty or "miss" text before the depth check, so an empty nested region
// entry counts as a found region.
int decode_depth(const char* text, Domain* domain, int depth) {
  DOM_init(domain);
  if (!text || !*text || stricmp(text, "miss") == 0) return -9999;
  if (depth > kMaxDepth) {
    MESS_print(MESS_WARN, "DOM_decode: Region entries nest too deeply: %s\n", text);
    return -1;
  }
  std::vector<std::string> tok;
  parse_string(text, ',', tok);
  MESS_print(MESS_DEBUG, "******** PARSING DOMAIN: %d %s\n", static_cast<int>(tok.size()), text);
  int result = -1;
  bool reported = false;
  if (!tok.empty()) {
    int r = 1;
    // Integer window sizes are tried before the table, because the table's "proj,clat,clon" form
    // would read them as a centre.
    if (stricmp(tok[0].c_str(), "size") == 0 &&
        set_params({K_PROJ, K_NX, K_NY}, tok, domain, depth, &r) == kOk) {
      MESS_print(MESS_DEBUG, "%2d proj,nx,ny\n", 0);
      result = 1;
    }
    const auto& table = forms();
    for (size_t f = 0; result < 0 && !reported && f < table.size(); ++f) {
      // The preset is the result when a form matches: 1 for an explicit form, 2 for the final
      // region form. decode_region overwrites it.
      r = f + 1 == table.size() ? 2 : 1;
      const Status s = set_params(table[f].kinds, tok, domain, depth, &r);
      if (s == kReported) reported = true;
      if (s != kOk) continue;
      table[f].defaults(domain);
      MESS_print(MESS_DEBUG, "%2d %s\n", static_cast<int>(f + 1), table[f].label);
      result = r;
    }
  }
  if (result < 0 && !reported) MESS_print(MESS_WARN, "DOM_decode: Invalid plot domain\n");
  // These run whatever the outcome. For example, ny 17 and dy 1.2 give an extent of 19.2 and
  // station priority 3.
  FILE_set_key('r', text);
  DOM_set_base_prior((domain->ny - 1.0f) * domain->dy);
  return result;
}

bool read_line(std::istream& in, std::string& line) {
  if (!std::getline(in, line)) return false;
  if (line.size() > kMaxLine) line.resize(kMaxLine);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// The fields of one region file line: the count read as "%s %*s %d %s" would.
int read_entry(const std::string& line, std::string& abbrev, std::string& desc, int& show,
               std::string& domain) {
  std::istringstream in(line);
  if (!(in >> abbrev)) return 0;
  if (!(in >> desc)) return 1;
  std::string flag;
  if (!(in >> flag) || !str_to_int(flag, &show)) return 1;
  if (!(in >> domain)) return 2;
  return 3;
}

bool comment_or_blank(const std::string& line) {
  const size_t p = line.find_first_not_of(" \t");
  return p == std::string::npos || line[p] == '#';
}

struct BuiltIn {
  const char* name;
  float clat, clon, dxy;
};

// Centres in degrees and grid steps for DOM_get_def_region, which builds a 25 x 17 polar
// stereographic grid on them.
const BuiltIn kBuiltIn[] = {
    {"us", 39.0f, -97.0f, 2.3f},   {"ne", 42.0f, -76.0f, 0.9f},  {"at", 37.0f, -82.0f, 0.9f},
    {"se", 31.0f, -88.0f, 1.1f},   {"mw", 43.0f, -93.0f, 1.1f},  {"sp", 32.5f, -100.0f, 1.2f},
    {"nw", 44.0f, -112.0f, 1.0f},  {"sw", 37.0f, -112.0f, 1.0f},
};

}  // namespace

// Every field gets its member default: -9999, with ellipse 0.
int DOM_init(Domain* domain) {
  *domain = Domain{};
  return 0;
}

int DOM_decode(const char* text, Domain* domain) { return decode_depth(text, domain, 0); }

int DOM_proj_str(const char* text) {
  if (!text || !*text) return -1;
  for (const Keyword& k : kKeywords) {
    if (k.exact ? stricmp(text, k.text) == 0
                : strnicmp(text, k.text, static_cast<int>(strlen(k.text))) == 0)
      return k.code;
  }
  return -1;
}

// Prints plat, plon and param[0..2] after the name, a missing value as an empty field; param[3]
// and param[4] are not printed. For example, plat 60 and plon -105 with the rest missing give
// "pstereo:60.000:-105.000:::".
std::string DOM_string(const Domain* d) {
  std::string s = printed_name(d->proj);
  if (d->ellipse) s += ":e";
  char buf[64];
  const float vals[5] = {d->plat, d->plon, d->param[0], d->param[1], d->param[2]};
  for (float v : vals) {
    if (v == kMiss) {
      s += ":";
    } else {
      snprintf(buf, sizeof buf, ":%3.3f", v);
      s += buf;
    }
  }
  char tail[200];
  snprintf(tail, sizeof tail, ",%3.3f,%3.3f,%d,%d,%4.4f,%4.4f", d->clat, d->clon, d->nx, d->ny,
           d->dx, d->dy);
  return s + tail;
}

int DOM_print(uint32_t level, const Domain* domain) {
  MESS_print(level, "%s\n", DOM_string(domain).c_str());
  return 0;
}

// All floats are compared exactly. A missing projection point equals the other domain's point when
// that point equals this domain's centre. For example, a.plat missing, a.clat 40 and b.plat 40
// compare as the same.
int DOM_comp(const Domain* a, const Domain* b) {
  if (a->proj != b->proj || a->clat != b->clat || a->clon != b->clon || a->dx != b->dx ||
      a->dy != b->dy || a->nx != b->nx || a->ny != b->ny || a->ellipse != b->ellipse)
    return 0;
  for (int i = 0; i < 5; ++i)
    if (a->param[i] != b->param[i]) return 0;
  // A missing projection point stands for the centre.
  auto same = [](float pa, float ca, float pb, float cb) {
    if (pa == pb) return true;
    if (pa == kMiss) return pb == ca;
    if (pb == kMiss) return pa == cb;
    return false;
  };
  return same(a->plat, a->clat, b->plat, b->clat) && same(a->plon, a->clon, b->plon, b->clon);
}

// For example, 25 x 17 gives 24/16 = 1.5.
float DOM_aspect(const Domain* domain) {
  if (domain->nx > 1 && domain->ny > 1)
    return static_cast<float>(domain->nx - 1) / static_cast<float>(domain->ny - 1);
  return 1.0f;
}

// The first matching entry wins. A line with one field, or with a flag that is not an integer,
// returns its first word as the domain text whatever region was asked for. A line with two fields
// is skipped.
int DOM_search_file(const char* file, const char* region, std::string& domain_text) {
  if (!file) return 0;
  const std::string path = FILE_data_file(file);
  std::ifstream in(path);
  if (!in) {
    MESS_print(MESS_DEBUG, "Unable to open region file: %s\n", path.c_str());
    return 0;
  }
  std::string line, abbrev, desc, domain;
  int show = 0;
  while (read_line(in, line)) {
    // Comments and blank lines separate entries; they never end the search.
    if (comment_or_blank(line)) continue;
    const int n = read_entry(line, abbrev, desc, show, domain);
    if (n == 1) {
      domain_text = abbrev;
      return 1;
    }
    if (n < 3) continue;
    if (!region || stricmp(abbrev.c_str(), region) == 0) {
      domain_text = domain;
      return 1;
    }
  }
  return 0;
}

// The menu is reset to just "back" before anything else, so a file that fails leaves only that
// entry. Returns the number of file entries loaded, or -1.
int DOM_read_menu(const char* file) {
  g_menu.assign(1, DOM_menu_entry{"back", "back"});
  if (!file) return -1;
  const std::string path = FILE_data_file(file);
  std::ifstream in(path);
  if (!in) {
    MESS_print(MESS_DEBUG, "Unable to open region file: %s\n", path.c_str());
    return -1;
  }
  std::string line, abbrev, desc, domain;
  int show = 0;
  while (static_cast<int>(g_menu.size()) < kMenuSlots && read_line(in, line)) {
    if (comment_or_blank(line)) continue;
    // Only entries whose menu flag is nonzero are shown.
    if (read_entry(line, abbrev, desc, show, domain) < 3 || show == 0) continue;
    DOM_menu_entry e;
    e.abbrev = abbrev.substr(0, 5);
    e.description = desc.substr(0, 20);
    for (char& c : e.description)
      if (c == '_') c = ' ';
    g_menu.push_back(e);
  }
  return static_cast<int>(g_menu.size()) - 1;
}

int DOM_menu_count() { return static_cast<int>(g_menu.size()); }

const DOM_menu_entry* DOM_menu_get(int slot) {
  if (slot < 0 || slot >= static_cast<int>(g_menu.size())) return nullptr;
  return &g_menu[slot];
}

// "var" asks for the centre at the prompt. plon is set to the centre longitude, and the priority
// is set as in decode_depth: for example, "us" gives an extent of 16 x 2.3 = 36.8 and priority 2.
int DOM_get_def_region(const char* name, Domain* domain) {
  if (!name) return 0;
  float clat = kMiss, clon = kMiss, dxy = 1.2f;
  bool found = false;
  for (const BuiltIn& b : kBuiltIn) {
    if (stricmp(name, b.name) == 0) {
      clat = b.clat;
      clon = b.clon;
      dxy = b.dxy;
      found = true;
      break;
    }
  }
  if (!found && stricmp(name, "var") == 0) {
    clat = ZOR_promptf("Enter the central latitude: ");
    clon = ZOR_promptf("Enter the central longitude: ");
    found = true;
  }
  if (!found) return 0;
  DOM_init(domain);
  domain->proj = DOM_PSTEREO;
  domain->clat = clat;
  domain->clon = clon;
  domain->plon = clon;
  domain->nx = 25;
  domain->ny = 17;
  domain->dx = domain->dy = dxy;
  DOM_set_base_prior((domain->ny - 1.0f) * domain->dy);
  return 1;
}

// The extent is in grid units. "+2" or "-1" in stat_prior shifts the priority, and a bare digit
// replaces it. Only one digit is read, and the result is not kept within 1..6: for example, 6 with
// "+3" gives 9.
int DOM_set_base_prior(float extent) {
  int p;
  if (extent > 50.0f)
    p = 1;
  else if (extent > 25.0f)
    p = 2;
  else if (extent > 12.5f)
    p = 3;
  else if (extent > 6.25f)
    p = 4;
  else if (extent > 3.0f)
    p = 5;
  else
    p = 6;
  if (const char* adj = RES_get("stat_prior"); adj && *adj) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if ((adj[0] == '+' || adj[0] == '-') && digit(adj[1]))
      p += (adj[0] == '+' ? 1 : -1) * (adj[1] - '0');
    else if (digit(adj[0]))
      p = adj[0] - '0';
  }
  g_priority = p;
  return p;
}

int DOM_get_prior() { return g_priority; }

int DOM_set_loc_prior(int prior) {
  g_loc_prior = prior;
  return 0;
}

int DOM_get_loc_prior() { return g_loc_prior; }

// The menu is emptied completely, without "back", so DOM_menu_count gives 0 until DOM_read_menu
// runs.
void DOM_reset() {
  g_priority = 3;
  g_loc_prior = 4;
  g_menu.clear();
}
