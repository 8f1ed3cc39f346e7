// TIFF/GeoTIFF reader: files built here from the format's description
// (both byte orders, PackBits, GeoKeys), files written by GDAL's
// gdal_translate (strips, tiles, compressions, geographic and Mercator
// grids), the shipped samples, refusals, bad input and a fuzz.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/mess.h"
#include "image/img_tool.h"
#include "sat/reader_support.h"
#include "sat/tiff.h"
#include "support/test_support.h"

using readers::read_bytes;
using readers::read_capture;

namespace {

// The map module's sphere (6371.22 km) against the WGS 84 semi-major axis,
// and the ellipsoid's squared eccentricity.
const double kSphere = 6371.22 / 6378.137;
const double kE2 = 0.00669437999014;

// --- TIFF files from the format's description: header, pixel data at byte
// 8, then the directory, then the values that do not fit an entry.
struct TiffTag {
  int type;
  std::vector<double> values;  // numbers, or
  std::string text;            // ASCII (type 2)
};

class TiffBuilder {
 public:
  explicit TiffBuilder(bool big) : big_(big) {}
  void set(int tag, int type, std::vector<double> v) { tags_[tag] = {type, std::move(v), ""}; }
  void text(int tag, const std::string& s) { tags_[tag] = {2, {}, s + '\0'}; }
  // Pixel data placed at byte 8; strip offset and byte count set to match.
  std::string build(const std::string& pixels) {
    if (!tags_.count(273)) set(273, 4, {8});
    if (!tags_.count(279)) set(279, 4, {double(pixels.size())});
    std::string out = big_ ? std::string("MM\0*", 4) : std::string("II*\0", 4);
    size_t ifd = 8 + pixels.size();
    put(out, uint32_t(ifd), 4);
    out += pixels;
    std::string extra;
    size_t extra_at = ifd + 2 + 12 * tags_.size() + 4;
    put(out, uint32_t(tags_.size()), 2);
    for (const auto& [tag, t] : tags_) {
      std::string data = encode(t);
      put(out, uint32_t(tag), 2);
      put(out, uint32_t(t.type), 2);
      put(out, uint32_t(t.type == 2 ? t.text.size() : t.values.size()), 4);
      if (data.size() <= 4) {
        data.resize(4, '\0');
        out += data;
      } else {
        put(out, uint32_t(extra_at + extra.size()), 4);
        extra += data;
      }
    }
    put(out, 0, 4);
    return out + extra;
  }

 private:
  void put(std::string& s, uint64_t v, int n) const {
    for (int i = 0; i < n; i++) s += char(big_ ? v >> (8 * (n - 1 - i)) : v >> (8 * i));
  }
  std::string encode(const TiffTag& t) const {
    if (t.type == 2) return t.text;
    std::string s;
    for (double v : t.values) {
      if (t.type == 3) put(s, uint64_t(v), 2);
      else if (t.type == 4) put(s, uint64_t(v), 4);
      else if (t.type == 12) {
        uint64_t bits;
        memcpy(&bits, &v, 8);
        put(s, bits, 8);
      }
    }
    return s;
  }
  bool big_;
  std::map<int, TiffTag> tags_;
};

std::string pattern(int w, int h) {
  std::string s(size_t(w) * h, '\0');
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) s[size_t(y) * w + x] = char((x * 7 + y * 13) & 0xff);
  return s;
}

// A geographic grid: tie point (-130, 55) at pixel (0, 0), 0.1 degree
// pixels, GeoKeys saying "geographic".
std::string geographic_tiff(bool big, int w, int h, const std::string& pixels) {
  TiffBuilder b(big);
  b.set(256, 3, {double(w)});
  b.set(257, 3, {double(h)});
  b.set(258, 3, {8});
  b.set(259, 3, {1});
  b.set(262, 3, {1});
  b.set(277, 3, {1});
  b.set(278, 3, {double(h)});
  b.set(33550, 12, {0.1, 0.1, 0.0});
  b.set(33922, 12, {0, 0, 0, -130, 55, 0});
  b.set(34735, 3, {1, 1, 0, 3, 1024, 0, 1, 2, 1025, 0, 1, 1, 2048, 0, 1, 4326});
  return b.build(pixels);
}

