// ABI files written with the netCDF library in the layout of the GOES-R
// series products: the image variable packed in 16-bit integers with
// scale_factor, add_offset, _FillValue and _Unsigned, chunked and deflated;
// the fixed-grid coordinates x and y packed the same way; the projection
// variable "goes_imager_projection"; band_id, band_wavelength and (Level 1b)
// the calibration constants as scalar variables. Shared by the tests and the
// benchmark.
#pragma once

#include <netcdf.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace abi_fixture {

// GOES-East CONUS scene at 2 km: the packing of x and y in the real files.
constexpr float kXScale = 5.6e-05f;
constexpr float kXOffset = -0.101332f;
constexpr float kYScale = -5.6e-05f;
constexpr float kYOffset = 0.128212f;
constexpr double kHeight = 35786023.0;
constexpr double kSemiMajor = 6378137.0;
constexpr double kSemiMinor = 6356752.31414;

struct Band {
  int channel = 13;
  float scale = 0.0025f;   // unpacked = raw * scale + offset
  float offset = 150.0f;
  float wavelength = 10.33f;
  // Raw count at grid column i, row j (of the whole fixed grid); 65535 is
  // the fill value.
  std::function<unsigned(int i, int j)> raw;
};

struct Layout {
  int nx = 300, ny = 200;
  int col0 = 1100, row0 = 600;  // raw x and y of the first column and row
  float x_scale = kXScale, x_offset = kXOffset, y_scale = kYScale, y_offset = kYOffset;
  double lon0 = -75.0;
  std::string sweep = "x";
  int level = 2;                  // 1: "Rad", 2: "CMI", 3: multi-band "CMI_Cnn"
  std::vector<Band> bands{Band{}};
  size_t chunk = 128;
  // Damage for the bad-input tests.
  bool no_height = false;
  bool no_x = false;
  bool no_planck = false;
  bool no_band_id = false;    // as subsetting tools leave it
  std::string dataset_name;   // global attribute, when not empty
  std::string units;          // of the image variable, when not empty
  std::string title = "ABI L2 Cloud and Moisture Imagery";
  std::string start = "2023-01-01T18:01:17.3Z";
};

// Planck constants of channel 13 (GOES-16) and kappa0 of channel 2.
constexpr float kFk1 = 10803.3f, kFk2 = 1392.74f, kBc1 = 0.0755f, kBc2 = 0.99975f;
constexpr float kKappa0 = 0.0019115f;

inline bool ok(int rc) {
  if (rc != NC_NOERR) fprintf(stderr, "netCDF: %s\n", nc_strerror(rc));
  return rc == NC_NOERR;
}

inline bool put_scalar(int nc, const char* name, nc_type type, double v) {
  int id;
  if (!ok(nc_def_var(nc, name, type, 0, nullptr, &id))) return false;
  if (!ok(nc_enddef(nc))) return false;
  bool good = ok(nc_put_var_double(nc, id, &v));
  nc_redef(nc);
  return good;
}

