#include "sat/tiff.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal.h>
#include <ogr_srs_api.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/date.h"
#include "base/gdal_session.h"
#include "base/mess.h"
#include "base/reader_io.h"
#include "base/string.h"
#include "geo/maptran.h"
#include "geo/region.h"
#include "image/img_tool.h"
#include "sat/crs_nav.h"
#include "sat/lazy_apis.h"

namespace {

constexpr uint32_t kTrace = 0x10000000u;            // level of the file trace
constexpr uint64_t kMaxPixels = uint64_t(1) << 26;  // most pixels read at once
// A strip or tile larger than this and than this many times the file is
// damage, not compression.
constexpr uint64_t kMaxBlockBytes = uint64_t(256) << 20;
constexpr uint64_t kMaxBlockRatio = 64;
constexpr double kEarthRad = 63.7122;               // map module's sphere, 100 km
// A domain places the pixels "exactly" when it agrees with PROJ to this
// fraction of a pixel everywhere it was probed.
constexpr double kDomainTolerance = 0.05;

struct DatasetClose {
  void operator()(GDALDatasetH h) const { gdal().GDALClose(h); }
};
using Dataset = std::unique_ptr<std::remove_pointer_t<GDALDatasetH>, DatasetClose>;
struct SrsFree {
  void operator()(OGRSpatialReferenceH h) const { gdal().OSRDestroySpatialReference(h); }
};
using Srs = std::unique_ptr<std::remove_pointer_t<OGRSpatialReferenceH>, SrsFree>;

// One band's samples as read: bytes, or floats for every other type.
struct Plane {
  std::vector<uint8_t> b;
  std::vector<float> f;
  double scale = 1.0, offset = 0.0;
  bool bytes() const { return !b.empty(); }
  double at(size_t i) const { return bytes() ? double(b[i]) : double(f[i]); }
};

// What Alt-v reads: the last image's values and where its pixels are.
struct LastImage {
  bool valid = false;
  int width = 0, height = 0;
  std::vector<Plane> bands;  // one (grey) or three (red, green, blue)
  std::vector<uint8_t> missing;
  Domain domain;
  std::string crs;
  double transform[6] = {0, 1, 0, 0, 0, 1};
};
LastImage last;

struct Range {
  double low = 0.0, high = 0.0;
  bool set() const { return low < high; }
};
Range user_range;

// ---- Placement ---------------------------------------------------------

// The "+key=value" words of a PROJ string.
std::map<std::string, std::string> proj_words(const std::string& text) {
  std::map<std::string, std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    size_t j = text.find(' ', i);
    if (j == std::string::npos) j = text.size();
    std::string w = text.substr(i, j - i);
    if (!w.empty() && w[0] == '+') {
      const size_t eq = w.find('=');
      if (eq == std::string::npos) words[w.substr(1)] = "";
      else words[w.substr(1, eq - 1)] = w.substr(eq + 1);
    }
    i = j;
  }
  return words;
}

double word(const std::map<std::string, std::string>& w, const char* key, double fallback) {
  auto it = w.find(key);
  if (it == w.end() || it->second.empty()) return fallback;
  char* end = nullptr;
  const double v = strtod(it->second.c_str(), &end);
  return end && *end == '\0' && std::isfinite(v) ? v : fallback;
}

// How the file's coordinates (metres, or degrees for latitude/longitude)
// become the map module's: ours = (file - false origin) * factor + offset.
struct Candidate {
  Domain d;
  double factor = 1.0;
  double x0 = 0.0, y0 = 0.0;
  double xoff = 0.0, yoff = 0.0;
};

