// Map projections: stated cases, forward/inverse round trips over the globe,
// agreement with PROJ, grid transforms and direction adjustment.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "geo/maptran.h"
#include "geo/region.h"
#include "support/test_support.h"

namespace {

// The value MAP_tran and the other calls write for a point they cannot show. It also marks a
// missing plat or plon in a Domain.
constexpr float M = -9999.0f;
// 63.7122 hundred km is 6371.22 km, the same sphere as kSphere's +R=6371220 metres.
constexpr double kR = 63.7122;  // sphere radius, 100 km

class MapTran : public ::testing::Test {
 protected:
  // Map state is global, so it is reset before and after each test, keeping any test's domain from
  // reaching the next one.
  void SetUp() override { MAP_reset(); }
  void TearDown() override { MAP_reset(); }
  // An ASSERT failing inside this helper ends only the helper, and the calling test goes on with
  // the previous domain.
  static void use(const char* text) {
    Domain d;
    ASSERT_EQ(DOM_decode(text, &d), 1) << text;
    MAP_domain(&d);
  }
};

TEST_F(MapTran, StatedCases) {
  float x, y, lat, lon;
  use("ll:0,0,0,10,10,1,1");
  // Longitude 190 comes back as -170: the latlon x is the longitude folded into -180..180.
  EXPECT_EQ(MAP_tran(10, 190, &x, &y), 1);
  EXPECT_FLOAT_EQ(x, -170);
  EXPECT_FLOAT_EQ(y, 10);

  use("ps:60:-105,40,-97,25,17,1.2,1.2");
  // The pole maps to x = y = 0, so this projection's origin is the pole and not the domain centre.
  EXPECT_EQ(MAP_tran(90, 0, &x, &y), 1);
  EXPECT_NEAR(x, 0, 1e-5);
  EXPECT_NEAR(y, 0, 1e-5);
  float x75, y75;
  // The test expects latitudes -75 and -80 to give the same point, this far south of where the
  // projection is used (lat_min -74 in earth_cases).
  MAP_tran(-75, 20, &x75, &y75);
  MAP_tran(-80, 20, &x, &y);
  EXPECT_FLOAT_EQ(x, x75);
  EXPECT_FLOAT_EQ(y, y75);
  // At the true latitude the scale is one: 1 degree of latitude is 111.2 km.
  float ya, yb;
  MAP_tran(60.5, -105, &x, &ya);
  MAP_tran(59.5, -105, &x, &yb);
  // kR * pi / 180 = 1.112 hundred km, so a one-degree step measures 111.2 km at the true latitude
  // of 60.
  EXPECT_NEAR(ya - yb, kR * M_PI / 180.0, 1e-4);

  use("ortho:0:0,0,0,25,17,1,1");
  EXPECT_EQ(MAP_tran(0, 100, &x, &y), 0);
  EXPECT_EQ(x, M);
  EXPECT_EQ(y, M);

  use("sat,0,-75,25,17,1,1");
  EXPECT_EQ(MAP_tran(0, -75, &x, &y), 1);
  EXPECT_NEAR(x, 0, 1e-6);
  EXPECT_NEAR(y, 0, 1e-6);
  // The limb lies acos(63.7122 / 421.61) = 81.3 degrees from the sub-satellite point, so 85
  // degrees is hidden and 81.2 degrees is just visible.
  EXPECT_EQ(MAP_tran(0, 10, &x, &y), 0);  // 85 degrees away: beyond the limb
  // The limb seen from 421.61 lies at asin(R / 421.61) from the view axis.
  MAP_tran(0, -75 + 81.2, &x, &y);
  // asin(0.1511) = 8.69 degrees, whose tangent is 0.1529, so x is about 64.5. This means x is the
  // distance 421.61 times the tangent of the view angle.
  EXPECT_NEAR(x / 421.61, std::tan(std::asin(kR / 421.61)), 2e-3);

  use("laz:45:10,45,10,25,17,1,1");
  EXPECT_EQ(MAP_untran(0, 0, &lat, &lon), 1);
  EXPECT_FLOAT_EQ(lat, 45);
  EXPECT_FLOAT_EQ(lon, 10);

  use("merc,0,0,25,17,1,1");
  float y90, y899;
  MAP_tran(90, 0, &x, &y90);
  MAP_tran(89.9f, 0, &x, &y899);
  // Mercator latitude is held so that 90 gives the same y as 89.9, keeping y finite.
  EXPECT_FLOAT_EQ(y90, y899);
}

TEST_F(MapTran, UnknownProjectionShowsNothing) {
  Domain d;
  // DOM_decode returns 2 for a projection name it does not know, and the domain is still set.
  ASSERT_EQ(DOM_decode("nowhere", &d), 2);
  MAP_domain(&d);
  float x = 1, y = 1;
  EXPECT_EQ(MAP_tran(40, -97, &x, &y), 0);
  EXPECT_EQ(x, M);
  EXPECT_EQ(MAP_untran(1, 1, &x, &y), 0);
  // No domain at all: coordinates pass through.
  EXPECT_EQ(MAP_domain(nullptr), -1);
  EXPECT_EQ(MAP_get_proj(), -9999);
  EXPECT_EQ(MAP_tran(40, -97, &x, &y), 1);
  EXPECT_FLOAT_EQ(x, 40);
  EXPECT_FLOAT_EQ(y, -97);
  EXPECT_EQ(MAP_in_grid_domain(1e6, 1e6), 1);
}

// Earth projections exercised by the round trip and the PROJ comparison.
enum Conv { kMeters, kDegrees, kGeosTan, kGeosAngle };
// One projection in this code's domain text and the PROJ definition of the same map. `conv` says
// how PROJ's metres turn into this code's units.
struct Earth {
  const char* domain;
  std::string proj4;  // PROJ definition of the same projection
  Conv conv;
  // lat_min, lat_max and max_dist keep the test grid to points the projection is meant to show. In
  // the brace lists below they follow `conv` in that order, so a lone -74 sets only lat_min.
  double lat_min = -88, lat_max = 88;  // where the projection is meant to be used
  double max_dist = 180;               // degrees from (plat, plon)
};

const std::string kSphere = " +R=6371220";
// Heights above the surface in metres: (421.61 - 63.7122) * 1e5 = 35789780 for the sphere. The
// second line uses the equatorial radius 6378136.8 m that its +a gives.
const std::string kSatH = std::to_string((421.61 - 63.7122) * 1e5);
const std::string kSatHe = std::to_string((421.61 - 63.781368) * 1e5);

std::vector<Earth> earth_cases() {
  return {
      {"ps:60:-105,40,-97,25,17,1,1", "+proj=stere +lat_0=90 +lat_ts=60 +lon_0=-105", kMeters, -74},
      {"ps:-60:30,-60,30,25,17,1,1", "+proj=stere +lat_0=-90 +lat_ts=-60 +lon_0=30", kMeters, -88, 74},
      {"ps:60:-105:45,40,-97,25,17,1,1", "+proj=stere +lat_0=90 +lat_ts=45 +lon_0=-105", kMeters,
       -74},
      {"ll:0:-100,0,-100,25,17,1,1", "+proj=eqc +lon_0=-100", kDegrees},
      {"merc,10,20,25,17,1,1", "+proj=merc +lon_0=20", kMeters},
      {"lamb:40:-100:30:60,40,-100,25,17,1,1",
       "+proj=lcc +lat_1=30 +lat_2=60 +lat_0=40 +lon_0=-100", kMeters, -80},
      {"lamb:25:-95:25:25,25,-95,25,17,1,1", "+proj=lcc +lat_1=25 +lat_0=25 +lon_0=-95", kMeters,
       -80},
      {"lamb:-30:140:-20:-45,-30,140,25,17,1,1",
       "+proj=lcc +lat_1=-20 +lat_2=-45 +lat_0=-30 +lon_0=140", kMeters, -88, 80},
      {"lamb:-30:140,-30,140,25,17,1,1", "+proj=lcc +lat_1=-30 +lat_2=-60 +lat_0=-30 +lon_0=140",
       kMeters, -88, 80},
      {"laz:45:10,45,10,25,17,1,1", "+proj=laea +lat_0=45 +lon_0=10", kMeters, -88, 88, 170},
      {"laz:90:0,90,0,25,17,1,1", "+proj=laea +lat_0=90 +lon_0=0", kMeters, -80},
      {"ortho:30:-80,30,-80,25,17,1,1", "+proj=ortho +lat_0=30 +lon_0=-80", kMeters, -88, 88, 85},
      {"gnom:40:-90,40,-90,25,17,1,1", "+proj=gnom +lat_0=40 +lon_0=-90", kMeters, -88, 88, 70},
      {"moll:0:-60,0,-60,25,17,1,1", "+proj=moll +lon_0=-60", kMeters},
      {"sat:0:-75,0,-75,25,17,1,1", "+proj=geos +lon_0=-75 +h=" + kSatH, kGeosTan, -88, 88, 75},
      {"sat:0:-75:421.61:1,0,-75,25,17,1,1", "+proj=geos +lon_0=-75 +h=" + kSatH, kGeosAngle, -88,
       88, 75},
      {"sat:e:0:140,0,140,25,17,1,1",
       "+proj=geos +lon_0=140 +a=6378136.8 +b=6356752 +h=" + kSatHe, kGeosTan, -88, 88, 75},
      {"sat:e:0:140:421.61:1,0,140,25,17,1,1",
       "+proj=geos +lon_0=140 +a=6378136.8 +b=6356752 +h=" + kSatHe, kGeosAngle, -88, 88, 75},
      // The third parameter 1 turns the sweep axis to x.
      {"sat:0:-75:421.61::1,0,-75,25,17,1,1", "+proj=geos +sweep=x +lon_0=-75 +h=" + kSatH,
       kGeosTan, -88, 88, 75},
      {"sat:e:0:-137:421.61:1:1,0,-137,25,17,1,1",
       "+proj=geos +sweep=x +lon_0=-137 +a=6378136.8 +b=6356752 +h=" + kSatHe, kGeosAngle, -88,
       88, 75},
  };
}

double great_circle(double lat1, double lon1, double lat2, double lon2) {
  const double r = M_PI / 180.0;
  // Rounding can push the cosine just past plus or minus one, where acos gives NaN, so it is
  // clamped first.
  const double c = std::sin(lat1 * r) * std::sin(lat2 * r) +
                   std::cos(lat1 * r) * std::cos(lat2 * r) * std::cos((lon2 - lon1) * r);
  return std::acos(std::max(-1.0, std::min(1.0, c))) / r;
}

struct Pt {
  double lat, lon;
};

// Latitudes from -88 to 88 in 2-degree steps (89 values) and longitudes from -179.5 to 178.5 in
// 3-degree steps (120 values), off the dateline, give 10680 points before the case's limits. The
// distance is measured from plat and plon, or from the centre when those are missing.
std::vector<Pt> grid(const Earth& e, const Domain& d) {
  std::vector<Pt> pts;
  const double plat = d.plat == M ? d.clat : d.plat, plon = d.plon == M ? d.clon : d.plon;
  for (double lat = -88; lat <= 88; lat += 2)
    for (double lon = -179.5; lon < 180; lon += 3) {
      if (lat < e.lat_min || lat > e.lat_max) continue;
      if (great_circle(lat, lon, plat, plon) > e.max_dist) continue;
      pts.push_back({lat, lon});
    }
  return pts;
}

TEST_F(MapTran, ForwardThenInverseReturnsEveryPoint) {
  for (const Earth& e : earth_cases()) {
    SCOPED_TRACE(e.domain);
    Domain d;
    ASSERT_EQ(DOM_decode(e.domain, &d), 1);
    MAP_domain(&d);
    int shown = 0, bad = 0;
    for (const Pt& p : grid(e, d)) {
      float x, y, lat, lon;
      // Points the projection declines are skipped. `shown` below must pass 100 so that a case
      // showing almost nothing still fails.
      if (!MAP_tran(p.lat, p.lon, &x, &y)) continue;
      ++shown;
      ASSERT_EQ(MAP_untran(x, y, &lat, &lon), 1) << p.lat << " " << p.lon;
      // std::remainder folds a whole turn, so -180 against 180 counts as equal.
      const double dlon = std::remainder(lon - p.lon, 360.0);
      if (std::fabs(lat - p.lat) > 1e-3 || std::fabs(dlon) > 1e-3) {
        // Only the first four bad points are printed; all of them are counted.
        if (++bad < 5) ADD_FAILURE() << p.lat << "," << p.lon << " -> " << lat << "," << lon;
      }
    }
    EXPECT_EQ(bad, 0);
    EXPECT_GT(shown, 100);
  }
}

// Runs PROJ's "proj" on the points; "*" marks a point it cannot show.
bool run_proj(const std::string& def, const std::vector<Pt>& pts, std::vector<double>& xy,
              std::vector<bool>& ok) {
  // Unless the definition gives its own +a, the sphere radius is added, so PROJ and this code use
  // the same earth.
  std::vector<std::string> argv = {"/usr/bin/proj", "-f", "%.6f"};
  std::istringstream words(def + (def.find("+a=") == std::string::npos ? kSphere : ""));
  for (std::string w; words >> w;) argv.push_back(w);
  std::string input;
  // proj reads longitude first, then latitude, one point per line.
  for (const Pt& p : pts) input += std::to_string(p.lon) + " " + std::to_string(p.lat) + "\n";
  RunOptions opt;
  opt.input = input;
  RunResult r = run_program(argv, opt);
  if (r.status != 0) return false;
  std::istringstream out(r.out);
  std::string line;
  for (size_t i = 0; i < pts.size(); ++i) {
    if (!std::getline(out, line)) return false;
    std::istringstream ls(line);
    std::string a, b;
    ls >> a >> b;
    char* end = nullptr;
    const double x = strtod(a.c_str(), &end);
    // A "*", an empty second field or a first field that is not a finite number marks the point as
    // one PROJ cannot show. It keeps its slot with zeros, so ok[i] and ref[2i] stay aligned with
    // pts[i].
    const bool good = end != a.c_str() && std::isfinite(x) && b != "*" && !b.empty();
    ok.push_back(good);
    xy.push_back(good ? x : 0.0);
    xy.push_back(good ? strtod(b.c_str(), nullptr) : 0.0);
  }
  return true;
}

TEST_F(MapTran, ForwardAgreesWithProj) {
  if (!file_exists("/usr/bin/proj")) GTEST_SKIP() << "PROJ (proj-bin) is not installed";
  for (const Earth& e : earth_cases()) {
    SCOPED_TRACE(e.domain);
    Domain d;
    ASSERT_EQ(DOM_decode(e.domain, &d), 1);
    MAP_domain(&d);
    std::vector<Pt> pts = grid(e, d);
    std::vector<double> ref;
    std::vector<bool> ok;
    ASSERT_TRUE(run_proj(e.proj4, pts, ref, ok));
    const double sat_rad = 421.61;
    // h is the satellite's height above the surface in hundred km, for the sphere or for the
    // ellipsoid.
    const double h = e.proj4.find("+a=") == std::string::npos ? sat_rad - kR : sat_rad - 63.781368;
    bool have_offset = false;
    double ox = 0, oy = 0;
    int compared = 0, bad = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
      float x, y;
      if (!ok[i] || !MAP_tran(pts[i].lat, pts[i].lon, &x, &y)) continue;
      // The reference in this projection's units (100 km; degrees for latlon).
      double rx = ref[2 * i] / 1e5, ry = ref[2 * i + 1] / 1e5;
      switch (e.conv) {
        case kMeters: break;
        case kDegrees: rx /= kR * M_PI / 180.0, ry /= kR * M_PI / 180.0; break;
        // PROJ's geos gives the scan angle times h in metres, so rx / h is the angle in radians.
        // The tangent form multiplies its tangent by the distance 421.61, and the angle form
        // multiplies the angle itself.
        case kGeosTan: rx = sat_rad * std::tan(rx / h), ry = sat_rad * std::tan(ry / h); break;
        case kGeosAngle: rx = sat_rad * rx / h, ry = sat_rad * ry / h; break;
      }
      if (e.conv == kMeters && e.proj4.find("moll") != std::string::npos) {
        // This Mollweide is drawn on a sphere of radius R / sqrt(2).
        rx /= std::sqrt(2.0);
        ry /= std::sqrt(2.0);
      }
      // The first compared point fixes one constant shift between the two origins, and every later
      // point must agree with that same shift.
      if (!have_offset) {
        ox = x - rx;
        oy = y - ry;
        have_offset = true;
      }
      ++compared;
      // 0.1 km, in kilometres for the earth projections (degrees: 0.001).
      const double tol = 1e-3;
      if (std::fabs(x - rx - ox) > tol || std::fabs(y - ry - oy) > tol) {
        if (++bad < 5)
          ADD_FAILURE() << pts[i].lat << "," << pts[i].lon << ": " << x << "," << y << " vs "
                        << rx + ox << "," << ry + oy;
      }
    }
    EXPECT_EQ(bad, 0);
    EXPECT_GT(compared, 100);
  }
}

