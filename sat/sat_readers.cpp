#include "sat/sat_readers.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "base/date.h"
#include "base/mess.h"
#include "base/reader_io.h"
#include "base/string.h"
#include "base/tools.h"
#include "geo/region.h"
#include "image/img_tool.h"
#include "sat/abi.h"
#include "sat/gini.h"
#include "sat/lrit.h"
#include "sat/sat_read.h"
#include "sat/sat_tran.h"
#include "sat/tiff.h"
#include "sat/unisys.h"

namespace {

bool starts_with(const SAT_probe& p, size_t at, const void* magic, size_t n) {
  return p.size >= at + n && memcmp(p.head + at, magic, n) == 0;
}

// ---- Signatures -----------------------------------------------------------

// "ZORIMG" on the first line, or on the line after a "** " banner.
bool native_identify(const SAT_probe& p) {
  if (starts_with(p, 0, "ZORIMG", 6)) return true;
  if (!starts_with(p, 0, "** ", 3)) return false;
  const void* nl = memchr(p.head, '\n', p.size);
  if (!nl) return false;
  const size_t at = size_t(static_cast<const uint8_t*>(nl) - p.head) + 1;
  return starts_with(p, at, "ZORIMG", 6);
}

// Classic TIFF and BigTIFF, either byte order.
bool tiff_identify(const SAT_probe& p) {
  return starts_with(p, 0, "MM\0*", 4) || starts_with(p, 0, "II*\0", 4) || starts_with(p, 0, "MM\0+", 4) ||
         starts_with(p, 0, "II+\0", 4);
}

// The directory's format word is 4 in one byte order or the other and the
// image sizes read in that order are sane; or, for the broadcast stream, a
// sync pattern early on.
bool area_identify(const SAT_probe& p) {
  if (p.size >= 40) {
    for (bool big : {true, false}) {
      auto word = [&](int i) { return big ? get_be32(p.head + 4 * i) : get_le32(p.head + 4 * i); };
      if (word(1) != 4) continue;
      const uint32_t lsiz = word(8), esiz = word(9);
      if (lsiz >= 1 && lsiz <= 100000 && esiz >= 1 && esiz <= 100000) return true;
    }
  }
  static const uint8_t kSync[8] = {0x00, 0xff, 0x00, 0xff, 0x00, 0xff, 0x00, 0xff};
  const size_t limit = std::min<size_t>(p.size, 1024);
  for (size_t i = 0; i + 8 <= limit; ++i)
    if (memcmp(p.head + i, kSync, 8) == 0) return true;
  return false;
}

// LRIT and HRIT files open with a 16-byte primary header record (type 0),
// followed by further records up to the total header length it gives.
struct LritHead {
  int file_type = -1;  // 0 image data, 128 prologue, 129 epilogue, ...
  int bits = -1;       // of the image structure record, -1 when there is none
  int compression = -1;
};

bool lrit_head(const SAT_probe& p, LritHead* h) {
  if (p.size < 16 || p.head[0] != 0 || get_be16(p.head + 1) != 16) return false;
  const uint32_t total = get_be32(p.head + 4);
  if (total < 16) return false;
  h->file_type = p.head[3];
  size_t pos = 16;
  while (pos + 3 <= p.size && pos < total) {
    const int type = p.head[pos];
    const size_t len = get_be16(p.head + pos + 1);
    if (len < 3) return false;
    if (type == 0) return false;  // one primary header only
    if (type == 1 && len >= 9 && pos + 9 <= p.size) {
      h->bits = p.head[pos + 3];
      h->compression = p.head[pos + 8];
    }
    pos += len;
  }
  return true;
}

// What of an LRIT/HRIT file holds no image: prologues, epilogues and the
// other file types of the broadcast. Empty for an image segment.
std::string hrit_unread(const SAT_probe& p) {
  LritHead h;
  if (!lrit_head(p, &h)) return "";
  if (h.file_type == 128) return "HRIT/LRIT prologue";
  if (h.file_type == 129) return "HRIT/LRIT epilogue";
  if (h.file_type != 0) return "HRIT/LRIT file of type " + std::to_string(h.file_type);
  return "";
}

bool hrit_identify(const SAT_probe& p) { return !hrit_unread(p).empty(); }

bool lrit_identify(const SAT_probe& p) {
  LritHead h;
  return lrit_head(p, &h);
}

// netCDF-4 (HDF5) or classic netCDF: the only netCDF files read are ABI's.
bool abi_identify(const SAT_probe& p) {
  static const uint8_t kHdf5[8] = {0x89, 'H', 'D', 'F', '\r', '\n', 0x1a, '\n'};
  if (starts_with(p, 0, kHdf5, 8)) return true;
  return starts_with(p, 0, "CDF", 3) && p.size > 3 && (p.head[3] == 1 || p.head[3] == 2 || p.head[3] == 5);
}

// A text header of whitespace-separated tokens with a width ("x640"), a
// height ("y480") and the closing "end" within its first 30 tokens.
bool unisys_identify(const SAT_probe& p) {
  bool width = false, height = false;
  size_t i = 0;
  for (int n = 0; n < 30; ++n) {
    while (i < p.size && (p.head[i] == ' ' || p.head[i] == '\n' || p.head[i] == '\r' || p.head[i] == '\t')) ++i;
    const size_t start = i;
    while (i < p.size && p.head[i] > ' ' && p.head[i] < 0x7f) ++i;
    if (i == start) return false;  // end of the bytes, or not text
    if (i < p.size && !(p.head[i] == ' ' || p.head[i] == '\n' || p.head[i] == '\r' || p.head[i] == '\t'))
      return false;
    const std::string tok(reinterpret_cast<const char*>(p.head + start), i - start);
    auto number_after = [&](char c) {
      return tok.size() > 1 && tok[0] == c && (isdigit(static_cast<unsigned char>(tok[1])) != 0);
    };
    if (tok == "end") return width && height;
    width = width || number_after('x');
    height = height || number_after('y');
  }
  return false;
}

// ---- Readers ----------------------------------------------------------------

// A date label from the date when the reader found one.
void relabel(IMG_report* image) {
  if (image->date.year != -9999) DATE_make_label(&image->date, image->datim);
}

int read_native(const char* name, IMG_report* image, const SAT_read_settings&) {
  SAT_set_tran_sat(0);
  if (IMG_read_zor(name, image, 0) < 1) return -1;
  relabel(image);
  image->byte_order = 1;
  SAT_print_image(image);
  return 0;
}

int read_area(const char* name, IMG_report* image, const SAT_read_settings&) {
  return SAT_read_area_file(name, image) ? 0 : -1;
}

int read_gini(const char* name, IMG_report* image, const SAT_read_settings&) {
  SAT_set_tran_sat(0);
  if (SAT_read_AWIP(name, image) != 0) return -1;
  image->byte_order = 1;
  SAT_print_image(image);
  return 0;
}

int read_unisys(const char* name, IMG_report* image, const SAT_read_settings&) {
  SAT_set_tran_sat(0);
  if (SAT_read_Unisys(name, image) != 0) return -1;
  image->byte_order = 1;
  if (image->domain.proj == 9) {
    // A satellite-view image: located through the navigation.
    SAT_set_tran_sat(1);
    GVAR_calc_domain(image);
  }
  SAT_print_image(image);
  return 0;
}

int read_tiff(const char* name, IMG_report* image, const SAT_read_settings& settings) {
  SAT_set_tran_sat(0);
  // A plot much coarser than the file is drawn from a coarser copy.
  Domain plot;
  const bool map = settings.plot_area && settings.plot_area(&plot);
  if (SAT_read_TIFF(name, image, map ? &plot : nullptr) != 0) return -1;
  relabel(image);
  image->byte_order = 1;
  SAT_print_image(image);
  return 0;
}

int read_lrit(const char* name, IMG_report* image, const SAT_read_settings&) {
  SAT_set_tran_sat(0);
  if (SAT_read_LRIT(name, image) != 0) return -1;
  relabel(image);
  image->byte_order = 1;
  SAT_print_image(image);
  return 0;
}

int read_abi(const char* name, IMG_report* image, const SAT_read_settings& settings) {
  SAT_set_tran_sat(0);
  // Only the part of the grid that the plot shows is read.
  Domain plot;
  const bool map = settings.plot_area && settings.plot_area(&plot);
  if (SAT_read_ABI(name, image, map ? &plot : nullptr) != 0) return -1;
  image->byte_order = 1;
  SAT_print_image(image);
  return 0;
}

int refuse_hrit(const char* name, IMG_report*, const SAT_read_settings&) {
  std::vector<uint8_t> head;
  std::string what = "HRIT/LRIT file";
  if (SAT_probe_load(name, head) == 0) {
    const std::string found = hrit_unread(SAT_probe{name, head.data(), head.size()});
    if (!found.empty()) what = found;
  }
  MESS_print(MESS_ERROR, "SAT_read_file: %s: %s: holds no image; name one of the image's segments\n", name,
             what.c_str());
  return -1;
}

// ---- The table --------------------------------------------------------------

constexpr SAT_input_word kNativeWords[] = {{"img", 50, "sat_img"}};
constexpr SAT_input_word kAreaWords[] = {{"area", 51, nullptr}};
constexpr SAT_input_word kGiniWords[] = {{"awip", 53, nullptr}, {"awipz", 54, nullptr}};
constexpr SAT_input_word kUnisysWords[] = {{"unisat", 55, nullptr}};
constexpr SAT_input_word kTiffWords[] = {{"tiff", 59, nullptr}};
constexpr SAT_input_word kLritWords[] = {{"lrit", 60, nullptr}, {"hrit", 60, "sat_hrit"}};
constexpr SAT_input_word kAbiWords[] = {{"abi", SAT_ABI_SOURCE, "sat_abi"}};

// Most particular signatures first: the AREA stream form's sync pattern and
// the Unisys text header are the loosest tests.
const SAT_reader kReaders[] = {
    {"native image", "a native image file", kNativeWords, native_identify, read_native},
    {"TIFF", "a TIFF file", kTiffWords, tiff_identify, read_tiff},
    {"GINI", "a GINI file", kGiniWords, GINI_identify, read_gini},
    {"HRIT", "an HRIT file", {}, hrit_identify, refuse_hrit},
    {"LRIT", "an LRIT file", kLritWords, lrit_identify, read_lrit},
    {"ABI", "an ABI file", kAbiWords, abi_identify, read_abi},
    {"AREA", "an AREA file", kAreaWords, area_identify, read_area},
    {"Unisys", "a Unisys file", kUnisysWords, unisys_identify, read_unisys},
};

}  // namespace