// The domain of the file's projection if it is one of the map module's.
// Whether the earth agrees too (a sphere of the module's size, or the
// geostationary view's ellipsoid) is left to the check against PROJ.
bool candidate(OGRSpatialReferenceH srs, Candidate* c) {
  char* text = nullptr;
  if (gdal().OSRExportToProj4(srs, &text) != OGRERR_NONE || !text) {
    gdal().VSIFree(text);
    return false;
  }
  const std::string p4 = text;
  gdal().VSIFree(text);
  MESS_print(kTrace, "Coordinate system: %s\n", p4.c_str());
  const auto w = proj_words(p4);
  auto it = w.find("proj");
  if (it == w.end()) return false;
  const std::string proj = it->second;
  OGRErr err = OGRERR_NONE;
  const double a = gdal().OSRGetSemiMajor(srs, &err);
  const double b = gdal().OSRGetSemiMinor(srs, &err);
  if (!(a > 0.0) || !(b > 0.0)) return false;
  const double lat0 = word(w, "lat_0", 0.0), lon0 = word(w, "lon_0", 0.0);
  const double k0 = word(w, "k_0", word(w, "k", 1.0));
  c->x0 = word(w, "x_0", 0.0);
  c->y0 = word(w, "y_0", 0.0);
  Domain& d = c->d;
  DOM_init(&d);
  d.plon = float(lon0);
  if (proj == "longlat" || proj == "latlong") {
    d.proj = DOM_LATLON;
    c->x0 = c->y0 = 0.0;
    // Angular units other than degrees are not the module's.
    if (std::fabs(gdal().OSRGetAngularUnits(srs, nullptr) - M_PI / 180.0) > 1e-12) return false;
    d.plat = 0.0f;
    d.plon = float(word(w, "lon_0", 0.0));
    return true;
  }
  if (w.count("pm") && word(w, "pm", 1.0) != 0.0) return false;
  if (proj == "merc") {
    const double ts = word(w, "lat_ts", 0.0);
    d.proj = DOM_MERC;
    d.plat = 0.0f;
    c->factor = kEarthRad / (a * (w.count("lat_ts") ? std::cos(ts * M_PI / 180.0) : k0));
    return true;
  }
  if (proj == "stere" && std::fabs(std::fabs(lat0) - 90.0) < 1e-9) {
    const double s = lat0 > 0 ? 1.0 : -1.0;
    double ts = word(w, "lat_ts", -9999.0);
    if (ts == -9999.0) ts = s * std::asin(std::clamp(2.0 * k0 - 1.0, -1.0, 1.0)) * 180.0 / M_PI;
    d.proj = DOM_PSTEREO;
    d.plat = float(lat0);
    d.param[0] = float(ts);
    c->factor = kEarthRad / (a * (w.count("lat_ts") ? k0 : 1.0));
    return true;
  }
  if (proj == "lcc") {
    const double lat1 = word(w, "lat_1", lat0), lat2 = word(w, "lat_2", lat1);
    d.proj = DOM_LAMB;
    d.plat = float(lat1);
    d.param[0] = float(lat1);
    d.param[1] = float(lat2);
    c->factor = kEarthRad / (a * k0);
    // The module's cone has its origin at the pole; the file's at lat_0.
    Domain probe = d;
    probe.clat = float(lat1);
    probe.clon = float(lon0);
    MAP_domain(&probe);
    float x = 0.0f, y = 0.0f;
    if (!MAP_tran(float(lat0), float(lon0), &x, &y)) return false;
    c->yoff = y;
    return true;
  }
  if (proj == "geos") {
    const double h = word(w, "h", 0.0);
    if (!(h > 0.0)) return false;
    d.proj = DOM_SAT;
    d.plat = 0.0f;
    d.param[0] = float((h + a) / 100000.0);
    d.param[1] = 1.0f;  // scan angles
    if (w.count("sweep") && w.at("sweep") == "x") d.param[2] = 1.0f;
    d.ellipse = a != b ? 1 : 0;
    c->factor = double(d.param[0]) / h;
    return true;
  }
  if (proj == "ortho" || proj == "laea") {
    d.proj = proj == "ortho" ? DOM_ORTHO : DOM_LAMBAZ;
    d.plat = float(lat0);
    c->factor = kEarthRad / a;
    return true;
  }
  if (proj == "moll") {
    d.proj = DOM_MOLL;
    d.plat = 0.0f;
    c->factor = kEarthRad / (std::sqrt(2.0) * a);
    return true;
  }
  return false;
}

