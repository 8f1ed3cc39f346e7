/*
 * Reads an HRIT/LRIT image from the segment files of one directory. read_header and parse_records
 * turn each file's header records into a Header, and read_image gathers the files that same_image
 * matches to the named one. It then checks their line and column offsets, decodes each segment
 * (raw 8, 10 or 16 bits, or JPEG) and places them in one 8-bit image, keeping every segment's
 * counts as parts of an HRIT_values. Calibration comes from an image data function record, or for
 * SEVIRI counts from a prologue file chosen by find_prologue, and gives both a count-to-value
 * table and a display lookup table. Helpers throw Failure, which SAT_read_HRIT turns into at most
 * one message and -1; the file-level one_segment flag and last_values (read by
 * SAT_hrit_print_value) are shared state set through the exported setters.
 */
#include "sat/hrit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "base/date.h"
#include "base/mess.h"
#include "base/reader_io.h"
#include "base/string.h"
#include "base/tools.h"
#include "geo/maptran.h"
#include "image/img_tool.h"
#include "sat/abi.h"
#include "sat/lrit_jpeg.h"

namespace {

constexpr double kSatDistance = 421.64;  // CGMS: 42164 km from the earth's centre, in 100 km
// Upper bound on the header length read_header believes before sizing its buffer: 2^20 bytes.
constexpr uint64_t kMaxHeader = 1 << 20;
// Cap on width times height of the assembled image, 2^28 pixels, checked before the image is
// allocated.
constexpr uint64_t kMaxPixels = uint64_t(1) << 28;
// Used by same_image, find_prologue and HRIT_same_scan to decide whether two stamps belong to one
// scan.
constexpr int kStampTolerance = 60;  // seconds between time stamps of one image
// Preset into the outputs of MAP_untran and MAP_grid_untran; still holding it afterwards is read
// as no position.
constexpr float kMiss = -9999.0f;
// Marks counts with no calibrated value in a table; HRIT_values::value also returns it outside
// every part.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Where the SEVIRI prologue keeps the image calibration: 12 channels of
// (slope, offset), big-endian doubles, after the satellite status (60134
// bytes), image acquisition (700), celestial events (326058), image
// description (101) and the radiometric processing summary (72).
constexpr size_t kProCalibration = 387065;

// Thrown by every helper here. An empty text makes SAT_read_HRIT return -1 without printing
// anything.
struct Failure {
  std::string text;
};

// The header records of one file.
struct Header {
  std::string name;
  // Byte 3 of the primary header: read_image and same_image take only 0, and find_prologue only
  // 128.
  int file_type = -1;
  uint64_t total = 0;      // total header length
  // In bits, not bytes; check_lengths compares it with cols x lines x bits.
  uint64_t data_bits = 0;  // data field length from the primary header
  uint64_t file_size = 0;
  bool have_struct = false;
  // From record type 1. compress 0 is raw data and 2 is accepted only when the data start with a
  // JPEG start-of-image marker; any other value is refused as wavelet-compressed.
  int bits = 0, cols = 0, lines = 0, compress = 0;
  bool have_nav = false;
  std::string proj;
  // From record type 2. The signs of cfac and lfac set the orientation in read_image, and
  // coff/loff place each segment in the whole image.
  int32_t cfac = 0, lfac = 0, coff = 0, loff = 0;
  std::string idf;  // image data function text
  std::string annotation;
  bool have_stamp = false;
  // Whole seconds from the record 5 days and milliseconds; the fraction of a second is dropped.
  int64_t stamp = 0;  // seconds since 1958-01-01
  int stamp_days = 0;
  uint32_t stamp_ms = 0;
  bool seg_id = false;  // the broadcast's segment identification
  // From a 10-byte record 128; first and last are the planned range of segment numbers, seg this
  // file's own.
  int sat = 0, channel = 0, seg = 0, first = 0, last = 0;
};

// Text of a fixed field: cut at the first NUL, then trailing spaces, control bytes and bytes from
// 0x7f up are removed.
std::string text_of(const uint8_t* p, size_t n) {
  std::string s(reinterpret_cast<const char*>(p), n);
  size_t nul = s.find('\0');
  if (nul != std::string::npos) s.resize(nul);
  while (!s.empty() && (uint8_t(s.back()) <= 0x20 || uint8_t(s.back()) >= 0x7f)) s.pop_back();
  return s;
}

// Parses the records of a header held whole in `p` (n bytes, the file's
// first `total` bytes). Throws on records that do not fit.
void parse_records(const uint8_t* p, size_t n, Header& h) {
  // The primary header is record type 0 with a 16-byte length at the very start of the file.
  if (n < 16 || p[0] != 0 || get_be16(p + 1) != 16) throw Failure{"not an HRIT/LRIT file"};
  h.file_type = p[3];
  h.total = get_be32(p + 4);
  // The data field length is a 64-bit big-endian count made of two 32-bit halves.
  h.data_bits = (uint64_t(get_be32(p + 8)) << 32) | get_be32(p + 12);
  if (h.total < 16) throw Failure{"header length " + std::to_string(h.total) + " shorter than the primary header"};
  if (h.total > n) throw Failure{"header of " + std::to_string(h.total) + " bytes runs past the end of the file"};
  size_t pos = 16;
  // Records are walked by their own 3-byte prefix (type, then a 16-bit length that includes the
  // prefix). A length under 3 would leave pos where it is and loop forever, hence the throw below.
  while (pos < h.total) {
    if (pos + 3 > h.total) throw Failure{"header records run past the header length " + std::to_string(h.total)};
    const int type = p[pos];
    const size_t len = get_be16(p + pos + 1);
    if (len < 3) throw Failure{"header record of type " + std::to_string(type) + " shorter than its prefix"};
    if (pos + len > h.total)
      throw Failure{"header record of type " + std::to_string(type) + " runs past the header length " +
                    std::to_string(h.total)};
    const uint8_t* b = p + pos + 3;
    const size_t bl = len - 3;
    // Checks that the record body, without its prefix, holds at least k bytes before fields are
    // read from it.
    auto need = [&](size_t k) {
      if (bl < k) throw Failure{"header record of type " + std::to_string(type) + " is too short"};
    };
    switch (type) {
      case 0:
        // Only the first record may be a primary header.
        throw Failure{"a second primary header"};
      case 1:
        need(6);
        h.have_struct = true;
        h.bits = b[0];
        h.cols = get_be16(b + 1);
        h.lines = get_be16(b + 3);
        h.compress = b[5];
        break;
      case 2:
        need(48);
        h.have_nav = true;
        h.proj = text_of(b, 32);
        h.cfac = int32_t(get_be32(b + 32));
        h.lfac = int32_t(get_be32(b + 36));
        h.coff = int32_t(get_be32(b + 40));
        h.loff = int32_t(get_be32(b + 44));
        break;
      case 3:
        // Kept whole, line breaks included, for idf_table to split into lines.
        h.idf.assign(reinterpret_cast<const char*>(b), bl);
        break;
      case 4:
        h.annotation = text_of(b, bl);
        break;
      case 5:
        need(7);
        h.have_stamp = true;
        h.stamp_days = get_be16(b + 1);
        h.stamp_ms = get_be32(b + 3);
        // The first body byte is skipped. For example, days 20000 and 43,200,500 ms give 20000 x
        // 86400 + 43200 = 1,728,043,200 s.
        h.stamp = int64_t(h.stamp_days) * 86400 + int64_t(h.stamp_ms / 1000);
        break;
      case 128:
        // A record 128 of any other length is ignored, which leaves seg_id false so the file never
        // counts as a segment; HRIT_is_segment likewise looks for length 13 with the prefix.
        if (bl == 10) {
          h.seg_id = true;
          h.sat = get_be16(b);
          h.channel = b[2];
          h.seg = get_be16(b + 3);
          h.first = get_be16(b + 5);
          h.last = get_be16(b + 7);
        }
        break;
      default:
        break;
    }
    pos += len;
  }
}

// Reads the header records of `path` (the first bytes only). Throws.
Header read_header(const std::string& path) {
  Header h;
  h.name = path;
  ReaderFile f = reader_open(path.c_str());
  if (!f) throw Failure{"cannot be opened"};
  const int64_t size = reader_file_size(f.get());
  if (size < 0) throw Failure{"cannot be read"};
  h.file_size = uint64_t(size);
  uint8_t prim[16];
  if (reader_read_at(f.get(), 0, prim, 16) != 16) throw Failure{"not an HRIT/LRIT file"};
  // The length is believed only behind a primary-header type byte. Otherwise it is 0, the buffer
  // is 16 bytes, and parse_records throws "not an HRIT/LRIT file".
  const uint64_t total = prim[0] == 0 ? get_be32(prim + 4) : 0;
  if (total > kMaxHeader) throw Failure{"header length " + std::to_string(total) + " is beyond belief"};
  // Sized to the stated header length clipped to the file size, at least 16. When a file is
  // shorter than its header, got < total and parse_records throws "runs past the end of the file".
  std::vector<uint8_t> buf(std::max<uint64_t>(16, std::min<uint64_t>(total, h.file_size)));
  const size_t got = reader_read_at(f.get(), 0, buf.data(), buf.size());
  parse_records(buf.data(), got, h);
  return h;
}

// Fields of a name in the broadcast's form
// H-000-MSG2__-MSG2________-IR_108___-000004___-201010111400-__ (also the
// annotation of such a file): 8 fields separated by "-".
std::vector<std::string> name_fields(const std::string& s) {
  // For the example, field 3 is "MSG2________", field 4 "IR_108___", field 5 "000004___" and field
  // 6 the time "201010111400". Any count other than 8 gives an empty vector, which callers take as
  // "no such name".
  std::vector<std::string> f;
  size_t start = 0;
  for (;;) {
    size_t dash = s.find('-', start);
    f.push_back(s.substr(start, dash == std::string::npos ? std::string::npos : dash - start));
    if (dash == std::string::npos) break;
    start = dash + 1;
  }
  if (f.size() != 8) f.clear();
  return f;
}

// Drops the trailing '_' fill of a name field, e.g. "IR_108___" becomes "IR_108".
std::string trim_fill(std::string s) {
  while (!s.empty() && s.back() == '_') s.pop_back();
  return s;
}

// Satellite numbers 321 to 324 decide SEVIRI handling: prologue calibration, HRV windowing and
// channel names.
bool msg_satellite(int sat) { return sat >= 321 && sat <= 324; }

// Channel numbers 1 to 12 map to their names; other numbers give an empty string.
const char* seviri_channel(int ch) {
  static const char* names[] = {"VIS006", "VIS008", "IR_016", "IR_039", "WV_062", "WV_073",
                                "IR_087", "IR_097", "IR_108", "IR_120", "IR_134", "HRV"};
  return ch >= 1 && ch <= 12 ? names[ch - 1] : "";
}

// Meteosat-9 brightness-temperature constants: central wave number (cm-1),
// alpha, beta; channels 4 to 11.
struct TbConst {
  // Indexed by channel - 4 in HRIT_seviri_temperature, so entry 0 is channel 4 and entry 7 channel
  // 11.
  double nu, alpha, beta;
};
const TbConst kMsg2Tb[8] = {{2568.832, 0.9954, 3.438}, {1600.548, 0.9963, 2.185}, {1360.330, 0.9991, 0.47},
                            {1148.620, 0.9996, 0.179}, {1035.289, 0.9999, 0.056}, {931.7, 0.9983, 0.64},
                            {836.445, 0.9988, 0.408},  {751.792, 0.9981, 0.561}};
// Band solar irradiance (mW m-2 (cm-1)-1) of the solar channels of
// Meteosat-9: VIS006, VIS008, IR_016 and HRV.
double solar_irradiance(int ch) {
  switch (ch) {
    case 1: return 65.2065;
    case 2: return 73.1869;
    case 3: return 61.9923;
    case 12: return 79.0035;
    default: return 0.0;
  }
}

// The count -> value table of an image data function record, "N:=V" lines
// after "$HALFTONE:=B", "_NAME:=..." and "_UNIT:=...". Missing counts are
// interpolated, counts beyond the listed ones take the nearest value.
// Returns the kind, HRIT_COUNTS when the record gives no usable table.
int idf_table(const std::string& idf, int bits, std::vector<float>& table, int* halftone) {
  // Sorted count -> value points; lower_bound below needs this order.
  std::map<int, double> pts;
  std::string unit;
  size_t start = 0;
  while (start < idf.size()) {
    size_t end = idf.find_first_of("\r\n", start);
    if (end == std::string::npos) end = idf.size();
    const std::string line = idf.substr(start, end - start);
    // Skips one break character, so "\r\n" leaves an empty line, which has no ":=" and is skipped.
    start = end + 1;
    const size_t eq = line.find(":=");
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), val = line.substr(eq + 2);
    if (key == "$HALFTONE") {
      *halftone = atoi(val.c_str());
    } else if (key == "_UNIT") {
      unit = val;
    } else if (!key.empty() && isdigit(static_cast<unsigned char>(key[0]))) {
      char* e1 = nullptr;
      char* e2 = nullptr;
      const long n = strtol(key.c_str(), &e1, 10);
      const double v = strtod(val.c_str(), &e2);
      // A point is kept only when the whole key is a number, the value parses and is finite, and
      // the count lies in 0 to 2^bits - 1. A repeated count keeps its last value.
      if (*e1 == '\0' && e2 != val.c_str() && std::isfinite(v) && n >= 0 && n < (1L << bits)) pts[int(n)] = v;
    }
  }
  std::string u;
  for (char c : unit) u += char(toupper(static_cast<unsigned char>(c)));
  int kind = HRIT_COUNTS;
  double scale = 1.0;
  // The unit alone decides the kind: kelvin gives temperatures; percent gives reflectance x 0.01;
  // albedo gives reflectance, scaled by 0.01 only when the largest listed value exceeds 1.5. Any
  // other unit stays as counts.
  if (u.find("KELVIN") != std::string::npos || u == "K") {
    kind = HRIT_TEMPERATURE;
  } else if (u.find('%') != std::string::npos || u.find("PERCENT") != std::string::npos) {
    kind = HRIT_REFLECTANCE;
    scale = 0.01;
  } else if (u.find("ALBEDO") != std::string::npos) {
    kind = HRIT_REFLECTANCE;
    double top = 0.0;
    for (const auto& [n, v] : pts) top = std::max(top, v);
    if (top > 1.5) scale = 0.01;
  }
  if (kind == HRIT_COUNTS || pts.empty()) return HRIT_COUNTS;
  // Every entry is filled by the loop below; NaN is only the starting value.
  table.assign(size_t(1) << bits, kNaN);
  for (size_t c = 0; c < table.size(); ++c) {
    auto hi = pts.lower_bound(int(c));
    double v;
    if (hi == pts.end()) {
      v = std::prev(hi)->second;
    } else if (hi->first == int(c) || hi == pts.begin()) {
      v = hi->second;
    } else {
      auto lo = std::prev(hi);
      // Linear between the neighbouring points: with 10 -> 200 and 20 -> 300, count 14 gives 200 +
      // 100 x 4 / 10 = 240.
      v = lo->second + (hi->second - lo->second) * double(int(c) - lo->first) / double(hi->first - lo->first);
    }
    table[c] = float(v * scale);
  }
  return kind;
}

