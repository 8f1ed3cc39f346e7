/*
 * Reads a Unisys image, a text header of keyword words followed by one byte per pixel, in which
 * the header bytes count as the image's first pixels. The header words give the size, an id label,
 * the valid time and a Domain. The Domain is a 1-unit pixel grid by default and becomes Lambert
 * when "pl" appears. The satellite line and element fields are passed to AREA_set_res for
 * navigation. A "grid_domain" resource, when set, is decoded over the header's domain.
 */
#include "sat/unisys.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/date.h"
#include "base/mess.h"
#include "base/reader_io.h"
#include "base/resrc.h"
#include "base/string.h"
#include "geo/region.h"
#include "image/img_tool.h"
#include "sat/sat_tran.h"

namespace {

// Only the first 30 words are scanned; any later header words are read as pixel data.
constexpr int kMaxTokens = 30;
constexpr size_t kMaxToken = 500;
// 2^28 pixels bounds the buffer allocated for the image.
constexpr uint64_t kMaxPixels = uint64_t(1) << 28;

// Next whitespace-delimited word of at most kMaxToken characters (a longer
// word is read whole and cut); false at end of file.
bool next_token(FILE* f, std::string& tok) {
  tok.clear();
  int c;
  while ((c = getc(f)) != EOF && isspace(c)) {
  }
  if (c == EOF) return false;
  do {
    if (tok.size() < kMaxToken) tok.push_back(char(c));
  } while ((c = getc(f)) != EOF && !isspace(c));
  // The delimiter is pushed back so the caller can consume exactly the one separator after "end".
  if (c != EOF) ungetc(c, f);
  return true;
}

double number(const std::string& tok, size_t skip) {
  return tok.size() > skip ? strtod(tok.c_str() + skip, nullptr) : 0.0;
}

int int_number(const std::string& tok, size_t skip) {
  long v = tok.size() > skip ? strtol(tok.c_str() + skip, nullptr, 10) : 0;
  // strtol's long is clamped to int, so "x99999999999" gives INT_MAX, which the size check then
  // rejects.
  return int(v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v);
}

bool starts(const std::string& tok, const char* key) {
  // This is a prefix match, so a value follows its key directly, as in "lat45.5".
  return tok.compare(0, strlen(key), key) == 0;
}

}  // namespace

