#include "sat/lrit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/date.h"
#include "base/files.h"
#include "base/mess.h"
#include "base/reader_io.h"
#include "base/string.h"
#include "base/tools.h"
#include "geo/maptran.h"
#include "geo/region.h"
#include "image/img_tool.h"
#include "sat/hrit.h"
#include "sat/lrit_jpeg.h"

namespace {

constexpr uint64_t kMaxFile = uint64_t(1) << 29;    // 512 MiB
constexpr uint64_t kMaxPixels = uint64_t(1) << 28;  // 256 Mi pixels
constexpr double kSatDistance = 421.61;             // satellite from the earth's centre, 100 km

// The segment file being read: its bytes, the read position and what the
// header records said.
struct LritState {
  std::string name;  // named in messages
  std::vector<uint8_t> file;
  bool opened = false;
  size_t pos = 0;
  int rec_type = 0;
  int rec_len = 0;
  int64_t total = -1;  // total header length from the primary header
  int64_t consumed = 0;
  int data_type = 0;
  int bits = 0;
  int cols = 0;
  int lines = 0;
  int nseg = 0;
  int seg = 1;
  int compress = 0;
  int xdir = 1;
  int ydir = 1;
  char proj[33] = "";
  std::string annotation;
  int32_t cfac = 0, lfac = 0, coff = 0, loff = 0;
  int lseg = 0;
  Date date;
};

LritState st;

// Header text for printing and labels: trailing control characters removed,
// other control and non-ASCII bytes turned into blanks.
std::string clean_text(const uint8_t* p, size_t n) {
  std::string s(reinterpret_cast<const char*>(p), n);
  size_t nul = s.find('\0');
  if (nul != std::string::npos) s.resize(nul);
  while (!s.empty() && (uint8_t(s.back()) < 0x20 || uint8_t(s.back()) >= 0x7f)) s.pop_back();
  for (char& c : s)
    if (uint8_t(c) < 0x20 || uint8_t(c) >= 0x7f) c = ' ';
  return s;
}

bool record_too_short(int type, int body, int need) {
  if (body >= need) return false;
  MESS_print(MESS_ERROR, "SAT_read_LRIT: Header record of type %d is too short (%d bytes) in %s\n", type,
             body + 3, st.name.c_str());
  return true;
}

// Satellite-view domain of a geostationary segment; leaves the projection
// missing for any other navigation. The normalized geostationary projection
// relates column c and line l of the whole image (both from 1; line l of
// segment s is (s - 1) x lines per segment + row) to the scan angles in
// degrees: x = (c - COFF) 2^16 / CFAC positive east, y = (l - LOFF) 2^16 /
// LFAC positive north. The grid is stored north row first and west column
// first, so the stored rows keep the file's order unless the factors make
// lines run north (LFAC > 0) or columns run west (CFAC < 0).
void set_domain(Domain* dom) {
  st.xdir = st.ydir = 1;
  if (strncmp(st.proj, "GEOS", 4) != 0) return;
  float plon = 0.0f;
  if (sscanf(st.proj, "GEOS(%f", &plon) != 1) {
    MESS_print(MESS_WARN, "SAT_read_LRIT: No sub-satellite longitude in \"%s\" in %s\n", st.proj, st.name.c_str());
    return;
  }
  if (st.cfac == 0 || st.lfac == 0) {
    MESS_print(MESS_WARN, "SAT_read_LRIT: Zero scaling factor, segment not navigated in %s\n", st.name.c_str());
    return;
  }
  const double rad = M_PI / 180.0;
  const double col_angle = 65536.0 / double(st.cfac);   // degrees east per column
  const double line_angle = 65536.0 / double(st.lfac);  // degrees north per line
  st.xdir = col_angle < 0 ? -1 : 1;
  st.ydir = line_angle > 0 ? -1 : 1;
  dom->proj = DOM_SAT;
  dom->plat = 0.0f;
  dom->plon = plon;
  dom->param[0] = float(kSatDistance);
  dom->param[1] = 1.0f;  // scan-angle form: plane coordinates are angles times the distance
  dom->ellipse = 1;
  dom->dx = float(std::fabs(col_angle) * rad * kSatDistance);
  dom->dy = float(std::fabs(line_angle) * rad * kSatDistance);
  dom->nx = st.cols;
  dom->ny = st.lines;
  const double centre_col = (double(st.cols) + 1.0) / 2.0;
  const double centre_line = double(std::max(st.seg, 1) - 1) * double(st.lines) + (double(st.lines) + 1.0) / 2.0;
  const double x = (centre_col - double(st.coff)) * col_angle * rad * kSatDistance;
  const double y = (centre_line - double(st.loff)) * line_angle * rad * kSatDistance;
  Domain saved;
  MAP_get_domain(&saved);
  MAP_domain(dom);
  float clat = -9999.0f, clon = -9999.0f;
  MAP_untran(float(x), float(y), &clat, &clon);
  dom->clat = clat;
  dom->clon = clon;
  MAP_domain(&saved);
}

}  // namespace

