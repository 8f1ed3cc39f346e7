/*
 * Reads GINI satellite images into an IMG_report. A file is either raw (the 512-byte product
 * definition block, perhaps after text header lines, then the pixels or an embedded PNG) or a run
 * of text lines followed by back-to-back zlib streams whose inflated bytes have that same layout.
 * Both GINI_identify and SAT_read_AWIP inflate the start if needed, find the block through
 * find_reference and accept it only through plausible_block; the reader then takes date, label,
 * size and the map domain from it and fills nx x ny pixel bytes from the streams, the PNG or the
 * raw bytes. set_domain borrows the process's current map domain and restores it.
 */
#include "sat/gini.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/date.h"
#include "base/mess.h"
#include "base/reader_io.h"
#include "base/string.h"
#include "base/tools.h"
#include "geo/maptran.h"
#include "geo/region.h"
#include "image/img_tool.h"
#include "sat/sat_readers.h"

namespace {

constexpr int kMaxSize = 10000;      // largest width or height accepted
constexpr size_t kBlockSize = 512;   // product definition block
// The first pull inflates this much, enough for any header and the block; the image data is pulled
// later in one more call.
constexpr size_t kHeaderOut = 10000; // inflated bytes searched for the block
constexpr size_t kMaxLine = 100;     // longest text header line
// Largest file read: a raw 10000 x 10000 image and its header.
constexpr uint64_t kMaxFile = uint64_t(kMaxSize) * kMaxSize + 4096;

// Product definition block, bytes counted from 1 as in the format's tables.
struct Pdb {
  // Points at block byte 1.
  const uint8_t* p;
  int byte(int k) const { return p[k - 1]; }
  // Big-endian: bytes k and k+1.
  int u16(int k) const { return p[k - 1] << 8 | p[k]; }
  uint32_t u24(int k) const { return uint32_t(p[k - 1]) << 16 | uint32_t(p[k]) << 8 | p[k + 1]; }
  // Sign-and-magnitude 24-bit number in ten-thousandths of a degree.
  double s24(int k) const {
    // The top bit of the first byte is the sign: bytes 0x80 0x27 0x10 give 0x2710 = 10000, so 1.0,
    // negated to -1.0 degree.
    double v = double(u24(k) & 0x7fffff) / 10000.0;
    return (p[k - 1] & 0x80) ? -v : v;
  }
};

// Back-to-back zlib streams in memory, inflated on demand.
class Inflater {
 public:
  // A quiet inflater prints no trace (the format test).
  Inflater(const uint8_t* in, size_t n, bool quiet = false) : in_(in), n_(n), quiet_(quiet) {}
  // Ends a stream left open when the input stopped inside it.
  ~Inflater() {
    if (active_) inflateEnd(&zs_);
  }
  // Not copyable: zs_ owns inflate state that only inflateEnd may release.
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Appends up to `want` bytes to `out`. Returns 0 when the bytes came or
  // the streams ended cleanly, -1 for corrupt data, -2 for a stream cut short.
  int pull(std::vector<uint8_t>& out, size_t want) {
    // `out` is grown by `want` first and cut back to what was produced. When one stream ends, the
    // next starts at the following byte, but only if it begins with a valid zlib header; otherwise
    // pulling stops with status 0, so trailing bytes after the last stream end quietly.
    size_t start = out.size();
    out.resize(start + want);
    size_t produced = 0;
    int status = 0;
    while (produced < want) {
      if (!active_) {
        if (n_ - pos_ < 2 || !looks_like_zlib(in_ + pos_)) break;  // no further stream
        zs_ = z_stream{};
        if (inflateInit(&zs_) != Z_OK) {
          status = -1;
          break;
        }
        active_ = true;
        stream_in_ = 0;
        stream_out_ = 0;
      }
      // z_stream counts are uInt, so larger sizes go in pieces over further rounds of the loop.
      size_t avail_in = std::min<size_t>(n_ - pos_, UINT_MAX);
      size_t avail_out = std::min<size_t>(want - produced, UINT_MAX);
      zs_.next_in = const_cast<Bytef*>(in_ + pos_);
      zs_.avail_in = uInt(avail_in);
      zs_.next_out = out.data() + start + produced;
      zs_.avail_out = uInt(avail_out);
      int r = inflate(&zs_, Z_NO_FLUSH);
      size_t used = avail_in - zs_.avail_in;
      size_t made = avail_out - zs_.avail_out;
      // Traces only stream ends and errors, not each round.
      if (!quiet_ && (r == Z_STREAM_END || r < 0 || r == Z_NEED_DICT)) {
        MESS_print(MESS_DEBUG, "Inf: %d -- %d %d %d -- 10000 %d %d -- %2X %2X -- %2X %2X\n", r,
                   int(used), int(zs_.avail_in), int(stream_in_ + used), int(zs_.avail_out),
                   int(stream_out_ + made), pos_ < n_ ? in_[pos_] : 0,
                   pos_ + 1 < n_ ? in_[pos_ + 1] : 0, made > 0 ? out[start + produced] : 0,
                   made > 1 ? out[start + produced + 1] : 0);
      }
      pos_ += used;
      produced += made;
      stream_in_ += used;
      stream_out_ += made;
      // A finished stream is closed and the loop looks for another right after it.
      if (r == Z_STREAM_END) {
        inflateEnd(&zs_);
        active_ = false;
        continue;
      }
      if (r == Z_OK) continue;
      // No progress with no input left means the file ends inside a stream (-2); every other code
      // is corrupt data (-1).
      if (r == Z_BUF_ERROR && zs_.avail_in == 0) {
        status = -2;  // the input ends inside a stream
      } else {
        status = -1;
      }
      break;
    }
    out.resize(start + produced);
    return status;
  }

