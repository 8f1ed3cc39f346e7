// Colour table, colour texts and attribute strings.
#include "gks/colors.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/mess.h"
#include "base/resrc.h"
#include "base/string.h"
#include "gks/gks_font.h"
#include "gks/gph.h"

namespace {

// Slots 0 to num_colors-1 are in use. num_fill is the count CLR_read_table takes from the first
// table's END line.
RGB colors[CLR_MAX];
int num_colors = 0;
int num_fill = 0;

using File = std::unique_ptr<FILE, FILE_closer>;

// Data files are looked up along the file path and the shipped data.
FILE* open_data(const char* name) { return FILE_open_data(FILE_data_file(name).c_str(), "r"); }

// Intensities outside 0..1 (or not numbers at all) would reach the devices
// as invalid colour values.
float unit(float v) {
  // The negated test also sends NaN to 0. For example, 1.5 gives 1 and -0.2 gives 0.
  if (!(v > 0.0f)) return 0.0f;
  return v > 1.0f ? 1.0f : v;
}

// A leading integer is an entry number, and parse_entry skips it.
bool starts_with_int(const char* s) {
  int v;
  return sscanf(s, "%d", &v) == 1;
}

// Reads one entry line into `e`; false when it fits none of the forms.
bool parse_entry(const char* line, RGB* e) {
  char name[CLR_NAME_LEN] = "";
  float r, g, b;
  unsigned ir, ig, ib;
  bool numbered = starts_with_int(line);
  const char* f_float = numbered ? "%*d %19s %f %f %f" : "%19s %f %f %f";
  const char* f_hex = numbered ? "%*d %19s #%2X%2X%2X" : "%19s #%2X%2X%2X";
  // The float form has already stored its values in r, g and b, so only the hex form needs
  // converting.
  if (sscanf(line, f_float, name, &r, &g, &b) == 4) {
  } else if (sscanf(line, f_hex, name, &ir, &ig, &ib) == 4) {
    r = float(ir) / 255.0f;
    g = float(ig) / 255.0f;
    b = float(ib) / 255.0f;
  } else {
    return false;
  }
  str_copy(e->name, name, sizeof e->name);
  e->red = unit(r);
  e->grn = unit(g);
  e->blu = unit(b);
  return true;
}

// Reads one colour table file into the slots from `base` on. Returns the
// highest slot reached (base - 1 for an empty file); *fill gets the entry
// count at "END", -1 without one.
int read_file(FILE* f, const char* path, int base, int* fill) {
  int n = 0, high = base - 1, lineno = 0;
  *fill = -1;
  char line[102];
  while (base + n < CLR_MAX && fgets(line, sizeof line, f)) {
    ++lineno;
    size_t len = strlen(line);
    // fgets stops after 101 characters; the rest of the line is read away so that it is not taken
    // as a new entry.
    if (len && line[len - 1] != '\n' && !feof(f)) {
      // Longer than 100 characters: keep the start, drop the rest.
      int c;
      while ((c = fgetc(f)) != EOF && c != '\n') {
      }
    }
    trim_cr_string(line);
    char* t = line;
    while (isspace(static_cast<unsigned char>(*t))) ++t;
    len = strlen(t);
    while (len && isspace(static_cast<unsigned char>(t[len - 1]))) t[--len] = '\0';

    high = std::max(high, base + n);
    if (t[0] == '#') continue;
    if (stricmp(t, "END") == 0) {
      *fill = n;
      continue;
    }
    if (!parse_entry(t, &colors[base + n]))
      MESS_print(MESS_WARN, "CLR_read_table: %s line %d is not a colour entry: %s\n", path, lineno, t);
    ++n;
  }
  return high;
}

float read_num(const char* s) { return float(atof(s)); }

int style_code(const char* s) {
  static const char* const names[] = {"sol", "dsh", "lsdsh", "llsdsh", "dot"};
  for (int i = 0; i < 5; ++i)
    if (stricmp(s, names[i]) == 0) return i + 1;
  return atoi(s);
}

}  // namespace

void CLR_reset() {
  for (RGB& c : colors) c = RGB{};
  num_colors = 0;
  num_fill = 0;
}

int CLR_read_table(const char* files) {
  std::string list = files && *files ? files : "";
  bool from_resource = false;
  if (list.empty()) {
    const char* res = RES_get("color_table");
    if (res && *res) {
      list = res;
      from_resource = true;
    } else {
      list = "zor.clr";
    }
  }
  // Names from slot 16 up are cleared; slots 0 to 15 keep theirs.
  for (int i = 16; i < CLR_MAX; ++i) colors[i].name[0] = '\0';

  bool first = true;
  // The first readable file fills from slot 0, and each later one appends after num_colors; files
  // that cannot be opened are skipped. num_fill is set only from the first file, and only when the
  // list came from the color_table resource.
  for (const std::string& name : parse_string(list, ',')) {
    if (name.empty()) continue;
    File f(open_data(name.c_str()));
    if (!f) continue;
    int base = first ? 0 : num_colors;
    if (base >= CLR_MAX) break;
    int fill;
    int high = read_file(f.get(), name.c_str(), base, &fill);
    num_colors = high + 1;
    if (first && from_resource) num_fill = fill >= 0 ? fill : high;
    first = false;
  }
  return num_colors;
}