std::string as_string(const IMG_report& img) {
  return std::string(img.data.begin(), img.data.end());
}

class Tiff : public testing::Test {
 protected:
  void SetUp() override { MESS_reset(); }
  void TearDown() override { MESS_reset(); }
  TempDir dir;
};

TEST_F(Tiff, GeographicGridInBothByteOrders) {
  const std::string px = pattern(600, 300);
  for (bool big : {false, true}) {
    SCOPED_TRACE(big);
    IMG_report img;
    auto r = read_bytes(SAT_read_TIFF, dir, geographic_tiff(big, 600, 300, px), &img);
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(img.source, 59);
    EXPECT_EQ(img.width, 600);
    EXPECT_EQ(img.height, 300);
    EXPECT_EQ(img.bytes_line, 600);
    EXPECT_EQ(img.depth, 8);
    EXPECT_EQ(as_string(img), px);
    const Domain& d = img.domain;
    EXPECT_EQ(d.proj, 2);
    EXPECT_FLOAT_EQ(d.clat, 40.0f);
    EXPECT_FLOAT_EQ(d.clon, -100.0f);
    EXPECT_FLOAT_EQ(d.dx, 0.1f);
    EXPECT_FLOAT_EQ(d.dy, 0.1f);
    EXPECT_EQ(d.nx, 600);
    EXPECT_EQ(d.ny, 300);
  }
}

TEST_F(Tiff, PackBitsRuns) {
  struct Case {
    std::string in;
    size_t out_size;
    std::string want;
  } cases[] = {
      {std::string("\xfe\x07", 2), 10, std::string(3, '\x07')},
      {std::string("\x80\x02\x01\x02\x03", 5), 10, "\x01\x02\x03"},
      {std::string("\x02\x01\x02", 3), 10, "\x01\x02"},          // literal cut by the data
      {std::string("\x81\x05", 2), 4, std::string(4, '\x05')},   // run cut by the output
      {std::string("\x05\x01\x02\x03\x04\x05\x06", 7), 3, "\x01\x02\x03"},
      {std::string("\xfe", 1), 10, ""},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out(c.out_size, 0xee);
    size_t n = TIFF_unpack_bits(reinterpret_cast<const uint8_t*>(c.in.data()), c.in.size(),
                                out.data(), out.size());
    EXPECT_EQ(std::string(out.begin(), out.begin() + long(n)), c.want);
  }
  // Through the reader: a 6 x 2 PackBits strip.
  TiffBuilder b(false);
  b.set(256, 3, {6});
  b.set(257, 3, {2});
  b.set(258, 3, {8});
  b.set(259, 3, {32773});
  IMG_report img;
  auto r = read_bytes(SAT_read_TIFF, dir,
                      b.build(std::string("\xfe\x07\x80\x02\x01\x02\x03\xf9\x09", 9)), &img);
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(as_string(img), std::string("\x07\x07\x07\x01\x02\x03", 6) + std::string(6, '\x09'));
}

TEST_F(Tiff, DateMakeAndModel) {
  TiffBuilder b(true);
  b.set(256, 3, {4});
  b.set(257, 3, {2});
  b.set(258, 3, {8});
  b.text(271, "Skyloom");
  b.text(272, "Camera");
  b.text(306, "2005:07:04 12:30:00");
  IMG_report img;
  auto r = read_bytes(SAT_read_TIFF, dir, b.build(pattern(4, 2)), &img);
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_STREQ(img.info, "Skyloom Camera");
  EXPECT_EQ(img.date.year, 2005);
  EXPECT_EQ(img.date.month, 7);
  EXPECT_EQ(img.date.day, 4);
  EXPECT_EQ(img.date.hour, 12);
  EXPECT_EQ(img.date.min, 30);
  EXPECT_EQ(img.date.sec, 0);
  EXPECT_NE(img.datim[0], '\0');
  EXPECT_EQ(img.domain.proj, -9999);  // no georeference
}