  // A zlib stream header: deflate, window at most 32 KiB, no preset
  // dictionary, check bits right.
  static bool looks_like_zlib(const uint8_t* b) {
    // Example 0x78 0x9C: low nibble 8 is deflate, high nibble 7 a 32 KiB window, bit 0x20 of 0x9C
    // is clear, and 0x789C = 30876 = 31 x 996.
    return (b[0] & 0x0f) == 8 && (b[0] >> 4) <= 7 && (b[1] & 0x20) == 0 &&
           ((b[0] << 8) | b[1]) % 31 == 0;
  }

 private:
  const uint8_t* in_;
  size_t n_;
  bool quiet_;
  // Read position in `in_`, carried across streams.
  size_t pos_ = 0;
  // True while zs_ holds an initialised stream.
  bool active_ = false;
  z_stream zs_{};
  // Byte counts within the current stream, used by the trace only.
  size_t stream_in_ = 0;
  size_t stream_out_ = 0;
};

// Offset just past the next newline at or after `from`, searching at most
// `limit` bytes; 0 when there is none.
size_t after_newline(const uint8_t* b, size_t n, size_t from, size_t limit) {
  // The window is [from, from + limit); with "AB\nC", from 0 and limit 100, the result is 3.
  for (size_t i = from; i < n && i < from + limit; i++)
    if (b[i] == '\n') return i + 1;
  return 0;
}

// Reference position R of the block (block byte k is at R + k): the newline
// that ends the text header, or -1 when the block starts the data. Returns
// -2 when a text header is started but never ended.
long find_reference(const uint8_t* h, size_t n) {
  // Case 1: leading CR/LF bytes (at most 32) not followed by a title leave R on the last of them.
  // Case 2: a line starting with 'T' or "** TI" puts R on its newline; for "\n\nT......\n" of 10
  // bytes, R is 9 and block byte 1 is at 10. Case 3: a 0x01 0x0d 0x0d prefix ends at the newline
  // after the first 'T'. Anything else has no text header.
  if (n == 0) return -1;
  size_t i = 0;
  if (h[0] == '\n' || h[0] == '\r') {
    while (i < n && i < 32 && (h[i] == '\n' || h[i] == '\r')) i++;
    if (i >= n || (h[i] != 'T' && !(n - i >= 5 && memcmp(h + i, "** TI", 5) == 0)))
      return long(i) - 1;
  }
  if (h[i] == 'T' || (n - i >= 5 && memcmp(h + i, "** TI", 5) == 0)) {
    size_t e = after_newline(h, n, i, kMaxLine);
    return e ? long(e) - 1 : -2;
  }
  if (i == 0 && n >= 3 && h[0] == 0x01 && h[1] == 0x0d && h[2] == 0x0d) {
    size_t t = 3;
    while (t < n && t < kMaxLine && h[t] != 'T') t++;
    size_t e = t < n ? after_newline(h, n, t, kMaxLine) : 0;
    return e ? long(e) - 1 : -2;
  }
  return -1;
}

// Offset of a zlib stream after the broadcast text lines, or 0 when the file
// does not have that layout. One line; an empty first line takes one more,
// a first line starting with 0x01 two more.
size_t find_zlib_start(const uint8_t* b, size_t n) {
  // An empty first line ("\n" or "\r\n") takes one more line, a first line starting with 0x01 two
  // more, before the stream must begin.
  size_t pos = after_newline(b, n, 0, kMaxLine);
  if (!pos) return 0;
  int more = 0;
  if (pos == 1 || (pos == 2 && b[0] == '\r')) more = 1;
  if (b[0] == 0x01) more = 2;
  for (int k = 0; k < more; k++) {
    pos = after_newline(b, n, pos, kMaxLine);
    if (!pos) return 0;
  }
  // Without a valid zlib header here, the file is read as uncompressed.
  if (n - pos < 2 || !Inflater::looks_like_zlib(b + pos)) return 0;
  return pos;
}

// The trailing space lets the channel name follow directly.
const char* satellite_name(int id) {
  switch (id) {
    case 7: return "DMSP ";
    case 8: return "GMS ";
    case 9: return "METEOSAT ";
    case 10: return "GOES 7 ";
    case 11: return "GOES 8 ";
    case 12: return "GOES 9 ";
    case 13: return "GOES 10 ";
    case 14: return "GOES 11 ";
    case 15: return "GOES 12 ";
    case 16: return "GOES 13 ";
    case 99: return "Gempak ";
    default: return "";
  }
}

std::string channel_name(int ch) {
  switch (ch) {
    case 1: return "Visible";
    case 2: return "Infrared 3.9um";
    case 3: return "Water Vapor";
    case 4: return "Infrared 11um";
    case 5: return "Infrared 12um";
    case 6: return "Infrared 13um";
    case 7: return "Infrared 1.3um";
    case 13: return "Imager lifted index";
    case 14: return "Imager precipitable water";
    case 15: return "Imager surface skin temperature";
    case 16: return "Sounder lifted index";
    case 17: return "Sounder precipitable water";
    case 18: return "Sounder surface skin temperature";
    case 27: return "Gridded cloud top height";
    case 28: return "Gridded cloud amount";
    case 40: return "Low cloud base";
    case 43: return "Sounder 14.06um";
    case 48: return "Sounder 11.03um";
    case 50: return "Sounder 7.43um";
    case 51: return "Sounder 7.02um";
    case 52: return "Sounder 6.51um";
    case 55: return "Sounder 4.45um";
    case 57: return "Sounder 3.98um";
    case 59: return "Sounder visible";
    default: return std::to_string(ch);
  }
}

// Bytes 2, 3 and 4 are satellite, sector and channel: satellite 11, sector 1, channel 4 gives
// "GOES 8 Infrared 11um". Sectors 0 and 9 replace the whole prefix, including the product names of
// satellite 99.
std::string info_text(const Pdb& b) {
  int sat = b.byte(2), sector = b.byte(3), ch = b.byte(4);
  std::string text = satellite_name(sat);
  if (sat == 99) {
    if (ch == 27) text += "Base reflectivity (Dbz)";
    else if (ch == 26) text += "Echo tops";
  }
  if (sector == 0) text = "GOES NH ";
  else if (sector == 9) text = "GOES NC ";
  return text + channel_name(ch);
}

// Longitudes above 180 go negative: 270 becomes -90.
double wrap_lon(double lon) { return lon > 180.0 ? lon - 360.0 : lon; }

// Fills the image domain from the block; the process's current map domain is
// kept as it was.
void set_domain(const Pdb& b, Domain* dom) {
  // MAP_domain, MAP_tran and MAP_untran work on the process's current domain, so it is set to the
  // image's domain while projecting and put back at the end.
  Domain saved;
  MAP_get_domain(&saved);
  int nx = dom->nx, ny = dom->ny;
  float clat = -9999.0f, clon = -9999.0f;
  bool done = true;
  switch (b.byte(16)) {
    case 1: {
      MESS_print(MESS_DEBUG, "Mercator Grid\n");
      double lat1 = b.s24(21), lon1 = wrap_lon(b.s24(24));
      double lat2 = b.s24(28), lon2 = wrap_lon(b.s24(31));
      // The centre longitude is the midpoint of the corners, taken across the date line when lon1
      // > lon2: 170 and -170 give (-190 - 170) / 2 = -180.
      double plon = lon1 <= lon2 ? (lon1 + lon2) / 2.0 : ((lon1 - 360.0) + lon2) / 2.0;
      if (plon < -180.0) plon += 360.0;
      dom->proj = DOM_MERC;
      dom->plat = 0.0f;
      dom->plon = float(plon);
      MAP_domain(dom);
      float x1, y1, x2, y2;
      MAP_tran(float(lat1), float(lon1), &x1, &y1);
      MAP_tran(float(lat2), float(lon2), &x2, &y2);
      // Spacing is the projected corner distance over nx - 1 intervals; one-pixel grids get 0.
      dom->dx = nx > 1 ? (x2 - x1) / float(nx - 1) : 0.0f;
      dom->dy = ny > 1 ? (y2 - y1) / float(ny - 1) : 0.0f;
      MESS_print(MESS_DEBUG, "Grid size: %3.2fx%3.2f\n", dom->dx, dom->dy);
      MAP_untran((x1 + x2) / 2.0f, (y1 + y2) / 2.0f, &clat, &clon);
      MESS_print(MESS_DEBUG, "Grid locate: %3.2f N, %3.2f E\n", clat, clon);
      break;
    }
    case 3: {
      MESS_print(MESS_DEBUG, "Lambert Conformal Grid\n");
      dom->proj = DOM_LAMB;
      dom->plon = float(wrap_lon(b.s24(28)));
      // Bit 0 of block byte 38 selects the south pole; both standard parallels are block bytes
      // 39-41.
      dom->plat = (b.byte(38) & 1) ? -90.0f : 90.0f;
      float latin = float(b.s24(39));
      MESS_print(MESS_DEBUG, "Grid parallels: %3.2f N, %3.2f N\n", latin, latin);
      dom->param[0] = latin;
      dom->param[1] = latin;
      dom->param[2] = 1.0f;
      MAP_domain(dom);
      float x1, y1;
      MAP_tran(float(b.s24(21)), float(wrap_lon(b.s24(24))), &x1, &y1);
      // Bytes 31-33 and 34-36 hold the spacing; here and for polar stereographic the raw value is
      // divided by 1,000,000.
      dom->dx = float(double(b.u24(31)) / 10000.0 / 100.0);
      dom->dy = float(double(b.u24(34)) / 10000.0 / 100.0);
      MESS_print(MESS_DEBUG, "Grid size: %3.2fx%3.2f\n", dom->dx, dom->dy);
      // The centre is corner 1 plus half the grid's extent, projected back to latitude and
      // longitude.
      MAP_untran(float(x1 + double(nx - 1) * dom->dx / 2.0),
                 float(y1 + double(ny - 1) * dom->dy / 2.0), &clat, &clon);
      MESS_print(MESS_DEBUG, "Grid locate: %3.2f N, %3.2f E\n", clat, clon);
      break;
    }
    case 5: {
      MESS_print(MESS_DEBUG, "Polar Stereographic Grid\n");
      float lat1 = float(b.s24(21)), lon1 = float(wrap_lon(b.s24(24)));
      float lov = float(wrap_lon(b.s24(28)));
      dom->proj = DOM_PSTEREO;
      dom->plon = lov;
      dom->plat = (b.byte(37) & 1) ? -90.0f : 90.0f;
      MAP_domain(dom);
      float x1, y1;
      MAP_tran(lat1, lon1, &x1, &y1);
      MESS_print(MESS_DEBUG, "Grid locate: %3.2f N, %3.2f E - %3.2f E %f %f\n", lat1, lon1, lov,
                 x1, y1);
      dom->dx = float(double(b.u24(31)) / 1000000.0);
      dom->dy = float(double(b.u24(34)) / 1000000.0);
      MESS_print(MESS_DEBUG, "Grid size: %3.2fx%3.2f\n", dom->dx, dom->dy);
      MAP_untran(float(x1 + double(nx - 1) * dom->dx / 2.0),
                 float(y1 + double(ny - 1) * dom->dy / 2.0), &clat, &clon);
      MESS_print(MESS_DEBUG, "Grid locate: %3.2f N, %3.2f E - %3.2f E %f %f\n", clat, clon, lov,
                 x1, y1);
      break;
    }
    default:
      // Other projection codes leave the domain's projection and centre as they were.
      done = false;
      break;
  }
  if (done) {
    // SAT_FUDGE="dlat,dlon" shifts the centre of badly placed products.
    if (const char* fudge = getenv("SAT_FUDGE")) {
      float dlat = 0.0f, dlon = 0.0f;
      // The shift applies only when both numbers parse and a centre was found.
      if (sscanf(fudge, "%f,%f", &dlat, &dlon) == 2 && clat != -9999.0f && clon != -9999.0f) {
        clat += dlat;
        clon += dlon;
      }
    }
    dom->clat = clat;
    dom->clon = clon;
  }
  MAP_domain(&saved);
}

// Decodes the embedded grey PNG into the nx x ny image. Rows or columns
// beyond the grid are dropped; missing ones stay 0.
int read_png(const uint8_t* p, size_t n, IMG_report* image, const char* name) {
  static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // 33 bytes is the signature, the IHDR length and type, its 13 data bytes and CRC; bytes 16-28
  // are width, height, depth, colour type, compression, filter and interlace.
  if (n < 33 || memcmp(p, sig, 8) != 0 || memcmp(p + 12, "IHDR", 4) != 0) {
    MESS_print(MESS_ERROR, "SAT_read_AWIP: Bad PNG signature in %s\n", name);
    return -1;
  }
  uint32_t w = get_be32(p + 16), h = get_be32(p + 20);
  int depth = p[24], ctype = p[25], comp = p[26], filter = p[27], interlace = p[28];
  MESS_print(MESS_DEBUG, "%d %d %d - %d %d - %d %d\n", int(w), int(h), depth, ctype, interlace,
             comp, filter);
  if (ctype != PNG_COLOR_TYPE_GRAY) {
    MESS_print(MESS_ERROR, "SAT_read_AWIP: PNG image is not grey-scale (colour type %d) in %s\n", ctype, name);
    return -1;
  }
  uint64_t nx = uint64_t(image->width), ny = uint64_t(image->height);
  // Bounds the decode buffer: a PNG may have at most twice the grid's pixels and twice its width,
  // so a 1000 x 1000 grid allows up to 2,000,000 PNG pixels.
  if (w == 0 || h == 0 || uint64_t(w) * h > 2 * nx * ny || w > 2 * nx) {
    MESS_print(MESS_ERROR, "SAT_read_AWIP: PNG image %ux%u does not fit the %dx%d grid in %s\n", w, h,
               image->width, image->height, name);
    return -1;
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, p, n)) {
    MESS_print(MESS_ERROR, "SAT_read_AWIP: PNG error: %s in %s\n", png.message, name);
    png_image_free(&png);
    return -1;
  }
  // Asks libpng for one 8-bit grey byte a pixel; stride 0 packs rows at the PNG width.
  png.format = PNG_FORMAT_GRAY;
  std::vector<uint8_t> rows(size_t(w) * h);
  if (!png_image_finish_read(&png, nullptr, rows.data(), 0, nullptr)) {
    MESS_print(MESS_ERROR, "SAT_read_AWIP: PNG error: %s in %s\n", png.message, name);
    png_image_free(&png);
    return -1;
  }
  png_image_free(&png);
  // PNG row y fills grid row y, cut to the smaller width and height.
  size_t cw = std::min<size_t>(w, nx), ch = std::min<size_t>(h, ny);
  for (size_t y = 0; y < ch; y++)
    memcpy(image->data.data() + y * nx, rows.data() + y * w, cw);
  if (w < nx || h < ny)
    MESS_print(MESS_WARN, "SAT_read_AWIP: PNG image %ux%u is smaller than the %dx%d grid in %s\n", w, h,
               image->width, image->height, name);
  return 0;
}