namespace {

// The level of "grayN"/"greyN" (N 0 to 100, any case), else -1.
int grey_level(const char* text) {
  // For example, "gray50" gives 50, while "grey101", "gray" and "gray5a" give -1.
  if (strnicmp(text, "gray", 4) != 0 && strnicmp(text, "grey", 4) != 0) return -1;
  const char* d = text + 4;
  const size_t len = strlen(d);
  if (len == 0 || len > 3) return -1;
  for (size_t i = 0; i < len; ++i)
    if (!isdigit(static_cast<unsigned char>(d[i]))) return -1;
  const int n = atoi(d);
  return n <= 100 ? n : -1;
}

}  // namespace

// Checks in this order: empty, end, none/off/back, the print greys 500 to 508 (for example, "pgry"
// gives 506), table names, "#RRGGBB" hex or "#RRRGGGBBB" decimal, a leading digit, then grey
// levels. A new "#" colour is named by its text, so the next lookup finds it by name.
int CLR_get_ind(const char* text) {
  if (!text || !*text) return CLR_NONE;
  if (stricmp(text, "end") == 0) return CLR_END;
  if (stricmp(text, "none") == 0 || stricmp(text, "off") == 0 || stricmp(text, "back") == 0) return CLR_NONE;

  static const char* const print_grey[] = {"pblk", "pbblk", "ptblk", "pwht", "pbwht",
                                           "ptwht", "pgry", "pbgry", "ptgry"};
  for (int i = 0; i < 9; ++i)
    if (stricmp(text, print_grey[i]) == 0) return 500 + i;

  for (int i = 0; i < num_colors; ++i)
    if (stricmp(colors[i].name, text) == 0) return i;

  size_t len = strlen(text);
  if (text[0] == '#' && (len == 7 || len == 10)) {
    int r, g, b;
    // Only well-formed texts: every character a (hex) digit.
    bool ok = true;
    for (size_t i = 1; i < len; ++i)
      ok = ok && (len == 7 ? isxdigit(static_cast<unsigned char>(text[i])) : isdigit(static_cast<unsigned char>(text[i])));
    if (ok && sscanf(text + 1, len == 7 ? "%2x%2x%2x" : "%3d%3d%3d", &r, &g, &b) == 3) {
      // For example, "#FF8000" and "#255128000" both give 1.0, 0.502, 0.0.
      int i = CLR_add(text, unit(float(r) / 255.0f), unit(float(g) / 255.0f), unit(float(b) / 255.0f));
      if (i < 0) MESS_print(MESS_WARN, "CLR_get_ind: colour table full, %s not added\n", text);
      return i;
    }
  }
  // The number is returned as is, without a range check; "3abc" gives 3.
  if (isdigit(static_cast<unsigned char>(text[0]))) return atoi(text);
  // The X11 grey levels "gray0" to "gray100" (or "grey"): a new entry of
  // that grey, named by the text, as for the RGB texts above.
  if (const int level = grey_level(text); level >= 0) {
    // For example, gray50: int(127.5 + 0.5) = 128, and 128/255 is about 0.502.
    const float v = float(int(level * 2.55 + 0.5)) / 255.0f;
    const int i = CLR_add(text, v, v, v);
    if (i < 0) MESS_print(MESS_WARN, "CLR_get_ind: colour table full, %s not added\n", text);
    return i;
  }
  return CLR_NONE;
}

// Returns the new slot, or -1 when the table is full; values outside 0..1 are clamped.
int CLR_add(const char* name, float r, float g, float b) {
  if (num_colors >= CLR_MAX) return -1;
  RGB& e = colors[num_colors];
  str_copy(e.name, name ? name : "", sizeof e.name);
  e.red = unit(r);
  e.grn = unit(g);
  e.blu = unit(b);
  // A workstation that is open learns the new colour at once.
  if (gchk_graphics()) GPH_set_color(num_colors, e.red, e.grn, e.blu);
  return num_colors++;
}

int CLR_get_rgb(int index, float* r, float* g, float* b) {
  if (num_colors <= 0) {
    *r = *g = *b = 0;
    return -1;
  }
  // Out-of-range indices are clamped: -1 reads slot 0, and 500 with 40 colours reads slot 39.
  index = std::clamp(index, 0, num_colors - 1);
  *r = colors[index].red;
  *g = colors[index].grn;
  *b = colors[index].blu;
  return 0;
}

const char* CLR_get_name(int index) {
  if (num_colors <= 0) return "";
  return colors[std::clamp(index, 0, num_colors - 1)].name;
}

int CLR_get_num() { return num_colors; }
int CLR_get_num_fill() { return num_fill; }

int ATTRIB_init(Gattribs* a) {
  *a = Gattribs{};
  return 0;
}

