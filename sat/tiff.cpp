#include "sat/tiff.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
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

namespace {

constexpr uint32_t kTrace = 0x10000000u;           // level of the tag trace
constexpr uint64_t kMaxValues = uint64_t(1) << 20;  // longest tag array read
constexpr uint64_t kMaxPixels = uint64_t(1) << 28;
constexpr uint64_t kMaxBlock = uint64_t(1) << 26;  // one strip or tile

enum : int {
  T_BYTE = 1, T_ASCII = 2, T_SHORT = 3, T_LONG = 4, T_RATIONAL = 5, T_SBYTE = 6, T_UNDEF = 7,
  T_SSHORT = 8, T_SLONG = 9, T_SRATIONAL = 10, T_FLOAT = 11, T_DOUBLE = 12,
};

int type_size(int type) {
  switch (type) {
    case T_BYTE: case T_ASCII: case T_SBYTE: case T_UNDEF: return 1;
    case T_SHORT: case T_SSHORT: return 2;
    case T_LONG: case T_SLONG: case T_FLOAT: return 4;
    case T_RATIONAL: case T_SRATIONAL: case T_DOUBLE: return 8;
    default: return 0;
  }
}

struct Entry {
  int tag = 0;
  int type = 0;
  uint32_t count = 0;
  uint8_t field[4] = {};
};

// EPSG codes of projected systems that are plain Mercator on the sphere or
// the WGS 84 ellipsoid with central longitude 0.
bool mercator_epsg(int code) {
  return code == 3395 || code == 3857 || code == 3785 || code == 900913 || code == 41001 ||
         code == 54004;
}

class TiffFile {
 public:
  TiffFile(FILE* f, int64_t size, bool big) : f_(f), size_(size), big_(big) {}

  uint16_t u16(const uint8_t* p) const { return big_ ? get_be16(p) : get_le16(p); }
  uint32_t u32(const uint8_t* p) const { return big_ ? get_be32(p) : get_le32(p); }
  double f64(const uint8_t* p) const {
    uint64_t v = 0;
    for (int i = 0; i < 8; i++) v = v << 8 | p[big_ ? i : 7 - i];
    double d;
    memcpy(&d, &v, sizeof d);
    return d;
  }
  bool read(int64_t offset, void* buffer, size_t n) const {
    if (offset < 0 || uint64_t(offset) + n > uint64_t(size_)) return false;
    return reader_read_at(f_, offset, buffer, n) == n;
  }
  int64_t size() const { return size_; }

  // The raw bytes of an entry's values: in the entry itself when they fit
  // in four bytes, else at the offset it holds. False when the values are
  // too many or lie outside the file.
  bool raw(const Entry& e, std::vector<uint8_t>& out) const {
    int ts = type_size(e.type);
    uint64_t bytes = uint64_t(ts) * e.count;
    if (ts == 0 || e.count > kMaxValues) return false;
    out.resize(size_t(bytes));
    if (bytes <= 4) {
      memcpy(out.data(), e.field, size_t(bytes));
      return true;
    }
    return read(int64_t(u32(e.field)), out.data(), size_t(bytes));
  }

  // The values of an integer, rational or floating entry as doubles.
  bool values(const Entry& e, std::vector<double>& out) const {
    std::vector<uint8_t> b;
    out.clear();
    if (e.type == T_ASCII || !raw(e, b)) return false;
    int ts = type_size(e.type);
    for (uint32_t i = 0; i < e.count; i++) {
      const uint8_t* p = b.data() + size_t(i) * ts;
      double v = 0.0;
      switch (e.type) {
        case T_BYTE: case T_UNDEF: v = p[0]; break;
        case T_SBYTE: v = int8_t(p[0]); break;
        case T_SHORT: v = u16(p); break;
        case T_SSHORT: v = int16_t(u16(p)); break;
        case T_LONG: v = u32(p); break;
        case T_SLONG: v = int32_t(u32(p)); break;
        case T_RATIONAL: v = u32(p + 4) ? double(u32(p)) / u32(p + 4) : 0.0; break;
        case T_SRATIONAL:
          v = u32(p + 4) ? double(int32_t(u32(p))) / int32_t(u32(p + 4)) : 0.0;
          break;
        case T_FLOAT: {
          uint32_t w = u32(p);
          float fl;
          memcpy(&fl, &w, sizeof fl);
          v = fl;
          break;
        }
        case T_DOUBLE: v = f64(p); break;
      }
      out.push_back(v);
    }
    return true;
  }