int SAT_read_Unisys(const char* name, IMG_report* image) {
  IMG_init(image);
  ReaderFile file = reader_open(name);
  if (!file) {
    MESS_print(MESS_ERROR, "SAT_read_Unisys: Unable to open file:%s\n", name ? name : "");
    return -1;
  }
  FILE* f = file.get();
  image->source = 55;
  image->depth = image->bits_pixel = 8;
  Domain& dom = image->domain;
  DOM_init(&dom);
  dom.proj = DOM_PIXEL;
  dom.clat = dom.clon = 0.0f;
  dom.dx = dom.dy = 1.0f;

  int width = 0, height = 0, matched = 0;
  double ssn = 0, sln = 0, esn = 0, eln = 0, sr = 0, lr = -1;
  bool end = false;
  std::string tok;
  // Each word is tested against every key, and a word matching none still uses up one of the 30.
  for (int n = 0; n < kMaxTokens && !end && next_token(f, tok); n++) {
    int hits = 0;
    if (starts(tok, "id")) {
      str_copy(image->info, tok.c_str() + 2, sizeof image->info);
      hits++;
    }
    if (starts(tok, "x")) {
      width = int_number(tok, 1);
      hits++;
    }
    if (starts(tok, "y")) {
      height = int_number(tok, 1);
      hits++;
    }
    if (tok == "pl") {
      dom.proj = DOM_LAMB;
      dom.dx = dom.dy = 0.08f;
      hits++;
    }
    if (starts(tok, "lat")) {
      dom.clat = float(number(tok, 3));
      hits++;
    }
    if (starts(tok, "lon")) {
      dom.clon = float(number(tok, 3));
      hits++;
    }
    if (tok == "range") {
      dom.dx = dom.dy = 0.08f;
      hits++;
    }
    if (starts(tok, "ref1")) dom.plat = float(number(tok, 4)), hits++;
    if (starts(tok, "ref2")) dom.plon = float(number(tok, 4)), hits++;
    if (starts(tok, "ref3")) dom.param[0] = float(number(tok, 4)), hits++;
    if (starts(tok, "ref4")) dom.param[1] = float(number(tok, 4)), hits++;
    if (starts(tok, "ssn")) ssn = number(tok, 3), hits++;
    if (starts(tok, "sln")) sln = number(tok, 3), hits++;
    if (starts(tok, "esn")) esn = number(tok, 3), hits++;
    if (starts(tok, "eln")) eln = number(tok, 3), hits++;
    if (starts(tok, "sr")) sr = number(tok, 2), hits++;
    if (starts(tok, "lr")) lr = number(tok, 2), hits++;
    if (starts(tok, "f")) {
      // Valid time in seconds since 1970-01-01 UTC.
      int64_t t = tok.size() > 3 ? strtoll(tok.c_str() + 3, nullptr, 10) : 0;
      DATE_get_gmdate(&t, &image->date);
      char label[DATE_LABEL_SIZE];
      DATE_make_label(&image->date, label);
      str_copy(image->datim, label, sizeof image->datim);
      hits++;
    }
    if (tok == "end") {
      end = true;
      hits++;
    }
    matched += hits;
  }
  // The file is accepted only if three key hits or an "end" word were found.
  if (matched < 3 && !end) {
    MESS_print(MESS_ERROR, "SAT_read_Unisys: Unable to determine image parameters in %s\n", name);
    return -1;
  }
  if (end) getc(f);  // the one separator after "end"
  // The header length is where pixel data starts, because the header occupies the first pixels and
  // the file holds width × height bytes in all.
  long header = ftell(f);
  const uint64_t npix = uint64_t(width > 0 ? width : 0) * uint64_t(height > 0 ? height : 0);
  if (width <= 0 || height <= 0 || npix > kMaxPixels) {
    MESS_print(MESS_ERROR, "SAT_read_Unisys: Invalid image size %dx%d in %s\n", width, height, name);
    return -1;
  }
  // A header as long as the whole image would leave no bytes to read.
  if (header < 0 || uint64_t(header) >= npix) {
    MESS_print(MESS_ERROR, "SAT_read_Unisys: Header of %ld bytes does not fit a %dx%d image in %s\n",
               header, width, height, name);
    return -1;
  }
  image->width = image->bytes_line = width;
  image->height = height;
  dom.nx = width;
  dom.ny = height;

  // This is applied after nx and ny are set, so the decoded domain starts from the file's grid
  // size.
  const char* grid = RES_get("grid_domain");
  if (grid && *grid) DOM_decode(grid, &dom);

  // Pixels covered by the header, and any missing from a short file, stay 0.
  image->data.assign(size_t(npix), 0);
  size_t want = size_t(npix) - size_t(header);
  size_t got = fread(image->data.data() + header, 1, want, f);
  if (got < want)
    MESS_print(MESS_WARN, "SAT_read_Unisys: Image data short: %zu of %zu bytes in %s\n", got, want,
               name);

  // Lines use twice lr and elements are offset by 20 before scaling by sr. For example, sln 1, eln
  // 101, lr 1 and height 100 give l0 0, l1 200 and 2 lines per pixel. ssn 0, esn 100, sr 1 and
  // width 50 give e0 20, e1 120 and 2 elements per pixel.
  if (lr > 0) {
    // Stored pixels to satellite lines and elements for the navigation.
    double lr2 = 2.0 * lr;
    double l0 = (sln - 1.0) * lr2, l1 = (eln - 1.0) * lr2;
    double e0 = (ssn + 20.0) * sr, e1 = (esn + 20.0) * sr;
    double lres = (l1 - l0) / height, eres = (e1 - e0) / width;
    image->yoff = float(l0);
    image->xoff = float(e0);
    image->yres = float(lres);
    image->xres = float(eres);
    AREA_set_res(float(l0), float(e0), float(lres), float(eres));
  }
  return 0;
}
