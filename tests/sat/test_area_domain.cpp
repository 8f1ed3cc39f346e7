// The AREA path of the frame loop: the image record, date and label, the
// information modes and printouts of SAT_read_area_file, the image domain of
// every navigation type, and the satellite-navigation switch.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/mess.h"
#include "base/resrc.h"
#include "display/sat_image.h"
#include "geo/maptran.h"
#include "geo/region.h"
#include "image/img_tool.h"
#include "sat/area_fixture.h"
#include "sat/sat_read.h"
#include "sat/sat_tran.h"
#include "support/test_support.h"

namespace {

const std::string kSample = "cmx3g8_wv_1998.260_0745_mcidas.ara";

class AreaFile : public testing::Test {
 protected:
  void SetUp() override {
    RES_reset();
    MESS_reset();
    AREA_reset();
    MAP_domain(nullptr);
    SAT_set_bit_shift(0);
    SAT_set_tran_sat(1);
    SAT_set_tran_zor_requested(0);
  }
  void TearDown() override {
    RES_reset();
    MESS_reset();
    AREA_reset();
    SAT_set_tran_sat(1);
    SAT_set_tran_zor_requested(0);
  }

  // Reads through SAT_read_area_file, capturing what it prints.
  int read(const std::string& path, IMG_report* image, std::string* out = nullptr, std::string* err = nullptr) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int rc = SAT_read_area_file(path.c_str(), image);
    std::string o = testing::internal::GetCapturedStdout();
    std::string e = testing::internal::GetCapturedStderr();
    if (out) *out = o;
    if (err) *err = e;
    return rc;
  }

  // Writes a fixture to a file and reads it.
  int read_fixture(const fixture::Area& a, IMG_report* image, std::string* err = nullptr) {
    std::string path = dir_.file("fixture.area");
    write_file(path, a.bytes());
    return read(path, image, nullptr, err);
  }

  TempDir dir_;
};

// Latitude and longitude of stored pixel (row, col) through the image's own
// domain, as remapping without satellite navigation finds it.
void domain_pixel(const Domain& dom, float row, float col, float* lat, float* lon) {
  MAP_domain(&dom);
  float x, y;
  MAP_grid_tran(col, row, &x, &y);
  MAP_untran(x, y, lat, lon);
}

TEST_F(AreaFile, SampleImageRecordAndDomain) {
  IMG_report image;
  std::string out;
  MESS_set_str("out3");
  ASSERT_EQ(read(test_data(kSample), &image, &out), 1) << out;
  EXPECT_EQ(image.source, 51);
  EXPECT_EQ(image.width, 1800);
  EXPECT_EQ(image.height, 400);
  EXPECT_EQ(image.bytes_line, 1800);
  EXPECT_EQ(image.depth, 8);
  EXPECT_EQ(image.byte_order, 1);
  EXPECT_EQ(image.xres, 4.0f);
  EXPECT_EQ(image.yres, 8.0f);
  EXPECT_EQ(image.xoff, 10881.0f);
  EXPECT_EQ(image.yoff, 3797.0f);
  ASSERT_EQ(image.data.size(), 1800u * 400u);
  EXPECT_EQ(image.data[200 * 1800 + 900], 6272 >> 8);
  EXPECT_EQ(image.date.year, 1998);
  EXPECT_EQ(image.date.jday, 260);
  EXPECT_EQ(image.date.month, 9);
  EXPECT_EQ(image.date.day, 17);
  EXPECT_EQ(image.date.hour, 7);
  EXPECT_EQ(image.date.min, 45);
  EXPECT_STREQ(image.datim, "0745Z 17 SEP 98");
  EXPECT_STREQ(image.info, "");
  for (const char* line : {"Date: 0745Z 17 SEP 98\n", "Size: 1800x400\n", "Resolution: 4x8\n",
                           "Correction: 10881x3797\n", "Bands: 4\n", "Source type: GVAR\n",
                           "Calibration type: RAW \n", "Navigation type: GVAR\n", "Image domain: "})
    EXPECT_NE(out.find(line), std::string::npos) << line << " in\n" << out;

  const Domain& d = image.domain;
  EXPECT_EQ(d.proj, 9);
  EXPECT_NEAR(d.plat, 0.0, 0.2);
  EXPECT_NEAR(d.plon, -75.0, 0.2);
  EXPECT_FLOAT_EQ(d.param[0], 421.643f);
  EXPECT_EQ(d.ellipse, 1);
  EXPECT_EQ(d.nx, 1800);
  EXPECT_EQ(d.ny, 400);
  EXPECT_NEAR(d.clat, 25.0, 0.2);
  EXPECT_NEAR(d.clon, -80.0, 0.2);
  EXPECT_NEAR(d.dx, 421.643 * 4 * 1.6e-5, 1e-6);
  EXPECT_NEAR(d.dy, 421.643 * 8 * 2.8e-5, 1e-6);
  EXPECT_EQ(SAT_get_tran_sat(), 1);

  // The domain grid and the navigation agree at the centre pixel.
  float lat, lon;
  domain_pixel(d, 199.5f, 899.5f, &lat, &lon);
  EXPECT_NEAR(lat, d.clat, 1e-3);
  EXPECT_NEAR(lon, d.clon, 1e-3);
}