 private:
  FILE* f_;
  int64_t size_;
  bool big_;
};

// What the directory said.
struct TiffInfo {
  uint32_t width = 0, height = 0;
  uint32_t bits = 1, bits_count = 1, samples = 1, compression = 1;
  uint32_t rows_per_strip = 0, tile_w = 0, tile_h = 0;
  bool tiled = false;
  std::vector<double> offsets, counts;
  std::string make, model, datetime;
  std::vector<double> scale, tie, transform, geo_doubles;
  int kind = 0;  // 2 geographic, 7 Mercator, else unknown
  bool spherical = false;  // web Mercator: spherical formulas
  std::map<size_t, int> double_keys;  // index in the double parameters -> key
};

std::string join_values(const std::vector<double>& v, const char* fmt) {
  std::string s;
  char buf[64];
  for (double d : v) {
    snprintf(buf, sizeof buf, fmt, d);
    s += buf;
  }
  return s;
}

void geo_keys(const std::vector<double>& k, TiffInfo& info) {
  MESS_print(kTrace, "Tag: GeoKeyDir SHORT %zu:\n", k.size());
  if (k.size() < 4) return;
  size_t nkeys = std::min<size_t>(size_t(k[3]), (k.size() - 4) / 4);
  for (size_t i = 0; i < nkeys; i++) {
    int id = int(k[4 + 4 * i]), loc = int(k[5 + 4 * i]), count = int(k[6 + 4 * i]);
    int value = int(k[7 + 4 * i]);
    MESS_print(kTrace, "   %d,%d,%d,%d\n", id, loc, count, value);
    if (loc == 0) {
      if (id == 1024 && value == 2) info.kind = 2;
      if (id == 3075) info.kind = value;
      if (id == 3072 && mercator_epsg(value)) {
        info.kind = 7;
        info.spherical = value != 3395 && value != 54004;
      }
    } else if (loc == 34736) {
      info.double_keys[size_t(value)] = id;
    }
  }
}

// One directory entry: traced, and kept when the reader needs it.
void take_entry(const TiffFile& t, const Entry& e, TiffInfo& info) {
  std::vector<double> v;
  if (e.type == T_ASCII) {
    std::vector<uint8_t> b;
    std::string text;
    if (t.raw(e, b)) {
      text.assign(b.begin(), b.end());
      text = text.substr(0, text.find('\0'));
    }
    if (e.count < 5) {
      MESS_print(kTrace, "Tag: %d ASCII %u %s\n", e.tag, e.count, text.c_str());
    } else {
      MESS_print(kTrace, "Tag: %d ASCII %u %u\n", e.tag, e.count, t.u32(e.field));
      MESS_print(kTrace, "  Data: %s\n", text.c_str());
    }
    if (e.tag == 271) info.make = text.substr(0, 29);
    if (e.tag == 272) info.model = text.substr(0, 29);
    if (e.tag == 306) info.datetime = text.substr(0, 49);
    return;
  }
  if (type_size(e.type) == 0 || (e.type != T_SHORT && e.type != T_LONG &&
                                 e.type != T_RATIONAL && e.type != T_DOUBLE)) {
    MESS_print(kTrace, "Tag: %d %d %u %u\n", e.tag, e.type, e.count, t.u32(e.field));
    return;
  }
  if (!t.values(e, v)) {
    MESS_print(MESS_WARN, "SAT_read_TIFF: Values of tag %d (%u of type %d) are outside the file\n",
               e.tag, e.count, e.type);
    return;
  }
  bool trace = MESS_check(kTrace);
  switch (e.type) {
    case T_SHORT:
      if (e.tag == 34735) {
        geo_keys(v, info);
        return;
      }
      if (trace) {
        if (e.count == 1) MESS_print(kTrace, "Tag: %d SHORT %u %d\n", e.tag, e.count, int(v[0]));
        else MESS_print(kTrace, "Tag: %d SHORT %u:  %s\n", e.tag, e.count,
                        join_values(v, "%.0f,").c_str());
      }
      break;
    case T_LONG:
      if (trace) {
        if (e.count == 1) MESS_print(kTrace, "Tag: %d LONG %u %.0f\n", e.tag, e.count, v[0]);
        else if (e.tag == 273 || e.tag == 279 || e.tag == 324 || e.tag == 325)
          MESS_print(kTrace, "Tag: %d LONG %u:  \n", e.tag, e.count);
        else MESS_print(kTrace, "Tag: %d LONG %u:  %s\n", e.tag, e.count,
                        join_values(v, "%.0f,").c_str());
      }
      break;
    case T_RATIONAL:
      if (trace)
        MESS_print(kTrace, "Tag: %d RATIONAL %u:  %s\n", e.tag, e.count,
                   join_values(v, "%f,").c_str());
      return;
    case T_DOUBLE:
      if (trace)
        MESS_print(kTrace, "Tag: %d DOUBLE %u:  %s\n", e.tag, e.count,
                   join_values(v, "%f,").c_str());
      if (e.tag == 33550) info.scale = v;
      if (e.tag == 33922) info.tie = v;
      if (e.tag == 34264) info.transform = v;
      if (e.tag == 34736) info.geo_doubles = v;
      return;
  }
  // Integer tags (SHORT or LONG).
  uint32_t first = v.empty() ? 0 : uint32_t(v[0]);
  switch (e.tag) {
    case 256: info.width = first; break;
    case 257: info.height = first; break;
    case 258:
      info.bits = first;
      info.bits_count = e.count;
      for (double b : v)
        if (uint32_t(b) != first) info.bits = uint32_t(b);  // mixed sizes are refused below
      break;
    case 259: info.compression = first; break;
    case 273: info.offsets = v; break;
    case 277: info.samples = first; break;
    case 278: info.rows_per_strip = first; break;
    case 279: info.counts = v; break;
    case 322: info.tile_w = first, info.tiled = true; break;
    case 323: info.tile_h = first, info.tiled = true; break;
    case 324: info.offsets = v, info.tiled = true; break;
    case 325: info.counts = v; break;
  }
}

double geo_double(const TiffInfo& info, int key, double fallback) {
  for (const auto& [index, id] : info.double_keys)
    if (id == key && index < info.geo_doubles.size()) return info.geo_doubles[index];
  return fallback;
}

// Fills the domain from the georeference; the current map domain is kept.
void set_domain(const TiffInfo& info, IMG_report* image) {
  Domain& dom = image->domain;
  const double w = info.width, h = info.height;
  // Upper-left corner and pixel size, from the model transformation or from
  // the tie point and pixel scale.
  double ox, oy, sx, sy;
  if (info.transform.size() >= 8) {
    sx = info.transform[0];
    sy = -info.transform[5];
    ox = info.transform[3];
    oy = info.transform[7];
  } else if (info.tie.size() >= 5 && info.scale.size() >= 2) {
    sx = info.scale[0];
    sy = info.scale[1];
    ox = info.tie[3] - info.tie[0] * sx;
    oy = info.tie[4] + info.tie[1] * sy;
  } else {
    if (info.kind == 2 || info.kind == 7)
      MESS_print(MESS_WARN, "SAT_read_TIFF: No pixel scale or tie point; image not located\n");
    return;
  }
  // Central longitude: the projection centre, or the natural origin that
  // other writers give for Mercator.
  double plon = geo_double(info, 3088, geo_double(info, 3080, 0.0));
  Domain saved;
  MAP_get_domain(&saved);
  dom.nx = int(info.width);
  dom.ny = int(info.height);
  if (info.kind == 2) {
    dom.proj = DOM_LATLON;
    dom.plat = dom.plon = 0.0f;
    dom.dx = float(sx);
    dom.dy = float(sy);
    // The middle of the raster: half its size from the corner, also for odd sizes.
    dom.clat = float(oy - h / 2.0 * sy);
    dom.clon = float(ox + w / 2.0 * sx);
  } else if (info.kind == 7) {
    double fe = geo_double(info, 3082, 0.0), fn = geo_double(info, 3083, 0.0);
    double ulx = ox - fe, uly = oy - fn;
    double lrx = ulx + w * sx, lry = uly - h * sy;
    MESS_print(kTrace, "plon: %f\n", plon);
    MESS_print(kTrace, "UL: %.0f %.0f\n", ulx, uly);
    MESS_print(kTrace, "LR: %.0f %.0f\n", lrx, lry);
    double cx = (ulx + lrx) / 2.0, cy = (uly + lry) / 2.0;
    MESS_print(kTrace, "Center: %.2f %.2f\n", cx / 100000.0, cy / 100000.0);
    // The file's metres belong to its own earth (WGS 84 unless a semi-major
    // axis is given; a sphere of that radius for the web Mercator codes);
    // the map module's Mercator uses its own sphere. The centre is located
    // on the file's earth and the spacing rescaled to the map's sphere.
    const double a = geo_double(info, 2057, 6378137.0);
    const double e2 = info.spherical ? 0.0 : 0.00669437999014;
    const double e = std::sqrt(e2);
    double lat = std::atan(std::sinh(cy / a));
    for (int i = 0; i < 8 && e2 > 0.0; i++) {
      double es = e * std::sin(lat);
      lat = M_PI / 2 - 2 * std::atan(std::exp(-cy / a) * std::pow((1 - es) / (1 + es), e / 2));
    }
    double lon = plon + cx / a * 180.0 / M_PI;
    lon = std::remainder(lon, 360.0);
    dom.proj = DOM_MERC;
    dom.plat = 0.0f;
    dom.plon = float(plon);
    dom.ellipse = 1;
    // One degree of longitude in map units gives the map's earth radius.
    Domain probe = dom;
    probe.clat = probe.clon = 0.0f;
    MAP_domain(&probe);
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    MAP_tran(0.0f, float(plon), &x0, &y0);
    MAP_tran(0.0f, float(plon + 1.0), &x1, &y1);
    double units_per_metre = (double(x1) - x0) * 180.0 / M_PI / a;
    double sl = std::sin(lat);
    dom.dx = float(sx * units_per_metre);
    dom.dy = float(sy * units_per_metre * (1 - e2 * sl * sl) / (1 - e2));
    dom.clat = float(lat * 180.0 / M_PI);
    dom.clon = float(lon);
  }
  MAP_domain(&saved);
}

}  // namespace

