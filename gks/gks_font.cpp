// Font list, stroke font files and text layout.
#include "gks/gks_font.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "base/files.h"
#include "base/mess.h"
#include "base/string.h"

namespace {

using File = std::unique_ptr<FILE, FILE_closer>;

// Data files are looked up along the file path and the shipped data.
FILE* open_data(const char* name) { return FILE_open_data(FILE_data_file(name).c_str(), "r"); }

// The font list built by gfont_list_setup; the 1-based entry n is fonts[n - 1].
std::vector<GfontEntry> fonts;
// The font installed by gfont_load; it stays empty until a load succeeds.
std::optional<StrokeFont> loaded;

// A font file is a few tens of kilobytes of text; anything far beyond the
// data limit is not a font.
constexpr long kMaxFileBytes = 1 << 20;

void set_entry(GfontEntry& e, std::string_view abbr, std::string_view name) {
  str_copy(e.abbr, std::string(abbr).c_str(), sizeof e.abbr);
  str_copy(e.name, std::string(name).c_str(), sizeof e.name);
  // A name starting with '#' gets type 2; every other name, the empty one included, gets type 1.
  e.type = !name.empty() && name[0] == '#' ? 2 : 1;
}

// Splits a list line into its first word and the rest (surrounding blanks
// removed); false for a line without two parts.
bool split_line(const char* line, std::string_view* first, std::string_view* rest) {
  std::string_view s(line);
  auto blank = [](char c) { return isspace(static_cast<unsigned char>(c)) != 0; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  size_t end = 0;
  while (end < s.size() && !blank(s[end])) ++end;
  *first = s.substr(0, end);
  s.remove_prefix(end);
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  *rest = s;
  return !first->empty() && !rest->empty();
}

// Reads "abbreviation name" lines; `whole_rest` keeps the rest of the line
// as the name, otherwise only its first word.
void read_list_file(FILE* f, size_t max, bool whole_rest) {
  char line[1024];
  while (fonts.size() < max && fgets(line, sizeof line, f)) {
    size_t len = strlen(line);
    // A line longer than the buffer is cut: the rest up to its newline is read and dropped, so it
    // is not taken as a new line.
    if (len && line[len - 1] != '\n' && !feof(f)) {
      int c;
      while ((c = fgetc(f)) != EOF && c != '\n') {
      }
    }
    std::string_view abbr, name;
    if (!split_line(line, &abbr, &name)) continue;
    // Only the first word of the rest becomes the name. "hs helvetica simplex" gives abbreviation
    // "hs" and name "helvetica".
    if (!whole_rest) {
      size_t e = 0;
      while (e < name.size() && !isspace(static_cast<unsigned char>(name[e]))) ++e;
      name = name.substr(0, e);
    }
    GfontEntry entry;
    set_entry(entry, abbr, name);
    fonts.push_back(entry);
  }
}

int corrupt(const char* name, const char* why) {
  MESS_print(MESS_WARN, "read_font: corrupt font file %s: %s\n", name, why);
  return -1;
}

int trunc_int(double v) { return int(v); }

}  // namespace

int gfont_list_setup(const char* list) {
  fonts.clear();
  // After "fi:" comes the list file's name, read with the smaller limit GFONT_MAX_FI.
  if (list && strncmp(list, "fi:", 3) == 0) {
    File f(open_data(list + 3));
    if (!f) {
      MESS_print(MESS_WARN, "gsetup_fonts: unable to load font list file: %s\n", list + 3);
      return 0;
    }
    read_list_file(f.get(), GFONT_MAX_FI, false);
  } else if (list && *list) {
    // A comma list gives names with empty abbreviations, so gfont_index can reach these entries
    // only by number. Empty names are skipped, and names past GFONT_MAX_FONTS are dropped.
    for (const std::string& name : parse_string(list, ',')) {
      if (name.empty() || fonts.size() >= GFONT_MAX_FONTS) continue;
      GfontEntry entry;
      set_entry(entry, "", name);
      fonts.push_back(entry);
    }
  } else {
    // A missing default file leaves the list empty without a warning.
    File f(open_data("zor.fnl"));
    if (f) read_list_file(f.get(), GFONT_MAX_FONTS, true);
  }
  return int(fonts.size());
}

int gfont_num_fonts() { return int(fonts.size()); }

const GfontEntry* gfont_entry(int n) {
  if (n < 1 || n > int(fonts.size())) return nullptr;
  return &fonts[size_t(n - 1)];
}

int gfont_index(const char* str) {
  if (!str) return 1;
  // The number from atoi is not checked against the list, and trailing text is ignored: "3x" gives
  // 3.
  if (isdigit(static_cast<unsigned char>(str[0]))) return atoi(str);
  for (size_t i = 0; i < fonts.size(); ++i)
    if (fonts[i].abbr[0] && stricmp(fonts[i].abbr, str) == 0) return int(i) + 1;
  return 1;
}

int gfont_read_file(const char* name, StrokeFont* font) {
  File f(open_data(name));
  if (!f) {
    MESS_print(MESS_WARN, "read_font: unable to load font file: %s\n", name);
    return -1;
  }
  std::string text;
  char buf[4096];
  size_t got;
  while ((got = fread(buf, 1, sizeof buf, f.get())) > 0) {
    text.append(buf, got);
    // Reading stops as soon as the text passes kMaxFileBytes, before the whole file is held.
    if (long(text.size()) > kMaxFileBytes) return corrupt(name, "file too large");
  }
  std::vector<std::string> tokens;
  for (size_t i = 0; i < text.size();) {
    while (i < text.size() && isspace(static_cast<unsigned char>(text[i]))) ++i;
    size_t s = i;
    while (i < text.size() && !isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i > s) tokens.emplace_back(text, s, i - s);
  }

  StrokeFont out;
  size_t k = 0;
  long v;
  // The first token decides the format. A value of 255 marks an unlabelled file, and that 255 is
  // kept as the first data byte. Any other integer marks a labelled file, so the token after it is
  // a label and is skipped.
  if (tokens.empty() || !str_to_long(tokens[0], &v, true)) return corrupt(name, "no data");
  bool labelled = v != 255;
  ++k;
  if (labelled) {
    ++k;  // the header label
  } else {
    out.db.push_back(255);
  }
  bool ended = false;
  // Bytes are copied until 254. In a labelled file the token after each 255 is a glyph label and
  // is skipped. Unlabelled tokens "255 130 40 30 35 255 254" give db 255 130 40 30 35 255.
  while (k < tokens.size()) {
    if (!str_to_long(tokens[k++], &v, true) || v < 0 || v > 255)
      return corrupt(name, "stroke data is not a byte");
    if (v == 254) {
      ended = true;
      break;
    }
    // The limit also counts the leading 255 of an unlabelled file.
    if (int(out.db.size()) >= GFONT_MAX_DATA) return corrupt(name, "more than 15000 data bytes");
    out.db.push_back(uint8_t(v));
    if (v == 255 && labelled) ++k;  // the glyph label
  }
  if (!ended) return corrupt(name, "stroke data not ended by 254");
  // This closing 255 makes every glyph walk stop inside db, even when the last glyph lacks its own
  // 255.
  out.db.push_back(255);

  for (int c = 0; c < 256; ++c) {
    if (k >= tokens.size() || !str_to_long(tokens[k++], &v, true))
      return corrupt(name, "fewer than 256 glyph indexes");
    // -1 marks a character without a glyph. Any other index must point into db, so every later
    // walk starts inside the data.
    if (v < -1 || v >= long(out.db.size())) return corrupt(name, "glyph index outside the data");
    out.index[c] = int(v);
  }
  // Advance widths: the largest x of each glyph's strokes. Every walk stops
  // at a 255 and the data ends with one, so it stays inside the data.
  for (int c = 0; c < 256; ++c) {
    out.size[c] = 0;
    if (out.index[c] < 0) continue;
    int width = 0;
    // Pairs are read while both bytes exist and the first is below 255, and the stroke-start flag
    // 128 is removed from x. Pairs (130,40) and (30,35) give x values 2 and 30, so the width is
    // 30.
    for (size_t p = size_t(out.index[c]); p + 1 < out.db.size() && out.db[p] < 255; p += 2) {
      int x = out.db[p] >= 128 ? out.db[p] - 128 : out.db[p];
      width = std::max(width, x);
    }
    out.size[c] = width;
  }
  // A space always advances 40 font units, whatever its glyph.
  out.size[size_t(' ')] = 40;
  *font = std::move(out);
  return 0;
}

const StrokeFont* gfont_current() { return loaded ? &*loaded : nullptr; }

int gfont_load(const char* name) {
  StrokeFont font;
  // The file is read into a local first, so a failed read keeps the previous font.
  if (gfont_read_file(name, &font) < 0) return -1;
  loaded = std::move(font);
  return 0;
}

void gfont_reset() {
  fonts.clear();
  loaded.reset();
}

int gfont_width(const StrokeFont& font, const char* str, const GtextLayout& t) {
  size_t n = str ? strlen(str) : 0;
  if (n == 0) return 0;
  int sum = 0;
  for (size_t i = 0; i < n; ++i) {
    // With char_space above 0, each character but the last adds (space*100+100)*char_space, and
    // the last adds char_space*100. Otherwise each adds space*100 plus its advance, and the last
    // adds only its advance. The sum is truncated at each step: two advances of 30 with space 0.25
    // give 25+30 = 55, then 55+30 = 85.
    int adv = font.size[static_cast<unsigned char>(str[i])];
    bool last = i + 1 == n;
    if (t.char_space > 0)
      sum = trunc_int(sum + (last ? t.char_space * 100.0 : (t.space * 100.0 + 100.0) * t.char_space));
    else
      sum = trunc_int(sum + (last ? adv : t.space * 100.0 + adv));
  }
  // The expansion scales the total once, and the result is truncated again.
  return trunc_int(sum * double(t.expan));
}

void gfont_strokes(const StrokeFont& font, float x0, float y0, const char* str, const GtextLayout& t,
                   GtextSink& sink) {
  if (!str || !*str) return;
  int pen = 0;
  // Centre and right alignment move the start pen back by half or all of the width; 0 and 1 leave
  // it at 0.
  if (t.hor == 2) pen = -gfont_width(font, str, t) / 2;
  if (t.hor == 3) pen = -gfont_width(font, str, t);
  // These are font-unit shifts of y for each vertical alignment. Normal and base shift by -35,
  // which puts the baseline y = 35 at y0. Values outside 0..5 use -35.
  static const int voffs[6] = {-35, -160, -140, -85, -35, 0};
  int voff = t.vert >= 0 && t.vert <= 5 ? voffs[t.vert] : -35;
  // 105 font units map to the character height in world units.
  double scale = t.height / 105.0;
  // This is the pen step after a character, expansion included. Unlike gfont_width, the last
  // character also gets the inter-character space.
  auto pitch = [&](int adv) {
    if (t.char_space > 0) return trunc_int((t.space * 100.0 + 100.0) * t.char_space * t.expan);
    return trunc_int((t.space * 100.0 + adv) * t.expan);
  };

  std::vector<GtextPoint> cur;
  auto flush = [&]() {
    if (cur.size() >= 2) sink.stroke(cur);
    cur.clear();
  };
  for (const char* s = str; *s; ++s) {
    int c = static_cast<unsigned char>(*s);
    int start = font.index[c];
    if (start < 0) {
      // A character without a glyph draws nothing. Only a space still advances, by a pitch of 40.
      if (c == ' ') pen += pitch(40);
      continue;
    }
    sink.glyph_begin();
    for (size_t p = size_t(start); p + 1 < font.db.size() && font.db[p] < 255; p += 2) {
      bool begin = font.db[p] >= 128;
      int x = begin ? font.db[p] - 128 : font.db[p];
      int y = font.db[p + 1];
      // The font point has its x stretched by the expansion and shifted by the pen. It is then
      // scaled to world units and turned by the up vector. Up (0,1) gives (x0 + dx, y0 + dy); up
      // (1,0) sends dx downward and dy to the right.
      double dx = scale * (t.expan * x + pen);
      double dy = scale * (y + voff);
      GtextPoint w{float(x0 + t.upx * dy + t.upy * dx), float(y0 - t.upx * dx + t.upy * dy)};
      // A flagged pair starts a new stroke, so the points so far go to the sink first. flush drops
      // a run of a single point.
      if (begin) flush();
      cur.push_back(w);
    }
    flush();
    sink.glyph_end();
    pen += pitch(font.size[c]);
  }
}