// Formats a stamp for messages, converting days with the same DATE_days_date offset that
// read_image uses.
std::string stamp_text(int64_t stamp) {
  Date d;
  int month = 0, day = 0;
  DATE_days_date(int(stamp / 86400) - 4382, &d, &month, &day);
  const int secs = int(stamp % 86400);
  char buf[40];
  snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year, month, day, secs / 3600, secs / 60 % 60,
           secs % 60);
  return buf;
}

// The prologue of a SEVIRI image: its file in the directory, claimed by its
// annotation (the image's name with "PRO" for the segment), or else one of
// the same satellite and time. Fills slope/offset of `channel`; false when
// there is none. Throws for a prologue the annotation claims that is of
// another time or satellite, or that is too short.
bool find_prologue(const std::string& dir, const Header& seg, double* slope, double* offset) {
  // Fields of the segment's own annotation. When they are not 8, no prologue can be claimed and
  // only satellite and time select one.
  const std::vector<std::string> want = name_fields(seg.annotation);
  std::error_code ec;
  std::vector<std::string> names;
  // An error code is given, so a directory that cannot be opened yields no names rather than a
  // throw from the constructor.
  for (const auto& e : std::filesystem::directory_iterator(dir.empty() ? "." : dir, ec)) {
    std::error_code ec2;
    if (e.is_regular_file(ec2) && e.file_size(ec2) >= 16) names.push_back(e.path().string());
  }
  // Sorted so that, among equal candidates, the choice depends only on name order.
  std::sort(names.begin(), names.end());
  std::string chosen;
  bool claimed = false;
  for (const std::string& n : names) {
    Header p;
    try {
      p = read_header(n);
    } catch (const Failure&) {
      continue;
    }
    if (p.file_type != 128) continue;
    // The first two data bytes of a prologue hold its satellite number, compared with the
    // segment's.
    uint8_t id[2] = {0, 0};
    {
      ReaderFile f = reader_open(n.c_str());
      if (!f || reader_read_at(f.get(), int64_t(p.total), id, 2) != 2) continue;
    }
    const int pro_sat = get_be16(id);
    const std::vector<std::string> f = name_fields(p.annotation);
    // A prologue claims the image when fields 0 to 3 and the time field 6 equal the segment's and
    // field 5 is "PRO" after fill is trimmed; for the example name, "PRO______" in place of
    // "000004___".
    const bool claims = !want.empty() && !f.empty() && f[0] == want[0] && f[1] == want[1] && f[2] == want[2] &&
                        f[3] == want[3] && f[6] == want[6] && trim_fill(f[5]) == "PRO";
    const bool same_time = p.have_stamp && seg.have_stamp && std::llabs(p.stamp - seg.stamp) <= kStampTolerance;
    if (claims && !same_time)
      throw Failure{"prologue " + n + " is of another time (" + (p.have_stamp ? stamp_text(p.stamp) : "none") +
                    ") than the segments (" + stamp_text(seg.stamp) + ")"};
    if (claims && pro_sat != seg.sat)
      throw Failure{"prologue " + n + " is of satellite " + std::to_string(pro_sat) + ", the segments of " +
                    std::to_string(seg.sat)};
    // The first claiming file replaces any earlier unclaimed choice and is never replaced itself.
    // Without a claim, the first file by name of the same satellite and time is used.
    if (claims || (same_time && pro_sat == seg.sat && chosen.empty())) {
      if (claims && claimed) continue;
      chosen = n;
      claimed = claims;
    }
  }
  if (chosen.empty()) return false;
  std::vector<uint8_t> bytes;
  // Loaded whole, up to 2^26 bytes, since the calibration lies far into the data.
  if (reader_load(chosen.c_str(), bytes, uint64_t(1) << 26) != 0) throw Failure{"prologue " + chosen + " cannot be read"};
  Header p;
  parse_records(bytes.data(), bytes.size(), p);
  const size_t at = size_t(p.total);
  // 192 bytes are the 12 channels x (slope, offset) of 8 bytes each.
  if (bytes.size() < at + kProCalibration + 192)
    throw Failure{"prologue " + chosen + " is too short (" + std::to_string(bytes.size()) + " bytes) to hold the calibration"};
  const int sat = get_be16(bytes.data() + at);
  if (sat != seg.sat)
    throw Failure{"prologue " + chosen + " is of satellite " + std::to_string(sat) + ", the segments of " +
                  std::to_string(seg.sat)};
  auto dbl = [&](size_t off) {
    uint64_t u = (uint64_t(get_be32(bytes.data() + off)) << 32) | get_be32(bytes.data() + off + 4);
    double d;
    memcpy(&d, &u, sizeof d);
    return d;
  };
  // Channel n's pair starts (n - 1) x 16 bytes into the block, e.g. channel 9 (IR_108) at +128.
  const size_t c = at + kProCalibration + size_t(seg.channel - 1) * 16;
  *slope = dbl(c);
  *offset = dbl(c + 8);
  // The bounds reject a zero, negative or absurd slope and a huge offset as no calibration at all,
  // instead of drawing with them.
  if (!std::isfinite(*slope) || !std::isfinite(*offset) || *slope <= 0.0 || *slope > 1e3 || std::fabs(*offset) > 1e4)
    throw Failure{"prologue " + chosen + " holds no calibration for channel " + std::to_string(seg.channel)};
  MESS_print(MESS_OUT3, "Prologue %s: slope %g offset %g\n", chosen.c_str(), *slope, *offset);
  return true;
}

