// Enhancement tables and image colouring.
//
// A frame's enhancement is a list of bins. Each bin has a colour (1000 added
// marks a graded colour: one of a colour range or of the default ramp, whose
// grey runs linearly across the bin on grey-scale PostScript), an optional
// break-off pixel value where it starts and an optional dither colour and
// level. Bins without break-offs share the space between their neighbours'
// break-offs equally.
#include "display/sat_color.h"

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
#include "base/workers.h"
#include "display/dither.h"
#include "display/sat_image.h"
#include "gks/colors.h"
#include "gks/gks.h"
#include "gks/gph.h"
#include "image/img_tool.h"
#include "sat/hrit.h"

namespace {

constexpr int kMissing = -9999;
constexpr int kGraded = 1000;
constexpr int kMaxBins = 256;
constexpr int kMaxTokens = 256;

struct Enhancement {
  int color_max = 15;
  int sat_cut[kMaxBins + 1];
  int color_fill_ind[kMaxBins];
  int color_dith_ind[kMaxBins];
  int dither_ind[kMaxBins];
  int color_ind[kMaxBins];
  int dither = 0;
  // Per pixel value.
  uint8_t sat_ind[256];
  uint8_t sat_dither[256];
  uint8_t sat_dith_ind[256];
  int sat_color_ind[256];
  char enhance[16] = "";
  int imager_source = 51;
  int imager_type = 0;
  bool grey_levels = false;  // the lookup gives grey levels (grey PostScript), not colour indices

  Enhancement() {
    for (int i = 0; i <= kMaxBins; ++i) sat_cut[i] = kMissing;
    for (int i = 0; i < kMaxBins; ++i) {
      color_fill_ind[i] = i + kGraded;
      color_dith_ind[i] = 0;
      dither_ind[i] = 0;
      color_ind[i] = i + kGraded;
    }
    // Until a lookup is built every value shows colour 0.
    for (int v = 0; v < 256; ++v) {
      sat_ind[v] = 0;
      sat_dither[v] = 0;
      sat_dith_ind[v] = 0;
      sat_color_ind[v] = 0;
    }
  }
};

Enhancement en;

using File = std::unique_ptr<FILE, FILE_closer>;

int strip_grade(int c) { return c >= kGraded ? c - kGraded : c; }

// Colour of a bin as an image byte: a table index, or the background
// ("black") for a bin without a usable colour.
uint8_t pixel_byte(int c) {
  c %= kGraded;
  if (c >= 0 && c < 256) return uint8_t(c);
  int black = CLR_get_ind("black");
  return uint8_t(black >= 0 && black < 256 ? black : 0);
}

int color_of(const char* text, const char* entry) {
  int c = CLR_get_ind(text);
  if (c < 0) MESS_print(MESS_WARN, "SAT_color_setup: unknown colour %s in entry %s\n", text, entry);
  return c;
}

// Grey level 0-255 of a colour-table entry, as grey-scale PostScript shows it.
int grey_of(int c) {
  float r, g, b;
  CLR_get_rgb(c, &r, &g, &b);
  // Luminance, as grey renderings of a colour page weigh the primaries.
  return int((0.30f * r + 0.59f * g + 0.11f * b) * 255.0f + 0.5f);
}

// Reads an enhancement file: label, "@label" tokens, "#" and "@" tokens
// skipped, bin entries. Returns the number of bins, -1 when unreadable.
int read_enhancement(const std::string& name, int* n) {
  std::string looked;
  const std::string path = FILE_find_user_file(name.c_str(), &looked);
  File f(path.empty() ? nullptr : FILE_open_data(path.c_str(), "r"));
  if (!f) {
    if (path.empty())
      MESS_print(MESS_WARN, "SAT_color_setup: Enhancement file not found: %s (looked in %s)\n", name.c_str(),
                 looked.c_str());
    else
      MESS_print(MESS_WARN, "SAT_color_setup: Unable to read enhancement file: %s\n", path.c_str());
    return -1;
  }
  std::vector<std::string> tokens;
  std::string tok;
  int c;
  while ((c = fgetc(f.get())) != EOF && int(tokens.size()) < kMaxTokens) {
    if (isspace(c)) {
      if (!tok.empty()) tokens.push_back(tok);
      tok.clear();
    } else if (tok.size() < 256) {
      tok += char(c);
    }
  }
  if (!tok.empty() && int(tokens.size()) < kMaxTokens) tokens.push_back(tok);
  for (size_t i = 0; i < tokens.size(); ++i) {
    const std::string& t = tokens[i];
    if (i == 0) {
      str_copy(en.enhance, t.c_str() + (t[0] == '@' ? 1 : 0), sizeof en.enhance);
    } else if (t.compare(0, 6, "@label") == 0) {
      str_copy(en.enhance, t.size() > 7 ? t.c_str() + 7 : "", sizeof en.enhance);
    } else if (t[0] == '@' || t[0] == '#') {
      continue;
    } else {
      SAT_decode_colors(t.c_str(), n);
    }
  }
  MESS_print(MESS_OUT1, "Enhancement: %s\n", en.enhance);
  return *n;
}

void debug_table() {
  if (!MESS_check(MESS_DEBUG)) return;
  MESS_print(MESS_DEBUG, "Table of color breakoff values\n");
  for (int i = 0; i <= en.color_max; ++i)
    MESS_print(MESS_DEBUG, "BREAK: %d COLOR: %d\n", en.sat_cut[i], en.color_ind[i]);
  MESS_print(MESS_DEBUG, "Table of color bin indicies for each sat pix value\n");
  std::string line = "  0: ";
  char buf[32];
  for (int v = 0; v < 256; ++v) {
    snprintf(buf, sizeof buf, "%3d:%3d ", en.sat_color_ind[v], int(en.sat_ind[v]));
    line += buf;
    if (v % 10 == 9) {
      snprintf(buf, sizeof buf, "\n%3d: ", v + 1);
      line += buf;
    }
  }
  line += "\n";
  MESS_print(MESS_DEBUG, "%s", line.c_str());
}

}  // namespace