TEST_F(AreaFile, QuietAtTheDefaultLevel) {
  IMG_report image;
  std::string out, err;
  MESS_set_str("out2");
  ASSERT_EQ(read(test_data(kSample), &image, &out, &err), 1);
  EXPECT_NE(out.find("Size: 1800x400\n"), std::string::npos);
  EXPECT_EQ(out.find("Resolution:"), std::string::npos);
  EXPECT_EQ(err, "");
}

TEST_F(AreaFile, InformationModesPrintTheirLineAndStop) {
  struct Case {
    const char* mode;
    const char* line;
  } cases[] = {{"date", "0745Z 17 SEP 98\n"}, {"DATE", "0745Z 17 SEP 98\n"}, {"seq", "199809170745\n"}};
  for (const Case& c : cases) {
    RES_put("output", c.mode);
    IMG_report image;
    std::string out;
    EXPECT_EQ(read(test_data(kSample), &image, &out), 0) << c.mode;
    EXPECT_EQ(out, c.line) << c.mode;
    RES_reset();
  }
  // "file": the name the output convention gives for the image's date.
  RES_put("output", "file");
  RES_put("out_file", "@sat_%Y%m%d_%h%n.img");
  IMG_report image;
  std::string out;
  EXPECT_EQ(read(test_data(kSample), &image, &out), 0);
  EXPECT_EQ(out, "sat_19980917_0745.img\n");
}

TEST_F(AreaFile, UnreadableFiles) {
  IMG_report image;
  std::string err;
  EXPECT_EQ(read(dir_.file("missing.area"), &image, nullptr, &err), 0);
  EXPECT_NE(err.find("SAT_read_file: Unable to open file:" + dir_.file("missing.area")), std::string::npos) << err;
  write_file(dir_.file("short.area"), "tiny");
  EXPECT_EQ(read(dir_.file("short.area"), &image, nullptr, &err), 0);
  EXPECT_EQ(err, "SAT_read_AREA: File too short for an AREA directory in " + dir_.file("short.area") + "\n");
  EXPECT_EQ(read(test_data("pngarea"), &image, nullptr, &err), 0);
  EXPECT_NE(err.find("PNG stream"), std::string::npos) << err;
}