// The segments of one image found for the named one.
struct Found {
  std::vector<Header> segs;  // sorted by segment number, the named one among them
};

// Whether candidate b belongs with the named header a: same satellite, channel, planned range,
// bits, columns, projection, scaling factors and time within tolerance. Line counts and offsets
// are not compared here; read_image checks them afterwards.
bool same_image(const Header& a, const Header& b) {
  return b.file_type == 0 && b.seg_id && b.sat == a.sat && b.channel == a.channel && b.first == a.first &&
         b.last == a.last && b.have_struct && b.bits == a.bits && b.cols == a.cols && b.have_nav &&
         b.proj == a.proj && b.cfac == a.cfac && b.lfac == a.lfac && b.have_stamp == a.have_stamp &&
         (!a.have_stamp || std::llabs(a.stamp - b.stamp) <= kStampTolerance);
}

// Raw data: the primary header's data length must be the image
// structure's, and the file must hold it. Throws.
void check_lengths(const Header& h) {
  // For example, 3712 columns x 464 lines x 10 bits need 17,223,680 data bits, that is 2,152,960
  // bytes after the header.
  const uint64_t npix = uint64_t(h.cols) * uint64_t(h.lines);
  const uint64_t need_bits = npix * uint64_t(h.bits);
  if (h.data_bits != need_bits)
    throw Failure{"header lengths disagree: the primary header gives " + std::to_string(h.data_bits) +
                  " data bits, the image structure " + std::to_string(h.cols) + "x" + std::to_string(h.lines) +
                  " pixels of " + std::to_string(h.bits) + " bits"};
  const uint64_t need = (need_bits + 7) / 8;
  // Zero when the file is no longer than its header, so the subtraction cannot wrap.
  const uint64_t avail = h.file_size > h.total ? h.file_size - h.total : 0;
  if (avail < need)
    throw Failure{"truncated segment: " + std::to_string(avail) + " of " + std::to_string(need) + " data bytes"};
}