TEST_F(MapTran, GridTransformsAndLimits) {
  // 25 by 17 grid points at 1.2 and 1.5 hundred km span 24 * 1.2 = 28.8 by 16 * 1.5 = 24.
  use("ps:60:-105,40,-97,25,17,1.2,1.5");
  MAP_limits lim;
  MAP_get_limits(&lim);
  EXPECT_NEAR(lim.x_max - lim.x_min, 24 * 1.2, 1e-4);
  EXPECT_NEAR(lim.y_max - lim.y_min, 16 * 1.5, 1e-4);
  float cx, cy;
  MAP_tran_center(&cx, &cy);
  EXPECT_NEAR((lim.x_min + lim.x_max) / 2, cx, 1e-4);
  float x, y, i, j;
  // Grid point (0,0) is the top left corner, at x_min and y_max, and a successful call returns 0.
  // Point (24,16) is the bottom right.
  EXPECT_EQ(MAP_grid_tran(0, 0, &x, &y), 0);
  EXPECT_FLOAT_EQ(x, lim.x_min);
  EXPECT_FLOAT_EQ(y, lim.y_max);
  MAP_grid_tran(24, 16, &x, &y);
  EXPECT_NEAR(x, lim.x_max, 1e-4);
  EXPECT_NEAR(y, lim.y_min, 1e-4);
  EXPECT_EQ(MAP_grid_untran(x, y, &i, &j), 0);
  EXPECT_NEAR(i, 24, 1e-3);
  EXPECT_NEAR(j, 16, 1e-3);
  // A missing grid coordinate returns -1 and writes M.
  EXPECT_EQ(MAP_grid_tran(M, 3, &x, &y), -1);
  EXPECT_EQ(x, M);
  EXPECT_EQ(MAP_grid_untran(M, 3, &i, &j), -1);
  EXPECT_EQ(i, M);
  // The grid domain reaches past x_max: 3.5 beyond it still counts as inside and 3.7 does not.
  EXPECT_EQ(MAP_in_grid_domain(lim.x_max + 3.5f, cy), 1);
  EXPECT_EQ(MAP_in_grid_domain(lim.x_max + 3.7f, cy), 0);
  EXPECT_EQ(MAP_get_proj(), 1);
  EXPECT_FLOAT_EQ(MAP_get_clat(), 40);
  EXPECT_FLOAT_EQ(MAP_get_clon(), -97);
}

