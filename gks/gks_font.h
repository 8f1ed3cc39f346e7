// Stroke fonts of the graphics kernel: the font list, the font file reader
// and the device-independent text layout (width, alignment, spacing, up
// vector). The kernel's text primitive hands the strokes laid out here to
// the open device.
//
// A stroke font file is whitespace-separated text: glyph data as (x, y)
// byte pairs in font units (x of 128 or more starts a stroke at x - 128),
// each glyph closed by 255, the data closed by 254, then 256 start positions
// in the data, one per character code (-1 for none). A labelled file starts
// with an integer and a label and has one label after every 255. 105 font
// units are the character height; the baseline is at y = 35.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum : int {
  GFONT_MAX_FONTS = 40,    // entries of the default list file
  GFONT_MAX_FI = 10,       // entries of an "fi:" list file
  GFONT_ABBR_LEN = 10,     // abbreviation field, terminator included
  GFONT_NAME_LEN = 100,    // name field, terminator included
  GFONT_MAX_DATA = 15000,  // stroke data bytes of one font
};

struct GfontEntry {
  char abbr[GFONT_ABBR_LEN] = "";
  char name[GFONT_NAME_LEN] = "";
  int type = 0;
};

// One loaded stroke font.
struct StrokeFont {
  std::vector<uint8_t> db;  // stroke data, ends with 255
  int index[256] = {};      // start of each glyph in db, -1 none
  int size[256] = {};       // advance width of each glyph in font units
};

// Builds the font list from its description: "fi:" and a list file, a
// comma-separated list of font names, or null/empty for the default list
// file "zor.fnl". Returns the number of entries.
int gfont_list_setup(const char* list);
int gfont_num_fonts();
// Entry n (1-based), or null outside the list.
const GfontEntry* gfont_entry(int n);
// A text beginning with a digit is a number; otherwise the 1-based position
// of the entry whose abbreviation matches regardless of case; 1 when none.
int gfont_index(const char* str);

// Reads a stroke font file (found along the file path) into `font`.
// Returns 0, or -1 after reporting why (missing or corrupt file); `font` is
// untouched on failure.
int gfont_read_file(const char* name, StrokeFont* font);

// The loaded stroke font (null before the first successful load), and
// loading one in its place: 0, or -1 with the previous font kept.
const StrokeFont* gfont_current();
int gfont_load(const char* name);
// Forgets the list and the loaded font (tests).
void gfont_reset();

// Text attributes the layout needs.
struct GtextLayout {
  float height = 0.01f;     // character height in world units
  float expan = 1.0f;       // horizontal expansion
  float space = 0.25f;      // extra space between characters (x 100 font units)
  float char_space = 0.0f;  // fixed pitch (x 100 font units) when above 0
  int hor = 0;              // 0 normal, 1 left, 2 centre, 3 right
  int vert = 0;             // 0 normal, 1 top, 2 cap, 3 half, 4 base, 5 bottom
  float upx = 0.0f, upy = 1.0f;  // unit up vector
};

struct GtextPoint {
  float x = 0, y = 0;
};

// Receives the laid-out strokes of a string in world coordinates.
class GtextSink {
 public:
  virtual ~GtextSink() = default;
  virtual void glyph_begin() {}
  // One stroke of two or more points.
  virtual void stroke(const std::vector<GtextPoint>& pts) = 0;
  virtual void glyph_end() {}
};

// Width of a string in font units (times the expansion, truncated).
int gfont_width(const StrokeFont& font, const char* str, const GtextLayout& t);
// Lays out `str` at world point (x0, y0) and hands its strokes to `sink`.
void gfont_strokes(const StrokeFont& font, float x0, float y0, const char* str, const GtextLayout& t,
                   GtextSink& sink);