int LRIT_open(const char* path) {
  LRIT_close();
  int rc = reader_load(path, st.file, kMaxFile);
  if (rc != 0) {
    if (rc == -2) MESS_print(MESS_ERROR, "LRIT file too large: %s\n", path);
    else MESS_print(MESS_ERROR, "Unable to open LRIT file: %s\n", path ? path : "");
    st.file.clear();
    return 0;
  }
  st.opened = true;
  st.name = path;
  return 1;
}

int LRIT_close() {
  st = LritState{};
  return 0;
}

int LRIT_header() {
  if (!st.opened) return 0;
  if (st.total >= 0 && st.consumed >= st.total) return 0;
  if (st.file.size() - st.pos < 3) return 0;
  const uint8_t* p = st.file.data() + st.pos;
  st.rec_type = p[0];
  st.rec_len = get_be16(p + 1);
  if (st.rec_len < 3) {
    MESS_print(MESS_ERROR,
               "SAT_read_LRIT: Header record of type %d has length %d, shorter than its prefix in %s\n",
               st.rec_type, st.rec_len, st.name.c_str());
    return -1;
  }
  if (uint64_t(st.pos) + uint64_t(st.rec_len) > st.file.size()) {
    MESS_print(MESS_ERROR,
               "SAT_read_LRIT: Header record of type %d (%d bytes) runs past the end of the file in %s\n",
               st.rec_type, st.rec_len, st.name.c_str());
    return -1;
  }
  const uint8_t* body = p + 3;
  int blen = st.rec_len - 3;
  st.pos += size_t(st.rec_len);
  st.consumed += st.rec_len;

  switch (st.rec_type) {
    case 0:
      if (record_too_short(0, blen, 5)) return -1;
      st.data_type = body[0];
      st.total = int64_t(get_be32(body + 1));
      MESS_print(MESS_DEBUG, "HDR0-Primary: %d len: %lld\n", st.data_type, (long long)st.total);
      break;
    case 1:
      if (record_too_short(1, blen, 6)) return -1;
      st.bits = body[0];
      st.cols = get_be16(body + 1);
      st.lines = get_be16(body + 3);
      st.compress = body[5];
      MESS_print(MESS_DEBUG, "HDR1-Image Struct: bits/pixel: %d ncol: %d nrow: %d compress: %d\n",
                 st.bits, st.cols, st.lines, st.compress);
      break;
    case 2: {
      if (record_too_short(2, blen, 48)) return -1;
      std::string name = clean_text(body, 32);
      str_copy(st.proj, name.c_str(), sizeof st.proj);
      st.cfac = int32_t(get_be32(body + 32));
      st.lfac = int32_t(get_be32(body + 36));
      st.coff = int32_t(get_be32(body + 40));
      st.loff = int32_t(get_be32(body + 44));
      MESS_print(MESS_DEBUG, "HDR2-Image Nav: %s cfac: %d lfac: %d coff: %d loff: %d\n", st.proj,
                 st.cfac, st.lfac, st.coff, st.loff);
      break;
    }
    case 3:
      MESS_print(MESS_DEBUG, "HDR3-Image Data: %s\n", clean_text(body, size_t(blen)).c_str());
      break;
    case 4:
      st.annotation = clean_text(body, size_t(blen));
      MESS_print(MESS_DEBUG, "HDR4-Annotation: %s\n", st.annotation.c_str());
      break;
    case 5: {
      if (record_too_short(5, blen, 7)) return -1;
      int days = get_be16(body + 1);
      uint32_t ms = get_be32(body + 3);
      MESS_print(MESS_DEBUG, "HDR5-Time Stamp: %d %u\n", days, ms);
      // Days count from 1958-01-01; day 4383 is 1970-01-01.
      Date d;
      int month = 0, day = 0;
      DATE_days_date(days - 4382, &d, &month, &day);
      d.month = month;
      d.day = day;
      int secs = int(ms / 1000 % 86400);
      DATE_time_date(secs, &d.hour, &d.min, &d.sec);
      int jday = -9999;
      if (DATE_monday_julian(d.year, d.month, d.day, &jday) >= 0) d.jday = jday;
      st.date = d;
      DATE_print(MESS_OUT3, &st.date);
      break;
    }
    case 128:
      if (record_too_short(128, blen, 4)) return -1;
      st.seg = body[0];
      st.nseg = body[1];
      st.lseg = get_be16(body + 2);
      MESS_print(MESS_DEBUG, "HDR128-Image Segment: seg: %d nseg: %d lseg: %d\n", st.seg, st.nseg,
                 st.lseg);
      break;
    default:
      MESS_print(MESS_DEBUG, "HDR: %d %d\n", st.rec_type, st.rec_len);
      break;
  }
  return 1;
}

