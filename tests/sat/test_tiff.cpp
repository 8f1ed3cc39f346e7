// TIFF/GeoTIFF reader: files built here byte by byte, files written with
// GDAL's library and gdal_translate (layouts, compressions, sample types,
// coordinate systems), the shipped samples; placement checked against
// GDAL's own gdaltransform and gdalwarp; display stretch; refusals, bad
// input and a fuzz.
#include <cpl_conv.h>
#include <gdal.h>
#include <ogr_srs_api.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/mess.h"
#include "geo/maptran.h"
#include "sat/crs_nav.h"
#include "image/img_tool.h"
#include "sat/reader_support.h"
#include "sat/tiff.h"
#include "support/test_support.h"

using readers::read_bytes;
using readers::read_capture;

namespace {

int read_tiff(const char* name, IMG_report* image) { return SAT_read_TIFF(name, image); }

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

std::string as_string(const IMG_report& img) { return std::string(img.data.begin(), img.data.end()); }

class Tiff : public testing::Test {
 protected:
  void SetUp() override { MESS_reset(); }
  void TearDown() override {
    MESS_reset();
    SAT_set_tiff_range(0, 0);
  }
  TempDir dir;
};

TEST_F(Tiff, HandBuiltFiles) {
  const std::string px = pattern(600, 300);
  for (bool big : {false, true}) {
    SCOPED_TRACE(big);
    IMG_report img;
    auto r = read_bytes(read_tiff, dir, geographic_tiff(big, 600, 300, px), &img);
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
  // PackBits: a run of three 7s, a no-op byte, a literal of three, a run of
  // seven 9s (six used).
  TiffBuilder b(false);
  b.set(256, 3, {6});
  b.set(257, 3, {2});
  b.set(258, 3, {8});
  b.set(259, 3, {32773});
  b.text(271, "Skyloom");
  b.text(272, "Camera");
  b.text(306, "2005:07:04 12:30:00");
  IMG_report img;
  auto r = read_bytes(read_tiff, dir, b.build(std::string("\xfe\x07\x80\x02\x01\x02\x03\xfb\x09", 9)), &img);
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(as_string(img), std::string("\x07\x07\x07\x01\x02\x03", 6) + std::string(6, '\x09'));
  EXPECT_STREQ(img.info, "Skyloom Camera");
  EXPECT_EQ(img.date.year, 2005);
  EXPECT_EQ(img.date.month, 7);
  EXPECT_EQ(img.date.day, 4);
  EXPECT_EQ(img.date.hour, 12);
  EXPECT_EQ(img.date.min, 30);
  EXPECT_EQ(img.date.sec, 0);
  EXPECT_NE(img.datim[0], '\0');
  EXPECT_EQ(img.domain.proj, -9999);  // no georeference
  EXPECT_TRUE(img.crs.empty());
}

TEST_F(Tiff, BadInputGivesOneClearMessage) {
  std::string good = geographic_tiff(false, 8, 4, pattern(8, 4));
  std::string bad_ifd = good;
  bad_ifd[4] = char(0xf0);
  bad_ifd[7] = 0x7f;
  TiffBuilder far(false);
  far.set(256, 3, {8});
  far.set(257, 3, {4});
  far.set(258, 3, {8});
  far.set(273, 4, {1000000});
  // 20000 samples a pixel in one strip: over a gigabyte a row for GDAL to decode at once.
  TiffBuilder huge(false);
  huge.set(256, 3, {65000});
  huge.set(257, 3, {12});
  huge.set(258, 3, {8});
  huge.set(277, 3, {20000});
  huge.set(278, 3, {12});
  huge.set(284, 3, {1});
  TiffBuilder wide(false);
  wide.set(256, 3, {0});
  wide.set(257, 3, {4});
  wide.set(258, 3, {8});
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"not a TIFF", "GIF89a........", "Not a TIFF file"},
      {"empty", "", "Not a TIFF file"},
      {"directory outside", bad_ifd, "SAT_read_TIFF: "},
      {"directory cut", good.substr(0, 30), "SAT_read_TIFF: "},
      {"no width", wide.build(pattern(8, 4)), "SAT_read_TIFF: "},
      // GDAL refuses data it cannot read where the old reader left zeros.
      {"strip past the end", far.build(""), "SAT_read_TIFF: "},
      {"BigTIFF header only", std::string("II+\0\x08\0\0\0", 8), "SAT_read_TIFF: "},
      {"strip of gigabytes", huge.build(pattern(8, 4)), "SAT_read_TIFF: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IMG_report img;
    auto r = read_bytes(read_tiff, dir, c.bytes, &img);
    EXPECT_EQ(r.rc, -1);
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(img.data.empty());
  }
  {
    // Refused before GDAL allocates the strip, saying why.
    IMG_report img;
    auto r = read_bytes(read_tiff, dir, huge.build(pattern(8, 4)), &img);
    EXPECT_NE(r.err.find("one strip or tile would decode to"), std::string::npos) << "[" << r.err << "]";
  }
  IMG_report img;
  std::string missing = dir.file("none.tif");
  auto r = read_capture(read_tiff, missing, &img);
  EXPECT_EQ(r.rc, -1);
  EXPECT_EQ(r.err, "SAT_read_TIFF: Unable to open file:" + missing + "\n");
}

// --- Files written through GDAL's library.
struct GdalFile {
  int w = 40, h = 30;
  GDALDataType type = GDT_Byte;
  int bands = 1;
  std::vector<double> values;  // w * h per band, band after band
  std::string srs;             // "" for none
  double gt[6] = {0, 1, 0, 0, 0, -1};
  std::vector<std::string> options;
  double nodata = NAN;
  bool has_nodata = false;
  std::map<std::string, std::string> band_metadata;
  std::map<std::string, std::string> metadata;
  bool rgb = false;
};

void write_gdal(const std::string& path, const GdalFile& f) {
  GDALAllRegister();
  GDALDriverH drv = GDALGetDriverByName("GTiff");
  ASSERT_NE(drv, nullptr);
  std::vector<const char*> opts;
  for (const std::string& o : f.options) opts.push_back(o.c_str());
  if (f.rgb) opts.push_back("PHOTOMETRIC=RGB");
  opts.push_back(nullptr);
  GDALDatasetH ds = GDALCreate(drv, path.c_str(), f.w, f.h, f.bands, f.type, const_cast<char**>(opts.data()));
  ASSERT_NE(ds, nullptr);
  if (!f.srs.empty()) {
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    ASSERT_EQ(OSRSetFromUserInput(srs, f.srs.c_str()), OGRERR_NONE) << f.srs;
    char* wkt = nullptr;
    OSRExportToWkt(srs, &wkt);
    GDALSetProjection(ds, wkt);
    CPLFree(wkt);
    OSRDestroySpatialReference(srs);
    GDALSetGeoTransform(ds, const_cast<double*>(f.gt));
  }
  for (const auto& [k, v] : f.metadata) GDALSetMetadataItem(ds, k.c_str(), v.c_str(), nullptr);
  for (int b = 1; b <= f.bands; ++b) {
    GDALRasterBandH band = GDALGetRasterBand(ds, b);
    if (f.has_nodata) GDALSetRasterNoDataValue(band, f.nodata);
    for (const auto& [k, v] : f.band_metadata) GDALSetMetadataItem(band, k.c_str(), v.c_str(), nullptr);
    std::vector<double> plane(f.values.begin() + long(size_t(b - 1) * f.w * f.h),
                              f.values.begin() + long(size_t(b) * f.w * f.h));
    ASSERT_EQ(GDALRasterIO(band, GF_Write, 0, 0, f.w, f.h, plane.data(), f.w, f.h, GDT_Float64, 0, 0), CE_None);
  }
  GDALClose(ds);
}

GdalFile byte_pattern(int w, int h) {
  GdalFile f;
  f.w = w;
  f.h = h;
  for (unsigned char c : pattern(w, h)) f.values.push_back(c);
  return f;
}

// The position GDAL gives the centre of pixel (col, row): longitude and
// latitude from gdaltransform.
bool gdal_lonlat(const std::string& path, const std::vector<std::pair<double, double>>& px,
                 std::vector<std::pair<double, double>>* out) {
  std::string in;
  for (auto [c, r] : px) in += std::to_string(c + 0.5) + " " + std::to_string(r + 0.5) + "\n";
  RunOptions opt;
  opt.input = in;
  RunResult r = run_program({"/usr/bin/env", "gdaltransform", "-t_srs", "+proj=longlat +datum=WGS84", path}, opt);
  if (r.status != 0) return false;
  std::istringstream s(r.out);
  out->clear();
  std::string line;
  while (std::getline(s, line)) {
    double lon = NAN, lat = NAN;
    if (sscanf(line.c_str(), "%lf %lf", &lon, &lat) != 2) lon = lat = NAN;  // "transformation failed."
    out->push_back({lon, lat});
  }
  return out->size() == px.size();
}

// Where our reader puts the centres of a grid of pixels, against GDAL;
// returns the worst difference in pixels.
double placement_error(const std::string& path, const IMG_report& img) {
  std::vector<std::pair<double, double>> px, ll;
  for (int j = 0; j <= 4; ++j)
    for (int i = 0; i <= 4; ++i) px.push_back({(img.width - 1) * i / 4.0, (img.height - 1) * j / 4.0});
  if (!gdal_lonlat(path, px, &ll)) return 1e9;
  double worst = 0.0;
  int probed = 0;
  for (size_t k = 0; k < px.size(); ++k) {
    const double lon = ll[k].first, lat = ll[k].second;
    if (!std::isfinite(lon) || std::fabs(lat) > 90) continue;
    float l = -9999, e = -9999;
    if (!img.crs.empty()) {
      uint8_t ok = 0;
      SAT_crs_locate(img, 1, &lat, &lon, &l, &e, &ok);
      if (!ok) return 1e9;
    } else {
      MAP_domain(&img.domain);
      float x, y;
      if (!MAP_tran(float(lat), float(lon), &x, &y) || MAP_grid_untran(x, y, &e, &l) < 0) return 1e9;
    }
    worst = std::max({worst, std::fabs(e - px[k].first), std::fabs(l - px[k].second)});
    ++probed;
  }
  return probed >= 4 ? worst : 1e9;
}

TEST_F(Tiff, LayoutsAndCompressionsReadAlike) {
  GdalFile f = byte_pattern(40, 30);
  f.srs = "EPSG:4326";
  const double gt[6] = {-130, 0.1, 0, 55, 0, -0.1};
  std::copy(gt, gt + 6, f.gt);
  const std::string px = pattern(40, 30);
  struct Case {
    const char* what;
    std::vector<std::string> co;
  } cases[] = {
      {"one strip", {}},
      {"several strips", {"BLOCKYSIZE=7"}},
      {"tiles", {"TILED=YES", "BLOCKXSIZE=16", "BLOCKYSIZE=16"}},
      {"PackBits", {"COMPRESS=PACKBITS", "BLOCKYSIZE=4"}},
      {"LZW tiles", {"COMPRESS=LZW", "TILED=YES", "BLOCKXSIZE=16", "BLOCKYSIZE=16"}},
      {"Deflate", {"COMPRESS=DEFLATE", "PREDICTOR=2"}},
      {"ZSTD", {"COMPRESS=ZSTD"}},
      {"big-endian", {"ENDIANNESS=BIG"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    f.options = c.co;
    write_gdal(dir.file("geo.tif"), f);
    IMG_report img;
    auto r = read_capture(read_tiff, dir.file("geo.tif"), &img);
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(as_string(img), px);
    EXPECT_EQ(img.domain.proj, 2);
    EXPECT_NEAR(img.domain.clat, 53.5, 1e-4);
    EXPECT_NEAR(img.domain.clon, -128.0, 1e-4);
  }
  // JPEG is lossy: close, not equal. A smooth ramp keeps it close.
  for (size_t i = 0; i < f.values.size(); ++i) f.values[i] = double((i % 40) * 5);
  f.options = {"COMPRESS=JPEG"};
  write_gdal(dir.file("jpeg.tif"), f);
  IMG_report img;
  auto r = read_capture(read_tiff, dir.file("jpeg.tif"), &img);
  ASSERT_EQ(r.rc, 0) << r.err;
  double diff = 0;
  for (size_t i = 0; i < f.values.size(); ++i) diff += std::fabs(img.data[i] - f.values[i]);
  EXPECT_LT(diff / double(f.values.size()), 3.0);
}

// Each coordinate system: one of the map module's projections gets its
// domain, any other is located through PROJ; either way every probed pixel
// lands where GDAL puts it, to a twentieth of a pixel.
TEST_F(Tiff, PlacedWhereGdalPlacesThem) {
  struct Case {
    const char* srs;
    double gt[6];
    int proj;  // -9999: located through PROJ
  } cases[] = {
      {"EPSG:4326", {-130, 0.1, 0, 55, 0, -0.1}, 2},
      {"+proj=merc +lon_0=-100 +R=6371220 +units=m", {-2000000, 100000, 0, 5000000, 0, -100000}, 3},
      // Pixels of 10 m are finer than the map module's single precision
      // places to a twentieth of a pixel: through PROJ.
      {"EPSG:3857", {-11900000, 9.55, 0, 4810000, 0, -9.55}, -9999},
      {"EPSG:3857", {-11900000, 5000, 0, 4810000, 0, -5000}, 3},
      {"+proj=stere +lat_0=90 +lat_ts=60 +lon_0=-105 +R=6371220 +units=m",
       {-1000000, 25000, 0, -2000000, 0, -25000}, 1},
      {"+proj=stere +lat_0=-90 +lat_ts=-71 +lon_0=0 +R=6371220 +units=m", {-1000000, 25000, 0, 1000000, 0, -25000}, 1},
      {"+proj=lcc +lat_1=33 +lat_2=45 +lat_0=40 +lon_0=-96 +R=6371220 +units=m",
       {-1000000, 20000, 0, 500000, 0, -20000}, 4},
      {"+proj=geos +h=35786023 +lon_0=-75 +sweep=x +ellps=GRS80 +units=m", {-1500000, 10000, 0, 4000000, 0, -10000}, 9},
      {"+proj=geos +h=35785831 +lon_0=0 +ellps=WGS84 +units=m", {-1500000, 3000, 0, 4000000, 0, -3000}, 9},
      {"+proj=laea +lat_0=45 +lon_0=10 +R=6371220 +units=m", {-500000, 10000, 0, 500000, 0, -10000}, 8},
      // Not the module's projections, or not on its earth: through PROJ.
      {"EPSG:3413", {-1000000, 25000, 0, -1000000, 0, -25000}, -9999},
      {"EPSG:32618", {400000, 30, 0, 2700000, 0, -30}, -9999},
      {"EPSG:2263", {980000, 100, 0, 200000, 0, -100}, -9999},
      {"+proj=merc +lon_0=-100 +datum=WGS84 +units=m", {-2000000, 100000, 0, 5000000, 0, -100000}, -9999},
      // A rotated grid is not a domain either.
      {"EPSG:4326", {-130, 0.1, 0.01, 55, 0.01, -0.1}, -9999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.srs << " " << c.gt[1]);
    GdalFile f = byte_pattern(40, 30);
    f.srs = c.srs;
    std::copy(c.gt, c.gt + 6, f.gt);
    write_gdal(dir.file("crs.tif"), f);
    IMG_report img;
    auto r = read_capture(read_tiff, dir.file("crs.tif"), &img);
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(img.domain.proj, c.proj);
    EXPECT_EQ(img.crs.empty(), c.proj != -9999);
    EXPECT_LT(placement_error(dir.file("crs.tif"), img), 0.05);
  }
  // Pixel-is-point files give their tie point to a pixel centre.
  GdalFile f = byte_pattern(40, 30);
  f.srs = "EPSG:4326";
  const double gt[6] = {-130, 0.1, 0, 55, 0, -0.1};
  std::copy(gt, gt + 6, f.gt);
  f.metadata["AREA_OR_POINT"] = "Point";
  write_gdal(dir.file("point.tif"), f);
  IMG_report img;
  ASSERT_EQ(read_capture(read_tiff, dir.file("point.tif"), &img).rc, 0);
  EXPECT_NEAR(img.domain.clat, 53.5, 1e-4);
  EXPECT_NEAR(img.domain.clon, -128.0, 1e-4);
}

TEST_F(Tiff, ShippedSamples) {
  struct Case {
    const char* file;
    int w, h;
    int values;  // distinct display values at least
  } cases[] = {
      // shade.tif holds zeros and its nodata value only, RGBA.uint16.tif one
      // value and its alpha band: their structure is the missing pixels.
      {"shade.tif", 1024, 1024, 2}, {"goes.tif", 542, 542, 50}, {"rgb_lzw.tif", 791, 718, 50},
      {"RGBA.uint16.tif", 634, 411, 2}, {"cogeo.tif", 1024, 1024, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = test_data(std::string("geotiff/") + c.file);
    IMG_report img;
    auto r = read_capture(read_tiff, path, &img);
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(img.width, c.w);
    EXPECT_EQ(img.height, c.h);
    EXPECT_EQ(img.data.size(), size_t(c.w) * c.h);
    std::vector<int> seen(256, 0);
    for (uint8_t v : img.data) seen[v] = 1;
    EXPECT_GE(std::count(seen.begin(), seen.end(), 1), c.values);
    EXPECT_LT(placement_error(path, img), 0.05);
  }
}

// Wide and floating samples: the stretch of the file's 2nd-98th percentile,
// a stated valid range, or the plot parameter's range; nodata and NaN
// missing (0); the file's value under the cursor with scale and offset.
TEST_F(Tiff, WideAndFloatingSamplesAreStretched) {
  const int w = 64, h = 48;
  auto expected = [](double x, double lo, double hi) {
    return int(std::lround(std::clamp(1.0 + 254.0 * (x - lo) / (hi - lo), 1.0, 255.0)));
  };
  // Independent percentiles: the whole sorted list.
  auto pct = [](std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[size_t(q * double(v.size() - 1) + 0.5)];
  };
  struct Case {
    const char* what;
    GDALDataType type;
    const char* srs;
    double scale;  // of the pattern
    double offset;
  } cases[] = {
      {"UInt16 polar stereographic", GDT_UInt16, "EPSG:3413", 37.0, 1000.0},
      {"Int16", GDT_Int16, "EPSG:4326", -11.0, 200.0},
      {"Float32 polar stereographic", GDT_Float32, "+proj=stere +lat_0=90 +lat_ts=60 +lon_0=-105 +R=6371220", 0.013, -2.5},
      {"Float64", GDT_Float64, "EPSG:32618", 1e-4, 280.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GdalFile f;
    f.w = w;
    f.h = h;
    f.type = c.type;
    f.srs = c.srs;
    const double gt[6] = {c.srs[0] == 'E' && c.srs[5] == '4' ? -100.0 : -500000.0,
                          c.srs[5] == '4' ? 0.1 : 25000.0, 0, c.srs[5] == '4' ? 50.0 : -1500000.0, 0,
                          c.srs[5] == '4' ? -0.1 : -25000.0};
    std::copy(gt, gt + 6, f.gt);
    std::vector<double> valid;
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) {
        // A smooth field with a few outliers the percentiles cut off.
        double v = c.offset + c.scale * ((i * 3 + j * 5) % 200);
        if (i == 5 && j % 7 == 0) v = c.offset + c.scale * 5000;
        f.values.push_back(v);
      }
    const bool floating = c.type == GDT_Float32 || c.type == GDT_Float64;
    f.has_nodata = true;
    f.nodata = floating ? NAN : c.offset;  // the first pixel's value for integers
    if (floating) f.values[10] = NAN;
    for (double v : f.values)
      if (!std::isnan(v) && v != f.nodata) valid.push_back(c.type == GDT_Float32 ? double(float(v)) : v);
    write_gdal(dir.file("wide.tif"), f);

    IMG_report img;
    auto r = read_capture(read_tiff, dir.file("wide.tif"), &img);
    ASSERT_EQ(r.rc, 0) << r.err;
    const double lo = pct(valid, 0.02), hi = pct(valid, 0.98);
    int off = 0, bad = 0;
    std::vector<int> seen(256, 0);
    for (size_t i = 0; i < f.values.size(); ++i) {
      const double v = c.type == GDT_Float32 ? double(float(f.values[i])) : f.values[i];
      if (std::isnan(v) || v == f.nodata) {
        bad += img.data[i] != 0;
        continue;
      }
      seen[img.data[i]] = 1;
      off += std::abs(int(img.data[i]) - expected(v, lo, hi)) > 1;
    }
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(off, 0);
    EXPECT_GT(std::count(seen.begin(), seen.end(), 1), 100);  // structure, not black or white
    double value = 0;
    ASSERT_EQ(SAT_tiff_pixel_value(3, 2, &value), 1);
    EXPECT_NEAR(value, f.values[2 * w + 3], std::fabs(f.values[2 * w + 3]) * 1e-6);
    EXPECT_EQ(SAT_tiff_pixel_value(0, 0, &value), floating ? 1 : 0);
    EXPECT_EQ(SAT_tiff_pixel_value(w, 0, &value), 0);

    // The plot parameter's range wins over the file's.
    SAT_set_tiff_range(c.offset, c.offset + c.scale * 100);
    ASSERT_EQ(read_capture(read_tiff, dir.file("wide.tif"), &img).rc, 0);
    const double rlo = std::min(c.offset, c.offset + c.scale * 100), rhi = std::max(c.offset, c.offset + c.scale * 100);
    if (c.scale > 0) {
      const double v = f.values[size_t(2 * w + 3)];
      EXPECT_EQ(img.data[size_t(2 * w + 3)], expected(v, rlo, rhi));
    }
    SAT_set_tiff_range(0, 0);
  }
  // A stated valid range, and a scale and offset applied to the value.
  GdalFile f;
  f.w = w;
  f.h = h;
  f.type = GDT_UInt16;
  for (int i = 0; i < w * h; ++i) f.values.push_back(i % 1000);
  f.band_metadata["valid_range"] = "0,2000";
  write_gdal(dir.file("valid.tif"), f);
  IMG_report img;
  ASSERT_EQ(read_capture(read_tiff, dir.file("valid.tif"), &img).rc, 0);
  EXPECT_EQ(img.data[500], expected(500, 0, 2000));
  EXPECT_EQ(img.data[999], expected(999, 0, 2000));
}

// RGB pixels show as their luminance; palette pixels as that of their colour.
TEST_F(Tiff, RgbAndPaletteAsLuminance) {
  GdalFile f;
  f.w = 4;
  f.h = 2;
  f.bands = 3;
  f.rgb = true;
  const int rgb[3][8] = {{255, 0, 0, 10, 200, 0, 30, 0}, {0, 255, 0, 20, 100, 0, 60, 0}, {0, 0, 255, 30, 50, 0, 90, 0}};
  for (auto& band : rgb)
    for (int v : band) f.values.push_back(v);
  f.has_nodata = true;
  f.nodata = 0;
  write_gdal(dir.file("rgb.tif"), f);
  IMG_report img;
  auto r = read_capture(read_tiff, dir.file("rgb.tif"), &img);
  ASSERT_EQ(r.rc, 0) << r.err;
  for (int i = 0; i < 8; ++i) {
    const double y = 0.299 * rgb[0][i] + 0.587 * rgb[1][i] + 0.114 * rgb[2][i];
    EXPECT_EQ(img.data[size_t(i)], int(std::lround(y))) << i;
  }
  double v = 0;
  EXPECT_EQ(SAT_tiff_pixel_value(5, 0, &v), 0);  // every band nodata: missing
  ASSERT_EQ(SAT_tiff_pixel_value(0, 0, &v), 1);  // one band nodata: still a pixel
  EXPECT_NEAR(v, 0.299 * 255, 1e-9);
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
  readers::fuzz_reader(read_tiff, {geo, geo_big, tiled}, 150, 3355, 0);
}

}  // namespace

namespace {

// The display value our reader gives a pixel GDAL warped: bands of the
// warped file at one pixel, and whether its mask says missing.
struct Expect {
  bool wide = false;  // stretched by range lo..hi
  double lo = 0, hi = 1;
  bool zero_is_one = false;  // 8-bit files with missing pixels show valid 0 as 1
};

std::vector<uint8_t> warped_display(const std::string& path, const Expect& x, int* w, int* h) {
  std::vector<uint8_t> out;
  GDALDatasetH ds = GDALOpen(path.c_str(), GA_ReadOnly);
  if (!ds) return out;
  *w = GDALGetRasterXSize(ds);
  *h = GDALGetRasterYSize(ds);
  const size_t n = size_t(*w) * size_t(*h);
  int r = 0, g = 0, b = 0, a = 0;
  for (int i = 1; i <= GDALGetRasterCount(ds); ++i) {
    const GDALColorInterp ci = GDALGetRasterColorInterpretation(GDALGetRasterBand(ds, i));
    if (ci == GCI_AlphaBand) a = i;
    if (ci == GCI_RedBand) r = i;
    if (ci == GCI_GreenBand) g = i;
    if (ci == GCI_BlueBand) b = i;
  }
  std::vector<int> bands = r && g && b ? std::vector<int>{r, g, b} : std::vector<int>{1};
  std::vector<std::vector<double>> v(bands.size(), std::vector<double>(n));
  std::vector<std::vector<uint8_t>> m(bands.size(), std::vector<uint8_t>(n));
  for (size_t k = 0; k < bands.size(); ++k) {
    GDALRasterBandH band = GDALGetRasterBand(ds, bands[k]);
    if (GDALRasterIO(band, GF_Read, 0, 0, *w, *h, v[k].data(), *w, *h, GDT_Float64, 0, 0) != CE_None ||
        GDALRasterIO(GDALGetMaskBand(band), GF_Read, 0, 0, *w, *h, m[k].data(), *w, *h, GDT_Byte, 0, 0) != CE_None) {
      GDALClose(ds);
      return {};
    }
  }
  // gdalwarp's alpha band says where the source had no data (or none).
  std::vector<double> alpha(n, 255.0);
  if (a && GDALRasterIO(GDALGetRasterBand(ds, a), GF_Read, 0, 0, *w, *h, alpha.data(), *w, *h, GDT_Float64, 0, 0) != CE_None)
    alpha.assign(n, 255.0);
  GDALClose(ds);
  out.assign(n, 0);
  for (size_t i = 0; i < n; ++i) {
    if (alpha[i] == 0.0) continue;
    bool all_masked = true;
    for (auto& mk : m) all_masked = all_masked && mk[i] == 0;
    if (all_masked) continue;
    const double y = bands.size() == 3 ? 0.299 * v[0][i] + 0.587 * v[1][i] + 0.114 * v[2][i] : v[0][i];
    if (x.wide) {
      out[i] = uint8_t(std::lround(std::clamp(1.0 + 254.0 * (y - x.lo) / (x.hi - x.lo), 1.0, 255.0)));
    } else {
      out[i] = uint8_t(std::lround(y));
      if (x.zero_is_one && out[i] == 0) out[i] = 1;
    }
  }
  return out;
}

// Centre longitude/latitude of a file and the size of its pixels there in
// degrees, from GDAL.
bool file_centre(const std::string& path, double* lon, double* lat, double* dlon, double* dlat) {
  GDALDatasetH ds = GDALOpen(path.c_str(), GA_ReadOnly);
  if (!ds) return false;
  const double cx = GDALGetRasterXSize(ds) / 2, cy = GDALGetRasterYSize(ds) / 2;
  GDALClose(ds);
  std::vector<std::pair<double, double>> ll;
  if (!gdal_lonlat(path, {{cx, cy}, {cx + 1, cy}, {cx, cy + 1}}, &ll)) return false;
  *lon = ll[0].first;
  *lat = ll[0].second;
  *dlon = std::max(std::fabs(ll[1].first - ll[0].first), std::fabs(ll[2].first - ll[0].first));
  *dlat = std::max(std::fabs(ll[1].second - ll[0].second), std::fabs(ll[2].second - ll[0].second));
  return std::isfinite(*dlon) && *dlon > 0 && *dlat > 0;
}

}  // namespace

// Each sample (and a 16-bit and a floating file made here, both polar
// stereographic) remapped nearest-neighbour onto a lat/lon grid by the
// program, against gdalwarp -r near onto the same grid: at least 97% of the
// pixels equal gdalwarp's or a neighbour's.
TEST_F(Tiff, RemapAgreesWithGdalwarp) {
  struct Case {
    std::string file;
    Expect expect;
    double zoom = 1;  // output pixels of that many file pixels
    int w = 160, h = 120;  // the output grid
  };
  std::vector<Case> cases = {
      {test_data("geotiff/shade.tif"), {false, 0, 1, true}},
      {test_data("geotiff/goes.tif"), {}},
      {test_data("geotiff/rgb_lzw.tif"), {false, 0, 1, true}},
      {test_data("geotiff/RGBA.uint16.tif"), {true, 9000, 11000}},
      // Pixels of 0.6 m are below what single-precision latitudes and
      // longitudes resolve (about 1 m at 128E): output pixels of sixteen
      // and a half of them come from the overview of factor 16, for the
      // program as for gdalwarp.
      {test_data("geotiff/cogeo.tif"), {}, 16.5, 56, 56},
  };
  // Made here: a field with sharp edges, so a misplaced pixel shows.
  for (auto [type, srs] : {std::pair<GDALDataType, const char*>{GDT_UInt16, "EPSG:3413"},
                           {GDT_Float32, "+proj=stere +lat_0=90 +lat_ts=60 +lon_0=-105 +R=6371220"}}) {
    GdalFile f;
    f.w = 120;
    f.h = 90;
    f.type = type;
    f.srs = srs;
    const double gt[6] = {-600000, 10000, 0, -1500000, 0, -10000};
    std::copy(gt, gt + 6, f.gt);
    for (int j = 0; j < f.h; ++j)
      for (int i = 0; i < f.w; ++i) f.values.push_back(((i / 6 + j / 5) % 2 ? 3000.0 : 1000.0) + 7.0 * ((i * 13 + j * 7) % 40));
    const std::string name = dir.file(type == GDT_UInt16 ? "u16.tif" : "f32.tif");
    write_gdal(name, f);
    cases.push_back({name, {true, 1000, 3300}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const int W = c.w, H = c.h;
    double lon, lat, dlon, dlat;
    ASSERT_TRUE(file_centre(c.file, &lon, &lat, &dlon, &dlat));
    dlon *= c.zoom;
    dlat *= c.zoom;
    char domain[200];
    snprintf(domain, sizeof domain, "ll,%.6f,%.6f,%d,%d,%.8f,%.8f", lat, lon, W, H, dlon, dlat);
    std::vector<std::string> args = {"-ba", "-pl", "none", "-ge", std::to_string(W) + "x" + std::to_string(H),
                                     "-pd", domain, "-pp", "no_pixave", "-of", "img:" + dir.file("ours.img")};
    if (c.expect.wide) {
      char range[80];
      snprintf(range, sizeof range, "no_pixave,range=%g:%g", c.expect.lo, c.expect.hi);
      args[8] = range;
    }
    args.push_back(c.file);
    std::remove(dir.file("ours.img").c_str());  // an existing output is kept, not replaced
    RunResult r = run_sat(args);
    ASSERT_EQ(r.status, 0) << r.err;
    IMG_report ours;
    ASSERT_EQ(IMG_read_zor(dir.file("ours.img").c_str(), &ours, 0), 1);
    ASSERT_EQ(ours.width, W);
    ASSERT_EQ(ours.height, H);

    char te[4][40];
    snprintf(te[0], 40, "%.10f", lon - dlon * W / 2);
    snprintf(te[1], 40, "%.10f", lat - dlat * H / 2);
    snprintf(te[2], 40, "%.10f", lon + dlon * W / 2);
    snprintf(te[3], 40, "%.10f", lat + dlat * H / 2);
    std::remove(dir.file("warp.tif").c_str());
    RunResult g = run_program({"/usr/bin/env", "gdalwarp", "-q", "-r", "near", "-dstalpha", "-t_srs",
                               "+proj=longlat +datum=WGS84", "-te", te[0], te[1], te[2], te[3], "-ts",
                               std::to_string(W), std::to_string(H), c.file, dir.file("warp.tif")});
    ASSERT_EQ(g.status, 0) << g.err;
    int gw = 0, gh = 0;
    const std::vector<uint8_t> theirs = warped_display(dir.file("warp.tif"), c.expect, &gw, &gh);
    ASSERT_EQ(gw, W);
    ASSERT_EQ(gh, H);
    int agree = 0, data = 0;
    for (int j = 0; j < H; ++j)
      for (int i = 0; i < W; ++i) {
        const uint8_t v = ours.data[size_t(j) * W + i];
        bool hit = false;
        for (int dj = -1; dj <= 1 && !hit; ++dj)
          for (int di = -1; di <= 1 && !hit; ++di) {
            const int ii = i + di, jj = j + dj;
            if (ii >= 0 && jj >= 0 && ii < W && jj < H) hit = theirs[size_t(jj) * W + ii] == v;
          }
        agree += hit;
        data += theirs[size_t(j) * W + i] != 0;
      }
    EXPECT_GE(agree, W * H * 97 / 100) << agree << " of " << W * H;
    EXPECT_GT(data, W * H / 20);  // the grid shows the image, not empty space
  }
}