// Fills the candidate's centre and spacing from the grid transform and
// checks it against PROJ's placement of a grid of probe pixels. True when
// the domain places every probe to kDomainTolerance of a pixel.
bool place_by_domain(Candidate& c, const double gt[6], int w, int h, double to_metre,
                     const std::string& pipeline) {
  if (gt[2] != 0.0 || gt[4] != 0.0 || !(gt[1] > 0.0) || !(gt[5] < 0.0)) return false;
  const double unit = c.d.proj == DOM_LATLON ? 1.0 : to_metre;
  auto ours = [&](double fx, double fy, double* x, double* y) {
    *x = (fx * unit - c.x0) * c.factor + c.xoff;
    *y = (fy * unit - c.y0) * c.factor + c.yoff;
  };
  Domain& d = c.d;
  double cx, cy;
  ours(gt[0] + gt[1] * w / 2.0, gt[3] + gt[5] * h / 2.0, &cx, &cy);
  Domain probe = d;
  probe.clat = d.plat == -9999.0f ? 0.0f : d.plat;
  probe.clon = d.plon;
  probe.nx = probe.ny = 2;
  probe.dx = probe.dy = 1.0f;
  MAP_domain(&probe);
  float clat = 0.0f, clon = 0.0f;
  if (!MAP_untran(float(cx), float(cy), &clat, &clon) || clat == -9999.0f) return false;
  d.clat = clat;
  d.clon = clon;
  if (d.proj == DOM_LATLON) d.plon = clon;
  d.dx = float(gt[1] * unit * c.factor);
  d.dy = float(-gt[5] * unit * c.factor);
  d.nx = w;
  d.ny = h;
  MAP_domain(&d);
  int probed = 0;
  double worst = 0.0;
  for (int pj = 0; pj <= 4; ++pj) {
    for (int pi = 0; pi <= 4; ++pi) {
      const double col = (w - 1) * pi / 4.0, row = (h - 1) * pj / 4.0;
      double lat, lon;
      if (!SAT_crs_unlocate(pipeline, gt, row, col, &lat, &lon)) continue;
      float x, y, e = -9999.0f, l = -9999.0f;
      if (!MAP_tran(float(lat), float(lon), &x, &y) || MAP_grid_untran(x, y, &e, &l) < 0) return false;
      worst = std::max({worst, std::fabs(e - col), std::fabs(l - row)});
      ++probed;
    }
  }
  MESS_print(kTrace, "Domain check: %d probes, worst %.4f pixel\n", probed, worst);
  return probed >= 4 && worst <= kDomainTolerance;
}

// Gives the image its domain, or its PROJ placement, or neither (a file
// without a georeference). The current map domain is kept.
void place(GDALDatasetH ds, int w, int h, double scale_x, double scale_y, IMG_report* image,
           std::string* crs_name = nullptr) {
  DOM_init(&image->domain);
  image->domain.nx = w;
  image->domain.ny = h;
  double gt[6];
  const char* wkt = gdal().GDALGetProjectionRef(ds);
  if (gdal().GDALGetGeoTransform(ds, gt) != CE_None || !wkt || !*wkt) {
    MESS_print(kTrace, "No georeference\n");
    return;
  }
  // The grid read may be coarser than the file's.
  gt[1] *= scale_x;
  gt[2] *= scale_y;
  gt[4] *= scale_x;
  gt[5] *= scale_y;
  Srs srs(gdal().OSRNewSpatialReference(wkt));
  if (!srs) return;
  gdal().OSRSetAxisMappingStrategy(srs.get(), OAMS_TRADITIONAL_GIS_ORDER);
  std::string error;
  const std::string pipeline = SAT_crs_pipeline(wkt, &error);
  if (pipeline.empty()) {
    MESS_print(MESS_WARN, "SAT_read_TIFF: coordinate system not used: %s\n", error.c_str());
    return;
  }
  MESS_print(kTrace, "Pipeline: %s\n", pipeline.c_str());
  Domain saved;
  MAP_get_domain(&saved);
  Candidate c;
  const double to_metre = gdal().OSRIsGeographic(srs.get()) ? 1.0 : gdal().OSRGetLinearUnits(srs.get(), nullptr);
  const bool by_domain = candidate(srs.get(), &c) && place_by_domain(c, gt, w, h, to_metre, pipeline);
  MAP_domain(&saved);
  if (by_domain) {
    image->domain = c.d;
    MESS_print(kTrace, "Proj: %d\n", c.d.proj);
    return;
  }
  image->crs = pipeline;
  std::copy(gt, gt + 6, image->crs_transform);
  const char* name = gdal().OSRGetName(srs.get());
  if (crs_name) *crs_name = name ? name : pipeline;
}

// The make and model tags of the first image directory, which GDAL does not
// pass on: read through libtiff, whose complaints GDAL routes to the error
// handler of the read.
void make_and_model(const char* name, std::string* make, std::string* model) {
  if (!TIFF_load()) return;
  TIFF* t = libtiff().TIFFOpen(name, "r");
  if (!t) return;
  char* v = nullptr;
  if (libtiff().TIFFGetField(t, TIFFTAG_MAKE, &v) == 1 && v) *make = std::string(v).substr(0, 29);
  v = nullptr;
  if (libtiff().TIFFGetField(t, TIFFTAG_MODEL, &v) == 1 && v) *model = std::string(v).substr(0, 29);
  libtiff().TIFFClose(t);
}