TEST_F(MapTran, DomainTranKeepsTheCurrentDomain) {
  Domain a, b;
  DOM_decode("ps:60:-105,40,-97,25,17,1.2,1.2", &a);
  DOM_decode("lamb:40:-100:30:60,40,-100,25,17,1,1", &b);
  MAP_domain(&b);
  float x, y, bx, by, xo, yo;
  MAP_tran(45, -90, &bx, &by);
  MAP_domain(&a);
  MAP_tran(45, -90, &x, &y);
  // The point is converted from domain a to domain b, and the result must match projecting the
  // same latitude and longitude straight into b.
  EXPECT_EQ(MAP_domain_tran(&a, &b, x, y, &xo, &yo), 1);
  EXPECT_NEAR(xo, bx, 1e-3);
  EXPECT_NEAR(yo, by, 1e-3);
  Domain cur;
  MAP_get_domain(&cur);
  EXPECT_EQ(DOM_comp(&cur, &a), 1);
  float x2, y2;
  MAP_tran(45, -90, &x2, &y2);
  EXPECT_FLOAT_EQ(x2, x);
  // Equal domains copy the point.
  EXPECT_EQ(MAP_domain_tran(&a, &a, 1.5f, 2.5f, &xo, &yo), 1);
  EXPECT_FLOAT_EQ(xo, 1.5f);
  EXPECT_FLOAT_EQ(yo, 2.5f);
}

