// Colour names, colour tables and attribute strings.
#pragma once

int ATTR_parse_fill_pat(const char* text);

// One named colour table entry.
struct RGB {
  char name[20] = "";
  float red = 0, grn = 0, blu = 0;
};

// A set of drawing attributes; -9999 / -9999.0 means "not given".
struct Gattribs {
  int color = -9999;
  float width = -9999.0f;
  float height = -9999.0f;
  float expan = -9999.0f;
  int style = -9999;
  int fill_pat = -9999;
  int font = -9999;
};

// Loads the colour table from a comma-separated list of files (null or
// empty: the color_table resource, else "zor.clr").
int CLR_read_table(const char* files);
int CLR_get_ind(const char* text);
int CLR_add(const char* name, float r, float g, float b);
int CLR_get_rgb(int index, float* r, float* g, float* b);
const char* CLR_get_name(int index);
int CLR_get_num();
int CLR_get_num_fill();
int ATTRIB_init(Gattribs* a);