// ---- Pixels --------------------------------------------------------------

double meta_number(GDALRasterBandH band, const char* key, bool* found) {
  const char* v = gdal().GDALGetMetadataItem(band, key, nullptr);
  *found = false;
  if (!v) return 0.0;
  char* end = nullptr;
  const double d = strtod(v, &end);
  *found = end != v && std::isfinite(d);
  return d;
}

// The band's stated valid range, in its raw units.
Range valid_range(GDALRasterBandH band) {
  Range r;
  bool f1 = false, f2 = false;
  if (const char* v = gdal().GDALGetMetadataItem(band, "valid_range", nullptr)) {
    double lo, hi;
    if (sscanf(v, " %lf%*[ ,]%lf", &lo, &hi) == 2 || sscanf(v, " {%lf,%lf}", &lo, &hi) == 2) {
      r.low = lo;
      r.high = hi;
      return r;
    }
  }
  const double lo = meta_number(band, "valid_min", &f1), hi = meta_number(band, "valid_max", &f2);
  if (f1 && f2) {
    r.low = lo;
    r.high = hi;
  }
  return r;
}

// The 2nd and 98th percentile of the valid values (at most about a million
// of them are looked at).
Range percentiles(const std::vector<float>& v, const std::vector<uint8_t>& missing) {
  const size_t step = std::max<size_t>(1, v.size() / 1000000);
  std::vector<float> s;
  for (size_t i = 0; i < v.size(); i += step)
    if (!missing[i]) s.push_back(v[i]);
  Range r;
  if (s.empty()) return r;
  auto at = [&](double q) {
    const size_t k = std::min(s.size() - 1, size_t(q * double(s.size() - 1) + 0.5));
    std::nth_element(s.begin(), s.begin() + long(k), s.end());
    return double(s[k]);
  };
  r.low = at(0.02);
  r.high = at(0.98);
  return r;
}

const char* type_name(GDALDataType t) { return gdal().GDALGetDataTypeName(t); }

struct Failure {
  std::string text;
};