// Writes the file; false (with the library's message) when that fails.
inline bool write(const std::string& path, const Layout& s) {
  int nc;
  if (!ok(nc_create(path.c_str(), NC_CLOBBER | NC_NETCDF4, &nc))) return false;
  int dy, dx, dband;
  nc_def_dim(nc, "y", size_t(s.ny), &dy);
  nc_def_dim(nc, "x", size_t(s.nx), &dx);
  nc_def_dim(nc, "band", 1, &dband);
  auto text = [&](int var, const char* name, const std::string& v) {
    nc_put_att_text(nc, var, name, v.size(), v.c_str());
  };
  auto f32 = [&](int var, const char* name, float v) { nc_put_att_float(nc, var, name, NC_FLOAT, 1, &v); };
  auto f64 = [&](int var, const char* name, double v) { nc_put_att_double(nc, var, name, NC_DOUBLE, 1, &v); };
  text(NC_GLOBAL, "title", s.title);
  text(NC_GLOBAL, "platform_ID", "G16");
  text(NC_GLOBAL, "scene_id", "CONUS");
  text(NC_GLOBAL, "time_coverage_start", s.start);
  if (!s.dataset_name.empty()) text(NC_GLOBAL, "dataset_name", s.dataset_name);

  std::vector<int> vars;
  for (const Band& b : s.bands) {
    std::string name = s.level == 1 ? "Rad" : "CMI";
    if (s.level == 3) {
      char n[16];
      snprintf(n, sizeof n, "CMI_C%02d", b.channel);
      name = n;
    }
    int dims[2] = {dy, dx}, v;
    if (!ok(nc_def_var(nc, name.c_str(), NC_SHORT, 2, dims, &v))) return false;
    size_t chunks[2] = {std::min(s.chunk, size_t(s.ny)), std::min(s.chunk, size_t(s.nx))};
    nc_def_var_chunking(nc, v, NC_CHUNKED, chunks);
    nc_def_var_deflate(nc, v, 1, 1, 1);
    short fill = -1;
    nc_put_att_short(nc, v, "_FillValue", NC_SHORT, 1, &fill);
    text(v, "_Unsigned", "true");
    f32(v, "scale_factor", b.scale);
    f32(v, "add_offset", b.offset);
    text(v, "units",
         !s.units.empty() ? s.units : s.level == 1 ? "mW m-2 sr-1 (cm-1)-1" : (b.channel >= 7 ? "K" : "1"));
    text(v, "grid_mapping", "goes_imager_projection");
    vars.push_back(v);
  }
  int xv = -1, yv;
  if (!s.no_x) {
    nc_def_var(nc, "x", NC_SHORT, 1, &dx, &xv);
    f32(xv, "scale_factor", s.x_scale);
    f32(xv, "add_offset", s.x_offset);
    text(xv, "units", "rad");
    text(xv, "axis", "X");
    text(xv, "standard_name", "projection_x_coordinate");
    text(xv, "long_name", "GOES fixed grid projection x-coordinate");
  }
  nc_def_var(nc, "y", NC_SHORT, 1, &dy, &yv);
  f32(yv, "scale_factor", s.y_scale);
  f32(yv, "add_offset", s.y_offset);
  text(yv, "units", "rad");
  text(yv, "axis", "Y");
  text(yv, "standard_name", "projection_y_coordinate");
  text(yv, "long_name", "GOES fixed grid projection y-coordinate");
  int pv;
  nc_def_var(nc, "goes_imager_projection", NC_INT, 0, nullptr, &pv);
  text(pv, "grid_mapping_name", "geostationary");
  if (!s.no_height) f64(pv, "perspective_point_height", kHeight);
  f64(pv, "semi_major_axis", kSemiMajor);
  f64(pv, "semi_minor_axis", kSemiMinor);
  f64(pv, "latitude_of_projection_origin", 0.0);
  f64(pv, "longitude_of_projection_origin", s.lon0);
  text(pv, "sweep_angle_axis", s.sweep);
  if (s.level != 3) {
    int bid = -1, bwl;
    if (!s.no_band_id) nc_def_var(nc, "band_id", NC_BYTE, 1, &dband, &bid);
    nc_def_var(nc, "band_wavelength", NC_FLOAT, 1, &dband, &bwl);
    if (!ok(nc_enddef(nc))) return false;
    signed char id = static_cast<signed char>(s.bands[0].channel);
    if (bid >= 0) nc_put_var_schar(nc, bid, &id);
    nc_put_var_float(nc, bwl, &s.bands[0].wavelength);
    nc_redef(nc);
  } else {
    for (const Band& b : s.bands) {
      char n[32];
      snprintf(n, sizeof n, "band_wavelength_C%02d", b.channel);
      if (!put_scalar(nc, n, NC_FLOAT, b.wavelength)) return false;
    }
  }
  if (s.level == 1 && !s.no_planck) {
    const Band& b = s.bands[0];
    if (b.channel >= 7) {
      put_scalar(nc, "planck_fk1", NC_FLOAT, kFk1);
      put_scalar(nc, "planck_fk2", NC_FLOAT, kFk2);
      put_scalar(nc, "planck_bc1", NC_FLOAT, kBc1);
      put_scalar(nc, "planck_bc2", NC_FLOAT, kBc2);
    } else {
      put_scalar(nc, "kappa0", NC_FLOAT, kKappa0);
    }
  }
  if (!ok(nc_enddef(nc))) return false;
  std::vector<short> xs(size_t(s.nx)), ys(size_t(s.ny));
  for (int i = 0; i < s.nx; ++i) xs[size_t(i)] = short(s.col0 + i);
  for (int j = 0; j < s.ny; ++j) ys[size_t(j)] = short(s.row0 + j);
  if (xv >= 0) nc_put_var_short(nc, xv, xs.data());
  nc_put_var_short(nc, yv, ys.data());
  // Rows at a time keep the memory small for the large benchmark grid.
  std::vector<uint16_t> row(size_t(s.nx));
  for (size_t k = 0; k < vars.size(); ++k) {
    for (int j = 0; j < s.ny; ++j) {
      for (int i = 0; i < s.nx; ++i) row[size_t(i)] = uint16_t(s.bands[k].raw(s.col0 + i, s.row0 + j));
      size_t start[2] = {size_t(j), 0}, count[2] = {1, size_t(s.nx)};
      if (!ok(nc_put_vara(nc, vars[k], start, count, row.data()))) return false;
    }
  }
  return ok(nc_close(nc));
}

// Scan angles (radians) of a column and a row, as the file packs them.
inline double scan_x(const Layout& s, int i) { return double(s.col0 + i) * double(s.x_scale) + double(s.x_offset); }
inline double scan_y(const Layout& s, int j) { return double(s.row0 + j) * double(s.y_scale) + double(s.y_offset); }

// The full disk's packing of x and y at n x n pixels, chunked as the real
// files are.
inline Layout full_disk(int n) {
  Layout s;
  s.nx = s.ny = n;
  s.col0 = s.row0 = 0;
  s.x_offset = -0.151844f;
  s.y_offset = 0.151844f;
  s.chunk = 226;
  return s;
}

// True when pixel (i, j) of a full disk looks past the earth's limb.
inline bool off_earth(const Layout& s, int i, int j) {
  const double x = scan_x(s, i), y = scan_y(s, j);
  return x * x + y * y > 0.1517 * 0.1517;
}

}  // namespace abi_fixture
