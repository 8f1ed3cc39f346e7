// Times one million forward and one million inverse transforms per map
// projection and the same points through libproj in the same run. The table
// gets one row per projection (forward plus inverse, ns per point); the
// forward and inverse figures apart go to the detail log.
#include <proj.h>

#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "base/mess.h"
#include "bench/bench_row.h"
#include "geo/maptran.h"
#include "geo/region.h"

namespace {

constexpr int kPoints = 1000000;

// Pairs our domain string with the matching libproj definition. max_dist limits the random test
// points to those within that many degrees of the projection point.
struct Case {
  const char* name;
  const char* domain;
  std::string proj;
  double max_dist;  // degrees from the projection point
};

// std::to_string prints six decimals, and the result is appended as +h to the two geos
// definitions.
const std::string kSatH = std::to_string((421.61 - 63.7122) * 1e5);
const std::string kSatHe = std::to_string((421.61 - 63.781368) * 1e5);

const Case kCases[] = {
    {"pstereo", "ps:60:-105,40,-97,25,17,1,1",
     "+proj=stere +lat_0=90 +lat_ts=60 +lon_0=-105 +R=6371220", 120},
    {"latlon", "ll:0:-100,0,-100,25,17,1,1", "+proj=eqc +lon_0=-100 +R=6371220", 180},
    {"merc", "merc,10,20,25,17,1,1", "+proj=merc +lon_0=20 +R=6371220", 80},
    {"lamb", "lamb:40:-100:30:60,40,-100,25,17,1,1",
     "+proj=lcc +lat_1=30 +lat_2=60 +lat_0=40 +lon_0=-100 +R=6371220", 90},
    {"lambaz", "laz:45:10,45,10,25,17,1,1", "+proj=laea +lat_0=45 +lon_0=10 +R=6371220", 170},
    {"ortho", "ortho:30:-80,30,-80,25,17,1,1", "+proj=ortho +lat_0=30 +lon_0=-80 +R=6371220", 85},
    {"gnom", "gnom:40:-90,40,-90,25,17,1,1", "+proj=gnom +lat_0=40 +lon_0=-90 +R=6371220", 70},
    {"moll", "moll:0:-60,0,-60,25,17,1,1", "+proj=moll +lon_0=-60 +R=4505136.8", 180},
    {"sat sphere", "sat:0:-75,0,-75,25,17,1,1", "+proj=geos +lon_0=-75 +R=6371220 +h=" + kSatH, 75},
    {"sat ellipsoid", "sat:e:0:-75:421.61:1,0,-75,25,17,1,1",
     "+proj=geos +lon_0=-75 +a=6378136.8 +b=6356752 +h=" + kSatHe, 75},
};

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Uses the spherical law of cosines, in degrees. Rounding can push the cosine a little outside
// [-1, 1], where acos gives NaN, so it is clamped. For example, (0, 0) to (0, 90) gives c = 0 and
// thus 90.
double great_circle(double lat1, double lon1, double lat2, double lon2) {
  const double r = M_PI / 180.0;
  const double c = std::sin(lat1 * r) * std::sin(lat2 * r) +
                   std::cos(lat1 * r) * std::cos(lat2 * r) * std::cos((lon2 - lon1) * r);
  return std::acos(std::max(-1.0, std::min(1.0, c))) / r;
}

}  // namespace

