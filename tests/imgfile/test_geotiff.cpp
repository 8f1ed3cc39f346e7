// GeoTIFF pictures: written by the program for every kind of map domain and
// read back with GDAL; the corners GDAL reports against the domain's own
// centre and spacing projected by PROJ; a picture warped back to lat/lon by
// gdalwarp against the image it was drawn from.
#include <gdal.h>
#include <gtest/gtest.h>
#include <proj.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

struct Written {
  int w = 0, h = 0;
  double gt[6] = {};
  std::string wkt, datetime;
  std::vector<uint8_t> index;
  int colours = 0;
};

bool read_geotiff(const std::string& path, Written* out) {
  GDALAllRegister();
  GDALDatasetH ds = GDALOpen(path.c_str(), GA_ReadOnly);
  if (!ds) return false;
  out->w = GDALGetRasterXSize(ds);
  out->h = GDALGetRasterYSize(ds);
  GDALGetGeoTransform(ds, out->gt);
  out->wkt = GDALGetProjectionRef(ds);
  const char* dt = GDALGetMetadataItem(ds, "TIFFTAG_DATETIME", nullptr);
  out->datetime = dt ? dt : "";
  GDALRasterBandH b = GDALGetRasterBand(ds, 1);
  GDALColorTableH t = GDALGetRasterColorTable(b);
  out->colours = t ? GDALGetColorEntryCount(t) : 0;
  out->index.resize(size_t(out->w) * size_t(out->h));
  const bool ok = GDALRasterIO(b, GF_Read, 0, 0, out->w, out->h, out->index.data(), out->w, out->h, GDT_Byte, 0,
                               0) == CE_None;
  GDALClose(ds);
  return ok;
}

// (lat, lon) into the coordinates of `wkt` (easting, northing), by PROJ.
bool project(const std::string& wkt, double lat, double lon, double* x, double* y) {
  PJ_CONTEXT* ctx = proj_context_create();
  PJ* crs = proj_create(ctx, wkt.c_str());
  PJ* geo = crs ? proj_crs_get_geodetic_crs(ctx, crs) : nullptr;
  PJ* op = geo ? proj_create_crs_to_crs_from_pj(ctx, geo, crs, nullptr, nullptr) : nullptr;
  PJ* norm = op ? proj_normalize_for_visualization(ctx, op) : nullptr;
  bool ok = false;
  if (norm) {
    PJ_COORD c = proj_trans(norm, PJ_FWD, proj_coord(lon, lat, 0, 0));
    *x = c.xy.x;
    *y = c.xy.y;
    ok = std::isfinite(*x) && std::isfinite(*y) && *x != HUGE_VAL;
  }
  for (PJ* p : {norm, op, geo, crs})
    if (p) proj_destroy(p);
  proj_context_destroy(ctx);
  return ok;
}

// A latitude/longitude GeoTIFF of 1-degree squares of 60 and 200 over
// 20N-60N, 130W-60W.
std::string checker(const TempDir& dir) {
  GDALAllRegister();
  const std::string path = dir.file("checker.tif");
  const int w = 700, h = 400;
  GDALDatasetH ds = GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), w, h, 1, GDT_Byte, nullptr);
  double gt[6] = {-130, 0.1, 0, 60, 0, -0.1};
  GDALSetGeoTransform(ds, gt);
  GDALSetProjection(ds, "GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,298.257223563]],"
                        "PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433],AUTHORITY[\"EPSG\",\"4326\"]]");
  std::vector<uint8_t> px(size_t(w) * h);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) px[size_t(j) * w + i] = ((i / 10 + j / 10) % 2) ? 200 : 60;
  EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(ds, 1), GF_Write, 0, 0, w, h, px.data(), w, h, GDT_Byte, 0, 0), CE_None);
  GDALSetMetadataItem(ds, "TIFFTAG_DATETIME", "2024:03:05 17:45:00", nullptr);
  GDALClose(ds);
  return path;
}

struct DomainCase {
  const char* what;
  const char* domain;  // PROJ:..., clat, clon, nx, ny, dx, dy
  double clat, clon;
  int nx, ny;
  double dx, dy;
  double unit;  // metres (or degrees) of one map unit along the grid
};

constexpr double kSatH = 42164000.0 - 6378136.8;  // param 421.64, ellipsoid

}  // namespace