// Reads the bands the picture is made of, fills the display values.
void read_pixels(GDALDatasetH ds, int fw, int fh, int w, int h, IMG_report* image, LastImage& keep) {
  const int nbands = gdal().GDALGetRasterCount(ds);
  if (nbands < 1) throw Failure{"no raster bands"};
  // Red, green and blue when the file says so; else the first band.
  std::vector<int> use;
  {
    int r = 0, g = 0, b = 0;
    for (int i = 1; i <= nbands; ++i) {
      switch (gdal().GDALGetRasterColorInterpretation(gdal().GDALGetRasterBand(ds, i))) {
        case GCI_RedBand: r = r ? r : i; break;
        case GCI_GreenBand: g = g ? g : i; break;
        case GCI_BlueBand: b = b ? b : i; break;
        default: break;
      }
    }
    if (r && g && b) use = {r, g, b};
    else use = {1};
  }
  GDALRasterBandH first = gdal().GDALGetRasterBand(ds, use[0]);
  const GDALDataType type = gdal().GDALGetRasterDataType(first);
  if (gdal().GDALDataTypeIsComplex(type))
    throw Failure{std::string("complex samples (") + type_name(type) + ") are not read"};
  GDALColorTableH palette = use.size() == 1 && gdal().GDALGetRasterColorInterpretation(first) == GCI_PaletteIndex
                                ? gdal().GDALGetRasterColorTable(first)
                                : nullptr;
  const size_t npix = size_t(w) * size_t(h);
  keep.missing.assign(npix, 0);
  keep.bands.clear();
  bool all_bytes = true;
  std::vector<uint8_t> all_nodata(npix, 1);
  for (int bi : use) {
    GDALRasterBandH band = gdal().GDALGetRasterBand(ds, bi);
    const GDALDataType bt = gdal().GDALGetRasterDataType(band);
    if (gdal().GDALDataTypeIsComplex(bt)) throw Failure{"complex samples are not read"};
    Plane plane;
    int has = 0;
    plane.scale = gdal().GDALGetRasterScale(band, &has);
    if (!has) plane.scale = 1.0;
    plane.offset = gdal().GDALGetRasterOffset(band, &has);
    if (!has) plane.offset = 0.0;
    GDALRasterIOExtraArg extra;
    INIT_RASTERIO_EXTRA_ARG(extra);
    CPLErr err;
    if (bt == GDT_Byte) {
      plane.b.resize(npix);
      err = gdal().GDALRasterIOEx(band, GF_Read, 0, 0, fw, fh, plane.b.data(), w, h, GDT_Byte, 0, 0, &extra);
    } else {
      all_bytes = false;
      plane.f.resize(npix);
      err = gdal().GDALRasterIOEx(band, GF_Read, 0, 0, fw, fh, plane.f.data(), w, h, GDT_Float32, 0, 0, &extra);
    }
    if (err != CE_None) throw Failure{""};
    // Missing where the band's mask says so: its nodata value, the
    // dataset's alpha band or internal mask; and NaN.
    const int flags = gdal().GDALGetMaskFlags(band);
    std::vector<uint8_t> mask;
    if (!(flags & GMF_ALL_VALID)) {
      mask.resize(npix);
      GDALRasterBandH m = gdal().GDALGetMaskBand(band);
      if (!m || gdal().GDALRasterIOEx(m, GF_Read, 0, 0, fw, fh, mask.data(), w, h, GDT_Byte, 0, 0, &extra) != CE_None)
        throw Failure{""};
    }
    for (size_t i = 0; i < npix; ++i) {
      const bool nan = !plane.bytes() && std::isnan(plane.f[i]);
      const bool masked = !mask.empty() && mask[i] == 0;
      if (nan || (masked && (flags & GMF_PER_DATASET))) keep.missing[i] = 1;
      if (!(nan || masked)) all_nodata[i] = 0;
    }
    keep.bands.push_back(std::move(plane));
  }
  // A pixel whose every band holds its nodata value is missing.
  for (size_t i = 0; i < npix; ++i)
    if (all_nodata[i]) keep.missing[i] = 1;

  image->data.assign(npix, 0);
  const bool any_missing = std::find(keep.missing.begin(), keep.missing.end(), 1) != keep.missing.end();
  if (all_bytes) {
    std::vector<uint8_t> lut(256);
    for (int v = 0; v < 256; ++v) {
      lut[size_t(v)] = uint8_t(v);
      if (palette) {
        const GDALColorEntry* e = gdal().GDALGetColorEntry(palette, v);
        if (e) lut[size_t(v)] = uint8_t(std::clamp(std::lround(0.299 * e->c1 + 0.587 * e->c2 + 0.114 * e->c3), 0L, 255L));
      }
    }
    for (size_t i = 0; i < npix; ++i) {
      if (keep.missing[i]) continue;
      if (keep.bands.size() == 3) {
        const double y = 0.299 * keep.bands[0].b[i] + 0.587 * keep.bands[1].b[i] + 0.114 * keep.bands[2].b[i];
        image->data[i] = uint8_t(std::min(255L, std::lround(y)));
      } else {
        image->data[i] = lut[keep.bands[0].b[i]];
      }
      // 0 is the missing colour: valid zeros show as 1 beside missing pixels.
      if (any_missing && image->data[i] == 0) image->data[i] = 1;
    }
    return;
  }
  // Wide or floating samples: one plane of raw values, stretched.
  std::vector<float> raw(npix);
  for (size_t i = 0; i < npix; ++i) {
    if (keep.bands.size() == 3)
      raw[i] = float(0.299 * keep.bands[0].at(i) + 0.587 * keep.bands[1].at(i) + 0.114 * keep.bands[2].at(i));
    else
      raw[i] = float(keep.bands[0].at(i));
    if (!std::isfinite(raw[i])) keep.missing[i] = 1;
  }
  Range r = user_range;
  const char* from = "plot parameter range";
  if (!r.set()) {
    r = valid_range(first);
    from = "valid range";
  }
  if (!r.set()) {
    r = percentiles(raw, keep.missing);
    from = "2nd-98th percentile";
  }
  MESS_print(MESS_OUT2, "Stretch (%s): %g to %g\n", from, r.low, r.high);
  const double span = r.high - r.low;
  for (size_t i = 0; i < npix; ++i) {
    if (keep.missing[i]) continue;
    double v = span > 0.0 ? 1.0 + 254.0 * (double(raw[i]) - r.low) / span : 128.0;
    v = std::clamp(v, 1.0, 255.0);
    image->data[i] = uint8_t(std::lround(v));
  }
}

