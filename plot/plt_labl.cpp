// Plot labels.
#include "plot/plt_labl.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/flag.h"
#include "base/resrc.h"
#include "base/string.h"
#include "gks/colors.h"
#include "gks/gph.h"
#include "plot/plt_tool.h"

namespace {

// Label state shared by every function here: `text` is indexed by position, then overlay, and each
// entry is a NUL-terminated string of up to 69 characters.
struct LabelState {
  char text[PLT_NUM_LABELS][PLT_NUM_OVERLAYS][PLT_LABEL_LEN] = {};
  // Length of each position's overlay-0 text at the last PLT_set_overlay call; in shared-line mode
  // set_label writes after this point.
  int label_ind[PLT_NUM_LABELS] = {};
  // Set when the position was given by a plain "ul:"-type resource key:
  // only its first line is drawn.
  bool first_only[PLT_NUM_LABELS] = {};
  int overlay = 0;
  int over_base = 0;
  int num_over = 0;
  // Negative: every overlay's text goes on one shared line per position, and PLT_labels draws a
  // single line.
  int lab_type = -1;
  Date date{0, 0, 0, 0, 0, 0, 0, 0};
  int fhour = 0;
};

// The one instance; PLT_reset_labels replaces it whole, while PLT_init_labels clears only the
// texts and counts.
LabelState ls;

// Returns -1 when the text is refused, else 0. In shared-line mode the text replaces whatever
// follows the recorded overlay-0 length. For example, with `at` 50 a 10-character text is refused,
// since 60 > 59.
int set_label(int pos, const char* text) {
  if (!text) text = "";
  if (ls.lab_type < 0 && ls.overlay > 0) {
    // One shared line: the text goes after the overlay-0 text as it stood
    // at the last overlay change.
    const int at = ls.label_ind[pos];
    if (int(strlen(text)) + at > 59) return -1;
    char* line = ls.text[pos][0];
    line[at] = ' ';
    str_copy(line + at + 1, text, size_t(PLT_LABEL_LEN - at - 1));
    return 0;
  }
  // A negative overlay is refused outside shared-line mode.
  if (ls.overlay < 0) return -1;
  str_copy(ls.text[pos][ls.overlay], text, PLT_LABEL_LEN);
  return 0;
}

void append(std::string& out, const char* s) { out += s ? s : ""; }

void append_num(std::string& out, int v) {
  char buf[16];
  // "%2.2d" pads to two digits: 5 gives "05", and a missing -9999 prints as "-9999".
  snprintf(buf, sizeof buf, "%2.2d", v);
  out += buf;
}

// Position keys of the label resource in position order.
const char* const kKeys[PLT_NUM_LABELS] = {"ul", "uc", "ur", "ll", "lc", "lr"};

// Entries look like "ul:FORMAT" (overlay 0, and only the first line is drawn) or "ur3:FORMAT"
// (overlay 3). Entries shorter than three characters, with an unknown key, with any other shape,
// or with an overlay digit of 6 or more are skipped.
void read_label_resource() {
  std::vector<std::string> entries;
  if (RES_getvals("label", entries) <= 0) return;
  for (const std::string& entry : entries) {
    const char* e = entry.c_str();
    if (strlen(e) < 3) continue;
    int pos = -1;
    for (int p = 0; p < PLT_NUM_LABELS; ++p) {
      // The two-letter key is compared without regard to case; the keys are distinct, so at most
      // one matches.
      if (strnicmp(e, kKeys[p], 2) == 0) pos = p;
    }
    if (pos < 0) continue;
    int over = 0;
    const char* format = nullptr;
    bool plain = false;
    if (e[2] == ':') {
      format = e + 3;
      plain = true;
    } else if (e[2] >= '0' && e[2] <= '9' && e[3] == ':') {
      over = e[2] - '0';
      format = e + 4;
    } else {
      continue;
    }
    if (over >= PLT_NUM_OVERLAYS) continue;
    // The escapes are expanded at read time, using the date and forecast hour set at that moment.
    PLT_label_format(format, ls.text[pos][over], PLT_LABEL_LEN);
    if (plain) ls.first_only[pos] = true;
  }
}

}  // namespace

