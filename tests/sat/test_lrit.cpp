// LRIT reader: segment files built from the format's header records, with
// raw pixels or JPEG data made by the 12-bit libjpeg's own encoder; pixels,
// mirroring, the satellite-view domain, dates, bad input and a fuzz.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" {
#include <gdcmjpeg/12/jpeglib.h>
}

#include "base/mess.h"
#include "geo/maptran.h"
#include "image/img_tool.h"
#include "sat/jpeg8_encoder.h"
#include "sat/lrit.h"
#include "sat/reader_support.h"
#include "support/test_support.h"

// The included body is compiled here against the 12-bit jpeglib header above, under the name this
// macro sets, so encode_jpeg below can call it as encode_jpeg12.
#define JPEG_ENCODE_NAME encode_jpeg12
#include "sat/jpeg_encode_body.inc"

using readers::read_bytes;
using readers::read_capture;

namespace {

// --- JPEG encoding into memory with 12-bit samples.
std::string encode_jpeg(const std::vector<int>& px, int w, int h, bool lossless, int quality = 95) {
  return encode_jpeg12(px, w, h, lossless, quality);
}

// --- Segment files.
void put16(std::string& s, uint32_t v) {
  // Writes big-endian, high byte first: 0x1234 gives the bytes 0x12 then 0x34.
  s += char(v >> 8);
  s += char(v);
}
void put32(std::string& s, uint32_t v) {
  // Two big-endian halves, so 32-bit values are big-endian too; negative factors pass through the
  // uint32_t cast as two's complement.
  put16(s, v >> 16);
  put16(s, v & 0xffff);
}
// The 16-bit length counts the 3-byte prefix (type and length) as well as the body, so a 6-byte
// body gives a length of 9.
std::string record(int type, const std::string& body) {
  std::string r(1, char(type));
  put16(r, uint32_t(body.size() + 3));
  return r + body;
}

// One LRIT segment file built in memory; the defaults are a 40x24 raw 8-bit image, segment 1 of 1,
// and each test changes only the fields it needs.
struct Segment {
  int bits = 8;
  int cols = 40;
  int lines = 24;
  // The tests use 0 for raw samples, 2 for JPEG, and 1, which the reader is expected to reject as
  // wavelet-compressed.
  int compress = 0;
  std::string proj = "GEOS(+075.0)";
  int32_t cfac = 13642337, lfac = -13642337, coff = 1856, loff = 1856;  // rows north first
  // Each is written as a single byte in record 128, so both must stay within 0..255.
  int seg = 1, nseg = 1;
  std::string annotation = "H-000-MSG1__-MSG1________-IR_108___-000001___-200501011200-C_";
  // Any negative value leaves out record 5, so the segment has no date.
  int days = -1;  // no time stamp record
  uint32_t ms = 0;
  std::string data;