// How many file pixels one pixel of the plot spans at the plot's centre,
// located as the image is placed; 0 when the centre is not on the image.
double plot_ratio(const Domain* plot, const IMG_report& placed) {
  if (!plot || plot->proj < 1 || plot->proj > 9 || plot->nx < 2 || plot->ny < 2) return 0.0;
  if (placed.crs.empty() && placed.domain.proj == -9999) return 0.0;
  Domain saved;
  MAP_get_domain(&saved);
  double at[3][2] = {};
  int found = 0;
  const float ci = float(plot->nx / 2), cj = float(plot->ny / 2);
  const float probe[3][2] = {{ci, cj}, {ci + 1, cj}, {ci, cj + 1}};
  for (const auto& pt : probe) {
    MAP_domain(plot);
    float x, y, lat, lon;
    if (MAP_grid_tran(pt[0], pt[1], &x, &y) < 0 || !MAP_untran(x, y, &lat, &lon) || lat == -9999.0f) break;
    float e = -9999.0f, l = -9999.0f;
    if (!placed.crs.empty()) {
      const double la = lat, lo = lon;
      uint8_t ok = 0;
      if (!SAT_crs_locate(placed, 1, &la, &lo, &l, &e, &ok) || !ok) break;
    } else {
      MAP_domain(&placed.domain);
      if (!MAP_tran(lat, lon, &x, &y) || MAP_grid_untran(x, y, &e, &l) < 0) break;
    }
    at[found][0] = e;
    at[found][1] = l;
    ++found;
  }
  MAP_domain(&saved);
  if (found < 3) return 0.0;
  const double d1 = std::hypot(at[1][0] - at[0][0], at[1][1] - at[0][1]);
  const double d2 = std::hypot(at[2][0] - at[0][0], at[2][1] - at[0][1]);
  return std::min(d1, d2);
}

// The size to read: the file's, or smaller when a plot pixel spans two file
// pixels or more: the largest overview of the file whose pixels are no
// larger than a plot pixel (read as it is), or, without overviews, every
// f-th pixel (f the whole number of file pixels a plot pixel spans). Also
// smaller when the file is too large to hold.
void read_size(GDALDatasetH ds, double ratio, int fw, int fh, int* w, int* h) {
  *w = fw;
  *h = fh;
  if (std::isfinite(ratio) && ratio >= 2.0) {
    GDALRasterBandH band = gdal().GDALGetRasterBand(ds, 1);
    const int n = gdal().GDALGetOverviewCount(band);
    double best = 1.0;
    for (int i = 0; i < n; ++i) {
      GDALRasterBandH o = gdal().GDALGetOverview(band, i);
      if (!o) continue;
      const int ow = gdal().GDALGetRasterBandXSize(o), oh = gdal().GDALGetRasterBandYSize(o);
      if (ow < 1 || oh < 1) continue;
      const double factor = double(fw) / ow;
      if (factor <= ratio && factor > best) {
        best = factor;
        *w = ow;
        *h = oh;
      }
    }
    if (n == 0) {
      const int f = int(std::min(ratio, 1e6));
      *w = std::max(1, (fw + f - 1) / f);
      *h = std::max(1, (fh + f - 1) / f);
    }
  }
  for (int f = 2; uint64_t(*w) * uint64_t(*h) > kMaxPixels; ++f) {
    *w = std::max(1, (fw + f - 1) / f);
    *h = std::max(1, (fh + f - 1) / f);
  }
  if (*w != fw || *h != fh) MESS_print(MESS_OUT2, "Reading %dx%d of %dx%d pixels\n", *w, *h, fw, fh);
}

// GDAL decodes a whole strip or tile at once, all samples of a pixel
// together when they are interleaved. A damaged header can ask for a block
// of gigabytes from a file of a few hundred bytes; compression cannot
// account for that, and such a file is refused before GDAL allocates it.
void check_block_size(GDALDatasetH ds, GDALRasterBandH band, const char* name) {
  int bx = 0, by = 0;
  gdal().GDALGetBlockSize(band, &bx, &by);
  const char* interleave = gdal().GDALGetMetadataItem(ds, "INTERLEAVE", "IMAGE_STRUCTURE");
  const uint64_t samples =
      interleave && std::strcmp(interleave, "PIXEL") == 0 ? uint64_t(gdal().GDALGetRasterCount(ds)) : 1;
  const uint64_t bytes = uint64_t(std::max(bx, 1)) * uint64_t(std::max(by, 1)) * samples *
                         uint64_t(std::max(1, gdal().GDALGetDataTypeSizeBits(gdal().GDALGetRasterDataType(band)) / 8));
  struct stat st {};
  const uint64_t file = ::stat(name, &st) == 0 && st.st_size > 0 ? uint64_t(st.st_size) : 0;
  if (bytes > kMaxBlockBytes && bytes > kMaxBlockRatio * file)
    throw Failure{"one strip or tile would decode to " + std::to_string(bytes >> 20) + " MB from a file of " +
                  std::to_string(file) + " bytes"};
}