// Nonzero makes read_image take the named file as a whole image of its own; set by
// HRIT_set_one_segment.
int one_segment = 0;
// Values kept for SAT_hrit_print_value; last_valid is true only for calibrated kinds.
HRIT_values last_values;
bool last_valid = false;

// Counts of one segment in file order.
void decode(const Header& h, std::vector<uint16_t>& counts) {
  std::vector<uint8_t> bytes;
  const int rc = reader_load(h.name.c_str(), bytes, uint64_t(1) << 30);
  if (rc != 0) throw Failure{rc == -2 ? "file too large" : "cannot be read"};
  if (bytes.size() < h.total) throw Failure{"file shorter than its header"};
  const uint8_t* data = bytes.data() + h.total;
  const size_t avail = bytes.size() - size_t(h.total);
  const size_t npix = size_t(h.cols) * size_t(h.lines);
  // JPEG only when the image structure says so and the data begin with the start-of-image marker;
  // anything else goes through the raw length check.
  if (h.compress == 2 && avail >= 2 && data[0] == 0xff && data[1] == 0xd8) {
    std::vector<uint8_t> px(npix);
    const bool eight = LRIT_jpeg_precision(data, avail) == 8;
    // For 12-bit JPEG of data wider than 8 bits, shift is bits - 8 up to 4. The 8-bit decoded
    // pixels are shifted left by it to span the count range, e.g. 10 bits: shift 2, pixel 200 ->
    // count 800.
    const int shift = !eight && h.bits > 8 ? std::min(h.bits - 8, 4) : 0;
    auto fn = eight ? LRIT_decode_jpeg8 : LRIT_decode_jpeg12;
    // Thrown with empty text, so no message is added by this reader.
    if (fn(data, avail, h.cols, h.lines, shift, 1, 1, px.data(), h.name.c_str()) != 0) throw Failure{""};
    counts.assign(npix, 0);
    for (size_t i = 0; i < npix; ++i) counts[i] = uint16_t(px[i] << shift);
    return;
  }
  Header now = h;
  now.file_size = bytes.size();  // the file may have changed since its header was read
  check_lengths(now);
  counts.assign(npix, 0);
  switch (h.bits) {
    case 8:
      for (size_t i = 0; i < npix; ++i) counts[i] = data[i];
      break;
    case 10:
      // Four pixels in five bytes, most significant bits first.
      for (size_t i = 0; i < npix; ++i) {
        // Pixel i starts at bit 10i. For i = 1 that is byte 1, bit 2; the 16 bits of bytes 1-2 are
        // shifted right by 6 - 2 = 4 and masked to 10 bits.
        const size_t bit = i * 10, byte = bit >> 3;
        const unsigned two = unsigned(data[byte]) << 8 | data[byte + 1];
        counts[i] = uint16_t((two >> (6 - (bit & 7))) & 0x3ff);
      }
      break;
    case 16:
      for (size_t i = 0; i < npix; ++i) counts[i] = get_be16(data + 2 * i);
      break;
    default:
      break;
  }
}

