// HRIT/LRIT segment sets: the real SEVIRI IR_108, HRV and MTSAT segments
// assembled and placed where PROJ's geostationary view puts them, the box
// means of an independent reader, missing segments, small fixtures for
// pixel depths and the image data function, and bad input through the
// command line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "base/mess.h"
#include "display/sat_color.h"
#include "geo/maptran.h"
#include "image/img_tool.h"
#include "sat/hrit.h"
#include "sat/hrit_fixture.h"
#include "sat/lrit.h"
#include "support/test_support.h"

namespace {

const std::string kIr = "H-000-MSG2__-MSG2________-IR_108___-00000";
const std::string kTail10 = "___-201010111400-__";
std::string ir_name(int s) { return kIr + std::to_string(s) + kTail10; }
std::string hrv_name(int s) { return "H-000-MSG2__-MSG2________-HRV______-0000" + std::to_string(s) + kTail10; }
std::string mtsat_name(int s) {
  return "L-000-MSG2__-MTSAT1R_____-10_8_140E-00000" + std::to_string(s) + "___-200912210900-__";
}
const std::string kPro = "H-000-MSG2__-MSG2________-_________-PRO______-201010111400-__";

// What a segment file's header says, read here on its own.
struct Seg {
  std::string bytes;
  size_t total = 0;
  int bits = 0, cols = 0, lines = 0, seg = 0, first = 0, last = 0;
  int32_t cfac = 0, lfac = 0, coff = 0, loff = 0;
};

uint32_t be(const std::string& s, size_t at, int n) {
  uint32_t v = 0;
  for (int k = 0; k < n; ++k) v = v << 8 | uint8_t(s[at + size_t(k)]);
  return v;
}

Seg load(const std::string& path) {
  Seg g;
  g.bytes = read_file(path);
  g.total = be(g.bytes, 4, 4);
  for (size_t p = 0; p < g.total;) {
    const int type = uint8_t(g.bytes[p]);
    const size_t len = be(g.bytes, p + 1, 2);
    if (type == 1) {
      g.bits = uint8_t(g.bytes[p + 3]);
      g.cols = int(be(g.bytes, p + 4, 2));
      g.lines = int(be(g.bytes, p + 6, 2));
    } else if (type == 2) {
      g.cfac = int32_t(be(g.bytes, p + 35, 4));
      g.lfac = int32_t(be(g.bytes, p + 39, 4));
      g.coff = int32_t(be(g.bytes, p + 43, 4));
      g.loff = int32_t(be(g.bytes, p + 47, 4));
    } else if (type == 128) {
      g.seg = int(be(g.bytes, p + 6, 2));
      g.first = int(be(g.bytes, p + 8, 2));
      g.last = int(be(g.bytes, p + 10, 2));
    }
    p += len;
  }
  return g;
}

// The count of file row r, column c (from 0): 10-bit pixels are read as
// the four fields of a 40-bit big-endian group.
int count_at(const Seg& g, int r, int c) {
  const size_t i = size_t(r) * size_t(g.cols) + size_t(c);
  if (g.bits == 8) return uint8_t(g.bytes[g.total + i]);
  const size_t group = g.total + i / 4 * 5;
  uint64_t v = 0;
  for (int k = 0; k < 5; ++k) v = v << 8 | uint8_t(g.bytes[group + size_t(k)]);
  return int(v >> (30 - 10 * (i % 4)) & 1023);
}

// PROJ's inverse of the geostationary view on the CGMS ellipsoid (metres:
// scan angle times the height above the equator).
bool proj_inverse(const std::vector<double>& xm, const std::vector<double>& ym, double lon0,
                  std::vector<double>& lon, std::vector<double>& lat) {
  const std::string ell = "+a=6378169 +b=6356583.8";
  std::vector<std::string> argv = {"/usr/bin/cs2cs", "-f", "%.9f", "+proj=geos", "+h=35785831"};
  std::istringstream w(ell + " +lon_0=" + std::to_string(lon0) + " +sweep=y +to +proj=longlat " + ell);
  for (std::string t; w >> t;) argv.push_back(t);
  std::string in;
  char line[100];
  for (size_t k = 0; k < xm.size(); ++k) {
    snprintf(line, sizeof line, "%.4f %.4f\n", xm[k], ym[k]);
    in += line;
  }
  RunOptions opt;
  opt.input = in;
  RunResult r = run_program(argv, opt);
  if (r.status != 0) return false;
  std::istringstream out(r.out);
  for (size_t k = 0; k < xm.size(); ++k) {
    double a, b;
    std::string rest;
    if (!(out >> a >> b)) return false;
    std::getline(out, rest);
    lon.push_back(a);
    lat.push_back(b);
  }
  return true;
}

constexpr double kH = 35785831.0;
constexpr double kRad = M_PI / 180.0;

class Hrit : public testing::Test {
 protected:
  void SetUp() override {
    MESS_reset();
    HRIT_set_one_segment(0);
  }
  void TearDown() override {
    MESS_reset();
    HRIT_set_one_segment(0);
  }
  int read(const std::string& path, IMG_report* img, HRIT_values* v) {
    testing::internal::CaptureStderr();
    const int rc = SAT_read_HRIT(path.c_str(), img, v);
    err = testing::internal::GetCapturedStderr();
    return rc;
  }
  std::string err;
  TempDir dir;
};

// Every sample set: the pixel that the file holds at the centre and near
// the corners of each segment is on the assembled image where its own
// header's column and line put it (first column east and first line south
// for SEVIRI, west and north for MTSAT), and that image pixel lies within
// 0.01 degree of where PROJ puts that column and line.
TEST_F(Hrit, SamplesAreAssembledNorthUpWherePROJPutsThem) {
  if (!file_exists("/usr/bin/cs2cs")) GTEST_SKIP() << "PROJ (proj-bin) is not installed";
  // A segment of the upper HRV window, made from segment 13: segment 21 of
  // 24 (LOFF 5566 - 20 x 464) with the window's columns further west.
  std::string upper = read_file(test_data("hrit/" + hrv_name(13)));
  const size_t nav = 16 + 9 + 3, id = 16 + 9 + 51 + 64 + 10 + 3;
  ASSERT_EQ(uint8_t(upper[nav - 3]), 2);
  ASSERT_EQ(uint8_t(upper[id - 3]), 128);
  auto put32 = [&](size_t at, int32_t v) {
    for (int k = 0; k < 4; ++k) upper[at + size_t(k)] = char(uint32_t(v) >> (24 - 8 * k));
  };
  put32(nav + 40, 3500);
  put32(nav + 44, 5566 - 20 * 464);
  upper[id + 4] = 21;
  write_file(dir.file("upper"), upper);
  const std::string d = test_data("hrit/");
  struct Set {
    const char* what;
    std::vector<std::string> files;
    double lon0;
    int width, height;
    int grid_coff;  // column of the sub-satellite point on the whole grid
    double lat_min, lat_max, lon_min, lon_max;  // where PROJ puts the segments' centres
  } sets[] = {
      {"SEVIRI IR_108", {d + ir_name(4), d + ir_name(5)}, 0.0, 3712, 3712, 1856, -15, 15, -5, 5},
      {"SEVIRI HRV lower window (Africa)", {d + hrv_name(12), d + hrv_name(13)}, 0.0, 11136, 11136, 5566, -5, 5,
       10, 25},
      {"SEVIRI HRV upper window (Europe)", {dir.file("upper")}, 0.0, 11136, 11136, 5566, 35, 50, 0, 20},
      {"MTSAT-1R", {d + mtsat_name(3), d + mtsat_name(4)}, 140.0, 2752, 6 * 464, 1376, -15, 15, 135, 145},
  };
  for (const Set& set : sets) {
    SCOPED_TRACE(set.what);
    IMG_report img;
    HRIT_values v;
    ASSERT_EQ(read(set.files[0], &img, &v), 0) << err;
    ASSERT_EQ(img.width, set.width);
    ASSERT_EQ(img.height, set.height);
    EXPECT_EQ(img.source, 60);
    EXPECT_EQ(img.domain.proj, 9);
    std::vector<double> xm, ym;
    std::vector<float> our_lat, our_lon;
    Domain saved;
    MAP_get_domain(&saved);
    for (const std::string& f : set.files) {
      const Seg g = load(f);
      const int pts[5][2] = {{g.lines / 2, g.cols / 2},
                             {0, g.cols / 4},
                             {0, 3 * g.cols / 4},
                             {g.lines - 1, g.cols / 4},
                             {g.lines - 1, 3 * g.cols / 4}};
      for (const auto& p : pts) {
        const int r = p[0], c = p[1];
        // Column and line numbers from 1, on the whole grid.
        const int line = (g.seg - g.first) * g.lines + r + 1;
        const int col = c + 1 + set.grid_coff - g.coff;
        const int row = g.lfac < 0 ? set.height - line : line - 1;
        const int icol = g.cfac < 0 ? set.width - col : col - 1;
        EXPECT_EQ(v.count(icol, row), count_at(g, r, c)) << f << " " << r << " " << c;
        xm.push_back((c + 1 - g.coff) * 65536.0 / g.cfac * kRad * kH);
        ym.push_back(-(r + 1 - g.loff) * 65536.0 / g.lfac * kRad * kH);
        MAP_domain(&img.domain);
        float x, y, lat = -9999.0f, lon = -9999.0f;
        MAP_grid_tran(float(icol), float(row), &x, &y);
        MAP_untran(x, y, &lat, &lon);
        our_lat.push_back(lat);
        our_lon.push_back(lon);
      }
    }
    MAP_domain(&saved);
    std::vector<double> lon, lat;
    ASSERT_TRUE(proj_inverse(xm, ym, set.lon0, lon, lat));
    for (size_t k = 0; k < lat.size(); ++k) {
      EXPECT_NEAR(our_lat[k], lat[k], 0.01) << k;
      EXPECT_NEAR(our_lon[k], lon[k], 0.01) << k;
      if (k % 5 == 0) {  // a segment's centre
        EXPECT_GT(lat[k], set.lat_min);
        EXPECT_LT(lat[k], set.lat_max);
        EXPECT_GT(lon[k], set.lon_min);
        EXPECT_LT(lon[k], set.lon_max);
      }
    }
  }
}

// The box means of an independent reader (the sample README): SEVIRI
// IR_108 through the prologue's calibration and the Meteosat-9 constants,
// MTSAT through its count -> kelvin table. Box pixels are found through the
// image's own domain (scan angles times the satellite distance); the display
// values sit on the brightness scale of the AREA infrared images.
TEST_F(Hrit, BoxMeansAgreeWithAnIndependentReader) {
  struct Box {
    const char* what;
    std::string file;
    double x0, y0, pixel;
    int nx, ny;
    double mean;
  } boxes[] = {{"SEVIRI IR_108 4+5", ir_name(4), -298540.1, -301540.5, 3000.403, 900, 300, 278.21},
               {"MTSAT-1R 3+4", mtsat_name(3), -398000.0, -402000.0, 4000.0, 200, 200, 278.70}};
  for (const Box& b : boxes) {
    SCOPED_TRACE(b.what);
    IMG_report img;
    HRIT_values v;
    ASSERT_EQ(read(test_data("hrit/" + b.file), &img, &v), 0) << err;
    ASSERT_EQ(v.kind, HRIT_TEMPERATURE);
    EXPECT_EQ(img.type, HRIT_TEMPERATURE);
    Domain saved;
    MAP_get_domain(&saved);
    MAP_domain(&img.domain);
    double sum = 0.0;
    int n = 0, off_scale = 0;
    SAT_set_imager(60, HRIT_TEMPERATURE);
    for (int j = 0; j < b.ny; ++j)
      for (int i = 0; i < b.nx; ++i) {
        const double x = b.x0 + (i + 0.5) * b.pixel, y = b.y0 + (j + 0.5) * b.pixel;
        float gi, gj;
        MAP_grid_untran(float(x / kH * 421.64), float(y / kH * 421.64), &gi, &gj);
        const int col = int(std::lround(gi)), row = int(std::lround(gj));
        const float t = v.value(col, row);
        ASSERT_FALSE(std::isnan(t)) << col << " " << row;
        sum += t;
        ++n;
        const float shown = SAT_ind_ir(img.data[size_t(row) * size_t(img.width) + size_t(col)]) + 273.15f;
        off_scale += std::fabs(shown - t) > 1.01f;
      }
    MAP_domain(&saved);
    SAT_set_imager(51, 0);
    EXPECT_NEAR(sum / n, b.mean, 0.5);
    EXPECT_EQ(off_scale, 0);
  }
}

// Segment 4 alone with its prologue: segment 5's lines (north of it) are
// blank, one warning lists the missing segments; "segment" reads it alone.
TEST_F(Hrit, MissingNeighbourLeavesBlankLinesAndOneMessage) {
  write_file(dir.file("s4"), read_file(test_data("hrit/" + ir_name(4))));
  write_file(dir.file("pro"), read_file(test_data("hrit/" + kPro)));
  IMG_report img;
  HRIT_values v;
  ASSERT_EQ(read(dir.file("s4"), &img, &v), 0) << err;
  EXPECT_EQ(err, "SAT_read_LRIT: " + dir.file("s4") + ": segments 1-3, 5-8 of 1-8 missing: blank lines\n");
  ASSERT_EQ(img.height, 3712);
  auto row_sum = [&](int row) {
    long s = 0;
    for (int c = 0; c < img.width; ++c) s += img.data[size_t(row) * size_t(img.width) + size_t(c)];
    return s;
  };
  // Stored rows 1392-1855 are segment 5, 1856-2319 segment 4.
  for (int row : {1392, 1600, 1855}) EXPECT_EQ(row_sum(row), 0) << row;
  for (int row : {1856, 2100, 2319}) EXPECT_GT(row_sum(row), 100000) << row;
  EXPECT_EQ(v.kind, HRIT_TEMPERATURE);

  HRIT_set_one_segment(1);
  ASSERT_EQ(read(dir.file("s4"), &img, &v), 0) << err;
  EXPECT_EQ(err, "");
  EXPECT_EQ(img.height, 464);
  EXPECT_EQ(img.width, 3712);
}

// Segments are matched by their headers: a renamed neighbour is found, a
// neighbour of another time (its time stamp moved) and the other channels
// in the directory are not mixed in.
TEST_F(Hrit, SegmentsAreMatchedByTheirHeadersNotTheirNames) {
  std::string other = read_file(test_data("hrit/" + ir_name(5)));
  // The time stamp record follows the primary (16), structure (9),
  // navigation (51) and annotation (64) records.
  const size_t stamp = 16 + 9 + 51 + 64;
  ASSERT_EQ(uint8_t(other[stamp]), 5);
  other[stamp + 7] = char(uint8_t(other[stamp + 7]) + 1);  // 65.5 s later
  write_file(dir.file("a"), read_file(test_data("hrit/" + ir_name(4))));
  write_file(dir.file("later"), other);
  write_file(dir.file("hrv"), read_file(test_data("hrit/" + hrv_name(13))));
  write_file(dir.file("pro"), read_file(test_data("hrit/" + kPro)));
  IMG_report img;
  HRIT_values v;
  ASSERT_EQ(read(dir.file("a"), &img, &v), 0) << err;
  EXPECT_NE(err.find("segments 1-3, 5-8 of 1-8 missing"), std::string::npos) << err;
  write_file(dir.file("zz renamed"), read_file(test_data("hrit/" + ir_name(5))));
  ASSERT_EQ(read(dir.file("a"), &img, &v), 0) << err;
  EXPECT_NE(err.find("segments 1-3, 6-8 of 1-8 missing"), std::string::npos) << err;
}

// Segments with the broadcast's identification built here: 8, 10 and 16
// bits, positive factors (relayed GOES, MTSAT), an image data function.
using hrit_fixture::Fixture;

TEST_F(Hrit, PixelDepthsAndTheImageDataFunction) {
  // 10-bit: the counts 0, 1023, 512, 4 packed in five bytes, repeated.
  Fixture f;
  for (int k = 0; k < f.cols * f.lines / 4; ++k) f.data += std::string("\x00\x3f\xf8\x00\x04", 5);
  write_file(dir.file("ten"), f.file());
  IMG_report img;
  HRIT_values v;
  ASSERT_EQ(read(dir.file("ten"), &img, &v), 0) << err;
  EXPECT_EQ(v.kind, HRIT_COUNTS);
  EXPECT_EQ(img.type, HRIT_COUNTS);
  // Uncalibrated 10-bit counts are shown shifted right by 2.
  EXPECT_EQ(std::vector<uint8_t>(img.data.begin(), img.data.begin() + 4), (std::vector<uint8_t>{0, 255, 128, 1}));
  EXPECT_EQ(v.count(1, 0), 1023);

  // 16-bit with a table of two points, linearly between them.
  f.bits = 16;
  f.idf = "$HALFTONE:=10\r\n_NAME:=calibrated infrared\r\n_UNIT:=KELVIN\r\n0:=330.0\r\n1000:=180.0\r\n";
  f.data.clear();
  for (int k = 0; k < f.cols * f.lines; ++k) {
    const int c = (k % 4) * 250;
    f.data += char(c >> 8);
    f.data += char(c);
  }
  write_file(dir.file("sixteen"), f.file());
  ASSERT_EQ(read(dir.file("sixteen"), &img, &v), 0) << err;
  ASSERT_EQ(v.kind, HRIT_TEMPERATURE);
  EXPECT_FLOAT_EQ(v.value(0, 0), 330.0f);
  EXPECT_FLOAT_EQ(v.value(1, 0), 292.5f);
  EXPECT_FLOAT_EQ(v.value(3, 0), 217.5f);
  // 292.5 K is 19.35 C: 114 - 2 x 19.35 = 75.3, shown as 75.
  EXPECT_EQ(img.data[1], 75);
}

// SEVIRI through a prologue made here (each channel its own slope and
// offset): a visible channel gives the reflectance pi R / F, an infrared
// one the temperature whose Planck radiance, with the Meteosat-9 constants
// of the channel, is R again.
TEST_F(Hrit, SeviriChannelsAreCalibratedThroughThePrologue) {
  write_file(dir.file("pro"), hrit_fixture::prologue(
                                  322, [](int ch) { return 0.01 * ch; }, [](int ch) { return -0.5 * ch; }));
  struct Case {
    int channel;
    bool visible;
    double nu, alpha, beta;
  } cases[] = {{1, true, 0, 0, 0}, {5, false, 1600.548, 0.9963, 2.185}, {9, false, 931.7, 0.9983, 0.64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel);
    Fixture f;
    f.sat = 322;
    f.channel = c.channel;
    f.lfac = f.cfac = -13642337;
    // Counts 0 (no data), 1023, 512, 400.
    for (int k = 0; k < f.cols * f.lines / 4; ++k) f.data += std::string("\x00\x3f\xf8\x01\x90", 5);
    write_file(dir.file("seg"), f.file());
    IMG_report img;
    HRIT_values v;
    ASSERT_EQ(read(dir.file("seg"), &img, &v), 0) << err;
    EXPECT_EQ(err, "");
    ASSERT_EQ(v.kind, c.visible ? HRIT_REFLECTANCE : HRIT_TEMPERATURE);
    // Columns run west with a negative CFAC: file column 2 is image column 5.
    EXPECT_EQ(v.count(5, 3), 512);
    EXPECT_TRUE(std::isnan(v.value(7, 3)));
    const double r = -0.5 * c.channel + 0.01 * c.channel * 512;
    if (c.visible) {
      EXPECT_NEAR(v.value(5, 3), M_PI * r / 65.2065, 1e-5);
    } else {
      const double t = v.value(5, 3), te = c.alpha * t + c.beta;
      const double planck = 1.19104e-5 * std::pow(c.nu, 3) / std::expm1(1.43877 * c.nu / te);
      EXPECT_NEAR(planck, r, 1e-4 * r);
    }
  }
}

// Bad input through the command line: one message naming the fault and
// the read-failure status, never a crash; no picture written.
TEST_F(Hrit, BadInputGivesAMessageAndTheFailureStatus) {
  const std::string s4 = read_file(test_data("hrit/" + ir_name(4)));
  const std::string s5 = read_file(test_data("hrit/" + ir_name(5)));
  const std::string pro = read_file(test_data("hrit/" + kPro));
  std::string later_pro = pro;
  ASSERT_EQ(uint8_t(later_pro[16 + 64]), 5);  // time stamp after the annotation
  later_pro[16 + 64 + 7] = char(uint8_t(later_pro[16 + 64 + 7]) + 14);  // about 15 minutes later
  std::string lengths = s4;
  lengths[15] = char(uint8_t(lengths[15]) ^ 0x10);
  std::string overrun = s4;
  overrun[6] = 0;
  overrun[7] = 100;  // total header length 100: the annotation runs past it
  std::string wavelet = s4;
  wavelet[16 + 3 + 5] = 1;
  struct Case {
    const char* what;
    std::string named, sibling, prologue;
    const char* message;
  } cases[] = {
      {"truncated segment", s4.substr(0, s4.size() / 2), "", pro, "truncated segment: "},
      {"truncated neighbour", s4, s5.substr(0, 9000), pro, "segment 5 ("},
      {"data length against the image size", lengths, "", pro, "header lengths disagree"},
      {"records past the header length", overrun, "", pro, "runs past the header length 100"},
      {"prologue of another time", s4, s5, later_pro, "is of another time"},
      {"wavelet-compressed", wavelet, "", pro, "wavelet-compressed segment; decompress it first"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    write_file(d.file(ir_name(4)), c.named);
    if (!c.sibling.empty()) write_file(d.file(ir_name(5)), c.sibling);
    write_file(d.file(kPro), c.prologue);
    RunResult r = run_sat({"-ba", "-de", "g," + d.file("x.png"), "-pd", "world", "-ge", "320x200", "-pl", "none",
                           d.file(ir_name(4))});
    EXPECT_EQ(r.status, 10) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(file_exists(d.file("x.png")));
  }
}

// Alt-v: the temperature under a point of the plot.
TEST_F(Hrit, LocationReadoutPrintsTheTemperature) {
  IMG_report img;
  testing::internal::CaptureStderr();
  ASSERT_EQ(SAT_read_LRIT(test_data("hrit/" + mtsat_name(3)).c_str(), &img), 0);
  testing::internal::GetCapturedStderr();
  const HRIT_values* v = HRIT_last();
  ASSERT_NE(v, nullptr);
  Domain saved;
  MAP_get_domain(&saved);
  MAP_domain(&img.domain);
  float x, y;
  MAP_grid_tran(1376.0f, 1375.0f, &x, &y);
  testing::internal::CaptureStdout();
  EXPECT_EQ(SAT_hrit_print_value(x, y), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  MAP_domain(&saved);
  char want[80];
  const float t = v->value(1376, 1375);
  snprintf(want, sizeof want, "Temperature: %.2f K (%.2f C)\n", double(t), double(t) - 273.15);
  EXPECT_EQ(out, want);
  SAT_hrit_clear();
  EXPECT_EQ(SAT_hrit_print_value(x, y), -1);
}

}  // namespace

namespace {

// The name convention finds the latest disc of a channel, and a series of
// them, by the time in the broadcast's names.
TEST_F(Hrit, NameConventionFindsTheLatestDiscOfAChannel) {
  const std::string hrit = dir.file("sat") + "/hrit/";
  ASSERT_EQ(system(("mkdir -p " + hrit).c_str()), 0);
  for (int s : {4, 5}) write_file(hrit + ir_name(s), read_file(test_data("hrit/" + ir_name(s))));
  write_file(hrit + kPro, read_file(test_data("hrit/" + kPro)));
  write_file(hrit + hrv_name(12), read_file(test_data("hrit/" + hrv_name(12))));
  std::string earlier = ir_name(4);
  earlier.replace(earlier.find("1400"), 4, "1330");
  write_file(hrit + earlier, read_file(test_data("hrit/" + ir_name(4))));
  RunOptions opt;
  opt.env["zorcurtime"] = "201010111420";
  for (const char* nh : {"0", "-0:30"}) {
    SCOPED_TRACE(nh);
    RunResult r = run_sat({"-ba", "-me", "mess", "-pl", "none", "-ge", "40x30", "-pd", "world", "-if", "sat_hrit_IR_108",
                           "-sp", dir.file("sat"), "-cu", "la", "-nh", nh, "-of", "img:@" + dir.file("o_%h%n.img")},
                          opt);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Reading image file: " + hrit + ir_name(4)), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("HRV"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Reading image file: " + hrit + earlier) != std::string::npos, nh[0] == '-') << r.out;
  }
}

}  // namespace
