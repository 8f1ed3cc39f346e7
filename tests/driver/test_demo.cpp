// The demo (scripts/demo) run with no X server: every picture it lists is
// there, of its size, with the colours its plot draws, and the map lines
// where an independent formula puts a known coastline.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

std::string build_dir() {
  const std::string bin = SAT_BIN;
  return bin.substr(0, bin.rfind('/'));
}

bool is_red(const Raster& r, int x, int y) {
  const unsigned char* p = r.at(x, y);
  return p[0] > 200 && p[1] < 60 && p[2] < 60;
}
bool is_magenta(const Raster& r, int x, int y) {
  const unsigned char* p = r.at(x, y);
  return p[0] > 200 && p[1] < 60 && p[2] > 200;
}

// A map (red) pixel within `tol` pixels of (x, y).
bool red_near(const Raster& r, double x, double y, int tol) {
  for (int dy = -tol; dy <= tol; ++dy)
    for (int dx = -tol; dx <= tol; ++dx) {
      const int px = int(std::lround(x)) + dx, py = int(std::lround(y)) + dy;
      if (px >= 0 && py >= 0 && px < r.width && py < r.height && is_red(r, px, py)) return true;
    }
  return false;
}

// Pixel of a plot coordinate (100 km units) on a 640 x 512 picture: the plot
// panel is the largest rectangle of the domain's aspect inside the picture
// less 4% label margins above and below, centred.
void panel_pixel(double wx0, double wx1, double wy0, double wy1, double x, double y, double* px, double* py) {
  const double yvp = 511.0 / 639.0;
  const double ay0 = 0.04 * yvp, ay1 = 0.96 * yvp;
  const double aspect = (wx1 - wx0) / (wy1 - wy0);
  double w = 1.0, h = ay1 - ay0;
  if (1.0 / h > aspect / w)
    w = aspect * h;
  else
    h = w / aspect;
  const double x0 = (1.0 - w) / 2.0, y0 = (ay0 + ay1) / 2.0 - h / 2.0;
  const double nx = x0 + (x - wx0) / (wx1 - wx0) * w;
  const double ny = y0 + (y - wy0) / (wy1 - wy0) * h;
  *px = nx * 639.0;
  *py = (yvp - ny) * 639.0;
}

constexpr double kR = 63.7122, kRad = M_PI / 180.0;

// The "us" region: polar stereographic true at 60N about 97W, 25 x 17
// points 2.3 apart centred on 39N 97W.
void us_pixel(double lat, double lon, double* px, double* py) {
  const double k = (1.0 + std::sin(60.0 * kRad)) * kR;
  auto fwd = [&](double la, double lo, double* x, double* y) {
    const double r = k * std::tan((90.0 - la) / 2.0 * kRad);
    *x = r * std::sin((lo + 97.0) * kRad);
    *y = -r * std::cos((lo + 97.0) * kRad);
  };
  double cx, cy, x, y;
  fwd(39.0, -97.0, &cx, &cy);
  fwd(lat, lon, &x, &y);
  panel_pixel(cx - 12 * 2.3, cx + 12 * 2.3, cy - 8 * 2.3, cy + 8 * 2.3, x, y, px, py);
}

// The "gulf" region: Mercator about 90W, 31 x 21 points 0.6 apart centred on
// 25N 90W.
void gulf_pixel(double lat, double lon, double* px, double* py) {
  auto fwd = [&](double la, double lo, double* x, double* y) {
    *x = (lo + 90.0) * kRad * kR;
    *y = -kR * std::log(std::tan((45.0 - la / 2.0) * kRad));
  };
  double cx, cy, x, y;
  fwd(25.0, -90.0, &cx, &cy);
  fwd(lat, lon, &x, &y);
  panel_pixel(cx - 15 * 0.6, cx + 15 * 0.6, cy - 10 * 0.6, cy + 10 * 0.6, x, y, px, py);
}

// The HRIT picture: latitude/longitude grid 0.1 degree apart, 640 x 512
// points centred on 5N 15E.
void africa_pixel(double lat, double lon, double* px, double* py) {
  panel_pixel(15.0 - 31.95, 15.0 + 31.95, 5.0 - 25.55, 5.0 + 25.55, lon, lat, px, py);
}

struct Picture {
  const char* file;
  int min_colours;                                    // distinct colours at least
  bool lalo;                                          // magenta latitude/longitude lines
  void (*project)(double, double, double*, double*);  // known coast check, or null
};