void read_file(const char* name, IMG_report* image, const Domain* plot) {
  GdalErrors errors;
  const char* const drivers[] = {"GTiff", nullptr};
  Dataset ds(gdal().GDALOpenEx(name, GDAL_OF_RASTER | GDAL_OF_READONLY, drivers, nullptr, nullptr));
  if (!ds) throw Failure{errors.or_else("GDAL cannot open it")};
  const int fw = gdal().GDALGetRasterXSize(ds.get()), fh = gdal().GDALGetRasterYSize(ds.get());
  MESS_print(kTrace, "Height: %d\n", fh);
  MESS_print(kTrace, "Width: %d\n", fw);
  if (fw < 1 || fh < 1) throw Failure{"Invalid image size " + std::to_string(fw) + "x" + std::to_string(fh)};
  if (gdal().GDALGetRasterCount(ds.get()) < 1) throw Failure{"no raster bands"};
  GDALRasterBandH b1 = gdal().GDALGetRasterBand(ds.get(), 1);
  check_block_size(ds.get(), b1, name);
  MESS_print(kTrace, "Depth: %d (%s, %d bands)\n", gdal().GDALGetDataTypeSizeBits(gdal().GDALGetRasterDataType(b1)),
             type_name(gdal().GDALGetRasterDataType(b1)), gdal().GDALGetRasterCount(ds.get()));
  if (MESS_check(kTrace)) {
    for (char** md = gdal().GDALGetMetadata(ds.get(), nullptr); md && *md; ++md) MESS_print(kTrace, "Tag: %s\n", *md);
    for (char** md = gdal().GDALGetMetadata(ds.get(), "IMAGE_STRUCTURE"); md && *md; ++md)
      MESS_print(kTrace, "Structure: %s\n", *md);
  }
  // Placed at the file's size first, to see how coarse the plot is.
  IMG_report placed;
  std::string crs_name;
  place(ds.get(), fw, fh, 1.0, 1.0, &placed, &crs_name);
  int w, h;
  read_size(ds.get(), plot_ratio(plot, placed), fw, fh, &w, &h);

  LastImage keep;
  try {
    read_pixels(ds.get(), fw, fh, w, h, image, keep);
  } catch (Failure& f) {
    if (f.text.empty()) f.text = errors.or_else("image data cannot be read");
    throw;
  }
  image->width = w;
  image->height = h;
  image->depth = image->bits_pixel = 8;
  image->bytes_line = w;

  // Make and model (the info text), the date and time.
  auto tag = [&](const char* key) {
    const char* v = gdal().GDALGetMetadataItem(ds.get(), key, nullptr);
    return std::string(v ? v : "");
  };
  std::string make, model;
  make_and_model(name, &make, &model);
  std::string info = make.empty() ? model : model.empty() ? make : make + " " + model;
  if (info.empty()) info = tag("TIFFTAG_IMAGEDESCRIPTION");
  str_copy(image->info, info.c_str(), sizeof image->info);
  Date d;
  const std::string datetime = tag("TIFFTAG_DATETIME").substr(0, 49);
  if (sscanf(datetime.c_str(), "%4d:%2d:%2d %2d:%2d:%2d", &d.year, &d.month, &d.day, &d.hour, &d.min, &d.sec) ==
      6) {
    int jday = -9999;
    if (DATE_monday_julian(d.year, d.month, d.day, &jday) >= 0) d.jday = jday;
    image->date = d;
    char label[DATE_LABEL_SIZE];
    DATE_make_label(&image->date, label);
    str_copy(image->datim, label, sizeof image->datim);
  }

  if (w == fw && h == fh) {
    image->domain = placed.domain;
    image->crs = placed.crs;
    std::copy(placed.crs_transform, placed.crs_transform + 6, image->crs_transform);
  } else {
    place(ds.get(), w, h, double(fw) / w, double(fh) / h, image);
  }
  if (!image->crs.empty()) MESS_print(MESS_OUT2, "Located through PROJ: %s\n", crs_name.c_str());
  keep.valid = true;
  keep.width = w;
  keep.height = h;
  keep.domain = image->domain;
  keep.crs = image->crs;
  std::copy(image->crs_transform, image->crs_transform + 6, keep.transform);
  last = std::move(keep);
}

}  // namespace