// Anything else (an LRIT segment, a stray file) rarely passes these: a
// known projection and a real date and time (the sizes are checked apart).
bool plausible_block(const Pdb& b) {
  const int proj = b.byte(16);
  const int y = b.byte(9), mon = b.byte(10), day = b.byte(11);
  // Two-digit years: below 80 are 2000s, so 05 is 2005 and 96 is 1996.
  const int full = y < 80 ? 2000 + y : 1900 + y;
  const bool leap = (full % 4 == 0 && full % 100 != 0) || full % 400 == 0;
  static const int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool date_ok = mon >= 1 && mon <= 12 && day >= 1 &&
                       day <= kMonthDays[mon - 1] + (mon == 2 && leap ? 1 : 0) && b.byte(12) < 24 &&
                       b.byte(13) < 60 && b.byte(14) < 61;
  return date_ok && (proj == 1 || proj == 3 || proj == 5);
}

}  // namespace

// Works only on the probe's first bytes: a leading zlib stream is inflated quietly, just enough
// for a long header and the block, and the block must lie wholly in what is available.
bool GINI_identify(const SAT_probe& probe) {
  const uint8_t* head = probe.head;
  size_t n = probe.size;
  std::vector<uint8_t> inflated;
  if (size_t zstart = find_zlib_start(head, n)) {
    // The first stream holds the text header and the block; the bytes
    // after them may lie beyond the probe, so a cut stream is fine here.
    Inflater inflater(head + zstart, n - zstart, true);
    inflater.pull(inflated, 2 * kBlockSize + kMaxLine);
    head = inflated.data();
    n = inflated.size();
  }
  const long ref = find_reference(head, std::min(n, kBlockSize));
  // ref of -2 is a header with no end; otherwise the 512-byte block must fit after R.
  if (ref < -1 || n < size_t(ref + 1) + kBlockSize) return false;
  const Pdb b{head + ref + 1};
  const int nx = b.u16(17), ny = b.u16(19);
  return plausible_block(b) && nx > 0 && ny > 0 && nx <= kMaxSize && ny <= kMaxSize;
}