TEST_F(Tiff, MercatorByModelTransformation) {
  // 40 x 30 pixels of 100 km centred on the equator at 100W.
  TiffBuilder b(false);
  b.set(256, 3, {40});
  b.set(257, 3, {30});
  b.set(258, 3, {8});
  b.set(34264, 12, {100000, 0, 0, -2000000, 0, -100000, 0, 1500000, 0, 0, 0, 0, 0, 0, 0, 1});
  b.set(34735, 3, {1, 1, 0, 3, 1024, 0, 1, 1, 3075, 0, 1, 7, 3088, 34736, 1, 0});
  b.set(34736, 12, {-100.0});
  IMG_report img;
  auto r = read_bytes(SAT_read_TIFF, dir, b.build(pattern(40, 30)), &img);
  ASSERT_EQ(r.rc, 0) << r.err;
  const Domain& d = img.domain;
  EXPECT_EQ(d.proj, 3);
  EXPECT_FLOAT_EQ(d.plon, -100.0f);
  EXPECT_EQ(d.ellipse, 1);
  // 100 km pixels of the WGS 84 ellipsoid in units of the map's sphere.
  EXPECT_NEAR(d.dx, kSphere, 1e-5);
  EXPECT_NEAR(d.dy, kSphere / (1 - kE2), 1e-5);
  EXPECT_NEAR(d.clat, 0.0, 1e-3);
  EXPECT_NEAR(d.clon, -100.0, 1e-3);
}

TEST_F(Tiff, ShippedSamples) {
  // shade.tif: EPSG:3857, 256 x 256 tiles; its centre is 39.6057N 106.4795W.
  IMG_report img;
  auto r = read_capture(SAT_read_TIFF, test_data("geotiff/shade.tif"), &img);
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(img.width, 1024);
  EXPECT_EQ(img.height, 1024);
  EXPECT_EQ(img.domain.proj, 3);
  EXPECT_FLOAT_EQ(img.domain.plon, 0.0f);
  EXPECT_NEAR(img.domain.dx, 9.5546285343e-5 * kSphere, 1e-9);
  EXPECT_NEAR(img.domain.dy, 9.5546285343e-5 * kSphere, 1e-9);
  EXPECT_NEAR(img.domain.clat, 39.6057, 0.01);
  EXPECT_NEAR(img.domain.clon, -106.4795, 0.01);
  // The first tile starts at its stated offset; spot-check against it.
  std::string file = read_file(test_data("geotiff/shade.tif"));
  uint32_t first_tile = 0;
  memcpy(&first_tile, file.data() + 0x1004ec, 4);  // tile offsets table, little-endian
  EXPECT_EQ(img.data[0], uint8_t(file[first_tile]));
  EXPECT_EQ(img.data[1024 + 5], uint8_t(file[first_tile + 256 + 5]));

  r = read_capture(SAT_read_TIFF, test_data("geotiff/goes.tif"), &img);
  EXPECT_EQ(r.rc, -1);
  EXPECT_NE(r.err.find("TIFF variant not read yet: 3 samples per pixel (only one 8-bit grey sample is read)"),
            std::string::npos)
      << r.err;
}