int SAT_read_TIFF(const char* name, IMG_report* image, const Domain* plot) {
  IMG_init(image);
  SAT_tiff_clear();
  image->source = 59;
  {
    // What is not a TIFF file at all is told apart before GDAL sees it.
    ReaderFile file = reader_open(name);
    if (!file) {
      MESS_print(MESS_ERROR, "SAT_read_TIFF: Unable to open file:%s\n", name ? name : "");
      return -1;
    }
    uint8_t head[4] = {};
    const size_t got = reader_read_at(file.get(), 0, head, 4);
    const bool little = got == 4 && head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43) && head[3] == 0;
    const bool big = got == 4 && head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43);
    if (!little && !big) {
      MESS_print(MESS_ERROR, "Not a TIFF file: %s\n", name);
      return -1;
    }
    MESS_print(kTrace, big ? "TIFF big endian\n" : "TIFF little endian\n");
  }
  if (std::string why; !GDAL_start(&why)) {
    MESS_print(MESS_ERROR, "SAT_read_TIFF: %s: %s\n", name, why.c_str());
    return -1;
  }
  try {
    read_file(name, image, plot);
  } catch (const Failure& f) {
    MESS_print(MESS_ERROR, "SAT_read_TIFF: %s: %s\n", name, f.text.c_str());
    IMG_init(image);
    image->source = 59;
    SAT_tiff_clear();
    return -1;
  } catch (const std::bad_alloc&) {
    MESS_print(MESS_ERROR, "SAT_read_TIFF: %s: out of memory\n", name);
    IMG_init(image);
    image->source = 59;
    SAT_tiff_clear();
    return -1;
  }
  return 0;
}

void SAT_set_tiff_range(double low, double high) {
  user_range.low = low;
  user_range.high = high;
}

void SAT_tiff_clear() { last = LastImage(); }

int SAT_tiff_pixel_value(int col, int row, double* value) {
  if (!last.valid || col < 0 || row < 0 || col >= last.width || row >= last.height) return 0;
  const size_t i = size_t(row) * size_t(last.width) + size_t(col);
  if (last.missing[i]) return 0;
  double v;
  if (last.bands.size() == 3) {
    v = 0.0;
    const double k[3] = {0.299, 0.587, 0.114};
    for (int b = 0; b < 3; ++b) v += k[b] * (last.bands[size_t(b)].at(i) * last.bands[size_t(b)].scale + last.bands[size_t(b)].offset);
  } else {
    v = last.bands[0].at(i) * last.bands[0].scale + last.bands[0].offset;
  }
  if (!std::isfinite(v)) return 0;
  *value = v;
  return 1;
}

int SAT_tiff_value(float lat, float lon, double* value) {
  if (!last.valid) return 0;
  float e = -9999.0f, l = -9999.0f;
  if (!last.crs.empty()) {
    IMG_report where;
    where.crs = last.crs;
    std::copy(last.transform, last.transform + 6, where.crs_transform);
    const double la = lat, lo = lon;
    uint8_t ok = 0;
    if (!SAT_crs_locate(where, 1, &la, &lo, &l, &e, &ok) || !ok) return 0;
  } else {
    if (last.domain.proj == -9999) return 0;
    Domain saved;
    MAP_get_domain(&saved);
    MAP_domain(&last.domain);
    float x, y;
    const bool shown = MAP_tran(lat, lon, &x, &y) && MAP_grid_untran(x, y, &e, &l) >= 0;
    MAP_domain(&saved);
    if (!shown) return 0;
  }
  const float ce = std::round(e), cl = std::round(l);
  if (!(ce >= 0 && cl >= 0 && ce < float(last.width) && cl < float(last.height))) return 0;
  return SAT_tiff_pixel_value(int(ce), int(cl), value);
}

int SAT_tiff_print_value(float x, float y) {
  float lat, lon;
  double v;
  if (!last.valid || !MAP_untran(x, y, &lat, &lon) || lat == -9999.0f) return -1;
  if (!SAT_tiff_value(lat, lon, &v)) return -1;
  MESS_print(0x8, "Value: %g\n", v);
  return 0;
}