int LRIT_read_header(IMG_report* image) {
  int r;
  while ((r = LRIT_header()) == 1) {
  }
  if (r < 0) return -1;
  if (st.cols <= 0 || st.lines <= 0) {
    MESS_print(MESS_ERROR, "SAT_read_LRIT: No image size in the header (%dx%d) in %s\n", st.cols,
               st.lines, st.name.c_str());
    return -1;
  }
  image->width = image->bytes_line = st.cols;
  image->height = st.lines;
  image->depth = image->bits_pixel = 8;
  str_copy(image->info, st.annotation.c_str(), sizeof image->info);
  if (st.date.year != -9999) {
    image->date = st.date;
    char label[DATE_LABEL_SIZE];
    DATE_make_label(&image->date, label);
    str_copy(image->datim, label, sizeof image->datim);
  }
  DOM_init(&image->domain);
  set_domain(&image->domain);
  DOM_print(MESS_OUT3, &image->domain);
  return 0;
}

int LRIT_read(IMG_report* image) {
  if (LRIT_read_header(image) != 0) return -1;
  const int cols = st.cols, lines = st.lines;
  const uint64_t npix = uint64_t(cols) * uint64_t(lines);
  if (npix > kMaxPixels) {
    MESS_print(MESS_ERROR, "SAT_read_LRIT: Image too large (%dx%d) in %s\n", cols, lines, st.name.c_str());
    return -1;
  }
  // The data follows the header: at the length the primary header gives,
  // else after the last record read.
  uint64_t at = st.total >= 0 ? uint64_t(st.total) : uint64_t(st.pos);
  const uint8_t* data = st.file.data() + std::min<uint64_t>(at, st.file.size());
  size_t avail = at < st.file.size() ? st.file.size() - size_t(at) : 0;

  if (st.compress == 2) {
    MESS_print(0x80000000u, "JPEG Compression\n");
    // 12-bit samples carry the header's bits per pixel; 8-bit ones are bytes.
    const bool eight = LRIT_jpeg_precision(data, avail) == 8;
    int shift = !eight && st.bits > 8 ? std::min(st.bits - 8, 4) : 0;
    image->data.assign(size_t(npix), 0);
    auto decode = eight ? LRIT_decode_jpeg8 : LRIT_decode_jpeg12;
    if (decode(data, avail, cols, lines, shift, st.xdir, st.ydir, image->data.data(), st.name.c_str()) != 0) {
      image->data.clear();
      return -1;
    }
    return 0;
  }
  if (st.compress != 0) {
    MESS_print(MESS_ERROR, "SAT_read_LRIT: %s: wavelet-compressed segment; decompress it first\n", st.name.c_str());
    return -1;
  }
  if (st.bits != 8 && st.bits != 10 && st.bits != 16) {
    MESS_print(MESS_ERROR, "SAT_read_LRIT: %d bits per pixel not supported in %s\n", st.bits, st.name.c_str());
    return -1;
  }
  image->data.assign(size_t(npix), 0);
  const size_t have = std::min<uint64_t>(npix, uint64_t(avail) * 8 / uint64_t(st.bits));
  for (size_t i = 0; i < have; i++) {
    size_t y = i / size_t(cols), x = i % size_t(cols);
    if (st.xdir == -1) x = size_t(cols) - 1 - x;
    if (st.ydir == -1) y = size_t(lines) - 1 - y;
    int v;
    if (st.bits == 16) {
      v = get_be16(data + 2 * i) >> 2;
    } else if (st.bits == 10) {
      // Four pixels in five bytes, most significant bits first.
      const size_t bit = i * 10, byte = bit >> 3;
      const unsigned two = unsigned(data[byte]) << 8 | (byte + 1 < avail ? data[byte + 1] : 0);
      v = int((two >> (6 - (bit & 7))) & 0x3ff) >> 2;
    } else {
      v = data[i];
    }
    image->data[y * size_t(cols) + x] = uint8_t(v > 255 ? 255 : v);
  }
  if (have < npix)
    MESS_print(MESS_WARN, "SAT_read_LRIT: Image data short: %zu of %llu pixels in %s\n", have,
               (unsigned long long)npix, st.name.c_str());
  return 0;
}

int SAT_read_LRIT(const char* given, IMG_report* image) {
  // A name found through a convention with wildcards: the first match.
  const std::string found = FILE_resolve_pattern(given);
  const char* name = found.c_str();
  // Segments with the broadcast's segment identification are read with
  // the other segments of their image.
  if (HRIT_is_segment(name) == 1) {
    HRIT_values values;
    if (SAT_read_HRIT(name, image, &values) != 0) return -1;
    HRIT_set_last(std::move(values));
    return 0;
  }
  IMG_init(image);
  image->source = 60;
  if (!LRIT_open(name)) return -1;  // LRIT_open has named the file
  int r = LRIT_read(image);
  LRIT_close();
  return r;
}