  // Records go out as primary (0), then 1, 2, 3, 4, optional 5, 128 and 131. The primary body is 1
  // + 4 + 8 = 13 bytes, so the primary record is 16 bytes. Its length field of 16 + recs.size()
  // therefore equals the size of the whole header, and data starts right after it. The tests rely
  // on byte 16 being the first byte of the structure record.
  std::string headers() const {
    std::string recs;
    std::string b;
    // Structure record body: bits per pixel, columns, lines and compression flag, 6 bytes, so the
    // record length is 9.
    b = char(bits);
    put16(b, uint32_t(cols));
    put16(b, uint32_t(lines));
    b += char(compress);
    recs += record(1, b);
    b = proj;
    // The projection name is padded with NULs to 32 bytes; with the four factors the body is 48
    // bytes.
    b.resize(32, '\0');
    put32(b, uint32_t(cfac));
    put32(b, uint32_t(lfac));
    put32(b, uint32_t(coff));
    put32(b, uint32_t(loff));
    recs += record(2, b);
    recs += record(3, "$HALFTONE:=8");
    recs += record(4, annotation);
    if (days >= 0) {
      // The body is a leading byte, then a 16-bit day count and 32-bit milliseconds, 7 bytes in
      // all.
      b = char(0x40);
      put16(b, uint32_t(days));
      put32(b, ms);
      recs += record(5, b);
    }
    b = char(seg);
    b += char(nseg);
    put16(b, uint32_t(lines));
    recs += record(128, b);
    // This record is in every file built here, so every read must pass over a record type whose
    // contents the tests never check.
    recs += record(131, "unknown record kept out");
    std::string primary = std::string(1, char(0));
    put32(primary, uint32_t(16 + recs.size()));
    primary += std::string(8, '\0');
    return record(0, primary) + recs;
  }
  std::string file() const { return headers() + data; }
};

// Values wrap modulo maxv + 1 and so stay in range. The x*y term makes rows and columns differ, so
// a flip in either direction shows up; for example x = y = 1 gives 37 + 11 + 1 = 49.
std::vector<int> pattern(int w, int h, int maxv) {
  std::vector<int> px(size_t(w) * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) px[size_t(y) * w + x] = (x * 37 + y * 11 + x * y) % (maxv + 1);
  return px;
}

class Lrit : public testing::Test {
 protected:
  void SetUp() override { MESS_reset(); }
  void TearDown() override { MESS_reset(); }
  TempDir dir;
};

// The expected byte is the 12-bit sample shifted right by bits - 8; for bits 10 a sample of 1023
// reads as 1023 >> 2 = 255.
TEST_F(Lrit, LosslessJpegReadsBackEverySample) {
  // The header's bits per pixel says how the 12-bit samples become bytes.
  struct Case {
    int bits, maxv, shift;
  } cases[] = {{8, 255, 0}, {10, 1023, 2}, {12, 4095, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    Segment s;
    s.compress = 2;
    s.bits = c.bits;
    std::vector<int> px = pattern(s.cols, s.lines, c.maxv);
    s.data = encode_jpeg(px, s.cols, s.lines, true);
    IMG_report img;
    auto r = read_bytes(SAT_read_LRIT, dir, s.file(), &img);
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(img.width, s.cols);
    ASSERT_EQ(img.height, s.lines);
    EXPECT_EQ(img.bytes_line, s.cols);
    EXPECT_EQ(img.depth, 8);
    size_t bad = 0;
    // Mismatches are counted rather than asserted one by one, so a wrong case fails once instead
    // of flooding the log.
    for (size_t i = 0; i < px.size(); i++) bad += img.data[i] != (px[i] >> c.shift);
    EXPECT_EQ(bad, 0u);
  }
}

TEST_F(Lrit, EightBitJpegIsReadByTheEightBitBuild) {
  // 8-bit samples are bytes whatever bits per pixel the header gives.
  for (int bits : {8, 10}) {
    for (bool lossless : {true, false}) {
      SCOPED_TRACE(testing::Message() << bits << (lossless ? " lossless" : " baseline"));
      Segment s;
      s.compress = 2;
      s.bits = bits;
      std::vector<int> px(size_t(s.cols) * s.lines);
      for (int y = 0; y < s.lines; y++)
        for (int x = 0; x < s.cols; x++) px[size_t(y) * s.cols + x] = 20 + 4 * x + 3 * y;
      // The largest sample is 20 + 4*39 + 3*23 = 245, so it fits a byte and the header's 10 bits
      // must not shift it.
      s.data = encode_jpeg8(px, s.cols, s.lines, lossless);
      IMG_report img;
      auto r = read_bytes(SAT_read_LRIT, dir, s.file(), &img);
      ASSERT_EQ(r.rc, 0) << r.err;
      EXPECT_EQ(r.err, "");
      int worst = 0;
      for (size_t i = 0; i < px.size(); i++) worst = std::max(worst, std::abs(img.data[i] - px[i]));
      // Lossless must be exact; baseline may differ by up to 3 per sample.
      EXPECT_LE(worst, lossless ? 0 : 3);
    }
  }
}

TEST_F(Lrit, BaselineJpegIsCloseToTheSource) {
  Segment s;
  s.compress = 2;
  std::vector<int> px(size_t(s.cols) * s.lines);
  for (int y = 0; y < s.lines; y++)
    for (int x = 0; x < s.cols; x++) px[size_t(y) * s.cols + x] = 20 + 4 * x + 3 * y;
  // With the default 8 bits per pixel the shift is 0, so the 12-bit decode is compared with the
  // source directly.
  s.data = encode_jpeg(px, s.cols, s.lines, false, 95);
  IMG_report img;
  auto r = read_bytes(SAT_read_LRIT, dir, s.file(), &img);
  ASSERT_EQ(r.rc, 0) << r.err;
  int worst = 0;
  for (size_t i = 0; i < px.size(); i++) worst = std::max(worst, std::abs(img.data[i] - px[i]));
  EXPECT_LE(worst, 3);
}

// Stored rows run north first and columns west first: the file's order is
// kept when lines run south (LFAC < 0) and columns east (CFAC > 0); a
// positive LFAC turns the rows, a negative CFAC the columns, for JPEG and
// raw data alike.
TEST_F(Lrit, ScalingFactorSignsDecideTheStoredOrder) {
  struct Case {
    int32_t cfac, lfac;
    bool flip_cols, flip_rows;
  } cases[] = {{13642337, -13642337, false, false},
               {13642337, 13642337, false, true},
               {-13642337, -13642337, true, false},
               {-13642337, 13642337, true, true}};
  for (const Case& c : cases) {
    for (int compress : {0, 2}) {
      SCOPED_TRACE(testing::Message() << c.cfac << " " << c.lfac << " compress " << compress);
      Segment s;
      s.compress = compress;
      s.cfac = c.cfac;
      s.lfac = c.lfac;
      std::vector<int> px = pattern(s.cols, s.lines, 255);
      if (compress == 2) {
        s.data = encode_jpeg(px, s.cols, s.lines, true);
      } else {
        // Raw 8-bit data is one byte per sample in file order.
        for (int v : px) s.data += char(v);
      }
      IMG_report img;
      auto r = read_bytes(SAT_read_LRIT, dir, s.file(), &img);
      ASSERT_EQ(r.rc, 0) << r.err;
      // The pixel spacing stays positive whatever the factor signs, because the reader reorders
      // the pixels instead.
      EXPECT_GT(img.domain.dx, 0.0f);
      EXPECT_GT(img.domain.dy, 0.0f);
      size_t bad = 0;
      for (int y = 0; y < s.lines; y++)
        for (int x = 0; x < s.cols; x++) {
          // Output pixel (y, x) must hold the source pixel at the mirrored position in each
          // flipped direction.
          int fy = c.flip_rows ? s.lines - 1 - y : y, fx = c.flip_cols ? s.cols - 1 - x : x;
          bad += img.data[size_t(y) * s.cols + x] != px[size_t(fy) * s.cols + fx];
        }
      EXPECT_EQ(bad, 0u);
    }
  }
}

TEST_F(Lrit, RawSamplesOfEightAndSixteenBits) {
  Segment s;
  s.cols = 4;
  s.lines = 2;
  s.data = std::string("\x00\x10\x20\x30\x40\x50\x60\xff", 8);
  IMG_report img;
  ASSERT_EQ(read_bytes(SAT_read_LRIT, dir, s.file(), &img).rc, 0);
  EXPECT_EQ(img.data, (std::vector<uint8_t>{0x00, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0xff}));
  s.bits = 16;
  // Sixteen-bit samples are big-endian and are expected shifted right by 2 and clamped to 255.
  // 0x03ff gives 255, 0x0004 gives 1, 0x0200 gives 0x80, and 0xffff gives 16383, clamped to 0xff.
  s.data = std::string("\x03\xff\x00\x04\x02\x00\x00\x00\x01\x00\x00\x08\x03\xfc\xff\xff", 16);
  ASSERT_EQ(read_bytes(SAT_read_LRIT, dir, s.file(), &img).rc, 0);
  EXPECT_EQ(img.data, (std::vector<uint8_t>{0xff, 0x01, 0x80, 0x00, 0x40, 0x02, 0xff, 0xff}));
}

TEST_F(Lrit, GeostationaryNavigationGivesTheSatelliteView) {
  // Segment 3 of 464 lines with LOFF 1856: the centre line is line
  // 2 * 464 + 232.5 = 1160.5, 695.5 lines from the sub-satellite point, and
  // with a positive LFAC lines run north, so the segment lies south.
  Segment s;
  s.cols = 16;
  s.lines = 464;
  s.seg = 3;
  s.nseg = 8;
  s.coff = 20;
  s.lfac = 13642337;
  s.data.assign(size_t(s.cols) * s.lines, '\x07');
  IMG_report img;
  auto r = read_bytes(SAT_read_LRIT, dir, s.file(), &img);
  ASSERT_EQ(r.rc, 0) << r.err;
  const Domain& d = img.domain;
  EXPECT_EQ(d.proj, 9);
  EXPECT_FLOAT_EQ(d.plat, 0.0f);
  EXPECT_FLOAT_EQ(d.plon, 75.0f);
  EXPECT_FLOAT_EQ(d.param[0], 421.61f);
  EXPECT_FLOAT_EQ(d.param[1], 1.0f);
  EXPECT_EQ(d.ellipse, 1);
  EXPECT_EQ(d.nx, 16);
  EXPECT_EQ(d.ny, 464);
  // For this LFAC, 65536/13642337 is about 0.0048 degrees per line; times pi/180 and param[0] that
  // is about 0.0354 per pixel.
  const double step = 65536.0 / 13642337.0 * M_PI / 180.0 * 421.61;
  EXPECT_NEAR(d.dx, step, 1e-6);
  EXPECT_NEAR(d.dy, step, 1e-6);
  // The centre, column 8.5, lies 11.5 columns west of COFF 20.
  Domain saved;
  // MAP_domain changes shared projection state, so the caller's domain is saved first and restored
  // straight after MAP_tran. Without that, later tests would run in this segment's projection.
  MAP_get_domain(&saved);
  MAP_domain(&d);
  float x, y;
  MAP_tran(d.clat, d.clon, &x, &y);
  MAP_domain(&saved);
  // Dividing by the step turns projected units into columns and lines from the sub-satellite
  // point; 20 - 8.5 = 11.5 columns.
  EXPECT_NEAR(x / step, -11.5, 0.01);
  EXPECT_NEAR(y / step, -695.5, 0.01);
  // At about 0.0354 per line, 695.5 lines south puts the centre well past 10 degrees south.
  EXPECT_LT(d.clat, -10.0f);
  EXPECT_NEAR(d.clon, 75.0, 1.0);
}

// Where the normalized geostationary projection puts column c, line l: the
// scan angles x (east) and y (north) from the factors, then the view ray
// cut with the earth ellipsoid (satellite 42164 km from the centre).
void geos_lat_lon(double c, double l, int32_t cfac, int32_t lfac, int32_t coff, int32_t loff, double sub_lon,
                  double* lat, double* lon) {
  const double rad = M_PI / 180.0;
  // These are the scan angles in radians; for example, a column 1 past COFF with CFAC 8170135
  // gives 65536/8170135, about 0.008 degrees.
  const double x = (c - coff) * 65536.0 / cfac * rad, y = (l - loff) * 65536.0 / lfac * rad;
  const double h = 42164.0, q = 1.006739501, req2 = 6378.137 * 6378.137;
  const double cxcy = std::cos(x) * std::cos(y);
  const double a = std::cos(y) * std::cos(y) + q * std::sin(y) * std::sin(y);
  // This takes the smaller root of the ray and ellipsoid quadratic, which is the near side of the
  // earth; a ray that misses the earth gives a negative root argument, and std::sqrt returns NaN.
  const double sn = (h * cxcy - std::sqrt(h * cxcy * h * cxcy - a * (h * h - req2))) / a;
  // This gives the point in earth-centred coordinates, with the first axis toward the satellite,
  // the second east and the third north.
  const double s1 = h - sn * cxcy, s2 = sn * std::sin(x) * std::cos(y), s3 = sn * std::sin(y);
  *lon = sub_lon + std::atan(s2 / s1) / rad;
  *lat = std::atan(q * s3 / std::hypot(s1, s2)) / rad;
}

// Header values of real COMS-1 segments (full disk in 10 segments, and the
// enhanced northern hemisphere in 4): each segment's centre is where the
// projection puts it, close to where the real files show it, raw and JPEG
// alike, with the rows in file order.
TEST_F(Lrit, RealHeaderValuesPlaceTheSegments) {
  struct Case {
    const char* name;
    int cols, lines, seg, nseg;
    int32_t coff, loff;
    double clat, clon, tol;  // seen on the real files, roughly
  } cases[] = {{"full disk, segment 1", 2200, 220, 1, 10, 1099, 1099, 58.4, 128.2, 0.3},
               {"full disk, segment 5", 2200, 220, 5, 10, 1099, 1099, 5.0, 128.2, 0.2},
               {"full disk, segment 10", 2200, 220, 10, 10, 1099, 1099, -58.4, 128.2, 0.3},
               {"enhanced northern hemisphere, segment 1", 1547, 309, 1, 4, 773, 1010, 45.6, 128.2, 0.1}};
  for (const Case& c : cases) {
    for (int compress : {0, 2}) {
      SCOPED_TRACE(testing::Message() << c.name << (compress ? ", JPEG" : ", raw"));
      Segment s;
      s.proj = "GEOS(128.2)";
      s.cols = c.cols;
      s.lines = c.lines;
      s.seg = c.seg;
      s.nseg = c.nseg;
      s.cfac = 8170135;
      s.lfac = -8170135;
      s.coff = c.coff;
      s.loff = c.loff;
      s.compress = compress;
      std::vector<int> px(size_t(c.cols) * c.lines);
      for (int y = 0; y < c.lines; y++)
        for (int x = 0; x < c.cols; x++) px[size_t(y) * c.cols + x] = (y * 255 / (c.lines - 1) + x % 7) & 0xff;
      if (compress) {
        // The 8-bit encoder keeps the samples as bytes, so the raw and JPEG cases expect the same
        // pixels.
        s.data = encode_jpeg8(px, c.cols, c.lines, true);
      } else {
        for (int v : px) s.data += char(v);
      }
      IMG_report img;
      auto r = read_bytes(SAT_read_LRIT, dir, s.file(), &img);
      ASSERT_EQ(r.rc, 0) << r.err;
      double lat, lon;
      // Coordinates count from 1 over the whole disk. Segment 5 has its centre column at (2200 +
      // 1) / 2 = 1100.5 and its centre line at 4 * 220 + 110.5 = 990.5.
      geos_lat_lon((c.cols + 1) / 2.0, (c.seg - 1) * c.lines + (c.lines + 1) / 2.0, s.cfac, s.lfac, s.coff,
                   s.loff, 128.2, &lat, &lon);
      // The first pair of checks must match this file's own formula closely; the second pair only
      // needs to land near the real files' values within the case tolerance.
      EXPECT_NEAR(img.domain.clat, lat, 0.01);
      EXPECT_NEAR(img.domain.clon, lon, 0.01);
      EXPECT_NEAR(img.domain.clat, c.clat, c.tol);
      EXPECT_NEAR(img.domain.clon, c.clon, c.tol);
      size_t bad = 0;
      for (size_t i = 0; i < px.size(); i++) bad += img.data[i] != px[i];
      EXPECT_EQ(bad, 0u);
    }
  }
}

// Segment 1 of the full disk drawn on the world's latitude/longitude grid:
// everything it shows lies north of the equator, around 128 E.
TEST_F(Lrit, NorthernSegmentLandsNorthOnTheWorldMap) {
  Segment s;
  s.proj = "GEOS(128.2)";
  s.cols = 2200;
  s.lines = 220;
  s.nseg = 10;
  s.cfac = 8170135;
  s.lfac = -8170135;
  s.coff = s.loff = 1099;
  // A nonzero fill marks where the segment was drawn, since the counts below skip zero bytes.
  s.data.assign(size_t(s.cols) * s.lines, char(200));
  write_file(dir.file("seg1.lrit"), s.file());
  RunResult r = run_sat({"-ba", "-input", "lrit", "-pl", "none", "-pd", "world", "-ge", "361x181", "-of",
                         "img:" + dir.file("world"), "-me", "error", dir.file("seg1.lrit")});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string bytes = read_file(dir.file("world"));
  ASSERT_GE(bytes.size(), size_t(361 * 181));
  // The 181 rows run one degree apart, so rows 0 to 89 lie north of the equator. Row 90, the
  // equator itself, counts as south and must therefore be empty too.
  const std::string px = bytes.substr(bytes.size() - size_t(361 * 181));  // rows from 90 N down
  int north = 0, south = 0, far = 0;
  for (int row = 0; row < 181; row++)
    for (int col = 0; col < 361; col++) {
      if (px[size_t(row) * 361 + col] == 0) continue;
      (row < 90 ? north : south)++;
      if (col - 180 > -150 && col - 180 < 40) ++far;  // the other side of the earth
    }
  EXPECT_GT(north, 100);
  EXPECT_EQ(south, 0);
  EXPECT_EQ(far, 0);
}

TEST_F(Lrit, OtherProjectionsAreNotNavigated) {
  Segment s;
  s.proj = "POLAR";
  s.data.assign(size_t(s.cols) * s.lines, '\x01');
  IMG_report img;
  ASSERT_EQ(read_bytes(SAT_read_LRIT, dir, s.file(), &img).rc, 0);
  // A projection other than GEOS leaves the domain at the -9999 marker.
  EXPECT_EQ(img.domain.proj, -9999);
}

TEST_F(Lrit, TimeStampAndAnnotation) {
  struct Case {
    int days;
    uint32_t ms;
    int y, mo, d, h, mi, sec;
  } cases[] = {{4383, 0, 1970, 1, 1, 0, 0, 0}, {4383 + 12, 45296000, 1970, 1, 13, 12, 34, 56},
               {17167, 43200000, 2005, 1, 1, 12, 0, 0}};
  for (const Case& c : cases) {
    Segment s;
    s.days = c.days;
    s.ms = c.ms;
    // The control characters \x01 and \t each read as a space, giving the two spaces before END;
    // the trailing CR, LF and \x02 do not show.
    s.annotation = std::string("H-000-MSG1 IR_108\x01\tEND") + "\r\n\x02";
    s.data.assign(size_t(s.cols) * s.lines, '\x01');
    IMG_report img;
    ASSERT_EQ(read_bytes(SAT_read_LRIT, dir, s.file(), &img).rc, 0);
    EXPECT_EQ(img.date.year, c.y);
    EXPECT_EQ(img.date.month, c.mo);
    EXPECT_EQ(img.date.day, c.d);
    EXPECT_EQ(img.date.hour, c.h);
    EXPECT_EQ(img.date.min, c.mi);
    EXPECT_EQ(img.date.sec, c.sec);
    EXPECT_NE(img.datim[0], '\0');
    EXPECT_STREQ(img.info, "H-000-MSG1 IR_108  END");
  }
  Segment s;
  s.annotation = std::string(300, 'A');
  s.data.assign(size_t(s.cols) * s.lines, '\x01');
  IMG_report img;
  ASSERT_EQ(read_bytes(SAT_read_LRIT, dir, s.file(), &img).rc, 0);
  // Any longer annotation is cut to its first 74 characters.
  EXPECT_EQ(std::string(img.info), std::string(74, 'A'));
}

TEST_F(Lrit, BadInputGivesOneClearMessageAndMinusOne) {
  Segment good;
  good.compress = 2;
  std::vector<int> px = pattern(good.cols, good.lines, 255);
  good.data = encode_jpeg(px, good.cols, good.lines, true);
  std::string ok = good.file();

  Segment wrong_size = good;
  wrong_size.data = encode_jpeg(pattern(32, 32, 255), 32, 32, true);
  Segment garbage = good;
  garbage.data = std::string(500, '\x5a');
  Segment no_struct;  // raw, but the structure record made unknown
  no_struct.data.assign(size_t(no_struct.cols) * no_struct.lines, '\x01');
  std::string no_struct_file = no_struct.file();
  // Byte 16 is the type of the structure record; changing it leaves the file without the record
  // that gives the image size.
  no_struct_file[16] = char(200);
  Segment wavelet = good;
  wavelet.compress = 1;
  Segment twelve = good;
  twelve.compress = 0;
  twelve.bits = 12;  // 8, 10 and 16 bits are read
  std::string short_prefix = ok;
  // Bytes 17 and 18 are that record's big-endian length, and 2 is less than the 3-byte prefix it
  // must include.
  short_prefix[16 + 1] = 0;  // structure record length 2
  short_prefix[16 + 2] = 2;
  // After the primary record comes a single type-4 byte, then a length of 0xfff0 with only three
  // body bytes left in the file.
  std::string past_end = ok.substr(0, 16) + record(4, "x").substr(0, 1) + std::string("\xff\xf0") +
                         "abc";
  // The navigation record has only a 7-byte body, well short of the 48 bytes built by headers().
  std::string nav_short = ok.substr(0, 16) + record(2, "GEOS(0)");
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"record shorter than its prefix", short_prefix, "shorter than its prefix"},
      {"record past the end", past_end, "runs past the end of the file"},
      {"navigation record too short", nav_short, "Header record of type 2 is too short"},
      {"JPEG of another size", wrong_size.file(), "JPEG image is 32x32 with 1 components"},
      {"JPEG garbage", garbage.file(), "SAT_read_LRIT: JPEG error"},
      {"no image structure", no_struct_file, "SAT_read_LRIT: No image size"},
      {"wavelet compression", wavelet.file(), "wavelet-compressed segment; decompress it first"},
      {"12-bit raw", twelve.file(), "SAT_read_LRIT: 12 bits per pixel not supported"},
      {"empty file", "", "SAT_read_LRIT: No image size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IMG_report img;
    auto r = read_bytes(SAT_read_LRIT, dir, c.bytes, &img);
    EXPECT_EQ(r.rc, -1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Each failure must give exactly one message line.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // A failed read leaves the module ready for the next file of a series.
    IMG_report next;
    auto n = read_bytes(SAT_read_LRIT, dir, ok, &next);
    ASSERT_EQ(n.rc, 0) << n.err;
    // The good file is 8-bit lossless, so its samples come back exactly.
    EXPECT_EQ(next.data[5], px[5]);
  }
  IMG_report img;
  std::string missing = dir.file("none.lrit");
  // This path was never written, so the open itself fails.
  auto r = read_capture(SAT_read_LRIT, missing, &img);
  EXPECT_EQ(r.rc, -1);
  EXPECT_EQ(r.err, "Unable to open LRIT file: " + missing + "\n");
}

TEST_F(Lrit, ShortDataLeavesZerosAndWarns) {
  Segment raw;
  // Only 10 of the 24 lines are present; the read still succeeds, keeps what it has and zero-fills
  // the rest.
  raw.data.assign(size_t(raw.cols) * 10, '\x09');
  IMG_report img;
  auto r = read_bytes(SAT_read_LRIT, dir, raw.file(), &img);
  ASSERT_EQ(r.rc, 0);
  EXPECT_NE(r.err.find("SAT_read_LRIT: Image data short"), std::string::npos) << r.err;
  EXPECT_EQ(img.data[size_t(raw.cols) * 10 - 1], 9);
  EXPECT_EQ(img.data[size_t(raw.cols) * 10], 0);

  Segment jpeg;
  jpeg.compress = 2;
  std::vector<int> px = pattern(jpeg.cols, jpeg.lines, 255);
  jpeg.data = encode_jpeg(px, jpeg.cols, jpeg.lines, false);
  // The JPEG is cut to two thirds of its size; decoding still returns 0, with a warning.
  jpeg.data.resize(jpeg.data.size() * 2 / 3);
  r = read_bytes(SAT_read_LRIT, dir, jpeg.file(), &img);
  ASSERT_EQ(r.rc, 0);
  EXPECT_NE(r.err.find("SAT_read_LRIT: Damaged JPEG data"), std::string::npos) << r.err;
}

TEST_F(Lrit, FuzzedSegmentsNeverCrash) {
  Segment jpeg;
  jpeg.compress = 2;
  jpeg.days = 17167;
  jpeg.data = encode_jpeg(pattern(jpeg.cols, jpeg.lines, 255), jpeg.cols, jpeg.lines, false);
  Segment lossless = jpeg;
  lossless.data = encode_jpeg(pattern(jpeg.cols, jpeg.lines, 255), jpeg.cols, jpeg.lines, true);
  // The raw base has a different header from the three JPEG bases: 16 bits, no compression and no
  // record 5.
  Segment raw;
  raw.bits = 16;
  raw.data.assign(size_t(raw.cols) * raw.lines * 2, '\x02');
  Segment eight = jpeg;
  eight.data = encode_jpeg8(pattern(jpeg.cols, jpeg.lines, 255), jpeg.cols, jpeg.lines, false);
  // The headers of the jpeg segment are shared byte for byte by the lossless and eight copies, and
  // its size is passed on to the fuzzer.
  std::string hdr = jpeg.headers();
  readers::fuzz_reader(SAT_read_LRIT, {jpeg.file(), lossless.file(), eight.file(), raw.file()}, 150,
                       60601, hdr.size() + 64);
}

}  // namespace