// Compresses a sorted list for messages: {1, 2, 3, 5, 7, 8} gives "1-3, 5, 7-8".
std::string ranges(const std::vector<int>& v) {
  std::string s;
  for (size_t i = 0; i < v.size();) {
    size_t j = i;
    while (j + 1 < v.size() && v[j + 1] == v[j] + 1) ++j;
    if (!s.empty()) s += ", ";
    s += std::to_string(v[i]);
    if (j > i) s += "-" + std::to_string(v[j]);
    i = j + 1;
  }
  return s;
}

// The files beside `name` that could be segments (regular, at least the
// 16 bytes of a primary header), sorted by name.
std::vector<std::string> segment_candidates(const std::string& name) {
  // The segments are looked for in the named file's directory, or the working directory for a bare
  // name.
  const std::filesystem::path np(name);
  const std::string dir = np.has_parent_path() ? np.parent_path().string() : std::string(".");
  std::error_code ec;
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    std::error_code ec2;
    if (e.is_regular_file(ec2) && e.file_size(ec2) >= 16) names.push_back(e.path().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Builds the image and, when out is non-null, its calibrated values. Throws Failure for anything
// that stops a useful image; merely odd segments are warned about and left out.
void read_image(const std::string& name, IMG_report* image, HRIT_values* out) {
  Header named = read_header(name);
  if (named.file_type != 0 || !named.seg_id) throw Failure{"no segment identification in the header"};
  if (!named.have_struct || named.cols <= 0 || named.lines <= 0)
    throw Failure{"no image size in the header (" + std::to_string(named.cols) + "x" + std::to_string(named.lines) + ")"};
  // Compression 1 and values above 2 are refused outright; 2 is refused too unless the data begin
  // with a JPEG start-of-image marker.
  if (named.compress == 1 || named.compress > 2) throw Failure{"wavelet-compressed segment; decompress it first"};
  if (named.compress == 2) {
    uint8_t soi[2] = {0, 0};
    ReaderFile f = reader_open(name.c_str());
    if (!f || reader_read_at(f.get(), int64_t(named.total), soi, 2) != 2 || soi[0] != 0xff || soi[1] != 0xd8)
      throw Failure{"wavelet-compressed segment; decompress it first"};
  }
  if (named.bits != 8 && named.bits != 10 && named.bits != 16)
    throw Failure{std::to_string(named.bits) + " bits per pixel not supported"};
  // Raw data lengths are checked early for the named file only; JPEG data have no fixed length.
  if (named.compress == 0) check_lengths(named);
  // The named segment must lie inside its own planned range, which must start at 1 or above.
  if (named.first < 1 || named.last < named.first || named.seg < named.first || named.seg > named.last)
    throw Failure{"segment " + std::to_string(named.seg) + " outside the planned segments " +
                  std::to_string(named.first) + "-" + std::to_string(named.last)};

  // Read alone, a segment is an image of its own.
  if (one_segment) named.first = named.last = named.seg;
  // The segments of the image in the named file's directory.
  const std::filesystem::path np(name);
  const std::string dir = np.has_parent_path() ? np.parent_path().string() : std::string(".");
  std::map<int, Header> segs;
  segs[named.seg] = named;
  if (!one_segment) {
    std::error_code ec3;
    for (const std::string& n : segment_candidates(name)) {
      // Skips the named file even when it is reached by another spelling of its path.
      if (std::filesystem::equivalent(n, name, ec3)) continue;
      Header h;
      try {
        h = read_header(n);
      } catch (const Failure&) {
        continue;
      }
      // Among files of the same segment number, the first by name is kept; segments outside the
      // planned range are ignored.
      if (!same_image(named, h) || segs.count(h.seg) || h.seg < named.first || h.seg > named.last) continue;
      // Unlike a mismatched file, a wavelet-compressed segment of this image stops the read.
      if (h.compress == 1 || h.compress > 2)
        throw Failure{"segment " + std::to_string(h.seg) + " (" + n + ") is a wavelet-compressed segment; decompress it first"};
      segs[h.seg] = h;
    }
  }

  // Lines of a whole segment; the last one may be shorter.
  int seg_lines = 0;
  // Lines of a whole segment: the largest among all but the last planned one, which may be
  // shorter. E.g. 464-line segments with a 300-line last one give 464.
  for (const auto& [s, h] : segs)
    if (s != named.last || segs.size() == 1) seg_lines = std::max(seg_lines, h.lines);
  if (seg_lines == 0) seg_lines = named.lines;
  const int nplanned = named.last - named.first + 1;
  int64_t height = int64_t(nplanned) * seg_lines;
  // E.g. 8 planned segments of 464 lines make 3712 lines, or 7 x 464 + 300 = 3548 when the last
  // one is present with 300 lines.
  if (segs.count(named.last)) height = int64_t(nplanned - 1) * seg_lines + segs[named.last].lines;
  // SEVIRI HRV segments read together are set into a square image as wide as it is high, with the
  // column offset taken from the global line offset.
  const bool windowed = msg_satellite(named.sat) && named.channel == 12 && !one_segment;
  // The line offset of the whole image, from the named segment.
  const int64_t loff_g = int64_t(named.loff) + int64_t(named.seg - named.first) * seg_lines;
  int64_t coff_g = named.coff, width = named.cols;
  if (windowed) {
    width = height;
    coff_g = loff_g;
  } else {
    // coff_g is the largest COFF, and the width lets every segment fit at its shift. E.g. COFF
    // 1856 and 1900 with 3712 columns give coff_g 1900 and width 1900 - 1856 + 3712 = 3756.
    for (const auto& [s, h] : segs) coff_g = std::max<int64_t>(coff_g, h.coff);
    for (const auto& [s, h] : segs) width = std::max<int64_t>(width, coff_g - h.coff + h.cols);
  }
  // Segments whose line offsets place them elsewhere are left out.
  for (auto it = segs.begin(); it != segs.end();) {
    const Header& h = it->second;
    const int64_t lg = int64_t(h.loff) + int64_t(h.seg - named.first) * seg_lines;
    // A segment is left out when its implied global line offset differs, it has more lines than a
    // whole segment, or its COFF exceeds coff_g. For the named segment this is fatal.
    if (lg != loff_g || h.lines > seg_lines || coff_g - h.coff < 0) {
      if (h.seg == named.seg) throw Failure{"line offset disagrees with the segment size"};
      MESS_print(MESS_WARN, "SAT_read_LRIT: %s: segment %d disagrees with the others (LOFF %d); left out\n",
                 h.name.c_str(), h.seg, h.loff);
      it = segs.erase(it);
    } else {
      ++it;
    }
  }
  if (width <= 0 || height <= 0 || uint64_t(width) * uint64_t(height) > kMaxPixels)
    throw Failure{"image too large (" + std::to_string(width) + "x" + std::to_string(height) + ")"};
  // The factors divide the navigation angles below.
  if (named.cfac == 0 || named.lfac == 0) throw Failure{"zero scaling factor in the navigation record"};

  // Missing segments, one message.
  if (!one_segment) {
    std::vector<int> missing;
    for (int s = named.first; s <= named.last; ++s)
      if (!segs.count(s)) missing.push_back(s);
    if (!missing.empty())
      MESS_print(MESS_WARN, "SAT_read_LRIT: %s: segments %s of %d-%d missing: blank lines\n", name.c_str(),
                 ranges(missing).c_str(), named.first, named.last);
  }

  // Calibration.
  HRIT_values v;
  v.width = int(width);
  v.height = int(height);
  int halftone = 0;
  v.kind = named.idf.empty() ? HRIT_COUNTS : idf_table(named.idf, named.bits, v.table, &halftone);
  // Uncalibrated SEVIRI counts fall back to the prologue's slope and offset.
  if (v.kind == HRIT_COUNTS && msg_satellite(named.sat) && named.channel >= 1 && named.channel <= 12) {
    double slope = 0.0, offset = 0.0;
    if (find_prologue(dir, named, &slope, &offset)) {
      const int ch = named.channel;
      const bool ir = ch >= 4 && ch <= 11;
      if (ir && named.sat != 322)
        MESS_print(MESS_WARN, "SAT_read_LRIT: %s: brightness temperatures with the constants of Meteosat-9 "
                   "(satellite %d)\n", name.c_str(), named.sat);
      v.kind = ir ? HRIT_TEMPERATURE : HRIT_REFLECTANCE;
      v.table.assign(size_t(1) << named.bits, kNaN);
      // Count 0 stays NaN. Other counts become radiance offset + slope x count, then a brightness
      // temperature for channels 4-11 or the reflectance pi x radiance / solar irradiance, with
      // negative radiance clamped to 0.
      for (size_t c = 1; c < v.table.size(); ++c) {
        const double r = offset + slope * double(c);
        if (ir) {
          v.table[c] = float(HRIT_seviri_temperature(ch, r));
        } else {
          v.table[c] = float(std::max(r, 0.0) * M_PI / solar_irradiance(ch));
        }
      }
    } else {
      MESS_print(MESS_WARN, "SAT_read_LRIT: %s: no prologue of this image in %s: counts shown\n", name.c_str(),
                 dir.c_str());
    }
  }
  // Display value of every count.
  std::vector<uint8_t> lut(size_t(1) << named.bits);
  // Significant bits of a count for display: 8 for 8-bit data, else $HALFTONE when it lies from 9
  // up to bits, else 10. E.g. 16 bits with halftone 12 shift counts right by 4, capped at 255.
  const int sig = named.bits == 8 ? 8 : (halftone > 8 && halftone <= named.bits ? halftone : 10);
  for (size_t c = 0; c < lut.size(); ++c) {
    if (v.kind == HRIT_COUNTS) {
      lut[c] = uint8_t(std::min<size_t>(c >> (sig - 8), 255));
    } else {
      const float x = v.table[c];
      // Counts without a value show as 0.
      lut[c] = std::isnan(x) ? 0 : uint8_t(v.kind == HRIT_TEMPERATURE ? ABI_temp_pixel(x) : ABI_refl_pixel(x));
    }
  }

  // Place the segments: global line l = (s - first) x lines + row + 1 and
  // column c_g = c + COFF_g - COFF; rows run south when LFAC > 0.
  image->data.assign(size_t(width) * size_t(height), 0);
  // Positive LFAC means rows run south and positive CFAC means columns run east; otherwise rows
  // and columns are flipped into the image.
  const bool south = named.lfac > 0, east = named.cfac > 0;
  for (const auto& [s, h] : segs) {
    std::vector<uint16_t> counts;
    try {
      decode(h, counts);
    } catch (const Failure& f) {
      if (f.text.empty()) throw;
      throw Failure{h.seg == named.seg ? f.text : "segment " + std::to_string(h.seg) + " (" + h.name + "): " + f.text};
    }
    HRIT_values::Part part;
    const int64_t line0 = int64_t(s - named.first) * seg_lines;  // global line of row 0, from 0
    const int64_t shift = coff_g - h.coff;
    part.rows = h.lines;
    part.cols = h.cols;
    // With rows running north, a part is placed from the bottom: height 3712, line0 0 and 464
    // lines give row0 3248.
    part.row0 = int(south ? line0 : height - line0 - h.lines);
    part.col0 = int(east ? shift : width - shift - h.cols);
    part.counts.assign(counts.size(), 0);
    for (int r = 0; r < h.lines; ++r) {
      // pr and pc flip rows and columns so that both the image and the stored counts are in
      // display order.
      const int pr = south ? r : h.lines - 1 - r;
      const uint16_t* src = counts.data() + size_t(r) * size_t(h.cols);
      uint16_t* dst = part.counts.data() + size_t(pr) * size_t(h.cols);
      uint8_t* img = image->data.data() + size_t(part.row0 + pr) * size_t(width) + size_t(part.col0);
      for (int c = 0; c < h.cols; ++c) {
        const int pc = east ? c : h.cols - 1 - c;
        // Clamped to the last table entry so that the lookup stays in range.
        const uint16_t n = std::min<uint16_t>(src[c], uint16_t(lut.size() - 1));
        dst[pc] = n;
        img[pc] = lut[n];
      }
    }
    v.parts.push_back(std::move(part));
  }

  // The image record and its satellite-view domain.
  image->source = 60;
  image->type = v.kind;
  image->width = image->bytes_line = int(width);
  image->height = int(height);
  image->depth = image->bits_pixel = 8;
  const std::vector<std::string> f = name_fields(named.annotation);
  // Info is fields 3 and 4 of the annotation, e.g. "MSG2 IR_108"; without that name form, the
  // annotation itself plus the SEVIRI channel name.
  std::string info = f.empty() ? named.annotation : trim_fill(f[3]) + " " + trim_fill(f[4]);
  if (f.empty() && msg_satellite(named.sat)) info += std::string(" ") + seviri_channel(named.channel);
  str_copy(image->info, info.c_str(), sizeof image->info);
  Date d;
  bool dated = false;
  // The name's YYYYMMDDhhmm field comes first, e.g. 201010111400 -> 2010-10-11 14:00; else the
  // record 5 stamp.
  if (!f.empty() && f[6].size() == 12 && strspn(f[6].c_str(), "0123456789") == 12) {
    d.year = atoi(f[6].substr(0, 4).c_str());
    d.month = atoi(f[6].substr(4, 2).c_str());
    d.day = atoi(f[6].substr(6, 2).c_str());
    d.hour = atoi(f[6].substr(8, 2).c_str());
    d.min = atoi(f[6].substr(10, 2).c_str());
    d.sec = 0;
    dated = true;
  } else if (named.have_stamp) {
    int month = 0, day = 0;
    DATE_days_date(named.stamp_days - 4382, &d, &month, &day);
    d.month = month;
    d.day = day;
    DATE_time_date(int(named.stamp_ms / 1000 % 86400), &d.hour, &d.min, &d.sec);
    dated = true;
  }
  if (dated) {
    int jday = -9999;
    // The Julian day is set only when the conversion succeeds.
    if (DATE_monday_julian(d.year, d.month, d.day, &jday) >= 0) d.jday = jday;
    image->date = d;
    DATE_make_label(&image->date, image->datim);
  }

  Domain& dom = image->domain;
  DOM_init(&dom);
  float plon = 0.0f;
  // Only projection names starting "GEOS(" with a readable longitude are navigated; others keep
  // the DOM_init domain and a warning.
  if (named.proj.compare(0, 4, "GEOS") == 0 && sscanf(named.proj.c_str(), "GEOS(%f", &plon) == 1) {
    const double rad = M_PI / 180.0;
    // E.g. CFAC 65536000 gives 0.001 degrees per column, so dx = 0.001 x pi/180 x 421.64, about
    // 0.00736 (0.736 km).
    const double col_angle = 65536.0 / double(named.cfac);  // degrees east per column
    const double line_angle = 65536.0 / double(named.lfac);  // degrees south per line
    dom.proj = DOM_SAT;
    dom.plat = 0.0f;
    dom.plon = plon;
    dom.param[0] = float(kSatDistance);
    dom.param[1] = 1.0f;
    dom.ellipse = 1;
    dom.dx = float(std::fabs(col_angle) * rad * kSatDistance);
    dom.dy = float(std::fabs(line_angle) * rad * kSatDistance);
    dom.nx = int(width);
    dom.ny = int(height);
    // The image centre, (width + 1) / 2, measured from coff_g and turned into angle times
    // distance. y is negated because lines count south for positive LFAC.
    const double x = ((double(width) + 1.0) / 2.0 - double(coff_g)) * col_angle * rad * kSatDistance;
    const double y = -((double(height) + 1.0) / 2.0 - double(loff_g)) * line_angle * rad * kSatDistance;
    // MAP_untran works on the current map domain, so this domain is set for the call and the
    // previous one restored before the off-earth check can throw.
    Domain saved;
    MAP_get_domain(&saved);
    MAP_domain(&dom);
    float clat = kMiss, clon = kMiss;
    MAP_untran(float(x), float(y), &clat, &clon);
    MAP_domain(&saved);
    if (clat == kMiss) throw Failure{"the centre of the image is off the earth"};
    dom.clat = clat;
    dom.clon = clon;
  } else {
    MESS_print(MESS_WARN, "SAT_read_LRIT: %s: projection \"%s\" is not navigated\n", name.c_str(),
               named.proj.c_str());
  }
  v.domain = dom;
  if (out) *out = std::move(v);
}

}  // namespace

// Count at a point of the whole image from the first part that covers it; -1 outside every part,
// e.g. in a missing segment's blank lines.
int HRIT_values::count(int col, int row) const {
  for (const Part& p : parts)
    if (row >= p.row0 && row < p.row0 + p.rows && col >= p.col0 && col < p.col0 + p.cols)
      return p.counts[size_t(row - p.row0) * size_t(p.cols) + size_t(col - p.col0)];
  return -1;
}

float HRIT_values::value(int col, int row) const {
  const int c = count(col, row);
  // NaN outside every part and for any count without a table, as with the counts kind, whose table
  // is empty.
  if (c < 0 || size_t(c) >= table.size()) return kNaN;
  return table[size_t(c)];
}

double HRIT_seviri_temperature(int channel, double radiance) {
  // NaN for channels outside 4-11 and for radiance that is not positive, NaN included.
  if (channel < 4 || channel > 11 || !(radiance > 0.0)) return std::nan("");
  const TbConst& k = kMsg2Tb[channel - 4];
  constexpr double c1 = 1.19104e-5, c2 = 1.43877;
  // Inverse Planck function at the central wave number, then corrected by the band's alpha and
  // beta: T = (c2 nu / ln(1 + c1 nu^3 / L) - beta) / alpha.
  return (c2 * k.nu / std::log(1.0 + c1 * k.nu * k.nu * k.nu / radiance) - k.beta) / k.alpha;
}

// Returns -1 for a file that cannot be opened, and 1 when a 13-byte record 128 is found among the
// first 64 records in the first 64 KiB; otherwise 0.
int HRIT_is_segment(const char* name) {
  // Leniently: a header whose records overrun its stated length still
  // counts, so that its reader names the fault.
  ReaderFile f = reader_open(name ? name : "");
  if (!f) return -1;
  uint8_t head[65536];
  const size_t n = reader_read_at(f.get(), 0, head, sizeof head);
  if (n < 16 || head[0] != 0 || get_be16(head + 1) != 16 || head[3] != 0) return 0;
  const size_t total = get_be32(head + 4);
  size_t pos = 16;
  for (int k = 0; k < 64 && pos + 3 <= n && pos != total; ++k) {
    const size_t len = get_be16(head + pos + 1);
    if (len < 3) return 0;
    if (head[pos] == 128 && len == 13) return 1;
    pos += len;
  }
  return 0;
}

// The image is initialised before reading and freed on every failure path, so a caller sees either
// a full image and 0, or -1.
int SAT_read_HRIT(const char* name, IMG_report* image, HRIT_values* values) {
  IMG_init(image);
  const std::string path = name ? name : "";
  try {
    read_image(path, image, values);
  } catch (const Failure& e) {
    if (!e.text.empty()) MESS_print(MESS_ERROR, "SAT_read_LRIT: %s: %s\n", path.c_str(), e.text.c_str());
    IMG_free(image);
    return -1;
  } catch (const std::bad_alloc&) {
    MESS_print(MESS_ERROR, "SAT_read_LRIT: %s: out of memory\n", path.c_str());
    IMG_free(image);
    return -1;
  } catch (const std::exception& e) {  // a directory that cannot be listed
    MESS_print(MESS_ERROR, "SAT_read_LRIT: %s: %s\n", path.c_str(), e.what());
    IMG_free(image);
    return -1;
  }
  return 0;
}

// Fills out only for image segments with a segment identification; false for any other or
// unreadable file.
bool HRIT_scan_of(const char* name, HRIT_scan* out) {
  Header h;
  try {
    h = read_header(name ? name : "");
  } catch (const Failure&) {
    return false;
  }
  if (h.file_type != 0 || !h.seg_id) return false;
  out->sat = h.sat;
  out->channel = h.channel;
  out->stamped = h.have_stamp;
  out->stamp = h.stamp;
  return true;
}

// The channel is not compared, so another channel's segment of the same scan matches.
bool HRIT_same_scan(const HRIT_scan& a, const HRIT_scan& b) {
  return a.sat == b.sat && a.stamped == b.stamped && (!a.stamped || std::llabs(a.stamp - b.stamp) <= kStampTolerance);
}

bool HRIT_is_seviri(int sat) { return msg_satellite(sat); }

// Returns name itself when its channel already matches, else the first file by name in the same
// directory of the same scan with that channel; empty when there is none.
std::string HRIT_scan_segment(const char* name, int channel) {
  HRIT_scan named;
  if (!HRIT_scan_of(name, &named)) return "";
  if (named.channel == channel) return name;
  for (const std::string& n : segment_candidates(name)) {
    HRIT_scan s;
    if (HRIT_scan_of(n.c_str(), &s) && s.channel == channel && HRIT_same_scan(named, s)) return n;
  }
  return "";
}

// Returns the previous setting so that callers can restore it.
int HRIT_set_one_segment(int on) {
  const int old = one_segment;
  one_segment = on;
  return old;
}

const HRIT_values* HRIT_last() { return last_valid ? &last_values : nullptr; }

// Counts-only values are stored too, but HRIT_last and SAT_hrit_print_value then treat them as
// absent.
void HRIT_set_last(HRIT_values values) {
  last_values = std::move(values);
  last_valid = last_values.kind != HRIT_COUNTS;
}

void SAT_hrit_clear() {
  last_values = HRIT_values{};
  last_valid = false;
}

// Maps x, y on the current domain to latitude and longitude, then to grid i, j on the stored
// image's domain, and prints the value at the nearest pixel. Returns -1 without values, off the
// earth, off the image or where the value is NaN.
int SAT_hrit_print_value(float x, float y) {
  if (!last_valid) return -1;
  float lat, lon;
  if (!MAP_untran(x, y, &lat, &lon) || lat == kMiss) return -1;
  Domain saved;
  MAP_get_domain(&saved);
  MAP_domain(&last_values.domain);
  float gx, gy, i = kMiss, j = kMiss;
  const bool shown = MAP_tran(lat, lon, &gx, &gy) && MAP_grid_untran(gx, gy, &i, &j) >= 0;
  MAP_domain(&saved);
  if (!shown || i == kMiss) return -1;
  const float v = last_values.value(int(std::lround(i)), int(std::lround(j)));
  if (std::isnan(v)) return -1;
  if (last_values.kind == HRIT_TEMPERATURE)
    MESS_print(0x8, "Temperature: %.2f K (%.2f C)\n", double(v), double(v) - 273.15);
  else
    MESS_print(0x8, "Reflectance: %.4f\n", double(v));
  return 0;
}
