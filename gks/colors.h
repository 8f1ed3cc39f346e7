// Colour names, colour tables and attribute strings. Every colour the
// program draws with is an index into one table of up to 256 named entries,
// loaded from colour table files; attribute strings give a colour together
// with line width, style, text height and expansion, fill pattern and font.
#pragma once

#include <cstdint>

// One named colour table entry, intensities 0.0 to 1.0.
struct RGB {
  char name[20] = "";  // at most 19 characters
  float red = 0, grn = 0, blu = 0;
};

// A set of drawing attributes; -9999 / -9999.0 means "not given" (the
// setting in force is kept).
struct Gattribs {
  int color = -9999;
  float width = -9999.0f;
  float height = -9999.0f;
  float expan = -9999.0f;
  int style = -9999;
  int fill_pat = -9999;
  int font = -9999;
};

enum : int {
  CLR_MAX = 256,        // slots of the table
  CLR_NAME_LEN = 20,    // name field, terminator included
  CLR_NONE = -1,        // no colour ("none", "off", "back", unknown text)
  CLR_END = -2,         // the word "end"
};

// Loads the colour table from a comma-separated list of files (null or
// empty: the color_table resource, else "zor.clr"). Returns the number of
// entries in use.
int CLR_read_table(const char* files);
// Colour index of a colour text: table name, "#RRGGBB", "#RRRGGGBBB"
// (decimal), a number, a printer grey word (500-508); -1 none or unknown,
// -2 "end".
int CLR_get_ind(const char* text);
// Appends an entry and defines it on the workstation; returns its index,
// or -1 when the table is full.
int CLR_add(const char* name, float r, float g, float b);
// An index at or beyond the entries in use reads the last entry; a negative
// one reads the first. Returns 0, or -1 on an empty table (black).
int CLR_get_rgb(int index, float* r, float* g, float* b);
const char* CLR_get_name(int index);
int CLR_get_num();
int CLR_get_num_fill();
// Empties the table (tests, and a fresh start before loading).
void CLR_reset();

int ATTRIB_init(Gattribs* a);
// Copies every given field of `src` into `dest`.
int ATTRIB_update(Gattribs* dest, const Gattribs* src);
int ATTRIB_parse(const char* text, Gattribs* a);
// Parses `def`, then the value of resource `name` over it when that is set.
// Returns 1 when the resource was set, else 0.
int ATTRIB_get(const char* name, const char* def, Gattribs* a);

int ATTR_parse_fill_pat(const char* text);
int ATTR_parse_marker(const char* text);