TEST_F(MapTran, ProjectionPointAndCodeChanges) {
  use("ortho:30:-80,30,-80,25,17,1,1");
  float x, y;
  // With plat missing and plon 0, the projection point becomes 0,0, which is why latitude 0 and
  // longitude 0 land on the origin.
  MAP_coord(M, 0);  // a missing plat counts as the equator
  EXPECT_EQ(MAP_tran(0, 0, &x, &y), 1);
  EXPECT_NEAR(x, 0, 1e-5);
  EXPECT_NEAR(y, 0, 1e-5);
  // Code 2 then writes the longitude as x and the latitude as y, like the latlon domain above.
  MAP_proj(2);
  EXPECT_EQ(MAP_tran(10, 20, &x, &y), 1);
  EXPECT_FLOAT_EQ(x, 20);
  EXPECT_FLOAT_EQ(y, 10);
}

TEST_F(MapTran, FactorAndDirections) {
  use("ps:60:-105,40,-97,25,17,1.2,1.2");
  EXPECT_NEAR(MAP_factor(60, 0), 1.0, 1e-3);
  // The factor is (1 + sin 60) / (1 + sin lat): 1 at 60 and 1.866 / 2 = 0.933 at the pole.
  EXPECT_NEAR(MAP_factor(90, 0), 0.933, 1e-3);
  float x, y;
  // On the central meridian north is straight up; 90 degrees east of it,
  // north points along -x.
  MAP_tran(50, -105, &x, &y);
  EXPECT_NEAR(MAP_dir_adj(30, x, y), 30, 1e-3);
  MAP_tran(50, -15, &x, &y);
  // 90 degrees east of the -105 meridian the direction turns by -90, so 30 becomes -60.
  EXPECT_NEAR(MAP_dir_adj(30, x, y), -60, 1e-3);
  EXPECT_FLOAT_EQ(MAP_dir_adj(30, 0, 0), 135);

  use("lamb:40:-100:30:60,40,-100,25,17,1,1");
  EXPECT_FLOAT_EQ(MAP_factor(40, -100), 1.0f);  // no third parameter
  MAP_tran(40, -100, &x, &y);
  EXPECT_NEAR(MAP_dir_adj(10, x, y), 10, 1e-3);

  use("sat,0,-75,25,17,1,1");
  MAP_tran(0, -75, &x, &y);
  EXPECT_NEAR(MAP_dir_adj(0, x, y), 0, 0.1);
  EXPECT_NEAR(MAP_dir_adj(90, x, y), 90, 0.1);
  // A point off the earth's disk gives M.
  EXPECT_FLOAT_EQ(MAP_dir_adj(90, 500, 500), M);

  use("merc,0,0,25,17,1,1");
  EXPECT_FLOAT_EQ(MAP_dir_adj(77, 1, 1), 77);
  EXPECT_FLOAT_EQ(MAP_factor(10, 10), 1.0f);
}

