// Satellite navigation: the GVAR sample (its comment cards say it was cut
// centred on 25N 80W), a spin-scan GOES fixture of a geostationary
// satellite at 75W, round trips, points off the earth, and the date,
// angle and GVAR helper functions.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <random>
#include <string>

#include "base/mess.h"
#include "sat/area_fixture.h"
#include "sat/sat_read.h"
#include "sat/sat_tran.h"
#include "support/test_support.h"

using namespace area_nav;

namespace {

constexpr float kMiss = -9999.0f;

void read_area(const std::string& bytes, MC_area* area) {
  fixture::MemFile mf(bytes);
  ASSERT_EQ(SAT_read_AREA(mf.f, area), 0);
}

// A spin-scan satellite in a circular equatorial orbit synchronous with the
// model's earth rotation, seen at `sat_lon` at the epoch (0 h of the image
// day), spin axis along the earth's axis, no attitude error.
fixture::Area goes_fixture(double sat_lon, int lintot, int deglin, int piclin) {
  fixture::Area a(10, 10);
  a.dir[5] = 1;  // lcor
  a.dir[6] = 1;  // ecor
  a.dir[11] = a.dir[12] = 182;
  a.dir[47] = 0;
  a.nav = fixture::Nav("GOES");
  fixture::Nav& n = a.nav;
  const double earth_rot = 0.004375269512809179;
  double semi = 6378.388 * std::pow(0.07436574 / earth_rot, 2.0 / 3.0);
  n[1] = 98260;
  n[2] = 120000;
  n[4] = 980917;  // 1998-09-17 = day 260
  n[5] = 0;
  n[6] = int32_t(std::lround(semi * 100));
  n[7] = 0;
  n[8] = 0;
  n[9] = fixture::synchronous_mean_anomaly(sat_lon);
  n[10] = 0;
  n[11] = 0;
  n[12] = 900000;  // spin axis declination 90 degrees
  n[13] = 0;
  n[14] = piclin;
  n[15] = 600000;  // 100 rpm
  n[16] = deglin;
  n[17] = lintot;
  n[18] = 200000;  // 20 degrees of elements
  n[19] = 1821;
  a.fill([](int r, int c) { return r * 10 + c; });
  return a;
}

class Nav : public testing::Test {
 protected:
  void SetUp() override {
    MESS_reset();
    AREA_reset();
    SAT_set_bit_shift(0);
  }
  void TearDown() override { AREA_reset(); }
};

TEST_F(Nav, GvarSampleCentreIs25N80W) {
  MC_area area;
  read_area(read_file(test_data("cmx3g8_wv_1998.260_0745_mcidas.ara")), &area);
  AREA_init(&area);
  EXPECT_EQ(AREA_get_image_type(), 2);
  float lat = 0, lon = 0, line = 0, elem = 0;
  EXPECT_EQ(AREA_tran(3, &lat, &lon, &line, &elem), 0);
  EXPECT_NEAR(lat, 0.0, 0.2);
  EXPECT_NEAR(lon, -75.0, 0.2);

  // Centre of the stored raster (rows and columns from 0).
  AREA_line_elem(1, 199.5f, 899.5f, &line, &elem);
  EXPECT_FLOAT_EQ(line, 3797 + 8 * 199.5f);
  EXPECT_FLOAT_EQ(elem, 10881 + 4 * 899.5f);
  ASSERT_EQ(AREA_tran(1, &lat, &lon, &line, &elem), 0);
  EXPECT_NEAR(lat, 25.0, 0.2);
  EXPECT_NEAR(lon, -80.0, 0.2);
  // And 25N 80W lands within one stored pixel of the centre.
  lat = 25.0f;
  lon = -80.0f;
  ASSERT_EQ(AREA_tran(2, &lat, &lon, &line, &elem), 0);
  float row = 0, col = 0;
  AREA_line_elem(2, line, elem, &row, &col);
  EXPECT_NEAR(row, 199.5, 1.0);
  EXPECT_NEAR(col, 899.5, 1.0);
}

// Satellite line/element -> lat/lon -> line/element over every 25th pixel of
// the satellite's frame; points in space are reported as missing.
void check_round_trip(float l0, float l1, float e0, float e1, float step, int* earth, int* space) {
  *earth = *space = 0;
  for (float l = l0; l <= l1; l += step) {
    for (float e = e0; e <= e1; e += step) {
      float lat = 0, lon = 0, line = l, elem = e;
      int rc = AREA_tran(1, &lat, &lon, &line, &elem);
      if (rc != 0) {
        ++*space;
        EXPECT_EQ(rc, -1);
        EXPECT_EQ(lat, kMiss);
        EXPECT_EQ(lon, kMiss);
        continue;
      }
      ++*earth;
      ASSERT_TRUE(lat >= -90 && lat <= 90 && lon >= -180 && lon <= 180) << l << " " << e;
      float l2 = 0, e2 = 0;
      ASSERT_EQ(AREA_tran(2, &lat, &lon, &l2, &e2), 0) << l << " " << e;
      ASSERT_LT(std::fabs(l2 - l), 0.01) << l << " " << e << " -> " << lat << " " << lon;
      ASSERT_LT(std::fabs(e2 - e), 0.01) << l << " " << e << " -> " << lat << " " << lon;
    }
  }
}

TEST_F(Nav, GvarRoundTripAndPointsOffTheEarth) {
  MC_area area;
  read_area(read_file(test_data("cmx3g8_wv_1998.260_0745_mcidas.ara")), &area);
  AREA_init(&area);
  int earth = 0, space = 0;
  // The sample's own part of the disk, then the whole frame with space in it.
  check_round_trip(3797, 3797 + 8 * 399, 10881, 10881 + 4 * 1799, 160, &earth, &space);
  EXPECT_EQ(space, 0);
  EXPECT_GT(earth, 400);
  check_round_trip(1, 15000, 1, 28000, 500, &earth, &space);
  EXPECT_GT(space, 100);
  EXPECT_GT(earth, 100);

  // Far side of the earth, a bad latitude.
  struct Case {
    float lat, lon;
  } hidden[] = {{0, 105}, {10, 100}, {-89.9f, 0}, {95, -75}, {-9999, -9999}};
  for (const Case& c : hidden) {
    float lat = c.lat, lon = c.lon, line = 1, elem = 1;
    EXPECT_EQ(AREA_tran(2, &lat, &lon, &line, &elem), -1) << c.lat << " " << c.lon;
    EXPECT_EQ(line, kMiss);
    EXPECT_EQ(elem, kMiss);
  }
}

TEST_F(Nav, GoesFixtureNavigatesBothWays) {
  MC_area area;
  read_area(goes_fixture(-75.0, 1821, 200000, 911).bytes(), &area);
  AREA_init(&area);
  EXPECT_EQ(AREA_get_image_type(), 1);

  float lat = 0, lon = 0, line = 0, elem = 0;
  ASSERT_EQ(AREA_tran(3, &lat, &lon, &line, &elem), 0);
  EXPECT_NEAR(lat, 0.0, 0.01);
  EXPECT_NEAR(lon, -75.0, 0.05);
  EXPECT_NEAR(line, 911, 0.5);
  EXPECT_NEAR(elem, 911, 0.5);

  // The fixture's scan is PROJ's geostationary view with the sweep about the
  // y axis: scan angles (x, y) = (elem - 911, 911 - line) x 20 degrees / 1820
  // seen from 35787.022 km above the equator at 75W (the orbit's radius less
  // the equatorial radius). Points from PROJ 9, with x and y the angles in
  // metres (angle x height):
  //   echo X Y | proj -I -f %.7f +proj=geos +h=35787022 +lon_0=-75 +a=6378388 +b=6356912
  //   echo LON LAT | proj -f %.4f +proj=geos +h=35787022 +lon_0=-75 +a=6378388 +b=6356912
  const double height = 35787022.0, per_pixel = 20.0 / 1820 * M_PI / 180;
  struct Sight {
    float line, elem;
    double lat, lon;
  } sights[] = {{911, 911, 0.0, -75.0},
                {1111, 1111, -12.6375809, -62.1414946},
                {1111, 911, -12.5720824, -75.0},
                {911, 1111, 0.0, -62.5121512},
                {861, 861, 3.1069906, -78.0904883},
                {400, 1500, 38.7841513, -8.7801253}};
  // The orbit model rounds the perigee time to whole seconds, which may move
  // the satellite along the equator by half a second of earth rotation
  // (0.0021 degrees): the tolerances allow that and no more.
  for (const Sight& s : sights) {
    line = s.line;
    elem = s.elem;
    ASSERT_EQ(AREA_tran(1, &lat, &lon, &line, &elem), 0) << s.line << " " << s.elem;
    EXPECT_NEAR(lat, s.lat, 1e-3) << s.line << " " << s.elem;
    EXPECT_NEAR(lon, s.lon, 2.5e-3) << s.line << " " << s.elem;
  }
  struct Point {
    float lat, lon;
    double x, y;  // PROJ's metres
  } points[] = {{25, -80, -495566.7983, 2628774.2148},
                {40, -100, -1959346.2131, 3847267.4934},
                {-30, -40, 3008065.4935, -2996936.0375}};
  for (const Point& p : points) {
    lat = p.lat;
    lon = p.lon;
    ASSERT_EQ(AREA_tran(2, &lat, &lon, &line, &elem), 0) << p.lat << " " << p.lon;
    EXPECT_NEAR(line, 911 - p.y / height / per_pixel, 0.01) << p.lat << " " << p.lon;
    EXPECT_NEAR(elem, 911 + p.x / height / per_pixel, 0.04) << p.lat << " " << p.lon;
  }

  int earth = 0, space = 0;
  check_round_trip(1, 1821, 1, 1821, 25, &earth, &space);
  EXPECT_GT(earth, 2000);
  EXPECT_GT(space, 500);

  // A corner beyond the limb.
  line = 1;
  elem = 1;
  EXPECT_EQ(AREA_tran(1, &lat, &lon, &line, &elem), -1);
  EXPECT_EQ(lat, kMiss);
  EXPECT_EQ(lon, kMiss);
  // Hidden behind the limb.
  lat = 0;
  lon = 105;
  EXPECT_EQ(AREA_tran(2, &lat, &lon, &line, &elem), -1);
  EXPECT_EQ(line, kMiss);
}

TEST_F(Nav, GoesScanRangeAndSensorsPerScan) {
  // Only 6 degrees of lines: a visible point at 60N lies outside the scan.
  MC_area narrow;
  read_area(goes_fixture(-75.0, 1821, 60000, 911).bytes(), &narrow);
  AREA_init(&narrow);
  float lat = 60, lon = -75, line = 0, elem = 0;
  EXPECT_EQ(AREA_tran(2, &lat, &lon, &line, &elem), 0);
  EXPECT_EQ(line, kMiss);
  EXPECT_EQ(elem, kMiss);

  // lintot 2001821: 20 sensors, 36420 lines, the centre at line 18210.
  MC_area multi;
  read_area(goes_fixture(-75.0, 2001821, 200000, 18210).bytes(), &multi);
  AREA_init(&multi);
  line = 18210;
  elem = 911;
  ASSERT_EQ(AREA_tran(1, &lat, &lon, &line, &elem), 0);
  EXPECT_NEAR(lat, 0.0, 0.05);
  EXPECT_NEAR(lon, -75.0, 0.05);
  int earth = 0, space = 0;
  check_round_trip(1, 36420, 1, 1821, 400, &earth, &space);
  EXPECT_GT(earth, 100);
}

TEST_F(Nav, StoredPixelsAndSatelliteCoordinates) {
  MC_area area;
  read_area(read_file(test_data("cmx3g8_wv_1998.260_0745_mcidas.ara")), &area);
  AREA_init(&area);
  float line, elem, row, col;
  AREA_line_elem(1, 0, 0, &line, &elem);
  EXPECT_EQ(line, 3797);
  EXPECT_EQ(elem, 10881);
  AREA_line_elem(1, 10, 3, &line, &elem);
  EXPECT_EQ(line, 3797 + 80);
  EXPECT_EQ(elem, 10881 + 12);
  AREA_line_elem(2, line, elem, &row, &col);
  EXPECT_FLOAT_EQ(row, 10);
  EXPECT_FLOAT_EQ(col, 3);

  // A GOES image's first line is its upper-left line as it stands: the
  // start-scan word does not move it.
  fixture::Area g = goes_fixture(-75, 1821, 200000, 911);
  g.dir[5] = 500;
  g.dir[47] = 100;
  MC_area goes;
  read_area(g.bytes(), &goes);
  AREA_init(&goes);
  AREA_line_elem(1, 1, 1, &line, &elem);
  EXPECT_EQ(line, 500 + 182);
  EXPECT_EQ(elem, 1 + 182);

  AREA_set_res(10, 20, 2, 0.5f);
  AREA_line_elem(1, 3, 4, &line, &elem);
  EXPECT_EQ(line, 16);
  EXPECT_EQ(elem, 22);
}

TEST_F(Nav, ProjectionTypesHaveNoSatelliteNavigation) {
  MC_area goes;
  read_area(goes_fixture(-75, 1821, 200000, 911).bytes(), &goes);
  AREA_init(&goes);
  fixture::Area a(4, 4);
  a.nav = fixture::Nav("MERC");
  a.fill([](int, int) { return 0; });
  MC_area merc;
  read_area(a.bytes(), &merc);
  AREA_init(&merc);  // the earlier GOES state must not linger
  EXPECT_EQ(AREA_get_image_type(), 0);
  float lat = 1, lon = 2, line = 3, elem = 4;
  EXPECT_EQ(AREA_tran(1, &lat, &lon, &line, &elem), 0);
  EXPECT_EQ(AREA_tran(2, &lat, &lon, &line, &elem), 0);
  EXPECT_EQ(AREA_tran(3, &lat, &lon, &line, &elem), 0);
  EXPECT_EQ(lat, 1);
  EXPECT_EQ(lon, 2);
  EXPECT_EQ(line, 3);
  EXPECT_EQ(elem, 4);
}

TEST_F(Nav, DateTimeAndAngleHelpers) {
  EXPECT_NEAR(int2deg(-1003030), -100.508333333, 1e-8);
  EXPECT_EQ(deg2int(int2deg(-1003030)), -1003030);
  EXPECT_EQ(deg2int(12.5), 123000);
  EXPECT_NEAR(int2deg(171537), 17.260277777, 1e-8);
  struct Days {
    long a, b, days;
  } days[] = {{99365, 100001, 1}, {100001, 99365, -1}, {99001, 100001, 365}, {1, 1001, 366},
              {98260, 98260, 0},  {90001, 98260, 3181}};
  for (const Days& d : days) EXPECT_EQ(numdy(d.a, d.b), d.days) << d.a << " " << d.b;
  EXPECT_EQ(numyr(0), 366);
  EXPECT_EQ(numyr(99), 365);
  EXPECT_EQ(numyr(96), 366);
  EXPECT_DOUBLE_EQ(timdif(98260, 1.5, 98261, 0.5), 1380.0);
  EXPECT_EQ(mdcon(1, 980917), 98260);
  EXPECT_EQ(mdcon(1, 960301), 96061);
  EXPECT_EQ(mdcon(1, 971301), 97335);  // month clamped to 12
  EXPECT_EQ(mdcon(2, 98260), 980917);
  EXPECT_EQ(mdcon(2, 96060), 960229);
  EXPECT_EQ(mdcon(2, 97400), 971231);  // day clamped to the year
  EXPECT_NEAR(geolat(2, geolat(1, 45.0)), 45.0, 1e-9);
  EXPECT_LT(geolat(1, 45.0), 45.0);
  EXPECT_EQ(rnd(2.5), 3);
  EXPECT_EQ(rnd(-2.5), -3);
  EXPECT_EQ(rnd(0.0), 0);
}

TEST_F(Nav, GvarHelpers) {
  EXPECT_DOUBLE_EQ(gould_float(0x41100000u), 1.0);
  EXPECT_DOUBLE_EQ(gould_float(0xBEF00000u), -1.0);
  EXPECT_DOUBLE_EQ(gould_float(0x42640000u), 100.0);
  EXPECT_DOUBLE_EQ(gould_float(0), 0.0);

  uint32_t t0[2] = {0x19500010u, 0};          // 1950 day 1, 00:00:00.000
  uint32_t t1[2] = {0x19500020u, 0};          // day 2
  uint32_t t2[2] = {0x19982601u, 0x23456789u};  // 1998 day 260, 12:34:56.789
  EXPECT_DOUBLE_EQ(time50(t0), 0.0);
  EXPECT_DOUBLE_EQ(time50(t1), 1440.0);
  // Minutes since 1950 counted by the standard library's calendar.
  using namespace std::chrono;
  const double day260 = duration<double, minutes::period>(sys_days{year{1998} / January / 1} + days{259} -
                                                          sys_days{year{1950} / January / 1})
                            .count();
  EXPECT_NEAR(time50(t2), day260 + 12 * 60 + 34 + 56.789 / 60, 1e-6);
  EXPECT_NEAR(area_nav::timex(1998, 260, 0, 0, 0), day260, 1e-9);

  set_gvar_con(1, 4, 100, 2, 100);
  EXPECT_DOUBLE_EQ(elev_bound(1), (2805.0 * 5 - 100) * 1.75e-5);
  EXPECT_DOUBLE_EQ(scan_bound(1), (100 + 2805.0 * 2) * 3.5e-5);
  EXPECT_DOUBLE_EQ(elev_bound(0), 0.220896);  // the other instrument keeps its default
  set_gvar_con(0, 4, 3487, 2, 3068);
  EXPECT_DOUBLE_EQ(elev_bound(0), (3487 + 6136.0 * 4) * 8e-6);
  EXPECT_DOUBLE_EQ(elev_bound(1), 0.2208937555);
  set_gvar_con(0, 0, 1, 1, 1);
  EXPECT_DOUBLE_EQ(elev_bound(0), 0.220896);

  double line, pix;
  elev_scan2line_pix(0, elev_line(0, 1234.0), scan_angle(0, 5678.0), &line, &pix);
  EXPECT_NEAR(line, 1234.0, 1e-9);
  EXPECT_NEAR(pix, 5678.0, 1e-9);
}

TEST_F(Nav, GvarSounderAndLimb) {
  MC_area area;
  std::string bytes = read_file(test_data("cmx3g8_wv_1998.260_0745_mcidas.ara"));
  // The same block recorded as the sounder (word 369 of the block).
  std::string sounder = bytes;
  sounder[256 + 4 * 369 + 3] = 2;
  read_area(sounder, &area);
  AREA_init(&area);
  float lat, lon;
  // Sounder coordinates 11, 11 are instrument line and pixel 2, 2.
  ASSERT_EQ(sat2earth(11, 11, &lat, &lon), -1);  // the corner of the sounder frame sees space
  float l = 0, p = 0;
  double elev = elev_line(1, 2.0), scan = scan_angle(1, 2.0);
  double la, lo;
  EXPECT_EQ(lpoint(elev, scan, &la, &lo), 1);
  EXPECT_EQ(la, kMiss);
  // A point the sounder sees comes back to the same sounder coordinates.
  ASSERT_EQ(earth2sat(30.0f, -80.0f, &l, &p), 0);
  ASSERT_EQ(sat2earth(l, p, &lat, &lon), 0);
  EXPECT_NEAR(lat, 30.0, 1e-3);
  EXPECT_NEAR(lon, -80.0, 1e-3);
  float l2, p2;
  ASSERT_EQ(earth2sat(lat, lon, &l2, &p2), 0);
  EXPECT_NEAR(l2, l, 0.01);
  EXPECT_NEAR(p2, p, 0.01);
  // The (x + 9) / 10 conversion: sounder 11 is instrument 2.
  elev_scan2line_pix(1, elev_line(1, 2.0), scan_angle(1, 2.0), &la, &lo);
  EXPECT_NEAR(10 * la - 9, 11.0, 1e-9);
  EXPECT_NEAR(10 * lo - 9, 11.0, 1e-9);
}

// Gould (IBM-style, base 16) float of a value, for building a Unisys
// navigation block.
uint32_t to_gould(double v) {
  if (v == 0) return 0;
  double a = std::fabs(v);
  int e = 0;
  while (a >= 1.0) { a /= 16; ++e; }
  while (a < 1.0 / 16) { a *= 16; --e; }
  uint32_t w = (uint32_t(e + 64) << 24) | (uint32_t(std::lround(a * 16777216.0)) & 0xffffff);
  return v < 0 ? ~w + 1u : w;
}

// The sample's GVAR parameters written in the Unisys layout navigate like
// the AREA block itself with its orbit and attitude series applied.
TEST_F(Nav, GvarReadFromAUnisysBlock) {
  MC_area area;
  std::string bytes = read_file(test_data("cmx3g8_wv_1998.260_0745_mcidas.ara"));
  bytes[256 + 8 + 3] = char(bytes[256 + 8 + 3] & 0x7f);  // imcact bit 7 clear: series applied
  read_area(bytes, &area);
  const MC_nav_gvar& g = *area.navgv;
  std::string b(90, '\0');
  b += char(8);
  b.append(29, '\0');
  fixture::put32(b, 0x19980000u | 0x260u << 4, true);  // 1998 day 260, 07:45:14.372
  fixture::put32(b, 7u << 28 | 0x45u << 20 | 0x14u << 12 | 0x372u, true);
  b.append(240, '\0');
  b += "GVAR";
  b.append(12, '\0');
  auto f7 = [&](int32_t w) { fixture::put32(b, to_gould(w * 1e-7), true); };
  for (int32_t w : {g.reflon, g.refdis, g.reflat, g.refyaw, g.ratrol, g.ratptc, g.ratyaw}) f7(w);
  fixture::put32(b, uint32_t(g.etime[0]), true);
  fixture::put32(b, uint32_t(g.etime[1]), true);
  fixture::put32(b, to_gould(g.edtime * 1e-2), true);
  for (int32_t w : {g.imcrol, g.imcptc, g.imcyaw}) f7(w);
  for (int32_t w : g.ldr) f7(w);
  for (int32_t w : g.rddr) f7(w);
  for (int32_t w : g.dgl) f7(w);
  for (int32_t w : g.doy) f7(w);
  f7(g.solinc);
  fixture::put32(b, to_gould(g.exptim * 1e-2), true);
  for (const int32_t* s : {g.raawds, g.paawds, g.yaawds, g.rmawds, g.pmawds}) {
    f7(s[0]);
    fixture::put32(b, to_gould(s[1] * 1e-2), true);
    f7(s[2]);
    fixture::put32(b, uint32_t(s[3]), true);
    for (int i = 4; i < 34; ++i) f7(s[i]);
    fixture::put32(b, uint32_t(s[34]), true);
    for (int k = 0; k < 4; ++k) {
      fixture::put32(b, uint32_t(s[35 + 5 * k]), true);
      fixture::put32(b, uint32_t(s[36 + 5 * k]), true);
      for (int j = 2; j < 5; ++j) f7(s[35 + 5 * k + j]);
    }
  }
  AREA_init(&area);
  float lat0, lon0, line = 5393, elem = 14479;
  ASSERT_EQ(AREA_tran(1, &lat0, &lon0, &line, &elem), 0);
  EXPECT_NEAR(lat0, 25.0, 1.0);  // the series move the picture a little
  EXPECT_NEAR(lon0, -80.0, 1.0);

  AREA_reset();
  fixture::MemFile mf(b);
  EXPECT_EQ(GVAR_read(mf.f), 1);
  EXPECT_EQ(AREA_get_image_type(), 2);
  float lat, lon;
  ASSERT_EQ(AREA_tran(1, &lat, &lon, &line, &elem), 0);
  EXPECT_NEAR(lat, lat0, 1e-4);
  EXPECT_NEAR(lon, lon0, 1e-4);

  fixture::MemFile empty(std::string(50, '\0'));
  EXPECT_EQ(GVAR_read(empty.f), 0);
}

// Navigation blocks full of random words: every transform returns a number
// or the missing value, quickly, without undefined behaviour.
TEST_F(Nav, GarbageNavigationBlocksStayDefined) {
  std::mt19937 rng(7);
  MESS_set_str("none");
  auto ok = [](float v) { return v == kMiss || std::isfinite(v); };
  for (int iter = 0; iter < 400; ++iter) {
    bool gvar = iter % 2;
    fixture::Area a = gvar ? fixture::Area(2, 2) : goes_fixture(-75, 1821, 200000, 911);
    if (gvar) a.nav = fixture::Nav("GVAR");
    int changes = 1 + int(rng() % 20);
    for (int k = 0; k < changes; ++k) {
      size_t w = 1 + rng() % (a.nav.words.size() - 1);
      a.nav[w] = int32_t(rng() % 3 == 0 ? rng() : rng() % 2000000);
    }
    a.fill([](int, int) { return 0; });
    MC_area area;
    read_area(a.bytes(), &area);
    AREA_init(&area);
    for (float p : {1.0f, 911.0f, 5000.0f, -1e30f, NAN}) {
      float lat = 0, lon = 0, line = p, elem = p;
      AREA_tran(1, &lat, &lon, &line, &elem);
      ASSERT_TRUE(ok(lat) && ok(lon)) << iter << " " << p;
      lat = 30;
      lon = p;
      AREA_tran(2, &lat, &lon, &line, &elem);
      ASSERT_TRUE(ok(line) && ok(elem)) << iter << " " << p;
    }
    float lat, lon, line, elem;
    AREA_tran(3, &lat, &lon, &line, &elem);
  }
  MESS_reset();
}

}  // namespace