// For every kind of map domain: the picture's grid in the coordinate system
// GDAL reads is the domain's, to a hundredth of a pixel, computed from the
// domain's centre projected by PROJ and its spacing.
TEST(GeoTiff, CornersAreTheDomainsForEveryProjection) {
  TempDir dir;
  const std::string src = checker(dir);
  const DomainCase cases[] = {
      {"lat/lon", "ll,40,-95,61,41,1,1", 40, -95, 61, 41, 1, 1, 1.0},
      {"Mercator", "merc,40,-95,41,31,1.1,1.1", 40, -95, 41, 31, 1.1, 1.1, 1e5},
      {"polar stereographic", "ps:-97,39,-97,25,17,2.3,2.3", 39, -97, 25, 17, 2.3, 2.3, 1e5},
      {"Lambert", "lamb:38:-96:33:45,38,-96,51,31,1.0,1.0", 38, -96, 51, 31, 1.0, 1.0, 1e5},
      {"satellite view, sweep y", "sat:e:0:-75:421.64:1,35,-95,41,31,0.05,0.05", 35, -95, 41, 31, 0.05, 0.05,
       kSatH / 421.64},
      {"satellite view, sweep x", "sat:e:0:-75:421.64:1:1,35,-95,41,31,0.05,0.05", 35, -95, 41, 31, 0.05, 0.05,
       kSatH / 421.64},
  };
  for (const DomainCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(dir.file("out.tif").c_str());
    std::remove(dir.file("win.tif").c_str());
    RunResult r = run_sat({"-ba", "-ge", "500x400", "-de", "g," + dir.file("win.tif"), "-pd", c.domain, "-pp",
                           "geotiff=" + dir.file("out.tif"), src});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* file : {"out.tif", "win.tif"}) {
      SCOPED_TRACE(file);
      Written g;
      ASSERT_TRUE(read_geotiff(dir.file(file), &g));
      EXPECT_GT(g.colours, 1);
      EXPECT_EQ(g.datetime, "2024:03:05 17:45:00");
      double cx, cy;
      if (std::string(c.what) == "lat/lon") {
        cx = c.clon;
        cy = c.clat;
      } else {
        ASSERT_TRUE(project(g.wkt, c.clat, c.clon, &cx, &cy)) << g.wkt;
      }
      // The domain's grid keeps its extent over the picture's pixels.
      const double hw = c.dx * (c.nx - 1) / 2.0 * c.unit, hh = c.dy * (c.ny - 1) / 2.0 * c.unit;
      const double px = 2 * hw / (g.w - 1), py = 2 * hh / (g.h - 1);
      EXPECT_NEAR(g.gt[1], px, 0.01 * px / g.w);
      EXPECT_NEAR(-g.gt[5], py, 0.01 * py / g.h);
      // Upper-left and lower-right corners, within 0.01 pixel.
      EXPECT_NEAR(g.gt[0], cx - hw - px / 2, 0.01 * px);
      EXPECT_NEAR(g.gt[3], cy + hh + py / 2, 0.01 * py);
      EXPECT_NEAR(g.gt[0] + g.w * g.gt[1], cx + hw + px / 2, 0.01 * px);
      EXPECT_NEAR(g.gt[3] + g.h * g.gt[5], cy - hh - py / 2, 0.01 * py);
    }
  }
}

// The picture warped back onto the lat/lon grid of the image it was drawn
// from by gdalwarp -r near: its squares where the image has them.
TEST(GeoTiff, WarpedBackTheSquaresAreWhereTheImageHasThem) {
  TempDir dir;
  const std::string src = checker(dir);
  for (const char* domain : {"lamb:38:-96:33:45,38,-96,51,31,1.0,1.0", "ps:-97,39,-97,25,17,2.3,2.3"}) {
    SCOPED_TRACE(domain);
    std::remove(dir.file("out.tif").c_str());
    std::remove(dir.file("back.tif").c_str());
    RunResult r = run_sat({"-ba", "-ge", "500x400", "-pl", "none", "-pd", domain, "-pp",
                           "no_pixave,geotiff=" + dir.file("out.tif"), src});
    ASSERT_EQ(r.status, 0) << r.err;
    RunResult g = run_program({"/usr/bin/env", "gdalwarp", "-q", "-r", "near", "-t_srs", "EPSG:4326", "-te", "-120",
                               "30", "-75", "50", "-ts", "450", "200", dir.file("out.tif"), dir.file("back.tif")});
    ASSERT_EQ(g.status, 0) << g.err;
    Written back;
    ASSERT_TRUE(read_geotiff(dir.file("back.tif"), &back));
    // Away from the squares' edges every pixel of a square of 60 has one
    // colour and every pixel of a square of 200 another (0 is off the
    // picture).
    std::vector<int> count[2] = {std::vector<int>(256, 0), std::vector<int>(256, 0)};
    for (int j = 0; j < back.h; ++j)
      for (int i = 0; i < back.w; ++i) {
        const double lon = -120 + (i + 0.5) * 0.1, lat = 50 - (j + 0.5) * 0.1;
        const int ci = int(std::floor(lon + 130)), cj = int(std::floor(60 - lat));
        const double fx = (lon + 130) - ci, fy = (60 - lat) - cj;
        if (fx < 0.15 || fx > 0.85 || fy < 0.15 || fy > 0.85) continue;
        const int v = back.index[size_t(j) * back.w + i];
        if (v != 0) ++count[(ci + cj) % 2][size_t(v)];
      }
    int mode[2], agree = 0, total = 0;
    for (int k = 0; k < 2; ++k) {
      mode[k] = int(std::max_element(count[k].begin(), count[k].end()) - count[k].begin());
      agree += count[k][size_t(mode[k])];
      for (int n : count[k]) total += n;
    }
    EXPECT_GT(total, 20000);
    EXPECT_NE(mode[0], mode[1]);
    EXPECT_GE(agree, total * 97 / 100) << agree << " of " << total;
  }
}
TEST(GeoTiff, DomainsWithoutACoordinateSystemAreRefused) {
  TempDir dir;
  const std::string src = checker(dir);
  // A satellite view in tangent coordinates: the picture is drawn, the
  // GeoTIFF is not written, the run says so and ends with the output status.
  RunResult r = run_sat({"-ba", "-ge", "300x200", "-pl", "none", "-pd", "sat:e:0:-75:421.64,35,-95,41,31,0.05,0.05",
                         "-pp", "geotiff=" + dir.file("out.tif"), src});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("tangent coordinates"), std::string::npos) << r.err;
  EXPECT_FALSE(file_exists(dir.file("out.tif")));
}
