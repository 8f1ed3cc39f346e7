/*
 * Describes a map domain's projection as a PROJ string plus a GDAL geotransform, then writes a
 * palette picture as a GeoTIFF through GDAL. GEOTIFF_domain_crs briefly installs the domain as the
 * map module's current one to read back the filled-in pole and centre and the grid limits, then
 * puts the previous domain back. GEOTIFF_write checks the picture against the domain and turns the
 * PROJ string into WKT. It then creates the file under the AtomicFile's temporary name and sets
 * projection, transform, metadata, a 256-entry colour table and the pixels. It commits the file
 * only when each GDAL step has succeeded.
 */
#include "imgfile/geotiff.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal.h>
#include <ogr_srs_api.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/atomic_file.h"
#include "base/date.h"
#include "base/gdal_session.h"
#include "base/mess.h"
#include "geo/maptran.h"
#include "geo/region.h"

namespace {

constexpr double kEarthRadM = 6371220.0;  // the map module's sphere
constexpr double kEarthMajM = 6378136.8;  // and the satellite view's ellipsoid
constexpr double kEarthMinM = 6356752.0;
// Satellite distance from the earth's centre in 100 km map units: 421.61 is 42,161 km.
constexpr double kSatRadDefault = 421.61;  // 100 km, as the map module has it

// Ten significant digits hold metres and degrees without trailing zeros: 6371220 prints as
// "6371220".
std::string num(double v) {
  char buf[40];
  snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

}  // namespace

bool GEOTIFF_domain_crs(const Domain& domain, std::string* proj, double t[6], std::string* why) {
  // The reason is stored only when the caller passed `why`.
  auto refuse = [&](const char* text) {
    if (why) *why = text;
    return false;
  };
  if (domain.proj == DOM_MISSING) return refuse("the picture has no map domain");
  if (domain.nx < 1 || domain.ny < 1 || !(domain.dx > 0.0f) || !(domain.dy > 0.0f))
    return refuse("the map domain has no grid");
  // The domain must be installed to read its filled-in values and limits. The saved one is
  // restored before any later return, so refusals after this point leave the current domain
  // unchanged.
  Domain saved;
  MAP_get_domain(&saved);
  MAP_domain(&domain);
  Domain d;
  MAP_get_domain(&d);  // plat and plon as the projection fills them in
  MAP_limits lim;
  MAP_get_limits(&lim);
  MAP_domain(&saved);
  const double plat = d.plat, plon = d.plon;
  const std::string sphere = " +R=" + num(kEarthRadM) + " +units=m +no_defs";
  // Map units are 100 km, so one unit is 100000 m; lat-lon coordinates are degrees, so unit
  // becomes 1 there.
  double unit = 100000.0;  // metres of one map unit
  double x_off = 0.0;
  switch (d.proj) {
    case DOM_LATLON:
      *proj = "+proj=longlat +datum=WGS84 +no_defs";
      unit = 1.0;
      // Lat-lon x values are shifted by plon to give degrees of longitude.
      x_off = plon;
      break;
    case DOM_PSTEREO: {
      const bool south = plat < 0.0;
      // An unset parameter (-9999) gives a true-scale latitude of 60 or -60, depending on the
      // hemisphere of plat.
      const double ts = d.param[0] != -9999.0f ? d.param[0] : (south ? -60.0 : 60.0);
      *proj = "+proj=stere +lat_0=" + std::string(south ? "-90" : "90") + " +lat_ts=" + num(ts) + " +lon_0=" +
              num(plon) + sphere;
      break;
    }
    case DOM_MERC:
      *proj = "+proj=merc +lon_0=" + num(plon) + sphere;
      break;
    case DOM_LAMB: {
      const double t1 = d.param[0] != -9999.0f ? d.param[0] : 30.0;
      // With neither latitude set the cone uses 30 and 60; with only the first set to 45 it uses
      // 45 and 45; with both set it uses them as given.
      const double t2 = d.param[0] == -9999.0f ? 60.0 : d.param[1] != -9999.0f ? d.param[1] : t1;
      *proj = "+proj=lcc +lat_1=" + num(t1) + " +lat_2=" + num(t2) + " +lat_0=" + std::string(plat < 0 ? "-90" : "90") +
              " +lon_0=" + num(plon) + sphere;
      break;
    }
    case DOM_ORTHO:
      *proj = "+proj=ortho +lat_0=" + num(plat) + " +lon_0=" + num(plon) + sphere;
      break;
    case DOM_MOLL:
      // The module's Mollweide is PROJ's on a sphere of R / sqrt 2.
      *proj = "+proj=moll +lon_0=" + num(plon) + " +R=" + num(kEarthRadM / std::sqrt(2.0)) + " +units=m +no_defs";
      break;
    case DOM_LAMBAZ:
      *proj = "+proj=laea +lat_0=" + num(plat) + " +lon_0=" + num(plon) + sphere;
      break;
    case DOM_SAT: {
      // Only param[1] equal to 1 (scan angles) maps onto PROJ's geostationary view.
      if (d.param[1] != 1.0f)
        return refuse("a satellite view in tangent coordinates has no GeoTIFF coordinate system (use scan angles)");
      // The default is 421.61 × 100000 = 42,161,000 m, so on the sphere h = 42,161,000 − 6,371,220
      // = 35,789,780 m.
      const double rad = (d.param[0] != -9999.0f ? d.param[0] : kSatRadDefault) * 100000.0;
      const double a = d.ellipse ? kEarthMajM : kEarthRadM;
      const double h = rad - a;
      if (!(h > 0.0)) return refuse("the satellite is inside the earth");
      *proj = "+proj=geos +h=" + num(h) + " +lon_0=" + num(plon) + " +sweep=" + (d.param[2] == 1.0f ? "x" : "y") +
              (d.ellipse ? " +a=" + num(kEarthMajM) + " +b=" + num(kEarthMinM) : " +R=" + num(kEarthRadM)) +
              " +units=m +no_defs";
      // Map units are scan angles times the satellite's distance (100 km);
      // PROJ's are scan angles times its height (m).
      unit = h / (rad / 100000.0);
      break;
    }
    default:
      return refuse("the projection of the map domain has no GeoTIFF coordinate system");
  }
  // Grid point i lies at x_min + i dx: the pixel's centre.
  t[0] = (double(lim.x_min) - 0.5 * double(d.dx)) * unit + x_off;
  t[1] = double(d.dx) * unit;
  t[2] = 0.0;
  // The top edge lies half a cell above y_max; rows run downward, hence the negative t[5].
  t[3] = (double(lim.y_max) + 0.5 * double(d.dy)) * unit;
  t[4] = 0.0;
  t[5] = -double(d.dy) * unit;
  return true;
}

int GEOTIFF_write(const char* name, const std::vector<uint8_t>& index, int width, int height,
                  const std::vector<uint8_t>& palette_rgb, const Domain& domain, const Date* date) {
  auto fail = [&](const std::string& why) {
    MESS_print(MESS_WARN, "GEOTIFF_write: %s: %s\n", name ? name : "", why.c_str());
    return 0;
  };
  // Each failure returns 0 after exactly one warning naming the file.
  if (!name || !*name) return fail("no file name");
  if (width < 1 || height < 1 || index.size() != size_t(width) * size_t(height))
    return fail("no picture to write");
  Domain grid = domain;
  // The transform is built for the domain's grid, so it matches the pixels only if the grid is the
  // picture's size.
  if (grid.nx != width || grid.ny != height) return fail("the map domain's grid is not the picture's size");
  std::string proj, why;
  double t[6];
  if (!GEOTIFF_domain_crs(grid, &proj, t, &why)) return fail(why);
  if (!GDAL_start(&why)) return fail(why);
  GdalErrors errors;
  OGRSpatialReferenceH srs = gdal().OSRNewSpatialReference(nullptr);
  char* wkt = nullptr;
  const bool srs_ok = srs && gdal().OSRImportFromProj4(srs, proj.c_str()) == OGRERR_NONE && gdal().OSRExportToWkt(srs, &wkt) == OGRERR_NONE;
  // The WKT is copied and GDAL's buffer freed, and the SRS destroyed, before the result is
  // checked, so the failure path releases both.
  std::string wkt_text = wkt ? wkt : "";
  gdal().VSIFree(wkt);
  if (srs) gdal().OSRDestroySpatialReference(srs);
  if (!srs_ok) return fail(errors.or_else("coordinate system not made"));

  AtomicFile out(name);
  if (!out) return fail(strerror(errno));
  // Writes to the temporary name when AtomicFile gives one, otherwise straight to `name`.
  const std::string path = out.temp_name().empty() ? std::string(name) : out.temp_name();
  GDALDriverH drv = gdal().GDALGetDriverByName("GTiff");
  if (!drv) return fail("GDAL has no GeoTIFF driver");
  const char* options[] = {"TILED=YES", "COMPRESS=DEFLATE", "PHOTOMETRIC=PALETTE", nullptr};
  GDALDatasetH ds = gdal().GDALCreate(drv, path.c_str(), width, height, 1, GDT_Byte, const_cast<char**>(options));
  if (!ds) return fail(errors.or_else("file cannot be created"));
  // `ok` accumulates: once false, the later GDAL calls joined by && are skipped, but GDALClose
  // still runs.
  bool ok = gdal().GDALSetProjection(ds, wkt_text.c_str()) == CE_None && gdal().GDALSetGeoTransform(ds, t) == CE_None;
  gdal().GDALSetMetadataItem(ds, "TIFFTAG_SOFTWARE", "ZOR - Skyloom v5.0", nullptr);
  // The date is written only when the year is set and positive; negative hour, minute or second
  // become 0 in TIFF's "YYYY:MM:DD HH:MM:SS" form.
  if (date && date->year > 0 && date->year != -9999) {
    char stamp[64];
    snprintf(stamp, sizeof stamp, "%04d:%02d:%02d %02d:%02d:%02d", date->year, date->month, date->day,
             std::max(date->hour, 0), std::max(date->min, 0), std::max(date->sec, 0));
    gdal().GDALSetMetadataItem(ds, "TIFFTAG_DATETIME", stamp, nullptr);
  }
  GDALRasterBandH band = gdal().GDALGetRasterBand(ds, 1);
  GDALColorTableH table = gdal().GDALCreateColorTable(GPI_RGB);
  // The table always has 256 entries; indices past the palette get opaque black, and palette
  // entries beyond 256 are ignored.
  const size_t entries = std::min<size_t>(256, palette_rgb.size() / 3);
  for (size_t i = 0; i < 256; ++i) {
    GDALColorEntry e{0, 0, 0, 255};
    if (i < entries) {
      e.c1 = palette_rgb[3 * i];
      e.c2 = palette_rgb[3 * i + 1];
      e.c3 = palette_rgb[3 * i + 2];
    }
    gdal().GDALSetColorEntry(table, int(i), &e);
  }
  ok = ok && gdal().GDALSetRasterColorTable(band, table) == CE_None;
  gdal().GDALDestroyColorTable(table);
  ok = ok && gdal().GDALRasterIO(band, GF_Write, 0, 0, width, height, const_cast<uint8_t*>(index.data()), width, height,
                          GDT_Byte, 0, 0) == CE_None;
  // The dataset is closed before the check so that errors raised while closing are counted too.
  gdal().GDALClose(ds);
  if (!ok || errors.failed()) return fail(errors.or_else("file cannot be written"));
  // The commit moves the finished file onto `name`.
  if (!out.commit()) return fail(strerror(errno));
  return 1;
}