// Projection navigation blocks with known parameters: the stored pixel of
// the block's reference point must land on that point through the domain.
TEST_F(AreaFile, ProjectionDomainsPlaceTheReferencePoint) {
  struct Case {
    const char* type;
    int proj;
    float ref_row, ref_col;  // stored pixel of the reference point
    float lat, lon;          // where it must land
    float plat, plon;
  };
  // Directory: lcor = ecor = 1, lres = eres = 2 (stored row r is line 1 + 2r).
  auto make = [](const char* type) {
    fixture::Area a(60, 80);
    a.dir[5] = 1;
    a.dir[6] = 1;
    a.dir[11] = a.dir[12] = 2;
    a.nav = fixture::Nav(type);
    a.fill([](int r, int c) { return r + c; });
    return a;
  };
  std::vector<std::pair<Case, fixture::Area>> cases;
  {
    fixture::Area a = make("PS");
    a.nav[1] = 41;       // pole at line 41, element 81: stored row 20, col 40
    a.nav[2] = 81;
    a.nav[3] = 600000;   // standard latitude 60
    a.nav[4] = 10;       // 10 km per satellite pixel
    a.nav[5] = 1050000;  // 105W
    a.nav[6] = 6371;
    cases.push_back({{"PS", 1, 20, 40, 90, -105, 60, -105}, a});
  }
  {
    fixture::Area a = make("MERC");
    a.nav[1] = 61;  // equator at stored row 30, normal longitude at col 20
    a.nav[2] = 41;
    a.nav[4] = 20;
    a.nav[5] = 900000;
    a.nav[6] = 6371;
    cases.push_back({{"MERC", 3, 30, 20, 0, -90, 0, -90}, a});
  }
  {
    fixture::Area a = make("LAMB");
    a.nav[1] = 21;  // pole at stored row 10, col 60
    a.nav[2] = 121;
    a.nav[3] = 300000;
    a.nav[4] = 600000;
    a.nav[5] = 15;
    a.nav[6] = 950000;
    a.nav[7] = 6371;
    a.nav[11] = 400000;
    cases.push_back({{"LAMB", 4, 10, 60, 90, -95, 40, -95}, a});
  }
  {
    fixture::Area a = make("TANC");
    a.nav[1] = 210000;  // pole at line 21, element 41 (x 10000): stored row 10, col 20
    a.nav[2] = 410000;
    a.nav[3] = 200000;  // 20 km per pixel (x 10000), 0.2 in 100 km
    a.nav[4] = 250000;
    a.nav[5] = 1000000;
    cases.push_back({{"TANC", 4, 10, 20, 90, -100, 25, -100}, a});
  }
  {
    fixture::Area a = make("RECT");
    a.nav[1] = 1;        // line 1 at 50N
    a.nav[2] = 500000;
    a.nav[3] = 1;        // element 1 at 130W
    a.nav[4] = 1300000;
    a.nav[5] = 1000;     // 0.1 degree of latitude per line
    a.nav[6] = 2000;     // 0.2 degree of longitude per element
    cases.push_back({{"RECT", 2, 0, 0, 50, -130, 0, -130 + 0.2f * 2 * 39.5f}, a});
  }
  for (auto& [c, a] : cases) {
    IMG_report image;
    SAT_set_tran_sat(1);
    std::string err;
    ASSERT_EQ(read_fixture(a, &image, &err), 1) << c.type << err;
    const Domain& d = image.domain;
    EXPECT_EQ(d.proj, c.proj) << c.type;
    EXPECT_EQ(d.nx, 80);
    EXPECT_EQ(d.ny, 60);
    EXPECT_NEAR(d.plat, c.plat, 1e-4) << c.type;
    EXPECT_NEAR(d.plon, c.plon, 1e-3) << c.type;
    EXPECT_EQ(SAT_get_tran_sat(), 0) << c.type;
    float lat, lon;
    domain_pixel(d, c.ref_row, c.ref_col, &lat, &lon);
    EXPECT_NEAR(lat, c.lat, 0.01) << c.type;
    if (std::fabs(c.lat) < 89) {
      EXPECT_NEAR(lon, c.lon, 0.01) << c.type;
    }
  }
}

TEST_F(AreaFile, TancUsesOneStandardLatitudeTwice) {
  fixture::Area a(10, 10);
  a.nav = fixture::Nav("TANC");
  a.nav[3] = 40000;
  a.nav[4] = 350000;
  a.nav[5] = 900000;
  a.fill([](int, int) { return 0; });
  IMG_report image;
  ASSERT_EQ(read_fixture(a, &image), 1);
  EXPECT_EQ(image.domain.proj, 4);
  EXPECT_FLOAT_EQ(image.domain.param[0], 35.0f);
  EXPECT_FLOAT_EQ(image.domain.param[1], 35.0f);
}

TEST_F(AreaFile, MsatAndMollweideDomains) {
  fixture::Area m(20, 20);
  m.nav = fixture::Nav("MSAT");
  m.nav[6] = -100000;  // 10E, west positive
  m.fill([](int, int) { return 0; });
  IMG_report image;
  ASSERT_EQ(read_fixture(m, &image), 1);
  EXPECT_EQ(image.domain.proj, 9);
  EXPECT_EQ(image.domain.plat, 0.0f);
  EXPECT_FLOAT_EQ(image.domain.plon, 10.0f);
  EXPECT_FLOAT_EQ(image.domain.param[0], 421.64f);
  EXPECT_EQ(image.domain.ellipse, 1);
  EXPECT_EQ(SAT_get_tran_sat(), 0);

  fixture::Area g(20, 20);
  g.nav = fixture::Nav("MOLL");
  g.nav[3] = 1000;
  g.nav[4] = 200000;
  g.fill([](int, int) { return 0; });
  ASSERT_EQ(read_fixture(g, &image), 1);
  EXPECT_EQ(image.domain.proj, 7);
  EXPECT_FLOAT_EQ(image.domain.plon, -20.0f);
  EXPECT_FLOAT_EQ(image.domain.dx, 4 * 1000 * 0.62f / 1000);
}

