// The map of the "us" region as a picture: coastlines, borders and states
// from zor.map, dashed latitude/longitude lines with their labels and the
// upper labels, on a colour PostScript page rasterised by Ghostscript. The
// coastline must lie where an independent polar stereographic formula puts
// known coastal points.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "geo/region.h"
#include "gks/gks.h"
#include "gks/gph.h"
#include "plot/map.h"
#include "plot/map_test_util.h"
#include "plot/plt_labl.h"
#include "plot/plt_tool.h"

namespace {

constexpr int kDpi = 100;

struct LatLon {
  float lat, lon;
};

// The vertex of the binary map file nearest to `p` (great-circle distance
// approximated on the sphere), and its distance in km.
LatLon nearest_vertex(const std::string& map, LatLon p, double* km) {
  const std::string data = read_file(map);
  const auto* b = reinterpret_cast<const uint8_t*>(data.data());
  size_t at = 0;
  LatLon best{0, 0};
  double best_d = 1e30;
  auto f32 = [&](size_t o) {
    uint32_t v = uint32_t(b[o]) << 24 | uint32_t(b[o + 1]) << 16 | uint32_t(b[o + 2]) << 8 | b[o + 3];
    float f;
    memcpy(&f, &v, 4);
    return f;
  };
  while (at + 22 <= data.size()) {
    const size_t n = size_t(b[at]) << 8 | b[at + 1];
    at += 22;
    if (n == 0) break;
    for (size_t i = 0; i < n && at + 8 <= data.size(); ++i, at += 8) {
      const double la = f32(at), lo = f32(at + 4);
      const double dy = (la - p.lat) * 111.195;
      const double dx = (lo - p.lon) * 111.195 * std::cos(p.lat * M_PI / 180.0);
      const double d = std::hypot(dx, dy);
      if (d < best_d) {
        best_d = d;
        best = {float(la), float(lo)};
      }
    }
  }
  *km = best_d;
  return best;
}

// Independent forward projections of the two test regions, in the 100 km
// units of the plot's world coordinates: the "us" region is polar
// stereographic true at 60N about 97W (origin at the pole), the "gulf"
// region Mercator about 90W.
constexpr double kR = 63.7122, kRad = M_PI / 180.0;

void us_stereo(LatLon p, float* x, float* y) {
  const double k = (1.0 + std::sin(60.0 * kRad)) * kR;
  const double r = k * std::tan((90.0 - p.lat) / 2.0 * kRad);
  const double dl = (p.lon + 97.0) * kRad;
  *x = float(r * std::sin(dl));
  *y = float(-r * std::cos(dl));
}

void gulf_mercator(LatLon p, float* x, float* y) {
  *x = float((p.lon + 90.0) * kRad * kR);
  *y = float(-kR * std::log(std::tan((45.0 - p.lat / 2.0) * kRad)));
}

bool is_red(const Raster& r, int x, int y) {
  if (x < 0 || y < 0 || x >= r.width || y >= r.height) return false;
  const unsigned char* p = r.at(x, y);
  return p[0] > 150 && p[1] < 110 && p[2] < 110;
}

bool red_near(const Raster& r, int col, int row, int tol) {
  for (int dy = -tol; dy <= tol; ++dy)
    for (int dx = -tol; dx <= tol; ++dx)
      if (is_red(r, col + dx, row + dy)) return true;
  return false;
}

struct Region {
  const char* name;
  void (*project)(LatLon, float*, float*);
  std::vector<std::pair<const char*, LatLon>> coast;
  LatLon sea;  // away from coasts and lines
  float spacing;
  std::vector<const char*> line_labels;
};

class Picture : public PlotTest, public ::testing::WithParamInterface<Region> {};

TEST_P(Picture, CoastlinesLabelsAndLines) {
  const Region& reg = GetParam();
  Domain d;
  ASSERT_EQ(DOM_decode(reg.name, &d), 2);
  open_plot(d, {"-de", "p," + ps_path() + ",color", "-mf", "zor.map"});
  MAP_latlon(reg.spacing, reg.spacing, 0, 0);
  MAP_draw(6);
  PLT_label_up_left("GOES-16 IR");
  PLT_label_up_right("1 MAR 21 12:05Z");
  ASSERT_EQ(PLT_labels(), 0);

  // Expected page positions while the plot is open, in the map's transform.
  GPH_trans(2);
  std::vector<std::pair<int, int>> expect;
  for (const auto& [where, known] : reg.coast) {
    double km = 0;
    const LatLon v = nearest_vertex(source_path("share/zor.map"), known, &km);
    ASSERT_LT(km, 10.0) << where << ": no coastline vertex near the known point";
    float x, y;
    reg.project(v, &x, &y);
    int col, row;
    page_pixel(x, y, kDpi, &col, &row);
    expect.emplace_back(col, row);
  }
  int sea_col, sea_row;
  {
    float x, y;
    reg.project(reg.sea, &x, &y);
    page_pixel(x, y, kDpi, &sea_col, &sea_row);
  }
  const PsContent c = close_plot();
  auto has = [&](const char* t) { return std::count(c.texts.begin(), c.texts.end(), t) > 0; };
  EXPECT_TRUE(has("GOES-16 IR"));
  EXPECT_TRUE(has("1 MAR 21 12:05Z"));
  for (const char* t : reg.line_labels) EXPECT_TRUE(has(t)) << t;
  EXPECT_NE(read_file(ps_path()).find("[6 6 3 6] 0 setdash"), std::string::npos);

  Raster r;
  ASSERT_TRUE(render(kDpi, &r));
  for (size_t i = 0; i < expect.size(); ++i)
    EXPECT_TRUE(red_near(r, expect[i].first, expect[i].second, 2))
        << reg.coast[i].first << " at " << expect[i].first << "," << expect[i].second;
  EXPECT_FALSE(red_near(r, sea_col, sea_row, 3));
  // Magenta latitude/longitude lines are on the page.
  int magenta = 0;
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x) {
      const unsigned char* p = r.at(x, y);
      magenta += p[0] > 150 && p[1] < 110 && p[2] > 150;
    }
  EXPECT_GT(magenta, 200);
}

INSTANTIATE_TEST_SUITE_P(
    Regions, Picture,
    ::testing::Values(
        Region{"us",
               us_stereo,
               {{"Florida east coast at Palm Beach", {26.70f, -80.03f}},
                {"Florida west coast at Naples", {26.14f, -81.80f}}},
               {24.5f, -88.5f},
               10.0f,
               {"30N", "40N", "90W", "100W"}},
        Region{"gulf",
               gulf_mercator,
               {{"Yucatan north coast at Progreso", {21.28f, -89.66f}},
                {"Cabo Catoche, Yucatan", {21.60f, -87.10f}}},
               {24.5f, -88.5f},
               5.0f,
               {"25N", "85W", "90W", "95W"}}),
    [](const ::testing::TestParamInfo<Region>& info) { return std::string(info.param.name); });

}  // namespace