// Copies only the fields src sets, so a parsed attribute string can overlay defaults.
int ATTRIB_update(Gattribs* dest, const Gattribs* src) {
  if (src->color != -9999) dest->color = src->color;
  if (src->width != -9999.0f) dest->width = src->width;
  if (src->height != -9999.0f) dest->height = src->height;
  if (src->expan != -9999.0f) dest->expan = src->expan;
  if (src->style != -9999) dest->style = src->style;
  if (src->fill_pat != -9999) dest->fill_pat = src->fill_pat;
  if (src->font != -9999) dest->font = src->font;
  return 0;
}

// A first field without '=' is a colour. Three-letter keys come next, and any other field is a
// one-letter short form. For example, "white:w2:st=dsh" gives colour white, width 2 and style 2.
// Fields not named keep their values.
int ATTRIB_parse(const char* text, Gattribs* a) {
  if (!text || !*text) return 0;
  std::vector<std::string> fields;
  // Split without dropping empty fields: "::wi=2" keeps its positions.
  std::string cur;
  for (const char* p = text;; ++p) {
    if (*p == ':' || *p == '\0') {
      fields.push_back(cur);
      cur.clear();
      if (!*p) break;
    } else {
      cur += *p;
    }
  }
  size_t k = 0;
  if (!fields[0].empty() && fields[0].find('=') == std::string::npos) {
    a->color = CLR_get_ind(fields[0].c_str());
    k = 1;
  }
  for (; k < fields.size(); ++k) {
    const char* f = fields[k].c_str();
    if (!*f) continue;
    const char* v = f + 3;
    if (strnicmp(f, "co=", 3) == 0) {
      a->color = CLR_get_ind(v);
    } else if (strnicmp(f, "wi=", 3) == 0) {
      a->width = read_num(v);
    } else if (strnicmp(f, "st=", 3) == 0) {
      a->style = style_code(v);
    } else if (strnicmp(f, "fo=", 3) == 0) {
      a->font = gfont_index(v);
    } else if (strnicmp(f, "fi=", 3) == 0 || strnicmp(f, "fp=", 3) == 0) {
      a->fill_pat = ATTR_parse_fill_pat(v);
    } else if (strnicmp(f, "sc=", 3) == 0 || strnicmp(f, "hi=", 3) == 0) {
      a->height = read_num(v);
    } else if (strnicmp(f, "te=", 3) == 0) {
      a->expan = read_num(v);
    } else {
      const char* r = f + 1;
      switch (f[0]) {
        case 'w': a->width = read_num(r); break;
        case 's': a->style = atoi(r); break;
        case 't': a->font = atoi(r); break;
        // "fM" sets the fill pattern to missing.
        case 'f': a->fill_pat = r[0] == 'M' ? -9999 : atoi(r); break;
        case 'h': a->height = read_num(r); break;
        case 'e': a->expan = read_num(r); break;
        default: break;
      }
    }
  }
  return 0;
}

// The default string is always parsed first, and a non-empty resource value is then parsed over
// it; returns 1 only in that case.
int ATTRIB_get(const char* name, const char* def, Gattribs* a) {
  ATTRIB_parse(def, a);
  const char* value = name ? RES_get(name) : nullptr;
  if (!value || !*value) return 0;
  ATTRIB_parse(value, a);
  return 1;
}

int ATTR_parse_fill_pat(const char* text) {
  if (!text) return 0;
  static const struct {
    const char* word;
    int code;
  } table[] = {{"sol", 0}, {"st", 1},   {"ost", 2},  {"rst", 3},  {"lst", 4},  {"vln", 5},
               {"||", 5},  {"dlr", 6},  {"\\\\", 6}, {"drl", 7},  {"//", 7},   {"hln", 8},
               {"--", 8},  {"hat", 9},  {"XX", 9},   {"clr", 10}, {"0%", 10}};
  for (const auto& t : table)
    if (stricmp(text, t.word) == 0) return t.code;
  // A single digit with a percent sign gives 10 plus the digit, so "5%" gives 15. Anything else
  // goes to atoi, so "abc" gives 0.
  if (text[0] >= '1' && text[0] <= '9' && text[1] == '%' && !text[2]) return 10 + (text[0] - '0');
  return atoi(text);
}

int ATTR_parse_marker(const char* text) {
  if (!text) return 0;
  static const struct {
    const char* prefix;
    int code;
  } table[] = {{"pnt", 1},  {".", 1},      {"plus", 2}, {"+", 2}, {"star", 3}, {"*", 3},
               {"crcl", 4}, {"circle", 4}, {"o", 4},    {"x", 5}, {"sqr", 6},  {"square", 6},
               {"#", 6},    {"tri", 7},    {"^", 7},    {"itri", 9}, {"v", 9},  {"dot", 8}};
  // The first matching prefix wins, in table order. For example, "open" gives 4 through "o", and
  // "square" gives 6.
  for (const auto& t : table)
    if (strnicmp(text, t.prefix, int(strlen(t.prefix))) == 0) return t.code;
  return atoi(text);
}