TEST_F(MapTran, GraphTypes) {
  float x, y, a, b;
  use("xy,10,20,50,40,5,4");
  EXPECT_EQ(MAP_tran(12, 22, &x, &y), 1);
  EXPECT_EQ(MAP_untran(x, y, &a, &b), 1);
  EXPECT_NEAR(a, 12, 1e-4);
  EXPECT_NEAR(b, 22, 1e-4);
  use("hodo,0,0,25,17,50,50");
  // The hodograph takes direction and speed: 90 degrees at 10 gives x = 10, y = 0, and the inverse
  // of (-10, 0) gives 270 at 10.
  MAP_tran(90, 10, &x, &y);
  EXPECT_NEAR(x, 10, 1e-5);
  EXPECT_NEAR(y, 0, 1e-5);
  MAP_untran(-10, 0, &a, &b);
  EXPECT_NEAR(a, 270, 1e-4);
  EXPECT_NEAR(b, 10, 1e-5);
  use("pixel,0,0,100,100,1,1");
  // Pixel domains count y downward, so row 7 is y = -7.
  MAP_tran(5, 7, &x, &y);
  EXPECT_FLOAT_EQ(x, 5);
  EXPECT_FLOAT_EQ(y, -7);
  for (const char* text : {"skewt,-40,1050,25,17,80,-950", "rteph,-40,1050,25,17,80,-950",
                           "stuve,-40,1050,25,17,80,-950", "xlogp,-40,1050,25,17,80,-950"}) {
    SCOPED_TRACE(text);
    use(text);
    ASSERT_EQ(MAP_tran(10, 500, &x, &y), 1);
    ASSERT_EQ(MAP_untran(x, y, &a, &b), 1);
    EXPECT_NEAR(a, 10, 1e-3);
    // The pressure is allowed a looser tolerance than the temperature.
    EXPECT_NEAR(b, 500, 0.05);
  }
}

}  // namespace
