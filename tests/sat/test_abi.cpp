// ABI reader: files written with the netCDF library in the products' layout
// (tests/sat/abi_fixture.h). Unpacking, calibration of Level 1b radiances,
// multi-band files, geolocation against PROJ, a remapped picture of a
// painted latitude/longitude pattern, reading part of the grid, the name
// convention, and bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "base/mess.h"
#include "geo/maptran.h"
#include "geo/region.h"
#include "image/img_tool.h"
#include "sat/abi.h"
#include "sat/abi_fixture.h"
#include "support/test_support.h"

namespace {

namespace fx = abi_fixture;

// Each test starts with the map transform reset and channel 0 selected. Each ends by calling
// SAT_abi_clear, restoring channel 0 and freeing the image, so a channel chosen in one test (the
// multi-band test picks 2 and 5) does not carry into the next.
class Abi : public ::testing::Test {
 protected:
  void SetUp() override {
    MAP_reset();
    SAT_set_abi_channel(0);
  }
  void TearDown() override {
    SAT_abi_clear();
    SAT_set_abi_channel(0);
    IMG_free(&image);
  }
  // Reads with standard error captured.
  int read(const std::string& path, const Domain* plot = nullptr) {
    // Standard error is kept in err so a test can search the reader's messages. A null plot reads
    // the whole grid, as the first test's width and height checks show.
    testing::internal::CaptureStderr();
    int rc = SAT_read_ABI(path.c_str(), &image, plot);
    err = testing::internal::GetCapturedStderr();
    return rc;
  }
  TempDir dir;
  IMG_report image;
  std::string err;
};

// Counts over the whole 16-bit range, a fill value every 37th pixel.
unsigned spread(int i, int j) {
  // Band::raw takes whole-grid coordinates, so for the default layout the first pixel is (1100,
  // 600): 7700 + 600 = 8300, which leaves 12 modulo 37, so it is not a fill.
  if ((i * 7 + j) % 37 == 0) return 65535;
  // The modulo 65535 keeps ordinary counts below the fill value, so only the branch above yields
  // 65535. For (1100, 600) it gives 290300 - 4 * 65535 = 28160.
  return unsigned(i * 211 + j * 97) % 65535u;
}

TEST_F(Abi, Level2ValuesUnpackExactlyAndFillIsMissing) {
  fx::Layout s;
  s.bands[0].raw = spread;
  // The date is checked against the fixture's time_coverage_start attribute,
  // "2023-01-01T18:01:17.3Z".
  const std::string path = dir.file("OR_ABI-L2-CMIPC-M6C13_G16_s20230011801173_e1_c1.nc");
  ASSERT_TRUE(fx::write(path, s));
  ASSERT_EQ(read(path), 0) << err;
  EXPECT_EQ(image.source, SAT_ABI_SOURCE);
  ASSERT_EQ(image.width, s.nx);
  ASSERT_EQ(image.height, s.ny);
  EXPECT_EQ(image.type, 13);
  EXPECT_STREQ(image.info, "GOES-16 ABI L2 Cloud and Moisture Imagery C13 10.33um");
  EXPECT_EQ(image.date.year, 2023);
  EXPECT_EQ(image.date.month, 1);
  EXPECT_EQ(image.date.day, 1);
  EXPECT_EQ(image.date.hour, 18);
  EXPECT_EQ(image.date.min, 1);
  EXPECT_EQ(image.date.sec, 17);
  int fills = 0, high = 0, bad = 0;
  for (int j = 0; j < s.ny; ++j)
    for (int i = 0; i < s.nx; ++i) {
      // The image pixel (i, j) is relative to the grid part written, while the fixture's function
      // wants grid coordinates, hence the col0 and row0 offsets.
      const unsigned raw = spread(s.col0 + i, s.row0 + j);
      float v = 0;
      // The return value is the kind of value: 0 for a fill, 1 for a temperature, and 2 for a
      // reflectance in the later tests.
      const int kind = SAT_abi_pixel_value(i, j, &v);
      const uint8_t shown = image.data[size_t(j) * size_t(s.nx) + size_t(i)];
      if (raw == 65535) {
        ++fills;
        if (kind != 0 || shown != 0) ++bad;
        continue;
      }
      // Counts above 32767 come back from the NC_SHORT variable as negative numbers, so this
      // counts the pixels that depend on _Unsigned being honoured.
      if (raw > 32767) ++high;  // stored as a negative short
      // The same double arithmetic rounded to float is what the reader must match exactly. Raw
      // 28160 gives about 28160 * 0.0025 + 150 = 220.4.
      const float want = float(double(raw) * double(s.bands[0].scale) + double(s.bands[0].offset));
      // A valid pixel must be shown with a nonzero byte, since 0 is what a fill shows as. Only the
      // first four failures are reported in full.
      if (kind != 1 || v != want || shown != ABI_temp_pixel(want) || shown == 0)
        if (++bad < 5) ADD_FAILURE() << i << "," << j << " raw " << raw << ": " << v << " vs " << want;
    }
  EXPECT_EQ(bad, 0);
  // These make sure the sample really exercised fills and high counts, not just the easy cases.
  EXPECT_GT(fills, 100);
  EXPECT_GT(high, 1000);
}

// The temperature cases show about two display steps per degree above -30 C and one per degree
// below, where -31 C gives 145 + 31 = 176. Both ends are clamped to 1..255. Reflectance follows
// 255 * sqrt(r): 0.25 gives 127.5, shown as 128, and 0.01 gives 25.5, shown as 26. Zero and
// negative reflectances still show 1, never the missing value 0.
TEST_F(Abi, DisplayValuesFollowTheTemperatureScaleAndTheSquareRootStretch) {
  struct Case {
    double value;
    int pixel;
  } temps[] = {{273.15 + 57.0, 1}, {273.15 + 20.0, 74}, {273.15 - 29.5, 173}, {273.15 - 31.0, 176},
               {273.15 - 110.0, 255}, {150.0, 255}, {400.0, 1}};
  for (const Case& c : temps) EXPECT_EQ(ABI_temp_pixel(c.value), c.pixel) << c.value;
  Case refl[] = {{0.0, 1}, {0.25, 128}, {1.0, 255}, {1.3, 255}, {-0.1, 1}, {0.01, 26}};
  for (const Case& c : refl) EXPECT_EQ(ABI_refl_pixel(c.value), c.pixel) << c.value;
}

TEST_F(Abi, Level1bRadiancesGiveBrightnessTemperatureAndReflectance) {
  struct Case {
    int channel;
    float scale, offset;
  } cases[] = {{13, 0.04572892f, -1.6443f}, {2, 0.158592f, -20.289911f}};
  // Channel 13 checks the Planck inversion T = (fk2 / ln(fk1 / L + 1) - bc1) / bc2. Raw 60 gives L
  // of about 1.0994 and T of about 151.5 K. Channel 2 checks reflectance = kappa0 * L, reported as
  // kind 2.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel);
    fx::Layout s;
    s.level = 1;
    s.title = "ABI L1b Radiances";
    s.bands[0].channel = c.channel;
    s.bands[0].scale = c.scale;
    s.bands[0].offset = c.offset;
    s.bands[0].raw = [](int i, int j) { return (i * 13 + j * 5) % 4000u + 60u; };
    const std::string path = dir.file("rad.nc");
    ASSERT_TRUE(fx::write(path, s));
    ASSERT_EQ(read(path), 0) << err;
    int bad = 0;
    // Every third column and row is enough to cover the 60..4059 range of counts the pattern
    // produces.
    for (int j = 0; j < s.ny; j += 3)
      for (int i = 0; i < s.nx; i += 3) {
        const double L = double(s.bands[0].raw(s.col0 + i, s.row0 + j)) * double(c.scale) + double(c.offset);
        float v;
        const int kind = SAT_abi_pixel_value(i, j, &v);
        if (c.channel == 13) {
          const double t = (double(fx::kFk2) / std::log(double(fx::kFk1) / L + 1.0) - double(fx::kBc1)) /
                           double(fx::kBc2);
          if (kind != 1 || std::fabs(v - t) > 0.01) ++bad;
        } else {
          const double r = double(fx::kKappa0) * L;
          if (kind != 2 || std::fabs(v - r) > 0.0001) ++bad;
        }
      }
    EXPECT_EQ(bad, 0);
    // The next case reads into the same image, so it is freed here and not only at teardown.
    IMG_free(&image);
  }
}