void SAT_color_reset() {
  int source = en.imager_source, type = en.imager_type;
  en = Enhancement{};
  en.imager_source = source;
  en.imager_type = type;
}

void SAT_set_imager(int source, int type) {
  en.imager_source = source;
  en.imager_type = type;
}

int SAT_color_max() { return en.color_max; }
const char* SAT_enhance_label() { return en.enhance; }
int SAT_pixel_color(int v) { return en.sat_ind[std::clamp(v, 0, 255)]; }
int SAT_pixel_bin(int v) { return en.sat_color_ind[std::clamp(v, 0, 255)]; }
int SAT_bin_cut(int b) { return en.sat_cut[std::clamp(b, 0, kMaxBins)]; }

int SAT_ir_ind(float temp) {
  double v;
  switch (en.imager_source) {
    case 60:  // HRIT/LRIT images calibrated to brightness temperatures
      if (en.imager_type != HRIT_TEMPERATURE) return 0;
      [[fallthrough]];
    case 51:
    case 53:
    case 61:  // ABI brightness temperatures are displayed on the same scale
      v = temp < -30.0f ? 145.0 - temp : 114.0 - 2.0 * temp;
      break;
    case 55: {
      double k = temp == -9999.0f ? -9999.0 : temp + 273.15;
      v = 255.0 - std::trunc((50789.3 / (std::exp(1344.3 / k) - 1.0) + 15.68) / 4.0);
      break;
    }
    default:
      return 0;
  }
  // Far-off temperatures give far-off values, never an undefined conversion.
  if (!std::isfinite(v)) return v > 0 ? 100000 : -100000;
  return int(std::clamp(v, -100000.0, 100000.0));
}

float SAT_ind_ir(int value) {
  switch (en.imager_source) {
    case 60:
      if (en.imager_type != HRIT_TEMPERATURE) return 0.0f;
      [[fallthrough]];
    case 51:
    case 53:
    case 61:
      return value > 175 ? float(145 - value) : float(114 - value) / 2.0f;
    case 55: {
      double r = 50789.3 / (4.0 * (255 - value) - 15.68) + 1.0;
      return float(1344.3 / std::log(r) - 273.15);
    }
    default:
      return 0.0f;
  }
}

int SAT_decode_colors(const char* entry, int* n) {
  if (!entry || !*entry || *n > 255) return 0;
  std::string e = entry;
  // A colour range: every index from A to B is one graded bin. A range has
  // no break-off, which tells it from a temperature entry ("c-30:red")
  // without losing colour names that begin with "c" ("cyan-blue").
  size_t dash = e.find('-');
  if (dash != std::string::npos && e.find(':') == std::string::npos) {
    int a = color_of(e.substr(0, dash).c_str(), entry);
    int b = color_of(e.substr(dash + 1).c_str(), entry);
    if (a < 0 || b < 0) return 0;
    int step = b >= a ? 1 : -1;
    for (int c = a;; c += step) {
      if (*n > 255) break;
      en.color_fill_ind[*n] = c + kGraded;
      ++*n;
      if (c == b) break;
    }
    return 0;
  }
  std::string color = e;
  size_t colon = e.find(':');
  if (colon != std::string::npos) {
    std::string cut = e.substr(0, colon);
    en.sat_cut[*n] = cut[0] == 'c' ? SAT_ir_ind(float(atof(cut.c_str() + 1))) : atoi(cut.c_str());
    color = e.substr(colon + 1);
  }
  size_t pct = color.find('%');
  if (pct != std::string::npos && pct + 1 < color.size()) {
    char d = color[pct + 1];
    if (en.dither == 0) en.dither = isdigit(static_cast<unsigned char>(d)) ? 3 : islower(static_cast<unsigned char>(d)) ? 5 : 0;
    int level = 0;
    if (en.dither == 3) level = std::clamp(d - '0', 0, 9);
    if (en.dither == 5) level = std::clamp(d - 'a', 0, 25);
    en.color_fill_ind[*n] = color_of(color.substr(0, pct).c_str(), entry);
    en.color_dith_ind[*n] = color_of(color.substr(pct + 2).c_str(), entry);
    en.dither_ind[*n] = level;
  } else {
    en.color_fill_ind[*n] = color_of(color.c_str(), entry);
  }
  ++*n;
  return 0;
}