int SAT_read_AWIP(const char* name, IMG_report* image) {
  IMG_init(image);
  // The image source code of these files.
  image->source = 53;
  std::vector<uint8_t> file;
  int rc = reader_load(name, file, kMaxFile);
  if (rc == -1) {
    MESS_print(MESS_ERROR, "SAT_read_AWIP: Unable to open file:%s\n", name ? name : "");
    return -1;
  }
  if (rc == -2) {
    MESS_print(MESS_ERROR, "SAT_read_AWIP: File too large for a GINI image: %s\n", name);
    return -1;
  }

  // The header block: the file itself, or the start of the inflated streams.
  size_t zstart = find_zlib_start(file.data(), file.size());
  std::unique_ptr<Inflater> inflater;
  std::vector<uint8_t> inflated;
  const uint8_t* head = file.data();
  size_t head_n = file.size();
  int zstatus = 0;
  if (zstart) {
    inflater = std::make_unique<Inflater>(file.data() + zstart, file.size() - zstart);
    // zstatus is kept: after a corrupt or cut stream no further pull is tried.
    zstatus = inflater->pull(inflated, kHeaderOut);
    head = inflated.data();
    head_n = inflated.size();
  }
  long ref = find_reference(head, std::min(head_n, kBlockSize));
  if (ref < -1 || head_n < size_t(ref + 1) + kBlockSize) {
    MESS_print(MESS_ERROR, "SAT_read_AWIP: No product definition block in %s\n", name);
    return -1;
  }
  Pdb b{head + ref + 1};

  if (!plausible_block(b)) {
    MESS_print(MESS_ERROR, "SAT_read_AWIP: %s: not a GINI file\n", name);
    return -1;
  }

  int year = b.byte(9);
  image->date.year = year < 80 ? 2000 + year : 1900 + year;
  image->date.month = b.byte(10);
  image->date.day = b.byte(11);
  image->date.hour = b.byte(12);
  image->date.min = b.byte(13);
  image->date.sec = b.byte(14);
  int jday = -9999;
  if (DATE_monday_julian(image->date.year, image->date.month, image->date.day, &jday) >= 0)
    image->date.jday = jday;
  char label[DATE_LABEL_SIZE];
  DATE_make_label(&image->date, label);
  str_copy(image->datim, label, sizeof image->datim);
  // Satellite times 100 plus channel: satellite 11, channel 4 gives 1104.
  image->type = b.byte(2) * 100 + b.byte(4);
  str_copy(image->info, info_text(b).c_str(), sizeof image->info);

  int nx = b.u16(17), ny = b.u16(19);
  if (nx <= 0 || ny <= 0 || nx > kMaxSize || ny > kMaxSize) {
    MESS_print(MESS_ERROR, "SAT_read_AWIP: Invalid image parameters in %s\n", name);
    return -1;
  }
  image->width = image->bytes_line = nx;
  image->height = ny;
  image->depth = image->bits_pixel = 8;
  DOM_init(&image->domain);
  image->domain.nx = nx;
  image->domain.ny = ny;
  MESS_print(MESS_DEBUG, "Image size: %dx%d\n", nx, ny);
  set_domain(b, &image->domain);

  const size_t want = size_t(nx) * size_t(ny);
  // Zero-filled, so pixels that short data never reaches stay 0.
  image->data.assign(want, 0);
  size_t data_at = size_t(ref + 1) + kBlockSize;  // first byte after the block
  size_t got = 0;
  if (zstart) {
    // Inflated bytes already past the block come first; the inflater then continues where the
    // header pull stopped. The check above makes data_at at most inflated.size().
    got = std::min(want, inflated.size() - data_at);
    memcpy(image->data.data(), inflated.data() + data_at, got);
    if (got < want && zstatus == 0) {
      std::vector<uint8_t> rest;
      zstatus = inflater->pull(rest, want - got);
      memcpy(image->data.data() + got, rest.data(), rest.size());
      got += rest.size();
    }
    // A stream cut short shows only as short data below.
    if (zstatus == -1)
      MESS_print(MESS_WARN, "SAT_read_AWIP: Corrupt compressed data in %s\n", name);
  } else {
    const uint8_t* d = file.data() + data_at;
    size_t avail = file.size() - data_at;
    // Bytes 2-4 of the data are tested for "PNG"; read_png checks the full signature.
    if (avail >= 4 && memcmp(d + 1, "PNG", 3) == 0) {
      MESS_print(MESS_OUT3, "PNG compressed\n");
      if (read_png(d, avail, image, name) != 0) {
        // A failed PNG leaves no pixels, though the date and domain are already set.
        image->data.clear();
        return -1;
      }
      return 0;
    }
    got = std::min(want, avail);
    memcpy(image->data.data(), d, got);
  }
  if (got < want)
    MESS_print(MESS_WARN, "SAT_read_AWIP: Image data short: %zu of %zu bytes in %s\n", got, want,
               name);
  return 0;
}