TEST_F(Abi, MultiBandFilesGiveTheChannelOfThePlotParameter) {
  fx::Layout s;
  // Level 3 writes one variable per band, CMI_C02 and CMI_C13, each with its own
  // band_wavelength_Cnn scalar and no band_id.
  s.level = 3;
  s.title = "ABI L2 Cloud and Moisture Imagery";
  fx::Band vis;
  vis.channel = 2;
  vis.scale = 0.00031746f;
  vis.offset = 0.0f;
  vis.wavelength = 0.64f;
  // 788 * 0.00031746 is about 0.25016.
  vis.raw = [](int, int) { return 788u; };  // reflectance 0.25
  fx::Band ir;
  // 40000 * 0.0025 + 150 = 250.
  ir.raw = [](int, int) { return 40000u; };  // 250 K
  s.bands = {vis, ir};
  const std::string path = dir.file("OR_ABI-L2-MCMIPC-M6_G16_s20230011801173.nc");
  ASSERT_TRUE(fx::write(path, s));
  float v;
  ASSERT_EQ(read(path), 0) << err;  // channel 13 by default
  EXPECT_EQ(SAT_abi_pixel_value(5, 5, &v), 1);
  EXPECT_FLOAT_EQ(v, 250.0f);
  EXPECT_EQ(image.type, 13);
  // The location readout (Alt+v) on a latitude/longitude plot: the value
  // under a point inside the grid, nothing outside it.
  Domain plot;
  ASSERT_EQ(DOM_decode("ll:0:-90,35,-90,101,101,0.1,0.1", &plot), 1);
  // Making the plot domain current lets MAP_tran give plot coordinates for a latitude and
  // longitude, which is what the readout takes.
  MAP_domain(&plot);
  float x, y;
  ASSERT_EQ(MAP_tran(31.0f, -87.0f, &x, &y), 1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(SAT_abi_print_value(x, y), 0);
  // 250 - 273.15 = -23.15, printed with two decimals.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Temperature: 250.00 K (-23.15 C)\n");
  ASSERT_EQ(MAP_tran(-60.0f, 40.0f, &x, &y), 1);
  EXPECT_EQ(SAT_abi_print_value(x, y), -1);
  // Reading a value must leave the plot's latitude/longitude projection in force, not the reader's
  // own.
  EXPECT_EQ(MAP_get_proj(), DOM_LATLON);  // the plot domain stays current
  SAT_set_abi_channel(2);
  ASSERT_EQ(read(path), 0) << err;
  EXPECT_EQ(SAT_abi_pixel_value(5, 5, &v), 2);
  EXPECT_FLOAT_EQ(v, float(788 * double(0.00031746f)));
  // About 0.25016 shows as 255 * sqrt(0.25016), about 127.5, through the reflectance stretch.
  EXPECT_EQ(image.data[0], ABI_refl_pixel(v));
  EXPECT_NE(std::string(image.info).find("C02 0.64um"), std::string::npos) << image.info;
  SAT_set_abi_channel(5);
  // A channel the file does not hold fails the read with a message naming it.
  EXPECT_EQ(read(path), -1);
  EXPECT_NE(err.find("no channel 5"), std::string::npos) << err;
}

// Runs PROJ's cs2cs from the fixed grid (metres: scan angle times the
// perspective height) to longitude/latitude on the same ellipsoid.
bool proj_inverse(const std::vector<double>& xm, const std::vector<double>& ym, double lon0,
                  std::vector<double>& lon, std::vector<double>& lat) {
  const std::string ell = "+a=6378137 +b=6356752.31414";
  // cs2cs projects from geos to longlat on the same ellipsoid, so its output is directly
  // comparable with the reader's untransformed points.
  std::vector<std::string> argv = {"/usr/bin/cs2cs", "-f", "%.9f", "+proj=geos", "+h=35786023"};
  std::istringstream w(ell + " +lon_0=" + std::to_string(lon0) + " +sweep=x +to +proj=longlat " + ell);
  // The argument vector is passed without a shell, so the ellipsoid text is split on blanks into
  // separate arguments.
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
  // Each output line gives longitude, then latitude, and the rest of the line is dropped. Fewer
  // numbers than input points makes the whole call fail.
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

double metres(double lat1, double lon1, double lat2, double lon2) {
  const double r = M_PI / 180.0;
  // std::remainder wraps the longitude difference into -180..180, so 179 and -179 count as 2
  // degrees apart and not 358.
  const double dlat = (lat2 - lat1) * r, dlon = std::remainder(lon2 - lon1, 360.0) * r;
  const double a = std::sin(dlat / 2) * std::sin(dlat / 2) +
                   std::cos(lat1 * r) * std::cos(lat2 * r) * std::sin(dlon / 2) * std::sin(dlon / 2);
  // The haversine distance on a sphere of radius 6371 km, which is ample for a 10 m tolerance.
  return 2 * 6371000.0 * std::asin(std::sqrt(a));
}

TEST_F(Abi, PixelsLieWherePROJPutsTheFixedGrid) {
  if (!file_exists("/usr/bin/cs2cs")) GTEST_SKIP() << "PROJ (proj-bin) is not installed";
  // CONUS of GOES-East and GOES-West, and a part of the full disk by the
  // western limb (its packing of x and y).
  struct Scene {
    double lon0;
    int col0, row0;
    float x_offset = fx::kXOffset, y_offset = fx::kYOffset;
  } scenes[] = {{-75.0, 1100, 600}, {-137.0, 400, 200}, {-75.0, 100, 2600, -0.151844f, 0.151844f}};
  for (const Scene& sc : scenes) {
    SCOPED_TRACE(sc.lon0);
    fx::Layout s;
    s.lon0 = sc.lon0;
    s.col0 = sc.col0;
    s.row0 = sc.row0;
    s.x_offset = sc.x_offset;
    s.y_offset = sc.y_offset;
    s.bands[0].raw = [](int, int) { return 100u; };
    const std::string path = dir.file("geo.nc");
    ASSERT_TRUE(fx::write(path, s));
    ASSERT_EQ(read(path), 0) << err;
    std::vector<double> xm, ym;
    std::vector<int> ii, jj;
    // Steps of 19 rows and 23 columns give 11 x 14 = 154 sample points on the 300 x 200 grid.
    for (int j = 0; j < s.ny; j += 19)
      for (int i = 0; i < s.nx; i += 23) {
        ii.push_back(i);
        jj.push_back(j);
        xm.push_back(fx::scan_x(s, i) * fx::kHeight);
        ym.push_back(fx::scan_y(s, j) * fx::kHeight);
      }
    std::vector<double> plon, plat;
    ASSERT_TRUE(proj_inverse(xm, ym, sc.lon0, plon, plat));
    // With the reader's domain current, MAP_grid_tran turns a grid index into projection
    // coordinates and MAP_untran turns those into latitude and longitude.
    MAP_domain(&image.domain);
    double worst = 0;
    int compared = 0;
    for (size_t k = 0; k < ii.size(); ++k) {
      if (plat[k] == HUGE_VAL || !std::isfinite(plat[k])) continue;
      float x, y, lat, lon;
      MAP_grid_tran(float(ii[k]), float(jj[k]), &x, &y);
      ASSERT_EQ(MAP_untran(x, y, &lat, &lon), 1) << ii[k] << "," << jj[k];
      worst = std::max(worst, metres(lat, lon, plat[k], plon[k]));
      ++compared;
    }
    EXPECT_GT(compared, 100);
    // The reader's geolocation must agree with PROJ within 10 m everywhere it was compared.
    EXPECT_LT(worst, 10.0);
    IMG_free(&image);
  }
}

// Grid counts painted from PROJ's latitude and longitude of each pixel: a
// cold value on whole-degree latitude and longitude lines, warm elsewhere.
TEST_F(Abi, RemappedPicturePutsThePaintedLinesWherePROJSays) {
  if (!file_exists("/usr/bin/cs2cs")) GTEST_SKIP() << "PROJ (proj-bin) is not installed";
  fx::Layout s;
  std::vector<double> xm, ym;
  for (int j = 0; j < s.ny; ++j)
    for (int i = 0; i < s.nx; ++i) {
      xm.push_back(fx::scan_x(s, i) * fx::kHeight);
      ym.push_back(fx::scan_y(s, j) * fx::kHeight);
    }
  std::vector<double> plon, plat;
  // PROJ locates every pixel of the grid, 60000 points, so the painted pattern is positioned
  // independently of the reader.
  ASSERT_TRUE(proj_inverse(xm, ym, s.lon0, plon, plat));
  // Counts of 200 K (lines) and 300 K (background) on the scale of the
  // file: raw = (T - 150) / 0.0025.
  std::vector<unsigned> counts(plat.size());
  for (size_t k = 0; k < plat.size(); ++k) {
    const double dlat = std::fabs(plat[k] - std::round(plat[k]));
    const double dlon = std::fabs(plon[k] - std::round(plon[k]));
    // 20000 * 0.0025 + 150 = 200 K marks pixels within 0.04 degrees of a whole-degree line. 60000
    // gives 300 K for the rest.
    counts[k] = dlat < 0.04 || dlon < 0.04 ? 20000u : 60000u;
  }
  // The lambda captures counts by reference, so counts must outlive the write below. Grid
  // coordinates are shifted back by row0 and col0 to index it.
  s.bands[0].raw = [&](int i, int j) {
    return counts[size_t(j - s.row0) * size_t(s.nx) + size_t(i - s.col0)];
  };
  const std::string path = dir.file("paint.nc");
  ASSERT_TRUE(fx::write(path, s));
  // The centre of the picture: latitude and longitude of the grid centre,
  // rounded to whole degrees.
  const size_t mid = size_t(s.ny / 2) * size_t(s.nx) + size_t(s.nx / 2);
  const double clat = std::round(plat[mid]), clon = std::round(plon[mid]);
  const int w = 301, h = 201;
  const double step = 0.01;
  char pd[120];
  // A 301 x 201 picture at 0.01 degrees spans 3 x 2 degrees around the rounded centre, so
  // whole-degree lines cross it.
  snprintf(pd, sizeof pd, "ll,%.2f,%.2f,%d,%d,%.2f,%.2f", clat, clon, w, h, step, step);
  const std::string out = dir.file("out.img");
  RunResult r = run_sat({"-ba", "-pl", "none", "-ge", std::to_string(w) + "x" + std::to_string(h),
                         "-pd", pd, "-input", "abi", "-of", "img:@" + out, "-pp", "remap=1", path});
  ASSERT_EQ(r.status, 0) << r.err;
  IMG_report pic;
  ASSERT_EQ(IMG_read_zor(out.c_str(), &pic, 0), 1);
  ASSERT_EQ(pic.width, w);
  ASSERT_EQ(pic.height, h);
  // 200 K is -73.15 C, which shows as 218 on the temperature scale.
  const int line = ABI_temp_pixel(200.0), background = ABI_temp_pixel(300.0);
  // Pixels on the whole-degree lines through the picture and halfway
  // between them.
  int on = 0, off = 0, wrong = 0;
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col) {
      // Row 0 is the northern edge: clat + 100 * 0.01, one degree north of the centre. Column 150
      // is the centre longitude.
      const double lat = clat + (h / 2 - row) * step, lon = clon + (col - w / 2) * step;
      const double dlat = std::fabs(lat - std::round(lat)), dlon = std::fabs(lon - std::round(lon));
      const int v = pic.data[size_t(row) * size_t(w) + size_t(col)];
      if (v == 0) continue;  // off the grid
      // Pixels within half an output step of a line may be blurred by the remap, so they get a
      // tolerance of 10 display steps. Pixels at least 0.08 degrees from both lines are twice the
      // painted half-width away and must be exactly the background.
      if (dlat < 0.005 || dlon < 0.005) {
        ++on;
        if (std::abs(v - line) > 10) ++wrong;
      } else if (dlat > 0.08 && dlon > 0.08) {
        ++off;
        if (v != background) ++wrong;
      }
    }
  EXPECT_GT(on, 500);
  EXPECT_GT(off, 20000);
  EXPECT_EQ(wrong, 0);
  IMG_free(&pic);
}

TEST_F(Abi, OnlyThePartOfTheGridInViewIsReadAtTheOutputResolution) {
  fx::Layout s;
  s.nx = 1000;
  s.ny = 600;
  s.col0 = 800;
  s.row0 = 400;
  s.bands[0].raw = [](int i, int j) { return unsigned(i * 3 + j * 7) % 60000u; };
  const std::string path = dir.file("big.nc");
  ASSERT_TRUE(fx::write(path, s));
  // The first read takes the whole grid, only to find the latitude and longitude of grid pixel
  // (500, 300) as the plot centre.
  ASSERT_EQ(read(path), 0) << err;
  const Domain whole = image.domain;
  float lat, lon;
  MAP_domain(&whole);
  float x, y;
  MAP_grid_tran(500, 300, &x, &y);
  MAP_untran(x, y, &lat, &lon);
  IMG_free(&image);

  struct Case {
    double spacing;  // output pixel in grid pixels (about)
    int nx, ny;
    int min_stride, max_stride;
  } cases[] = {{1.0, 101, 101, 1, 1}, {5.0, 101, 81, 4, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spacing);
    Domain plot;
    DOM_init(&plot);
    plot.proj = DOM_LATLON;
    plot.plat = 0;
    plot.plon = lon;
    plot.clat = lat;
    plot.clon = lon;
    plot.nx = c.nx;
    plot.ny = c.ny;
    // About 0.02 degrees per 2 km grid pixel, so spacing 5 asks for roughly every fifth grid
    // pixel.
    plot.dx = plot.dy = float(c.spacing * 0.02);  // ~2 km grid pixels
    ASSERT_EQ(read(path, &plot), 0) << err;
    EXPECT_GE(int(image.xres), c.min_stride);
    EXPECT_LE(int(image.xres), c.max_stride);
    EXPECT_LT(image.width, s.nx / 2);
    EXPECT_LT(image.height, s.ny / 2);
    // The part read must stay well under four output grids' worth of pixels, not the 600000 of the
    // whole grid.
    EXPECT_LT(size_t(image.width) * size_t(image.height), size_t(4 * c.nx * c.ny));
    // The part read holds the counts of its place in the grid.
    const int stride = int(image.xres);
    for (int j = 0; j < image.height; j += 7)
      for (int i = 0; i < image.width; i += 11) {
        // Image pixel (i, j) is taken to be grid pixel (xoff + i * stride, yoff + j * stride). The
        // xres stride is used for both axes.
        const int gi = int(image.xoff) + i * stride, gj = int(image.yoff) + j * stride;
        float v;
        ASSERT_EQ(SAT_abi_pixel_value(i, j, &v), 1);
        const unsigned raw = s.bands[0].raw(s.col0 + gi, s.row0 + gj);
        ASSERT_FLOAT_EQ(v, float(double(raw) * 0.0025f + 150.0f)) << i << "," << j;
      }
    // Every corner of the plot domain is inside the part read.
    MAP_domain(&plot);
    Domain part = image.domain;
    for (int k = 0; k < 4; ++k) {
      float px, py, la, lo, ix, iy;
      MAP_domain(&plot);
      // The two low bits of k pick the corner: k = 0 is (0, 0), 1 is (nx-1, 0), 2 is (0, ny-1) and
      // 3 is the far corner. Each goes through latitude and longitude into the grid of the part
      // read.
      MAP_grid_tran(float((k & 1) * (c.nx - 1)), float((k >> 1) * (c.ny - 1)), &px, &py);
      MAP_untran(px, py, &la, &lo);
      MAP_domain(&part);
      MAP_tran(la, lo, &px, &py);
      MAP_grid_untran(px, py, &ix, &iy);
      EXPECT_GE(ix, 0.0f);
      EXPECT_GE(iy, 0.0f);
      EXPECT_LE(ix, float(image.width - 1));
      EXPECT_LE(iy, float(image.height - 1));
    }
    IMG_free(&image);
  }
}

TEST_F(Abi, BadInputGivesAClearMessageAndFailure) {
  fx::Layout good;
  good.bands[0].raw = [](int i, int j) { return unsigned(i + j); };
  const std::string ok_path = dir.file("ok.nc");
  ASSERT_TRUE(fx::write(ok_path, good));
  const std::string bytes = read_file(ok_path);

  struct Case {
    std::string name;
    std::string expect;
  };
  std::vector<Case> cases;
  {
    int nc, d, v;
    const std::string p = dir.file("other.nc");
    // A valid netCDF file with none of the ABI variables, to test the "not an ABI file" refusal.
    ASSERT_EQ(nc_create(p.c_str(), NC_CLOBBER | NC_NETCDF4, &nc), NC_NOERR);
    nc_def_dim(nc, "t", 3, &d);
    nc_def_var(nc, "temperature", NC_FLOAT, 1, &d, &v);
    nc_close(nc);
    cases.push_back({p, "not an ABI file"});
  }
  fx::Layout s = good;
  s.no_height = true;
  ASSERT_TRUE(fx::write(dir.file("noheight.nc"), s));
  cases.push_back({dir.file("noheight.nc"), "lacks perspective_point_height"});
  s = good;
  s.no_x = true;
  ASSERT_TRUE(fx::write(dir.file("nox.nc"), s));
  cases.push_back({dir.file("nox.nc"), "no variable \"x\""});
  s = good;
  s.level = 1;
  s.no_planck = true;
  ASSERT_TRUE(fx::write(dir.file("noplanck.nc"), s));
  cases.push_back({dir.file("noplanck.nc"), "no planck_fk1"});
  s = good;
  s.sweep = "z";
  ASSERT_TRUE(fx::write(dir.file("sweep.nc"), s));
  cases.push_back({dir.file("sweep.nc"), "sweep_angle_axis"});
  write_file(dir.file("half.nc"), bytes.substr(0, bytes.size() / 2));
  cases.push_back({dir.file("half.nc"), "SAT_read_ABI"});
  write_file(dir.file("head.nc"), bytes.substr(0, 600));
  cases.push_back({dir.file("head.nc"), "SAT_read_ABI"});
  // Damage in the compressed image chunks and in the metadata.
  for (size_t at : {bytes.size() * 3 / 4, size_t(1200), size_t(3000)}) {
    std::string bad = bytes;
    for (size_t k = at; k < std::min(bad.size(), at + 200); ++k) bad[k] = char(bad[k] ^ 0x5a);
    const std::string p = dir.file("damaged" + std::to_string(at) + ".nc");
    write_file(p, bad);
    // An empty expectation accepts a successful read, or a failure that carries the reader's
    // message prefix.
    cases.push_back({p, ""});  // may read or fail; must not crash
  }
  write_file(dir.file("text.nc"), "this is not netCDF\n");
  cases.push_back({dir.file("text.nc"), "cannot open as netCDF"});
  cases.push_back({dir.file("absent.nc"), "cannot open as netCDF"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int rc = read(c.name);
    if (c.expect.empty()) {
      EXPECT_TRUE(rc == 0 || err.find("SAT_read_ABI: ") != std::string::npos) << err;
    } else {
      EXPECT_EQ(rc, -1);
      EXPECT_NE(err.find("SAT_read_ABI: "), std::string::npos) << err;
      EXPECT_NE(err.find(c.expect), std::string::npos) << err;
      // A failed read must leave the image without data.
      EXPECT_EQ(image.data.size(), 0u);
    }
    IMG_free(&image);
  }
  // The program: a message and the read-failure status.
  RunResult r = run_sat({"-ba", "-pl", "none", "-input", "abi", dir.file("other.nc")});
  // The program turns a failed read into exit status 10.
  EXPECT_EQ(r.status, 10);
  EXPECT_NE(r.err.find("not an ABI file"), std::string::npos) << r.err;
}

// A file cut down by a subsetting tool has lost band_id: the channel comes
// from the dataset_name attribute, else the file name, else the units tell
// temperatures from reflectances; only a file naming none is refused.
TEST_F(Abi, ChannelWithoutBandId) {
  struct Case {
    std::string file, dataset, units;
    // A channel of 0 means no channel could be named, and only the units decide the display scale.
    int channel;        // expected image type; 0: unnamed
    bool temperature;   // the display values follow the temperature scale
  };
  const std::vector<Case> cases = {
      {"cut.nc", "OR_ABI-L2-CMIPC-M6C13_G16_s20230011801173_e20230011803546_c20230011804029.nc", "", 13, true},
      {"OR_ABI-L2-CMIPC-M6C02_G16_cut.nc", "", "", 2, false},
      {"conus_C08_subset.nc", "", "", 8, true},
      {"plain.nc", "", "K", 0, true},
      {"plain_refl.nc", "", "1", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    fx::Layout s;
    s.no_band_id = true;
    s.dataset_name = c.dataset;
    s.units = c.units;
    // Raw 20000 unpacks to 200 (scale 0.0025, offset 150).
    s.bands[0].raw = [](int, int) { return 20000u; };
    ASSERT_TRUE(fx::write(dir.file(c.file), s));
    ASSERT_EQ(read(dir.file(c.file)), 0) << err;
    EXPECT_EQ(image.type, c.channel);
    // 200 K is -73.15 C: 145 + 73.15 on the temperature scale; as a
    // reflectance it is beyond 1 and shows white.
    EXPECT_EQ(int(image.data[0]), c.temperature ? 218 : 255);
    IMG_free(&image);
  }
  fx::Layout s;
  s.no_band_id = true;
  // Units of "counts" name neither a temperature nor a reflectance, and neither the file name nor
  // a dataset_name gives a channel.
  s.units = "counts";
  s.bands[0].raw = [](int, int) { return 20000u; };
  ASSERT_TRUE(fx::write(dir.file("nothing.nc"), s));
  EXPECT_EQ(read(dir.file("nothing.nc")), -1);
  EXPECT_NE(err.find("cannot tell the channel"), std::string::npos) << err;
}

TEST_F(Abi, NameConventionFindsFilesByTheirStartTime) {
  // Three CONUS scans five minutes apart; the seconds and the end and
  // creation times in the names are not known to the search.
  const std::string sat = dir.file("sat");
  const char* names[] = {"OR_ABI-L2-CMIPC-M6C13_G16_s20230011801173_e20230011803546_c20230011804020.nc",
                         "OR_ABI-L2-CMIPC-M6C13_G16_s20230011806173_e20230011808546_c20230011809020.nc",
                         "OR_ABI-L2-CMIPC-M6C13_G16_s20230011811173_e20230011813546_c20230011814020.nc"};
  fx::Layout s;
  s.nx = 40;
  s.ny = 30;
  s.bands[0].raw = [](int, int) { return 30000u; };
  ASSERT_EQ(system(("mkdir -p " + sat + "/abi").c_str()), 0);
  for (const char* n : names) ASSERT_TRUE(fx::write(sat + "/abi/" + n, s));
  RunOptions opt;
  // zorcurtime sets the program's current time to 18:13 on the day of the three scans.
  opt.env["zorcurtime"] = "202301011813";
  // The latest file before the given time, then the last ten minutes.
  for (const char* nh : {"0", "-0:10"}) {
    SCOPED_TRACE(nh);
    const std::string out = dir.file(std::string("o") + (nh[0] == '0' ? "1" : "2"));
    RunResult r = run_sat({"-ba", "-pl", "none", "-ge", "40x30", "-pd", "geast", "-input", "abi", "-sp", sat,
                           "-cu", "la", "-nh", nh, "-of", "img:@" + out + "_%h%n.img"},
                          opt);
    EXPECT_EQ(r.status, 0) << r.err;
    // Both settings must pick the 18:11 scan; only the ten-minute window also picks the 18:06 and
    // 18:01 scans.
    EXPECT_TRUE(file_exists(out + "_1811.img"));
    EXPECT_EQ(file_exists(out + "_1806.img"), nh[0] == '-');
    EXPECT_EQ(file_exists(out + "_1801.img"), nh[0] == '-');
  }
}

}  // namespace