TEST(Demo, EveryPictureWithoutAnXServer) {
  TempDir dir;
  RunOptions opt;
  opt.cwd = SAT_SOURCE_DIR;
  opt.unset_env = {"DISPLAY"};
  opt.timeout_s = 120;
  const std::string out = dir.file("demo-out");
  const RunResult r = run_program({"/bin/sh", source_path("scripts/demo"), build_dir(), out}, opt);
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  const std::vector<Picture> pictures = {
      {"area_gvar_wv_us.png", 12, true, us_pixel},   {"area_gvar_wv_disk.png", 12, true, nullptr},
      {"area_goes_vis_ecus.png", 12, true, nullptr}, {"gini_ir_conus.png", 12, true, nullptr},
      {"gini_ir_gulf.png", 12, true, gulf_pixel},    {"tiff_utm_latlon.png", 12, false, nullptr},
      {"native_wv_world.png", 12, true, nullptr},    {"lrit_wv_disk.png", 12, true, nullptr},
      {"abi_wv_us.png", 12, true, us_pixel},         {"gini_ir_obs_us.png", 12, false, us_pixel},
      {"hrit_ir_africa.png", 12, true, africa_pixel},
      {"abi_airmass_us.png", 300, true, us_pixel},   {"abi_daynight_us.png", 300, true, us_pixel},
  };
  for (const Picture& p : pictures) {
    SCOPED_TRACE(p.file);
    Raster img;
    ASSERT_TRUE(read_png(out + "/" + p.file, img));
    EXPECT_EQ(img.width, 640);
    EXPECT_EQ(img.height, 512);
    std::set<int> colours;
    int red = 0, magenta = 0;
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x) {
        const unsigned char* c = img.at(x, y);
        colours.insert(c[0] << 16 | c[1] << 8 | c[2]);
        red += is_red(img, x, y);
        magenta += is_magenta(img, x, y);
      }
    EXPECT_GE(int(colours.size()), p.min_colours);
    if (p.file != std::string("tiff_utm_latlon.png")) {
      EXPECT_GT(red, 200);
    }
    if (p.lalo) {
      EXPECT_GT(magenta, 100);
    }
    if (p.project) {
      // Florida's east coast at Palm Beach, the Yucatan coast at Progreso,
      // the Gulf of Guinea at Cape Three Points.
      const double lat = p.project == us_pixel ? 26.70 : p.project == gulf_pixel ? 21.28 : 4.74;
      const double lon = p.project == us_pixel ? -80.03 : p.project == gulf_pixel ? -89.66 : -2.09;
      double x, y;
      p.project(lat, lon, &x, &y);
      EXPECT_TRUE(red_near(img, x, y, 2)) << "coast expected at " << x << "," << y;
    }
  }
  // Station models over the GINI image: yellow on the station of Dallas/Fort
  // Worth (the sky circle, the wind barb and the texts around it), and many
  // stations over the map.
  {
    SCOPED_TRACE("gini_ir_obs_us.png");
    Raster img;
    ASSERT_TRUE(read_png(out + "/gini_ir_obs_us.png", img));
    auto yellow = [&](int x, int y) {
      const unsigned char* c = img.at(x, y);
      return c[0] > 200 && c[1] > 200 && c[2] < 80;
    };
    int all = 0, near = 0;
    double sx, sy;
    us_pixel(32.90, -97.03, &sx, &sy);
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x) {
        if (!yellow(x, y)) continue;
        ++all;
        if (std::hypot(x - sx, y - sy) <= 4.0) ++near;
      }
    EXPECT_GT(all, 3000);
    EXPECT_GT(near, 5);
  }
  // The PostScript page as an upright PNG: wider than high.
  Raster ps;
  ASSERT_TRUE(read_png(out + "/area_gvar_wv_us_ps.png", ps));
  EXPECT_GT(ps.width, ps.height);
  // The loop: one GIF of three frames that repeats.
  const std::string gif = read_file(out + "/gini_loop.gif");
  EXPECT_EQ(gif.substr(0, 6), "GIF89a");
  EXPECT_NE(gif.find("NETSCAPE2.0"), std::string::npos);
  // The same loop as a web page: four frames and the page.
  const std::string index = read_file(out + "/web_loop/index.json");
  size_t frames = 0;
  for (size_t at = index.find("\"file\":"); at != std::string::npos; at = index.find("\"file\":", at + 1)) ++frames;
  EXPECT_EQ(frames, 4u);
  EXPECT_TRUE(file_exists(out + "/web_loop/index.html"));
  // The listing ends the demo.
  EXPECT_NE(r.out.find("gini_loop.gif"), std::string::npos) << r.out;
}

}  // namespace