void PLT_reset_labels() { ls = LabelState{}; }

// Overlay, base, label type, date and forecast hour are kept.
int PLT_init_labels() {
  memset(ls.text, 0, sizeof ls.text);
  memset(ls.label_ind, 0, sizeof ls.label_ind);
  memset(ls.first_only, 0, sizeof ls.first_only);
  ls.num_over = 0;
  return 0;
}

// Only the upper bound is clamped, so a negative overlay is stored as given. The overlay-0 lengths
// are captured here for shared-line appends.
int PLT_set_overlay(int n) {
  if (n > PLT_NUM_OVERLAYS - 1) n = PLT_NUM_OVERLAYS - 1;
  ls.overlay = n;
  if (n > ls.num_over) ls.num_over = n;
  for (int p = 0; p < PLT_NUM_LABELS; ++p) ls.label_ind[p] = int(strlen(ls.text[p][0]));
  return 0;
}

int PLT_set_overlay_base(int n) {
  if (n > PLT_NUM_OVERLAYS - 1) n = PLT_NUM_OVERLAYS - 1;
  if (n < 0) n = 0;
  ls.over_base = n;
  if (n > ls.num_over) ls.num_over = n;
  return 0;
}

// A negative n sets the count to exactly -n, while a positive n can only raise it. With a count of
// 4, n=2 leaves 4 and n=-2 gives 2. The count is capped at 6.
int PLT_set_num_overlay(int n) {
  if (n < 0) {
    ls.num_over = -n;
  } else if (n > ls.num_over) {
    ls.num_over = n;
  }
  if (ls.num_over > PLT_NUM_OVERLAYS) ls.num_over = PLT_NUM_OVERLAYS;
  return 0;
}

int PLT_get_overlay() { return ls.overlay; }
int PLT_get_overlay_base() { return ls.over_base; }
int PLT_get_num_over() { return ls.num_over; }
int PLT_get_label_type() { return ls.lab_type; }
int PLT_set_label_type(int type) {
  ls.lab_type = type;
  return 0;
}

int PLT_label_up_left(const char* text) { return set_label(PLT_UP_LEFT, text); }
int PLT_label_up_center(const char* text) { return set_label(PLT_UP_CENTER, text); }
int PLT_label_up_right(const char* text) { return set_label(PLT_UP_RIGHT, text); }
int PLT_label_low_left(const char* text) { return set_label(PLT_LOW_LEFT, text); }
int PLT_label_low_center(const char* text) { return set_label(PLT_LOW_CENTER, text); }
int PLT_label_low_right(const char* text) { return set_label(PLT_LOW_RIGHT, text); }

const char* PLT_get_label(int position, int overlay) {
  if (position < 0 || position >= PLT_NUM_LABELS || overlay < 0 || overlay >= PLT_NUM_OVERLAYS)
    return "";
  return ls.text[position][overlay];
}

int PLT_label_date(const Date* date) {
  if (date) ls.date = *date;
  return 0;
}

int PLT_get_label_date(Date* date) {
  if (date) *date = ls.date;
  return 0;
}

int PLT_label_for_time(int fhour) {
  ls.fhour = fhour;
  return 0;
}