int main() {
  PJ_CONTEXT* ctx = proj_context_create();
  // The fixed seed gives the same points on every run. The generator is shared across cases, so
  // each case's points depend on how many draws the earlier cases rejected.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> ulat(-85.0, 85.0), ulon(-180.0, 180.0);
  double checksum = 0.0;
  int slower = 0;
  MESS_print(MESS_PRINT, "%-14s %9s %9s %7s   %9s %9s %7s  (ns per point, %d points)\n",
             "projection", "fwd", "libproj", "ratio", "inv", "libproj", "ratio", kPoints);
  for (const Case& c : kCases) {
    Domain d;
    DOM_decode(c.domain, &d);
    MAP_domain(&d);
    // -9999 marks an unset projection point, in which case the domain centre is used instead.
    const double plat = d.plat == -9999.0f ? d.clat : d.plat;
    const double plon = d.plon == -9999.0f ? d.clon : d.plon;
    std::vector<float> lat(kPoints), lon(kPoints), x(kPoints), y(kPoints), la(kPoints), lo(kPoints);
    // Rejection sampling: i advances only for points within max_dist, so the loop ends with
    // exactly kPoints accepted points.
    for (int i = 0; i < kPoints;) {
      const double a = ulat(rng), b = ulon(rng);
      if (great_circle(a, b, plat, plon) > c.max_dist) continue;
      lat[i] = static_cast<float>(a);
      lon[i] = static_cast<float>(b);
      ++i;
    }
    PJ* P = proj_create(ctx, c.proj.c_str());
    if (!P) {
      MESS_print(MESS_ERROR, "bench_maptran: libproj refuses %s\n", c.proj.c_str());
      return 1;
    }
    // When libproj wants angular input, the degrees are converted to radians. proj_coord takes
    // longitude first.
    const bool angular = proj_angular_input(P, PJ_FWD);
    std::vector<PJ_COORD> pc(kPoints);
    for (int i = 0; i < kPoints; ++i)
      pc[i] = angular ? proj_coord(proj_torad(lon[i]), proj_torad(lat[i]), 0, 0)
                      : proj_coord(lon[i], lat[i], 0, 0);

    auto t0 = std::chrono::steady_clock::now();
    // MAP_tran uses the projection that MAP_domain set up for this case.
    for (int i = 0; i < kPoints; ++i) MAP_tran(lat[i], lon[i], &x[i], &y[i]);
    const double ours_f = seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    // The inverse runs on our own forward results, so la and lo should come back near lat and lon.
    for (int i = 0; i < kPoints; ++i) MAP_untran(x[i], y[i], &la[i], &lo[i]);
    const double ours_i = seconds_since(t0);

    t0 = std::chrono::steady_clock::now();
    // proj_trans_array works in place: the forward pass overwrites pc, and the inverse then
    // transforms those results back.
    proj_trans_array(P, PJ_FWD, kPoints, pc.data());
    const double proj_f = seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    proj_trans_array(P, PJ_INV, kPoints, pc.data());
    const double proj_i = seconds_since(t0);
    proj_destroy(P);

    // Every 997th result feeds the printed checksum, so the outputs of both libraries are read.
    for (int i = 0; i < kPoints; i += 997) checksum += la[i] + lo[i] + pc[i].xy.x;
    bench::row((std::string("projection ") + c.name + " fwd+inv").c_str(),
               (ours_f + ours_i) * 1e9 / kPoints, "libproj", (proj_f + proj_i) * 1e9 / kPoints,
               "ns/point");
    // A ratio below 1 means libproj took less time than ours. For example, proj_f 0.05 s against
    // ours_f 0.1 s gives 0.5, and the case is counted as slower.
    const double rf = proj_f / ours_f, ri = proj_i / ours_i;
    if (rf < 1.0 || ri < 1.0) ++slower;
    MESS_print(MESS_PRINT, "%-14s %9.1f %9.1f %7.2f   %9.1f %9.1f %7.2f\n", c.name,
               ours_f * 1e9 / kPoints, proj_f * 1e9 / kPoints, rf, ours_i * 1e9 / kPoints,
               proj_i * 1e9 / kPoints, ri);
  }
  proj_context_destroy(ctx);
  // The divisor is the number of entries in kCases, 10 here.
  MESS_print(MESS_PRINT, "%d of %zu projections slower than libproj (checksum %.3g)\n", slower,
             sizeof kCases / sizeof kCases[0], checksum);
  return 0;
}