size_t TIFF_unpack_bits(const uint8_t* in, size_t in_size, uint8_t* out, size_t out_size) {
  size_t i = 0, o = 0;
  while (o < out_size && i < in_size) {
    int n = in[i++];
    if (n < 128) {
      size_t run = std::min<size_t>({size_t(n) + 1, in_size - i, out_size - o});
      memcpy(out + o, in + i, run);
      i += size_t(n) + 1;
      o += run;
    } else if (n > 128) {
      if (i >= in_size) break;
      size_t run = std::min<size_t>(size_t(257 - n), out_size - o);
      memset(out + o, in[i++], run);
      o += run;
    }
  }
  return o;
}

int SAT_read_TIFF(const char* name, IMG_report* image) {
  IMG_init(image);
  image->source = 59;
  ReaderFile file = reader_open(name);
  if (!file) {
    MESS_print(MESS_ERROR, "SAT_read_TIFF: Unable to open file:%s\n", name ? name : "");
    return -1;
  }
  int64_t size = reader_file_size(file.get());
  uint8_t head[8];
  const bool got = size >= 8 && reader_read_at(file.get(), 0, head, 8) == 8;
  if (got && (memcmp(head, "MM\0+", 4) == 0 || memcmp(head, "II+\0", 4) == 0)) {
    MESS_print(MESS_ERROR, "SAT_read_TIFF: %s: TIFF variant not read yet: BigTIFF\n", name);
    return -1;
  }
  if (!got || !(memcmp(head, "MM\0*", 4) == 0 || memcmp(head, "II*\0", 4) == 0)) {
    MESS_print(MESS_ERROR, "Not a TIFF file: %s\n", name);
    return -1;
  }
  bool big = head[0] == 'M';
  MESS_print(kTrace, big ? "TIFF big endian\n" : "TIFF little endian\n");
  TiffFile t(file.get(), size, big);

  uint32_t ifd = t.u32(head + 4);
  uint8_t nb[2];
  if (!t.read(ifd, nb, 2)) {
    MESS_print(MESS_ERROR, "SAT_read_TIFF: Image directory outside the file %s\n", name);
    return -1;
  }
  int ntags = t.u16(nb);
  MESS_print(kTrace, "Num tags: %d\n", ntags);
  std::vector<uint8_t> dir(size_t(ntags) * 12);
  if (!t.read(int64_t(ifd) + 2, dir.data(), dir.size())) {
    MESS_print(MESS_ERROR, "SAT_read_TIFF: Truncated image directory in %s\n", name);
    return -1;
  }
  TiffInfo info;
  for (int i = 0; i < ntags; i++) {
    const uint8_t* p = dir.data() + 12 * i;
    Entry e;
    e.tag = t.u16(p);
    e.type = t.u16(p + 2);
    e.count = t.u32(p + 4);
    memcpy(e.field, p + 8, 4);
    if (e.count == 0) {
      // An entry holds at least one value; none means a broken directory.
      MESS_print(MESS_ERROR, "SAT_read_TIFF: Tag %d has no values in %s\n", e.tag, name);
      return -1;
    }
    take_entry(t, e, info);
  }
  MESS_print(kTrace, "Height: %u\n", info.height);
  MESS_print(kTrace, "Width: %u\n", info.width);
  MESS_print(kTrace, "Depth: %u\n", info.bits);
  MESS_print(kTrace, "Proj: %d\n", info.kind);

  // Only what every consumer can take: one 8-bit grey sample a pixel.
  const uint64_t npix = uint64_t(info.width) * info.height;
  if (info.width == 0 || info.height == 0 || npix > kMaxPixels) {
    MESS_print(MESS_ERROR, "SAT_read_TIFF: Invalid image size %ux%u in %s\n", info.width,
               info.height, name);
    return -1;
  }
  if (info.samples != 1 || info.bits_count != 1) {
    MESS_print(MESS_ERROR,
               "SAT_read_TIFF: %s: TIFF variant not read yet: %u samples per pixel (only one "
               "8-bit grey sample is read)\n",
               name, std::max(info.samples, info.bits_count));
    return -1;
  }
  if (info.bits != 8) {
    MESS_print(MESS_ERROR,
               "SAT_read_TIFF: %s: TIFF variant not read yet: %u-bit samples (only 8-bit grey "
               "samples are read)\n",
               name, info.bits);
    return -1;
  }
  if (info.compression != 1 && info.compression != 32773) {
    MESS_print(MESS_ERROR,
               "SAT_read_TIFF: %s: TIFF variant not read yet: compression %u (only none and "
               "PackBits are read)\n",
               name, info.compression);
    return -1;
  }
  // Strips are blocks as wide as the image.
  uint32_t bw = info.width, bh = info.rows_per_strip;
  if (info.tiled) {
    bw = info.tile_w;
    bh = info.tile_h;
  } else if (bh == 0 || bh > info.height) {
    bh = info.height;
  }
  if (bw == 0 || bh == 0 || uint64_t(bw) * bh > kMaxBlock || info.offsets.empty()) {
    MESS_print(MESS_ERROR, "SAT_read_TIFF: Invalid strip or tile layout in %s\n", name);
    return -1;
  }
  const uint64_t across = (info.width + uint64_t(bw) - 1) / bw;
  const uint64_t down = (info.height + uint64_t(bh) - 1) / bh;

  if (!info.make.empty() || !info.model.empty()) {
    std::string text = info.make.empty()    ? info.model
                       : info.model.empty() ? info.make
                                            : info.make + " " + info.model;
    str_copy(image->info, text.c_str(), sizeof image->info);
  }
  Date d;
  if (sscanf(info.datetime.c_str(), "%4d:%2d:%2d %2d:%2d:%2d", &d.year, &d.month, &d.day, &d.hour,
             &d.min, &d.sec) == 6) {
    int jday = -9999;
    if (DATE_monday_julian(d.year, d.month, d.day, &jday) >= 0) d.jday = jday;
    image->date = d;
    char label[DATE_LABEL_SIZE];
    DATE_make_label(&image->date, label);
    str_copy(image->datim, label, sizeof image->datim);
  }
  image->width = int(info.width);
  image->height = int(info.height);
  image->depth = image->bits_pixel = 8;
  image->bytes_line = int(info.width);
  DOM_init(&image->domain);
  image->domain.nx = image->width;
  image->domain.ny = image->height;
  set_domain(info, image);

  image->data.assign(size_t(npix), 0);
  MESS_print(MESS_DEBUG, "compress %u\n", info.compression);
  const size_t block = size_t(bw) * bh;
  std::vector<uint8_t> buf(block), packed;
  bool short_data = info.offsets.size() < across * down;
  for (uint64_t b = 0; b < across * down && b < info.offsets.size(); b++) {
    const uint64_t row0 = (b / across) * bh, col0 = (b % across) * bw;
    const size_t rows = size_t(std::min<uint64_t>(bh, info.height - row0));
    const size_t cols = size_t(std::min<uint64_t>(bw, info.width - col0));
    // A strip holds only the rows it has; a tile is always full size.
    const size_t need = info.tiled ? block : rows * size_t(bw);
    const int64_t off = int64_t(info.offsets[b]);
    double stated = b < info.counts.size() ? info.counts[b] : -1.0;
    std::fill(buf.begin(), buf.end(), 0);
    size_t got;
    if (info.compression == 32773) {
      int64_t left = std::max<int64_t>(0, size - off);
      size_t n = size_t(std::min<double>(stated >= 0 ? stated : double(left),
                                         std::min<double>(double(left), 2.0 * need + 1024)));
      packed.resize(n);
      n = reader_read_at(file.get(), off, packed.data(), n);
      got = TIFF_unpack_bits(packed.data(), n, buf.data(), need);
    } else {
      size_t n = stated >= 0 ? std::min<size_t>(size_t(std::min<double>(stated, 1e18)), need) : need;
      got = reader_read_at(file.get(), off, buf.data(), n);
    }
    if (got < need) short_data = true;
    for (size_t r = 0; r < rows; r++)
      memcpy(image->data.data() + (row0 + r) * info.width + col0, buf.data() + r * bw, cols);
  }
  if (short_data) MESS_print(MESS_WARN, "SAT_read_TIFF: Image data short in %s\n", name);
  return 0;
}