// '_' becomes a space and '%' starts an escape. Unknown escapes produce nothing, and a trailing
// lone '%' ends the text. The result is cut to `size` by str_copy.
int PLT_label_format(const char* format, char* output, size_t size) {
  if (!output || size == 0) return 0;
  std::string out;
  char buf[DATE_LABEL_SIZE];
  for (const char* p = format ? format : ""; *p; ++p) {
    if (*p == '_') {
      out += ' ';
      continue;
    }
    if (*p != '%') {
      out += *p;
      continue;
    }
    if (!*++p) break;
    buf[0] = '\0';
    switch (*p) {
      case 'D':
        DATE_make_label(&ls.date, buf);
        append(out, buf);
        break;
      case 'V':
        DATE_make_label_valid_time(ls.fhour, &ls.date, buf);
        append(out, buf);
        break;
      case 'W': {
        Date d = ls.date;
        // Same as %V, but the hour is passed as missing.
        d.hour = -9999;
        DATE_make_label_valid_time(ls.fhour, &d, buf);
        append(out, buf);
        break;
      }
      // The double modulo keeps negative years in 0..99: -1 gives 99, 2024 gives 24.
      case 'y': append_num(out, ((ls.date.year % 100) + 100) % 100); break;
      case 'm': append_num(out, ls.date.month); break;
      case 'b': {
        const char* name = DATE_month(ls.date.month);
        snprintf(buf, sizeof buf, "%3.3s", name ? name : "");
        append(out, buf);
        break;
      }
      case 'h': append_num(out, ls.date.hour); break;
      case 'd': append_num(out, ls.date.day); break;
      case 'n': append_num(out, ls.date.min); break;
      case 'f': append(out, DATE_fhour_label(buf, ls.fhour, 0)); break;
      case 'F': append(out, DATE_fhour_label(buf, ls.fhour, 1)); break;
      case '%': out += '%'; break;
      default: break;
    }
  }
  str_copy(output, out.c_str(), size);
  return int(strnlen(output, size));
}

// The resource is read on each call, so its entries overwrite texts the program set for the same
// position and overlay. The border is drawn before the room test, so it appears even when -1 is
// returned.
int PLT_labels() {
  read_label_resource();
  Glim view;
  PLT_get_view(&view);
  Glim area;
  GPH_get_view_size(&area);
  const bool full = PLT_get_full_lab() != 0;
  const float vh = view.y_max - view.y_min;
  const float vw = view.x_max - view.x_min;
  // In full-label mode the labels take a fixed 0.06 band inside the view. Otherwise they use the
  // space between the bottom of the view and the bottom of the drawing area.
  float gap = full ? 0.06f : view.y_min - area.y_min;

  GPH_trans(1);
  Gattribs attr;
  ATTRIB_init(&attr);
  ATTRIB_get("color_text", gget_inverse() ? "black" : "white", &attr);
  GPH_line_attr(&attr);
  PLT_mess("Labels");
  if (PLT_get_border() && FLAG_getplot(11)) GPH_border(&view);
  if (gap < 0.005f) return -1;
  if (!FLAG_getplot(0)) return 0;

  const int n = (ls.lab_type < 0 || ls.num_over == 0) ? 1 : ls.num_over;
  // For example, a gap of 0.04 with 2 lines gives 0.02 per line, capped at 3% of the view height.
  float lh = gap / float(n);
  if (lh > 0.03f * vh) lh = 0.03f * vh;
  // A negative offset puts the labels inside the view: the upper block starts n+0.2 lines below
  // the top.
  const float off = full ? -0.2f * lh - float(n) * lh : 0.2f * lh;
  GPH_text_attr(&attr, 0.75f * lh);

  const float xs[3] = {view.x_min + 0.01f * vw, (view.x_min + view.x_max) / 2.0f,
                       view.x_max - 0.01f * vw};
  for (int pos = 0; pos < PLT_NUM_LABELS; ++pos) {
    if (!FLAG_getplot(pos + 1)) continue;
    const bool upper = pos < 3;
    // The lower left and centre labels leave their room to a contour colour
    // bar; no vector key is drawn by this program.
    if (!upper && pos != PLT_LOW_RIGHT && PLT_get_bar()) continue;
    // Lower lines stack upward from n-1 lines below the view, so overlay 0 is lowest. over_base
    // lifts every line by that many line heights.
    float y = upper ? view.y_max + off : view.y_min - off - float(n - 1) * lh;
    y += float(ls.over_base) * lh;
    GPH_text_align(pos % 3 + 1, upper ? 4 : 2);
    const int lines = ls.first_only[pos] ? 1 : n;
    for (int o = 0; o < lines; ++o, y += lh) {
      // An empty overlay text still keeps its slot, so the lines of different positions stay
      // aligned.
      if (!ls.text[pos][o][0]) continue;
      Gpt p{xs[pos % 3], y};
      GPH_pprint(&p, ls.text[pos][o]);
    }
  }
  return 0;
}