std::span<const SAT_reader> SAT_readers() { return kReaders; }

const SAT_reader* SAT_reader_of_type(int type) {
  for (const SAT_reader& r : kReaders)
    for (const SAT_input_word& w : r.words)
      if (w.type == type) return &r;
  return nullptr;
}

const SAT_input_word* SAT_input_word_of(const char* word) {
  if (!word) return nullptr;
  for (const SAT_reader& r : kReaders)
    for (const SAT_input_word& w : r.words)
      if (stricmp(word, w.word) == 0) return &w;
  return nullptr;
}

const SAT_reader* SAT_identify(const SAT_probe& probe) {
  for (const SAT_reader& r : kReaders)
    if (r.identify(probe)) return &r;
  return nullptr;
}

int SAT_probe_load(const char* path, std::vector<uint8_t>& head) {
  head.clear();
  ReaderFile f = reader_open(path);
  if (!f) return -1;
  head.resize(SAT_PROBE_BYTES);
  const size_t got = fread(head.data(), 1, head.size(), f.get());
  if (ferror(f.get())) {
    head.clear();
    return -1;
  }
  head.resize(got);
  return 0;
}

void SAT_print_image(const IMG_report* image) {
  MESS_print(MESS_OUT2, "Date: %s\n", image->datim);
  MESS_print(MESS_OUT2, "Info: %s\n", image->info);
  MESS_print(MESS_OUT2, "Image domain: ");
  DOM_print(MESS_OUT2, &image->domain);
}