TEST_F(AreaFile, GoesDomainFromTheNavigation) {
  fixture::Area a(200, 200);
  a.dir[5] = 512;
  a.dir[6] = 512;
  a.dir[11] = a.dir[12] = 4;
  a.nav = fixture::Nav("GOES");
  // Geostationary at 75W as in the navigation tests.
  fixture::Nav& n = a.nav;
  n[1] = 98260;
  n[2] = 120000;
  n[4] = 980917;
  n[6] = 4216541;  // 42165.41 km: one revolution a sidereal day of the model
  n[9] = fixture::synchronous_mean_anomaly(-75.0);
  n[12] = 900000;
  n[14] = 911;
  n[15] = 600000;
  n[16] = 200000;
  n[17] = 1821;
  n[18] = 200000;
  n[19] = 1821;
  a.fill([](int, int) { return 0; });
  SAT_set_tran_sat(0);  // as left by a projection-type image
  IMG_report image;
  ASSERT_EQ(read_fixture(a, &image), 1);
  const Domain& d = image.domain;
  EXPECT_EQ(SAT_get_tran_sat(), 1);
  EXPECT_EQ(d.proj, 9);
  EXPECT_NEAR(d.plat, 0.0, 0.01);
  EXPECT_NEAR(d.plon, -75.0, 0.05);
  // Centre: satellite line and element 512 + 4 * 99.5 = 910, just north-west
  // of nadir. Its place and the points 10 stored pixels (40 satellite
  // pixels) west and south of it come from PROJ's geostationary view of the
  // fixture's satellite (see the navigation tests):
  //   echo X Y | proj -I +proj=geos +h=35787022 +lon_0=-75 +a=6378388 +b=6356912
  // with X, Y = (elem - 911, 911 - line) x 20 degrees / 1820 x 35787022 m.
  // The domain's spacing is their distance in the domain's own projection:
  // the satellite view without parameters (a sphere of 6371.22 km seen from
  // 42161 km, tangents of the scan angles times that distance):
  //   echo LON LAT | proj +proj=geos +h=35789780 +lon_0=-75.002 +R=6371220
  // 421.61 x tan(x / 35789780), centre less west point and centre less
  // south point, each over 10.
  EXPECT_NEAR(d.clat, 0.062073, 1e-3);
  EXPECT_NEAR(d.clon, -75.0616558, 2.5e-3);  // the orbit's whole-second perigee time
  EXPECT_NEAR(d.dx, 0.3230687, 1e-5);
  EXPECT_NEAR(d.dy, 0.3252517, 1e-5);
}

TEST_F(AreaFile, SatelliteNavigationComesBackAfterAProjectionImage) {
  fixture::Area ps(4, 4);
  ps.nav = fixture::Nav("PS");
  ps.nav[3] = 600000;
  ps.nav[4] = 10;
  ps.nav[6] = 6371;
  ps.fill([](int, int) { return 0; });
  IMG_report image;
  ASSERT_EQ(read_fixture(ps, &image), 1);
  EXPECT_EQ(SAT_get_tran_sat(), 0);
  ASSERT_EQ(read(test_data(kSample), &image), 1);
  EXPECT_EQ(SAT_get_tran_sat(), 1);
  EXPECT_NEAR(image.domain.plon, -75.0, 0.2);

  // Unless the user asked to remap through the image's domain.
  SAT_set_tran_zor_requested(1);
  SAT_set_tran_sat(0);
  ASSERT_EQ(read(test_data(kSample), &image), 1);
  EXPECT_EQ(SAT_get_tran_sat(), 0);
  EXPECT_EQ(image.domain.proj, 9);
  EXPECT_NEAR(image.domain.plon, -75.0, 0.2);  // the sub-satellite point all the same
}

TEST_F(AreaFile, GridDomainReplacesTheDerivation) {
  RES_put("grid_domain", "ps:60:-105,50,-100,0.5,0.5,100,80");
  Domain expect;
  ASSERT_EQ(DOM_decode("ps:60:-105,50,-100,0.5,0.5,100,80", &expect), 1);
  IMG_report image;
  ASSERT_EQ(read(test_data(kSample), &image), 1);
  EXPECT_EQ(DOM_comp(&image.domain, &expect), 1);
  EXPECT_EQ(SAT_get_tran_sat(), 0);
}

TEST_F(AreaFile, UnknownNavigationHasNoDomain) {
  fixture::Area a(4, 4);
  a.nav = fixture::Nav("ABCD");
  a.fill([](int, int) { return 3; });
  IMG_report image;
  std::string err;
  ASSERT_EQ(read_fixture(a, &image, &err), 1);
  EXPECT_EQ(image.domain.proj, -9999);
  EXPECT_EQ(SAT_get_tran_sat(), 0);
  EXPECT_NE(err.find("Unknown navigation type \"ABCD\""), std::string::npos) << err;
}

}  // namespace