int SAT_color_setup() {
  // 1. Reset; the per-value lookup keeps what it held until rebuilt.
  en.color_max = 15;
  en.enhance[0] = '\0';
  en.dither = 0;
  for (int i = 0; i <= kMaxBins; ++i) en.sat_cut[i] = kMissing;
  for (int i = 0; i < kMaxBins; ++i) {
    en.color_fill_ind[i] = i + kGraded;
    en.color_dith_ind[i] = 0;
    en.dither_ind[i] = 0;
  }

  // 2. Bins from the resource or an enhancement file.
  std::vector<std::string> values;
  RES_getvals("color_fill", values);
  while (!values.empty() && values.back().empty()) values.pop_back();
  if (!values.empty()) {
    // Without a workstation (no plot) nothing has loaded the colour table
    // the bins name their colours from.
    if (CLR_get_num() == 0) CLR_read_table(nullptr);
    int n = 0;
    if (values.size() == 1 && values[0].find('-') == std::string::npos) {
      if (read_enhancement(values[0], &n) < 0) {
        en.color_max = 0;
        return -1;
      }
    } else {
      for (size_t i = 0; i < values.size() && i < size_t(kMaxBins); ++i) SAT_decode_colors(values[i].c_str(), &n);
    }
    if (n == 0) {
      MESS_print(MESS_WARN, "SAT_color_setup: no colour bins given, using the default enhancement\n");
    } else {
      en.color_max = n - 1;
    }
  } else if (CLR_get_num_fill() > 0) {
    // 3. The fill colours of the colour table.
    en.color_max = std::min(CLR_get_num_fill(), kMaxBins - 1);
    for (int i = 0; i < en.color_max; ++i) en.color_fill_ind[i] = i;
  }

  // 4. Final colour of each bin: a grey level on grey-scale PostScript.
  const bool grey = gchk_graphics() && gget_grey_images();
  const bool dithers = !gchk_graphics() || gget_dithers();
  en.grey_levels = grey;
  for (int i = 0; i <= en.color_max; ++i) {
    int c = en.color_fill_ind[i];
    bool graded = c >= kGraded;
    int base = strip_grade(c);
    int out = base;
    if (grey) out = base >= 0 ? grey_of(base) : 255;
    en.color_ind[i] = graded ? out + kGraded : out;
  }

  // 5. Break-offs: the missing ones share their gap equally.
  int* cut = en.sat_cut;
  if (cut[0] == kMissing) cut[0] = 0;
  cut[en.color_max + 1] = 256;
  for (int i = 1; i <= en.color_max; ++i) {
    if (cut[i] != kMissing) continue;
    int j = i;
    while (cut[j] == kMissing) ++j;
    for (int m = i; m < j; ++m) cut[m] = ((m - i + 1) * (cut[j] - cut[i - 1])) / (j - i + 1) + cut[i - 1];
    i = j;
  }

  // 6. The lookup for every pixel value.
  int k = 0;
  for (int v = 0; v < 256; ++v) {
    while (k < en.color_max && cut[k + 1] == v) ++k;
    int bin = v < cut[0] ? 0 : k;
    int color;
    int dither = 0, dith_color = 0;
    if (grey) {
      bool graded = en.color_ind[bin] >= kGraded;
      bool next_graded = bin < en.color_max && en.color_ind[bin + 1] >= kGraded;
      int span = cut[bin + 1] - cut[bin];
      if (graded && next_graded && v >= cut[bin] && span > 0) {
        // Equal break-offs leave no span to spread the grey over: the bin
        // keeps its own grey.
        int c0 = strip_grade(en.color_ind[bin]), c1 = strip_grade(en.color_ind[bin + 1]);
        color = (c0 * (cut[bin + 1] - v) + c1 * (v - cut[bin])) / span;
      } else {
        color = strip_grade(en.color_ind[bin]);
      }
    } else {
      color = en.color_ind[bin];
      if (dithers) {
        dither = en.dither_ind[bin];
        dith_color = en.color_dith_ind[bin];
      }
    }
    en.sat_color_ind[v] = bin;
    en.sat_ind[v] = grey ? uint8_t(std::clamp(color, 0, 255)) : pixel_byte(color);
    en.sat_dither[v] = uint8_t(dither);
    en.sat_dith_ind[v] = pixel_byte(dith_color);
  }
  debug_table();
  return 0;
}

