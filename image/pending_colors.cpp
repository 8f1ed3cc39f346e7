// Stand-in for the colour table module until it is written: reads the
// colour table files (name and red, green, blue fractions or #RRGGBB, with
// an optional leading slot number) and resolves colour names by table name
// or number.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/resrc.h"
#include "base/string.h"
#include "image/colors.h"

namespace {

// The slot number is the colour index that CLR_get_ind and CLR_get_rgb use.
RGB colors[256];
int num_colors = 0;
int num_fill = 0;

bool parse_entry(const char* line, RGB* e) {
  char name[20] = "";
  float r, g, b;
  unsigned ir, ig, ib;
  const char* s = line;
  // A leading slot number (or '-') is skipped. The entry still goes to the next slot in order.
  if (isdigit(static_cast<unsigned char>(*s)) || *s == '-') {
    while (*s && !isspace(static_cast<unsigned char>(*s))) ++s;
  }
  if (sscanf(s, "%19s %f %f %f", name, &r, &g, &b) == 4) {
  } else if (sscanf(s, "%19s #%2X%2X%2X", name, &ir, &ig, &ib) == 4) {
    r = float(ir) / 255.0f;
    g = float(ig) / 255.0f;
    b = float(ib) / 255.0f;
  } else {
    return false;
  }
  str_copy(e->name, name, sizeof e->name);
  e->red = r;
  e->grn = g;
  e->blu = b;
  return true;
}

}  // namespace

int CLR_read_table(const char* files) {
  std::string list = files && *files ? files : "";
  if (list.empty()) {
    const char* res = RES_get("color_table");
    list = res && *res ? res : "zor.clr";
  }
  // Names from slot 16 up are cleared; slots 0 to 15 keep theirs.
  for (int i = 16; i < 256; ++i) colors[i].name[0] = '\0';
  int base = 0;
  for (const std::string& name : parse_string(list, ',')) {
    FILE* f = FILE_open(name.c_str(), "r");
    if (!f) continue;
    int n = 0, high = base - 1;
    char line[128];
    while (base + n < 256 && fgets(line, sizeof line, f)) {
      char* t = line;
      while (isspace(static_cast<unsigned char>(*t))) ++t;
      size_t len = strlen(t);
      while (len && isspace(static_cast<unsigned char>(t[len - 1]))) t[--len] = '\0';
      if (base + n > high) high = base + n;
      if (t[0] == '#') continue;
      if (stricmp(t, "END") == 0) {
        // An END line in the first file sets the fill count to the entries read before it.
        if (base == 0) num_fill = n;
        continue;
      }
      // A line that does not parse still takes its slot, and that slot keeps what it held.
      parse_entry(t, &colors[base + n]);
      ++n;
    }
    fclose(f);
    num_colors = high + 1;
    // The next file continues after the highest slot this one reached.
    base = num_colors;
  }
  return num_colors;
}

int CLR_get_ind(const char* text) {
  if (!text || !*text) return -1;
  if (stricmp(text, "end") == 0) return -2;
  for (int i = 0; i < num_colors; ++i)
    if (stricmp(colors[i].name, text) == 0) return i;
  // Text that is not a colour name but starts with a digit is taken as an index.
  if (isdigit(static_cast<unsigned char>(text[0]))) return atoi(text);
  return -1;
}

int CLR_add(const char* name, float r, float g, float b) {
  if (num_colors >= 256) return -1;
  RGB& e = colors[num_colors];
  str_copy(e.name, name ? name : "", sizeof e.name);
  e.red = r;
  e.grn = g;
  e.blu = b;
  return num_colors++;
}

int CLR_get_rgb(int index, float* r, float* g, float* b) {
  if (num_colors <= 0) {
    *r = *g = *b = 0;
    return -1;
  }
  if (index < 0) index = 0;
  // Indexes are clamped into the table. For example, 300 with 20 colours gives 19.
  if (index >= num_colors) index = num_colors - 1;
  *r = colors[index].red;
  *g = colors[index].grn;
  *b = colors[index].blu;
  return 0;
}

const char* CLR_get_name(int index) {
  if (num_colors <= 0) return "";
  if (index < 0) index = 0;
  if (index >= num_colors) index = num_colors - 1;
  return colors[index].name;
}

int CLR_get_num() { return num_colors; }
int CLR_get_num_fill() { return num_fill; }

int ATTRIB_init(Gattribs* a) {
  *a = Gattribs{};
  return 0;
}