TEST_F(Tiff, BadInputGivesOneClearMessage) {
  auto with = [](int tag, int type, std::vector<double> v) {
    TiffBuilder b(false);
    b.set(256, 3, {8});
    b.set(257, 3, {4});
    b.set(258, 3, {8});
    b.set(tag, type, std::move(v));
    return b.build(pattern(8, 4));
  };
  std::string good = with(262, 3, {1});
  std::string bad_ifd = good;
  bad_ifd[4] = char(0xf0);
  bad_ifd[7] = 0x7f;
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"not a TIFF", "GIF89a........", "Not a TIFF file"},
      {"empty", "", "Not a TIFF file"},
      {"BigTIFF", std::string("II+\0\x08\0\0\0", 8), "TIFF variant not read yet: BigTIFF"},
      {"directory outside", bad_ifd, "SAT_read_TIFF: Image directory outside the file"},
      {"directory cut", good.substr(0, good.size() - 40), "SAT_read_TIFF: Truncated image directory"},
      {"16-bit", with(258, 3, {16}), "TIFF variant not read yet: 16-bit samples (only 8-bit"},
      {"RGB", with(258, 3, {8, 8, 8}), "TIFF variant not read yet: 3 samples per pixel"},
      {"LZW", with(259, 3, {5}), "TIFF variant not read yet: compression 5"},
      {"no width", with(256, 3, {0}), "SAT_read_TIFF: Invalid image size 0x4"},
      {"huge", with(256, 4, {4000000000.0}), "SAT_read_TIFF: Invalid image size"},
      {"zero tile", with(322, 3, {0}), "SAT_read_TIFF: Invalid strip or tile layout"},
      // One entry, tag 256 of type SHORT with a count of 0 (found by fuzzing).
      {"entry without values",
       std::string("II*\0\x08\0\0\0\x01\0\0\x01\x03\0\0\0\0\0\0\0\0\0\0\0\0\0", 26),
       "SAT_read_TIFF: Tag 256 has no values"},
      {"count 0 among good entries", with(262, 3, {}), "SAT_read_TIFF: Tag 262 has no values"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IMG_report img;
    auto r = read_bytes(SAT_read_TIFF, dir, c.bytes, &img);
    EXPECT_EQ(r.rc, -1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  IMG_report img;
  std::string missing = dir.file("none.tif");
  auto r = read_capture(SAT_read_TIFF, missing, &img);
  EXPECT_EQ(r.rc, -1);
  EXPECT_EQ(r.err, "SAT_read_TIFF: Unable to open file:" + missing + "\n");
}

TEST_F(Tiff, ShortDataLeavesZerosAndWarns) {
  // The strip offset points past the end of the file.
  IMG_report img;
  TiffBuilder c(false);
  c.set(256, 3, {8});
  c.set(257, 3, {4});
  c.set(258, 3, {8});
  c.set(273, 4, {1000000});
  auto r = read_bytes(SAT_read_TIFF, dir, c.build(""), &img);
  ASSERT_EQ(r.rc, 0);
  EXPECT_NE(r.err.find("SAT_read_TIFF: Image data short"), std::string::npos) << r.err;
  EXPECT_EQ(img.data, std::vector<uint8_t>(32, 0));
}

// --- Files written by GDAL.
bool have_gdal() {
  return run_program({"/bin/sh", "-c", "command -v gdal_translate"}).status == 0;
}

// Writes a w x h (40 x 30) PGM and converts it with gdal_translate and `args`.
std::string gdal_tiff(const TempDir& dir, const std::string& name,
                      const std::vector<std::string>& args, const std::string& px, int w = 40,
                      int h = 30) {
  write_file(dir.file("src.pgm"), "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n" + px);
  std::vector<std::string> argv = {"gdal_translate", "-q", "-of", "GTiff"};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back(dir.file("src.pgm"));
  argv.push_back(dir.file(name));
  RunOptions opt;
  opt.env["GDAL_PAM_ENABLED"] = "NO";
  std::vector<std::string> full = {"/usr/bin/env"};
  full.insert(full.end(), argv.begin(), argv.end());
  RunResult r = run_program(full, opt);
  EXPECT_EQ(r.status, 0) << r.err;
  return dir.file(name);
}

TEST_F(Tiff, GdalGeographicLayoutsReadAlike) {
  if (!have_gdal()) GTEST_SKIP() << "gdal_translate not installed";
  const std::string px = pattern(40, 30);
  const std::vector<std::string> geo = {"-a_srs", "EPSG:4326", "-a_ullr", "-130", "55", "-126",
                                        "52"};
  struct Case {
    const char* what;
    std::vector<std::string> co;
  } cases[] = {
      {"one strip", {}},
      {"several strips", {"-co", "BLOCKYSIZE=7"}},
      {"tiles", {"-co", "TILED=YES", "-co", "BLOCKXSIZE=16", "-co", "BLOCKYSIZE=16"}},
      {"PackBits strips", {"-co", "COMPRESS=PACKBITS", "-co", "BLOCKYSIZE=4"}},
      {"PackBits tiles", {"-co", "COMPRESS=PACKBITS", "-co", "TILED=YES", "-co", "BLOCKXSIZE=16",
                          "-co", "BLOCKYSIZE=16"}},
      {"big-endian", {"-co", "ENDIANNESS=BIG"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = geo;
    args.insert(args.end(), c.co.begin(), c.co.end());
    std::string path = gdal_tiff(dir, "geo.tif", args, px);
    IMG_report img;
    auto r = read_capture(SAT_read_TIFF, path, &img);
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(as_string(img), px);
    EXPECT_EQ(img.domain.proj, 2);
    EXPECT_NEAR(img.domain.dx, 0.1, 1e-6);
    EXPECT_NEAR(img.domain.dy, 0.1, 1e-6);
    EXPECT_NEAR(img.domain.clat, 53.5, 1e-4);
    EXPECT_NEAR(img.domain.clon, -128.0, 1e-4);
  }
}

// The grid centre is the middle of the raster for odd sizes too: the same
// point as GDAL's own "Center" within a hundredth of a pixel.
TEST_F(Tiff, GdalCentreOfOddSizes) {
  if (!have_gdal()) GTEST_SKIP() << "gdal_translate not installed";
  struct Case {
    int w, h;
  } cases[] = {{41, 31}, {3, 5}, {40, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    std::string path = gdal_tiff(dir, "odd.tif",
                                 {"-a_srs", "EPSG:4326", "-a_ullr", "-130", "55", std::to_string(-130 + 0.1 * c.w),
                                  std::to_string(55 - 0.1 * c.h)},
                                 pattern(c.w, c.h), c.w, c.h);
    RunResult info = run_program({"/usr/bin/env", "gdalinfo", path});
    ASSERT_EQ(info.status, 0) << info.err;
    size_t at = info.out.find("Center      (");
    ASSERT_NE(at, std::string::npos) << info.out;
    double lon = 0, lat = 0;
    ASSERT_EQ(sscanf(info.out.c_str() + at, "Center ( %lf, %lf)", &lon, &lat), 2) << info.out.substr(at, 60);
    IMG_report img;
    auto r = read_capture(SAT_read_TIFF, path, &img);
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_NEAR(img.domain.clon, lon, 0.01 * 0.1);
    EXPECT_NEAR(img.domain.clat, lat, 0.01 * 0.1);
  }
}

// A GeoTIFF in a projection the reader does not handle (UTM) drawn on a
// map domain: a warning, and the pixels on their own grid, not an empty map.
TEST_F(Tiff, UnnavigatedImageIsDrawnOnItsOwnGrid) {
  if (!have_gdal()) GTEST_SKIP() << "gdal_translate not installed";
  const std::string px = pattern(40, 30);
  std::string path =
      gdal_tiff(dir, "utm.tif", {"-a_srs", "EPSG:32615", "-a_ullr", "400000", "5000000", "440000", "4970000"}, px);
  RunResult r = run_sat({"-ba", "-input", "tiff", "-pd", "us", "-pl", "none", "-of", "img:" + dir.file("out"), path});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("SAT_plot_frame: " + path + " has no navigation: drawn on its own grid"), std::string::npos)
      << r.err;
  std::string out = read_file(dir.file("out"));
  ASSERT_GE(out.size(), px.size());
  EXPECT_EQ(out.substr(out.size() - px.size()), px);
}

TEST_F(Tiff, GdalMercatorGrids) {
  if (!have_gdal()) GTEST_SKIP() << "gdal_translate not installed";
  const std::string px = pattern(40, 30);
  struct Case {
    const char* srs;
    double plon;
    double e2;
  } cases[] = {
      {"+proj=merc +lon_0=-100 +datum=WGS84 +units=m +no_defs", -100.0, kE2},
      {"EPSG:3395", 0.0, kE2},
      {"EPSG:3857", 0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.srs);
    // 40 x 30 pixels of 100 km with the grid centre on the equator.
    std::string path = gdal_tiff(
        dir, "merc.tif",
        {"-a_srs", c.srs, "-a_ullr", "-2000000", "1500000", "2000000", "-1500000"}, px);
    IMG_report img;
    auto r = read_capture(SAT_read_TIFF, path, &img);
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(as_string(img), px);
    EXPECT_EQ(img.domain.proj, 3);
    EXPECT_FLOAT_EQ(img.domain.plon, float(c.plon));
    EXPECT_NEAR(img.domain.dx, kSphere, 1e-5);
    EXPECT_NEAR(img.domain.dy, kSphere / (1 - c.e2), 1e-5);
    EXPECT_NEAR(img.domain.clat, 0.0, 1e-3);
    EXPECT_NEAR(img.domain.clon, c.plon, 1e-3);
  }
}

TEST_F(Tiff, GdalMercatorAwayFromTheEquator) {
  if (!have_gdal()) GTEST_SKIP() << "gdal_translate not installed";
  // Centred on 40N 100W: 4838471.398 m is the WGS 84 Mercator northing of 40N.
  std::string path = gdal_tiff(dir, "merc40.tif",
                               {"-a_srs", "+proj=merc +lon_0=-100 +datum=WGS84 +units=m +no_defs",
                                "-a_ullr", "-2000000", "6338471.398", "2000000", "3338471.398"},
                               pattern(40, 30));
  IMG_report img;
  auto r = read_capture(SAT_read_TIFF, path, &img);
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_NEAR(img.domain.clat, 40.0, 1e-4);
  EXPECT_NEAR(img.domain.clon, -100.0, 1e-4);
  const double s2 = std::pow(std::sin(40.0 * M_PI / 180.0), 2);
  EXPECT_NEAR(img.domain.dy, kSphere * (1 - kE2 * s2) / (1 - kE2), 1e-5);
}

TEST_F(Tiff, GdalFilesThatAreRefused) {
  if (!have_gdal()) GTEST_SKIP() << "gdal_translate not installed";
  const std::string px = pattern(40, 30);
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"-ot", "UInt16"}, "TIFF variant not read yet: 16-bit samples"},
      {{"-co", "COMPRESS=LZW"}, "TIFF variant not read yet: compression 5"},
      {{"-co", "COMPRESS=DEFLATE"}, "TIFF variant not read yet: compression 8"},
      {{"-b", "1", "-b", "1", "-b", "1"}, "TIFF variant not read yet: 3 samples per pixel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::string path = gdal_tiff(dir, "bad.tif", c.args, px);
    IMG_report img;
    auto r = read_capture(SAT_read_TIFF, path, &img);
    EXPECT_EQ(r.rc, -1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

TEST_F(Tiff, FuzzedFilesNeverCrash) {
  const std::string px = pattern(24, 16);
  std::string geo = geographic_tiff(false, 24, 16, px);
  std::string geo_big = geographic_tiff(true, 24, 16, px);
  TiffBuilder b(false);
  b.set(256, 3, {24});
  b.set(257, 3, {16});
  b.set(258, 3, {8});
  b.set(259, 3, {32773});
  b.set(322, 3, {16});
  b.set(323, 3, {16});
  b.set(324, 4, {8, 8});
  b.set(325, 4, {40, 40});
  b.set(34264, 12, {100000, 0, 0, -2000000, 0, -100000, 0, 1500000, 0, 0, 0, 0, 0, 0, 0, 1});
  b.set(34735, 3, {1, 1, 0, 2, 3075, 0, 1, 7, 3088, 34736, 1, 0});
  b.set(34736, 12, {-100.0});
  std::string tiled = b.build(std::string("\xfe\x07\x80\x02\x01\x02\x03", 7) + std::string(33, 'a'));
  // Damage lands mostly in the directory and its values, after the pixels.
  readers::fuzz_reader(SAT_read_TIFF, {geo, geo_big, tiled}, 150, 3355, 0);
}

}  // namespace