int SAT_color_image(IMG_report* img) {
  if (!img) return 0;
  if (en.grey_levels) {
    // The pixels become grey levels: their table is the grey ramp, so that
    // whoever draws or stores the image sees the grey, not a colour index.
    img->colors.assign(256, IMG_color{});
    for (int i = 0; i < 256; ++i) img->colors[size_t(i)] = IMG_color{i / 255.0f, i / 255.0f, i / 255.0f};
    img->num_colors = 256;
  } else {
    const int num = CLR_get_num();
    img->colors.assign(size_t(std::max(num, 0)), IMG_color{});
    for (int i = 0; i < num; ++i) CLR_get_rgb(i, &img->colors[size_t(i)].r, &img->colors[size_t(i)].g, &img->colors[size_t(i)].b);
    img->num_colors = num;
  }
  if (img->depth != 8 || img->bytes_line <= 0 || img->height <= 0) return 0;

  const int fill = SAT_param().fill;
  int black = CLR_get_ind("black");
  if (black < 0 || black > 255) black = 0;
  const size_t bpl = size_t(img->bytes_line);
  const size_t total = std::min(img->data.size(), bpl * size_t(img->height));
  // Rows are independent: shared out among the threads. Without dithering
  // or a fill pattern a pixel's colour is its value's alone.
  const bool plain = !fill && en.dither != 3 && en.dither != 5;
  const size_t rows = (total + bpl - 1) / bpl;
  const int tasks = std::clamp(int(total >> 16), 1, WORK_threads() * 4);
  WORK_run(tasks, [&](int t) {
    for (size_t y = rows * size_t(t) / size_t(tasks), end = rows * size_t(t + 1) / size_t(tasks); y < end; ++y) {
      uint8_t* row = img->data.data() + y * bpl;
      const size_t n = std::min(bpl, total - y * bpl);
      if (plain) {
        for (size_t x = 0; x < n; ++x) row[x] = en.sat_ind[row[x]];
        continue;
      }
      for (size_t x = 0; x < n; ++x) {
        const uint8_t v = row[x];
        uint8_t out = DITHER_val(en.dither, en.sat_dither[v], int(x), int(y)) ? en.sat_dith_ind[v] : en.sat_ind[v];
        if (fill && !gfill_test(fill, int(x), int(y))) out = uint8_t(black);
        row[x] = out;
      }
    }
  });
  return 0;
}

int SAT_color_bar(int flag) {
  if (!gchk_graphics()) return -1;
  Glim view, area;
  GPH_get_view(2, &view);
  GPH_get_view_size(&area);
  float h = std::min(view.y_min - area.y_min, 0.035f);
  if (h < 0.01f) return -1;

  int err = 0, saved = 0;
  ginq_cur_norm_tran_num(&err, &saved);
  GPH_trans(1);

  const float x0 = view.x_min + 0.03f * (view.x_max - view.x_min);
  const float x1 = (view.x_min + view.x_max) / 2.0f;
  const float y0 = view.y_min - h, y1 = view.y_min - 0.15f * h;
  const float cw = (x1 - x0) / 256.0f;

  // Cells, one run of equal colour at a time.
  gset_fill_int_style(GSOLID);
  for (int v = 0; v < 256;) {
    int c = strip_grade(en.color_fill_ind[en.sat_color_ind[v]]);
    int end = v + 1;
    while (end < 256 && strip_grade(en.color_fill_ind[en.sat_color_ind[end]]) == c) ++end;
    if (c >= 0) {
      gset_fill_colr_ind(c);
      GPH_frect(x0 + float(v) * cw, y0, x0 + float(end) * cw, y1);
    }
    v = end;
  }

  Gattribs line;
  ATTRIB_get("color_text", "white", &line);
  GPH_line_attr(&line);
  if (flag == 1) {
    for (int t = 50; t >= -110; t -= 10) {
      float x = x0 + float(SAT_ir_ind(float(t))) * cw;
      float len = t % 50 == 0 ? 0.015f : 0.01f;
      GPH_line(x, y1, x, y1 - len);
    }
  }
  for (int v = 0; v < 256; v += 16) GPH_line(x0 + float(v) * cw, y0, x0 + float(v) * cw, y0 + 0.01f);
  GPH_rect(x0, y0, x1, y1);
  GPH_trans(saved);
  return 0;
}
