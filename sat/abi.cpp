/*
 * Reads a GOES ABI fixed-grid image from a netCDF file, either Level 1b radiances ("Rad") or Level
 * 2 imagery ("CMI" or "CMI_Cnn"). It turns the image into an 8-bit picture on a satellite-view map
 * domain and keeps the raw counts with their calibration, so later queries can give temperatures
 * or reflectances. SAT_read_ABI calls read_file, which picks the variable and channel, checks the
 * projection and coordinates, plans a window and stride with plan, reads it with read_window and
 * maps every count through a table. Failures are thrown as Failure and reported once by
 * SAT_read_ABI. The module-wide `last` serves the value queries and describes only the latest
 * successful read.
 */
#include "sat/abi.h"

#include <netcdf.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/date.h"
#include "base/files.h"
#include "base/mess.h"
#include "base/string.h"
#include "geo/maptran.h"
#include "geo/region.h"
#include "image/img_tool.h"
#include "sat/lazy_apis.h"

namespace {

// Missing-value marker, compared exactly against domain fields (plon, dx) and against positions
// left unset when a map transform fails.
constexpr float kMiss = -9999.0f;
constexpr int kMaxSide = 30000;          // the largest real grid is 21696
constexpr long kMaxWholePixels = 4096L * 4096L;  // whole-grid reads are thinned to this
constexpr int kSamples = 64;             // grid of probe points per side when planning a read

// The calibration and packing of the variable read, kept with the raw
// values of the last image so that physical values can be given later.
struct Calibration {
  // A count unpacks as raw * scale + offset. `fill` is compared against the raw count, before
  // unpacking.
  double scale = 1.0, offset = 0.0;
  bool has_fill = false;
  // The _FillValue as a 16-bit count, so that a stored -1 reads as 65535 and matches the unsigned
  // raw value.
  unsigned fill = 0;
  bool temperature = false;  // else reflectance factor
  bool radiance = false;     // Level 1b: the unpacked value is a radiance
  // fk1, fk2, bc1 and bc2 turn an infrared radiance into a brightness temperature. kappa0 turns a
  // visible radiance into a reflectance factor. bc2 starts at 1 so the division stays defined
  // until the file's value is read.
  double fk1 = 0, fk2 = 0, bc1 = 0, bc2 = 1, kappa0 = 0;

  // Physical value of a raw (unsigned) count; NaN for fill or no value.
  double value(unsigned raw) const {
    if (has_fill && raw == fill) return std::nan("");
    const double v = double(raw) * scale + offset;
    if (!radiance) return v;
    if (!temperature) return kappa0 * v;
    // A radiance of zero or less has no temperature; the negated test also turns a NaN into NaN.
    if (!(v > 0.0)) return std::nan("");
    return (fk2 / std::log(fk1 / v + 1.0) - bc1) / bc2;
  }
};

// Counts of the window read, row-major width x height, with the domain that places them on the
// map. Only meaningful while `valid` is set.
struct LastImage {
  bool valid = false;
  Domain domain;
  int width = 0, height = 0;
  std::vector<uint16_t> raw;
  Calibration cal;
};

// Replaced whole by each successful read and reset by SAT_abi_clear; every value query reads it.
LastImage last;
// Channel set by SAT_set_abi_channel. Values outside 1..16 mean channel 13 wherever a multi-band
// file needs a choice.
int abi_channel = 0;

// Closes the netCDF file on every path.
class NcFile {
 public:
  // `id` stays -1 unless nc_open succeeded; callers reset it to -1 after a failed open, so no
  // close is tried on it.
  ~NcFile() {
    if (id >= 0) netcdf().nc_close(id);
  }
  int id = -1;
};

// The failure of one reading step, reported once by the caller.
struct Failure {
  std::string text;
};

// Accepts an NC_CHAR attribute or a single NC_STRING. Returns false, leaving `out` unchanged, when
// the attribute is absent or of another type. Trailing NULs of NC_CHAR text are cut by strnlen, so
// "x\0\0" gives "x".
bool att_text(int nc, int var, const char* name, std::string& out) {
  nc_type type;
  size_t len;
  if (netcdf().nc_inq_att(nc, var, name, &type, &len) != NC_NOERR) return false;
  if (type == NC_CHAR) {
    std::string s(len, '\0');
    if (len && netcdf().nc_get_att_text(nc, var, name, s.data()) != NC_NOERR) return false;
    s.resize(strnlen(s.c_str(), s.size()));
    out = s;
    return true;
  }
  if (type == NC_STRING && len == 1) {
    char* p = nullptr;
    if (netcdf().nc_get_att_string(nc, var, name, &p) != NC_NOERR) return false;
    out = p ? p : "";
    // The library-allocated string is freed after its text has been copied into `out`.
    netcdf().nc_free_string(1, &p);
    return true;
  }
  return false;
}

// First element of a numeric attribute, converted to double. Text types, empty attributes and a
// non-finite first value give false; in the last case `out` is still written.
bool att_double(int nc, int var, const char* name, double& out) {
  nc_type type;
  size_t len;
  if (netcdf().nc_inq_att(nc, var, name, &type, &len) != NC_NOERR || len < 1 || type == NC_CHAR ||
      type == NC_STRING)
    return false;
  std::vector<double> v(len);
  if (netcdf().nc_get_att_double(nc, var, name, v.data()) != NC_NOERR) return false;
  out = v[0];
  return std::isfinite(out);
}

// -1 is the "not found" value tested throughout.
int var_id(int nc, const char* name) {
  int id;
  return netcdf().nc_inq_varid(nc, name, &id) == NC_NOERR ? id : -1;
}

// A number stored as a scalar variable (the real layout of the calibration
// constants) or, failing that, as an attribute of `owner`.
bool scalar(int nc, const char* name, int owner, double& out) {
  // A variable takes precedence over an attribute of the same name. Its first value is taken if it
  // holds 1 to 64 values.
  int id = var_id(nc, name);
  if (id >= 0) {
    int ndims;
    size_t total = 1;
    int dims[NC_MAX_VAR_DIMS];
    if (netcdf().nc_inq_varndims(nc, id, &ndims) != NC_NOERR || ndims > NC_MAX_VAR_DIMS) return false;
    netcdf().nc_inq_vardimid(nc, id, dims);
    for (int i = 0; i < ndims; ++i) {
      size_t n;
      if (netcdf().nc_inq_dimlen(nc, dims[i], &n) != NC_NOERR) return false;
      total *= n;
    }
    // A zero-dimensional variable keeps total at 1, so true scalars pass.
    if (total < 1 || total > 64) return false;
    std::vector<double> v(total);
    if (netcdf().nc_get_var_double(nc, id, v.data()) != NC_NOERR) return false;
    out = v[0];
    return std::isfinite(out);
  }
  return att_double(nc, owner, name, out);
}

// The _Unsigned = "true" convention, compared case-insensitively, marks signed storage that holds
// unsigned counts.
bool is_unsigned(int nc, int var) {
  std::string u;
  return att_text(nc, var, "_Unsigned", u) && stricmp(u.c_str(), "true") == 0;
}

// A 1-D coordinate variable of `n` values, unpacked.
std::vector<double> coordinate(int nc, const char* name, size_t n) {
  const int id = var_id(nc, name);
  if (id < 0) throw Failure{std::string("no variable \"") + name + "\""};
  int ndims;
  int dim;
  size_t len = 0;
  nc_type type;
  if (netcdf().nc_inq_varndims(nc, id, &ndims) != NC_NOERR || ndims != 1 ||
      netcdf().nc_inq_vardimid(nc, id, &dim) != NC_NOERR || netcdf().nc_inq_dimlen(nc, dim, &len) != NC_NOERR ||
      len != n || netcdf().nc_inq_vartype(nc, id, &type) != NC_NOERR)
    throw Failure{std::string("variable \"") + name + "\" does not match the image size"};
  std::vector<double> v(n);
  int rc = netcdf().nc_get_var_double(nc, id, v.data());
  if (rc != NC_NOERR)
    throw Failure{std::string("cannot read \"") + name + "\": " + netcdf().nc_strerror(rc)};
  double scale = 1.0, offset = 0.0;
  const bool packed = type != NC_FLOAT && type != NC_DOUBLE;
  if (packed && (!att_double(nc, id, "scale_factor", scale) ||
                 !att_double(nc, id, "add_offset", offset)))
    throw Failure{std::string("variable \"") + name + "\" lacks scale_factor or add_offset"};
  const bool uns = type == NC_SHORT && is_unsigned(nc, id);
  for (double& x : v) {
    // An unsigned short read back as negative wraps to its count, e.g. -1 becomes 65535, before
    // unpacking.
    if (uns && x < 0) x += 65536.0;
    x = x * scale + offset;
  }
  return v;
}

// First value and step of a regular coordinate; throws when irregular.
void regular(const std::vector<double>& v, const char* name, double& first, double& step) {
  const size_t n = v.size();
  if (n < 2) throw Failure{std::string("variable \"") + name + "\" needs two values or more"};
  first = v[0];
  step = (v[n - 1] - v[0]) / double(n - 1);
  if (!(std::fabs(step) > 0.0) || !std::isfinite(step))
    throw Failure{std::string("variable \"") + name + "\" is not a regular grid"};
  for (size_t i = 0; i < n; ++i)
    if (std::fabs(v[i] - (first + double(i) * step)) > 0.01 * std::fabs(step))
      throw Failure{std::string("variable \"") + name + "\" is not a regular grid"};
}

// The window of the grid to read: first column and row, size and stride.
struct Window {
  // ni x nj points starting at column i0, row j0, taking every stride-th column and row.
  int i0 = 0, j0 = 0, ni = 0, nj = 0, stride = 1;
};

// The satellite-view domain of grid columns i0, i0 + s, ... and rows j0,
// j0 + s, ... (ni x nj points). The current map domain is changed.
bool grid_domain(const Domain& base, double x0, double dxr, double y0, double dyr, int i0,
                 int j0, int ni, int nj, int s, Domain& out) {
  out = base;
  const double sat = base.param[0];
  out.nx = ni;
  out.ny = nj;
  out.dx = float(std::fabs(dxr) * s * sat);
  out.dy = float(std::fabs(dyr) * s * sat);
  const double xc = x0 + dxr * (i0 + 0.5 * double(ni - 1) * s);
  const double yc = y0 + dyr * (j0 + 0.5 * double(nj - 1) * s);
  out.clat = out.clon = 0.0f;
  MAP_domain(&out);
  float lat, lon;
  if (!MAP_untran(float(xc * sat), float(yc * sat), &lat, &lon)) return false;
  out.clat = lat;
  out.clon = lon;
  return true;
}

// Plans which part of the full grid `full` (nx x ny) the plot domain needs.
Window plan(const Domain& full, const Domain* plot) {
  Window w;
  w.ni = full.nx;
  w.nj = full.ny;
  const bool map = plot && plot->proj >= 1 && plot->proj <= 9 && plot->nx > 1 && plot->ny > 1 &&
                   plot->dx != kMiss && plot->dx > 0.0f;
  if (!map) {
    while (double(w.ni / w.stride) * double(w.nj / w.stride) > double(kMaxWholePixels)) ++w.stride;
    return w;
  }
  // Probe points of the output grid, each with its right and lower
  // neighbour: where they fall on the fixed grid and how many grid pixels
  // one output pixel covers.
  const int step_c = std::max(1, plot->nx / kSamples), step_r = std::max(1, plot->ny / kSamples);
  std::vector<float> lat, lon;
  std::vector<int> cols, rows;
  for (int r = 0;; r += step_r) {
    r = std::min(r, plot->ny - 1);
    for (int c = 0;; c += step_c) {
      c = std::min(c, plot->nx - 1);
      cols.push_back(c);
      rows.push_back(r);
      if (c == plot->nx - 1) break;
    }
    if (r == plot->ny - 1) break;
  }
  const size_t np = cols.size();
  // Three positions per probe, at 3k, 3k + 1 and 3k + 2: the point, its right neighbour and its
  // lower neighbour.
  lat.assign(np * 3, kMiss);
  lon.assign(np * 3, kMiss);
  Domain pd = *plot;
  // A plot domain with no projection longitude uses its centre longitude.
  if (pd.plon == kMiss) pd.plon = pd.clon;
  MAP_domain(&pd);
  for (size_t k = 0; k < np; ++k) {
    const float c[3] = {float(cols[k]), float(cols[k] + 1), float(cols[k])};
    const float r[3] = {float(rows[k]), float(rows[k]), float(rows[k] + 1)};
    for (int m = 0; m < 3; ++m) {
      float x, y;
      MAP_grid_tran(c[m], r[m], &x, &y);
      if (!MAP_untran(x, y, &lat[3 * k + m], &lon[3 * k + m])) lat[3 * k + m] = kMiss;
    }
  }
  // The full grid's domain is now current. Each probe's latitude and longitude become a fractional
  // grid column and row; failed ones stay kMiss.
  MAP_domain(&full);
  std::vector<float> gi(np * 3, kMiss), gj(np * 3, kMiss);
  for (size_t k = 0; k < np * 3; ++k) {
    float x, y;
    if (lat[k] == kMiss || !MAP_tran(lat[k], lon[k], &x, &y)) continue;
    MAP_grid_untran(x, y, &gi[k], &gj[k]);
  }
  double imin = 1e30, imax = -1e30, jmin = 1e30, jmax = -1e30, gap = 0.0;
  std::vector<double> cover;  // grid pixels one output pixel covers, per probe
  const double fx = full.nx - 1, fy = full.ny - 1;
  // Accepts one pixel of slack around the grid.
  auto inside = [&](float i, float j) { return i != kMiss && i >= -1 && i <= fx + 1 && j >= -1 && j <= fy + 1; };
  auto take = [&](double i, double j) {
    imin = std::min(imin, i);
    imax = std::max(imax, i);
    jmin = std::min(jmin, j);
    jmax = std::max(jmax, j);
  };
  for (size_t k = 0; k < np; ++k) {
    const float i = gi[3 * k], j = gj[3 * k];
    if (!inside(i, j)) continue;
    take(i, j);
    // The larger distance in grid pixels to the right or lower neighbour: how much grid one output
    // pixel spans at that probe.
    double most = 0.0;
    for (int m = 1; m < 3; ++m) {
      const float i2 = gi[3 * k + m], j2 = gj[3 * k + m];
      if (i2 != kMiss) most = std::max(most, std::hypot(double(i2 - i), double(j2 - j)));
    }
    if (most > 0.0) cover.push_back(most);
    // Distance to the next probe point along the row: the part of the grid
    // that may lie between probes.
    if (k + 1 < np && rows[k + 1] == rows[k] && inside(gi[3 * (k + 1)], gj[3 * (k + 1)]))
      gap = std::max(gap, std::hypot(double(gi[3 * (k + 1)] - i), double(gj[3 * (k + 1)] - j)));
  }
  // Grid points seen from the other side: a small grid inside a large plot
  // domain may fall between the probes.
  std::vector<float> glat, glon;
  std::vector<double> si, sj;
  // Grid samples every nx/64 columns and ny/64 rows. A sample in view widens `gap` to the sample
  // spacing, since unsampled grid around it may also show.
  const int sc = std::max(1, full.nx / kSamples), sr = std::max(1, full.ny / kSamples);
  for (int j = 0;; j += sr) {
    j = std::min(j, full.ny - 1);
    for (int i = 0;; i += sc) {
      i = std::min(i, full.nx - 1);
      float x, y, la, lo;
      MAP_grid_tran(float(i), float(j), &x, &y);
      if (MAP_untran(x, y, &la, &lo)) {
        glat.push_back(la);
        glon.push_back(lo);
        si.push_back(i);
        sj.push_back(j);
      }
      if (i == full.nx - 1) break;
    }
    if (j == full.ny - 1) break;
  }
  MAP_domain(&pd);
  for (size_t k = 0; k < glat.size(); ++k) {
    float x, y, c, r;
    if (!MAP_tran(glat[k], glon[k], &x, &y)) continue;
    MAP_grid_untran(x, y, &c, &r);
    // A sample within one pixel of the plot frame counts as in view.
    if (c >= -1 && c <= plot->nx && r >= -1 && r <= plot->ny) {
      take(si[k], sj[k]);
      gap = std::max(gap, double(std::max(sc, sr)));
    }
  }
  // `take` was never called, so the bounds were never set.
  if (imin > imax) {
    // Nothing of the grid is in view: one pixel keeps the frame blank.
    w.ni = w.nj = 1;
    return w;
  }
  // With gap 12 the margin is 14, so imin 100.3 gives i0 = floor(86.3) = 86, clamped into the
  // grid.
  const double margin = gap + 2.0;
  const int i0 = std::clamp(int(std::floor(imin - margin)), 0, full.nx - 1);
  const int i1 = std::clamp(int(std::ceil(imax + margin)), 0, full.nx - 1);
  const int j0 = std::clamp(int(std::floor(jmin - margin)), 0, full.ny - 1);
  const int j1 = std::clamp(int(std::ceil(jmax + margin)), 0, full.ny - 1);
  // The stride follows what most of the picture needs: towards the limb
  // one output pixel covers less of the grid, whose pixels are stretched
  // there anyway.
  double fine = 1.0;
  if (!cover.empty()) {
    // The stride comes from the lower quarter of the coverage values. For 1.5, 2.8, 3.0 and 4.2 it
    // picks 2.8, giving stride 2, and values below 2 keep stride 1. nth_element reorders only the
    // local `cover`.
    std::nth_element(cover.begin(), cover.begin() + long(cover.size() / 4), cover.end());
    fine = cover[cover.size() / 4];
  }
  w.stride = fine >= 2.0 ? int(fine) : 1;
  w.i0 = i0;
  w.j0 = j0;
  w.ni = (i1 - i0) / w.stride + 1;
  w.nj = (j1 - j0) / w.stride + 1;
  // The window is still capped at 4096² points by widening the stride.
  while (double(w.ni) * double(w.nj) > double(kMaxWholePixels)) {
    ++w.stride;
    w.ni = (i1 - i0) / w.stride + 1;
    w.nj = (j1 - j0) / w.stride + 1;
  }
  return w;
}

// Reads the window into `raw` (nj rows of ni counts). A thinned window is
// read a band of chunk rows at a time, only the rows it needs of each, and
// the columns picked in memory: the library's own strided reading is slower
// than reading the chunks whole, which it has to decompress anyway.
void read_window(int nc, int var, const Window& w, std::vector<uint16_t>& raw) {
  int rc;
  if (w.stride == 1) {
    size_t start[2] = {size_t(w.j0), size_t(w.i0)}, count[2] = {size_t(w.nj), size_t(w.ni)};
    rc = netcdf().nc_get_vara(nc, var, start, count, raw.data());
    if (rc != NC_NOERR) throw Failure{std::string("cannot read the image data: ") + netcdf().nc_strerror(rc)};
    return;
  }
  int storage = NC_CONTIGUOUS;
  size_t chunks[2] = {0, 0};
  // Band height is the chunk height in rows when the variable is chunked, clamped to 1..2048;
  // otherwise 256.
  size_t band = 256;
  if (netcdf().nc_inq_var_chunking(nc, var, &storage, chunks) == NC_NOERR && storage == NC_CHUNKED && chunks[0] > 0)
    band = std::clamp<size_t>(chunks[0], 1, 2048);
  // span covers the first to the last column needed: ni = 4 and s = 3 give 10 columns.
  const size_t s = size_t(w.stride), span = (size_t(w.ni) - 1) * s + 1;
  std::vector<uint16_t> rows;
  size_t k = 0;  // next output row
  while (k < size_t(w.nj)) {
    const size_t first = size_t(w.j0) + k * s;
    // With band 256, j0 = 0 and s = 3, output rows 0..85 (grid rows 0..255) come from one read of
    // 256 rows. The next band starts at output row 86, grid row 258.
    const size_t block_end = (first / band + 1) * band;  // first row of the next chunk row
    size_t last_k = k;
    while (last_k + 1 < size_t(w.nj) && size_t(w.j0) + (last_k + 1) * s < block_end) ++last_k;
    const size_t nrows = (last_k - k) * s + 1;
    rows.resize(nrows * span);
    size_t start[2] = {first, size_t(w.i0)}, count[2] = {nrows, span};
    rc = netcdf().nc_get_vara(nc, var, start, count, rows.data());
    if (rc != NC_NOERR) throw Failure{std::string("cannot read the image data: ") + netcdf().nc_strerror(rc)};
    for (size_t r = k; r <= last_k; ++r) {
      const uint16_t* src = rows.data() + (r - k) * s * span;
      uint16_t* dst = raw.data() + r * size_t(w.ni);
      // Keeps every s-th column of the row read.
      for (size_t c = 0; c < size_t(w.ni); ++c) dst[c] = src[c * s];
    }
    k = last_k + 1;
  }
}

// The channel named in a text: "C13" standing alone or after a scan mode
// ("-M6C13_G16_"), 1 to 16; 0 when the text names none.
int channel_in(const std::string& text) {
  for (size_t at = text.find('C'); at != std::string::npos; at = text.find('C', at + 1)) {
    if (at + 3 > text.size() || !isdigit(uint8_t(text[at + 1])) || !isdigit(uint8_t(text[at + 2]))) continue;
    if (at + 3 < text.size() && isalnum(uint8_t(text[at + 3]))) continue;
    const bool alone = at == 0 || !isalnum(uint8_t(text[at - 1]));
    const bool after_mode = at >= 2 && text[at - 2] == 'M' && isdigit(uint8_t(text[at - 1]));
    if (!alone && !after_mode) continue;
    const int ch = (text[at + 1] - '0') * 10 + (text[at + 2] - '0');
    if (ch >= 1 && ch <= 16) return ch;
  }
  return 0;
}

// Channel from the band_id variable, else from the dataset_name attribute
// (which subsetting tools keep when they drop band_id), else from the file
// name; 0 when none of them tells.
int channel_of(int nc, const char* name) {
  int id = var_id(nc, "band_id");
  if (id >= 0) {
    int ndims;
    if (netcdf().nc_inq_varndims(nc, id, &ndims) == NC_NOERR && ndims <= 1) {
      int v[1] = {0};
      size_t start[1] = {0}, count[1] = {1};
      if ((ndims == 0 ? netcdf().nc_get_var1_int(nc, id, start, v) : netcdf().nc_get_vara_int(nc, id, start, count, v)) ==
              NC_NOERR &&
          v[0] >= 1 && v[0] <= 16)
        return v[0];
    }
  }
  std::string dataset;
  if (att_text(nc, NC_GLOBAL, "dataset_name", dataset))
    if (const int ch = channel_in(dataset)) return ch;
  const char* base = strrchr(name, '/');
  return channel_in(base ? base + 1 : name);
}

// Whether the image variable holds brightness temperatures (or infrared
// radiances) rather than reflectances (or visible radiances), from its
// units; false when they tell neither.
bool infrared_by_units(int nc, int var, bool level1, bool* known) {
  std::string units;
  att_text(nc, var, "units", units);
  *known = true;
  if (level1 && units.find("cm-1") != std::string::npos) return true;
  if (level1 && units.find("um-1") != std::string::npos) return false;
  if (!level1 && units == "K") return true;
  if (!level1 && units == "1") return false;
  *known = false;
  return false;
}

// Start time: the time_coverage_start attribute, else the s-field of the
// file name (sYYYYJJJHHMMSSt).
bool valid_time(int y, int mo, int d, int h, int mi, int s) {
  return y >= 1970 && y <= 2200 && mo >= 1 && mo <= 12 && d >= 1 && d <= 31 && h >= 0 && h <= 23 &&
         mi >= 0 && mi <= 59 && s >= 0 && s <= 60;
}

// After "_s" come a 4-digit year, 3-digit day of year, hour, minute and second. Month and day come
// from DATE_julian_monday, whose negative result rejects the name. The fields are set on a fresh
// Date and passed through a seconds count into `date`.
bool start_time(int nc, const char* name, Date& date) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, jd = 0;
  std::string t;
  bool ok = att_text(nc, NC_GLOBAL, "time_coverage_start", t) &&
            sscanf(t.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &y, &mo, &d, &h, &mi, &s) == 6 &&
            valid_time(y, mo, d, h, mi, s);
  if (!ok) {
    const char* base = strrchr(name, '/');
    base = base ? base + 1 : name;
    const char* p = strstr(base, "_s");
    ok = p && sscanf(p, "_s%4d%3d%2d%2d%2d", &y, &jd, &h, &mi, &s) == 5 && jd >= 1 && jd <= 366 &&
         DATE_julian_monday(y, jd, &mo, &d) >= 0 && valid_time(y, mo, d, h, mi, s);
  }
  if (!ok) return false;
  Date u;
  DATE_init(&u);
  u.year = y;
  u.month = mo;
  u.day = d;
  u.hour = h;
  u.min = mi;
  u.sec = s;
  int64_t secs = DATE_num_sec(&u);
  DATE_get_gmdate(&secs, &date);
  return true;
}

// Three-character IDs of 'G' and a number become "GOES-" plus that number; others are returned
// unchanged.
std::string platform_name(const std::string& id) {
  int n;
  if (id.size() == 3 && id[0] == 'G' && sscanf(id.c_str() + 1, "%2d", &n) == 1)
    return "GOES-" + std::to_string(n);
  return id;
}

// `image` and `last` are written only after every check and read has passed. A throw leaves them
// as the caller prepared them.
void read_file(const char* name, IMG_report* image, const Domain* plot) {
  std::string why;
  if (!NETCDF_load(&why)) throw Failure{why};
  NcFile f;
  int rc = netcdf().nc_open(name, NC_NOWRITE, &f.id);
  if (rc != NC_NOERR) {
    f.id = -1;
    throw Failure{std::string("cannot open as netCDF: ") + netcdf().nc_strerror(rc)};
  }
  const int nc = f.id;
  // "Rad" means Level 1b; otherwise "CMI", otherwise the multi-band "CMI_Cnn" of the chosen
  // channel.
  const int proj = var_id(nc, "goes_imager_projection");
  int var = var_id(nc, "Rad");
  const bool level1 = var >= 0;
  int channel = 0;
  std::string band_suffix;
  if (!level1) var = var_id(nc, "CMI");
  if (var < 0) {
    channel = abi_channel >= 1 && abi_channel <= 16 ? abi_channel : 13;
    char vname[16];
    snprintf(vname, sizeof vname, "CMI_C%02d", channel);
    var = var_id(nc, vname);
    // Only in a file holding some CMI_Cnn variable is a missing requested channel reported by
    // name.
    bool multi = false;
    for (int c = 1; c <= 16 && !multi; ++c) {
      char other[16];
      snprintf(other, sizeof other, "CMI_C%02d", c);
      multi = var_id(nc, other) >= 0;
    }
    if (var < 0 && proj >= 0 && multi)
      throw Failure{std::string("no channel ") + std::to_string(channel) + " (\"" + vname + "\")"};
    // "CMI_C13" + 4 is "C13"; it later selects "band_wavelength_C13".
    band_suffix = vname + 4;
  }
  if (proj < 0 || var < 0)
    throw Failure{"not an ABI file (no \"goes_imager_projection\" with \"Rad\", \"CMI\" or \"CMI_Cnn\")"};

  // The fixed grid.
  double h, a, b, lon0;
  std::string sweep;
  const char* need[] = {"perspective_point_height", "semi_major_axis", "semi_minor_axis",
                        "longitude_of_projection_origin"};
  double* vals[] = {&h, &a, &b, &lon0};
  for (int k = 0; k < 4; ++k)
    if (!att_double(nc, proj, need[k], *vals[k]))
      throw Failure{std::string("goes_imager_projection lacks ") + need[k]};
  if (!att_text(nc, proj, "sweep_angle_axis", sweep) || (sweep != "x" && sweep != "y"))
    throw Failure{"goes_imager_projection lacks sweep_angle_axis \"x\" or \"y\""};
  // lon0 may be given in -180..180 or 0..360.
  if (!(h > 1e7 && h < 1e8) || !(lon0 >= -180.0 && lon0 <= 360.0))
    throw Failure{"goes_imager_projection holds an impossible satellite position"};
  // Axes more than 10 m from these values only warn; the ellipsoid settings below do not change.
  if (std::fabs(a - 6378137.0) > 10.0 || std::fabs(b - 6356752.31414) > 10.0)
    MESS_print(MESS_WARN, "SAT_read_ABI: %s: earth axes %.1f, %.1f m taken as GRS80\n", name, a, b);

  int ndims;
  nc_type type;
  int dims[NC_MAX_VAR_DIMS];
  if (netcdf().nc_inq_varndims(nc, var, &ndims) != NC_NOERR || ndims != 2 ||
      netcdf().nc_inq_vardimid(nc, var, dims) != NC_NOERR || netcdf().nc_inq_vartype(nc, var, &type) != NC_NOERR)
    throw Failure{"the image variable is not two-dimensional"};
  // Only 16-bit integer storage, so every count indexes the 65536-entry table.
  if (type != NC_SHORT && type != NC_USHORT)
    throw Failure{"the image variable is not packed in 16-bit integers"};
  size_t ny = 0, nx = 0;
  netcdf().nc_inq_dimlen(nc, dims[0], &ny);
  netcdf().nc_inq_dimlen(nc, dims[1], &nx);
  if (nx < 2 || ny < 2 || nx > size_t(kMaxSide) || ny > size_t(kMaxSide))
    throw Failure{"image size " + std::to_string(nx) + " x " + std::to_string(ny) + " out of range"};

  Calibration cal;
  if (!att_double(nc, var, "scale_factor", cal.scale) || !att_double(nc, var, "add_offset", cal.offset))
    throw Failure{"the image variable lacks scale_factor or add_offset"};
  double fill;
  if (att_double(nc, var, "_FillValue", fill)) {
    cal.has_fill = true;
    // Passed through int and uint16_t, so -1 becomes 65535.
    cal.fill = unsigned(uint16_t(int(fill)));
  }
  std::vector<double> xs = coordinate(nc, "x", nx), ys = coordinate(nc, "y", ny);
  double x0, dxr, y0, dyr;
  regular(xs, "x", x0, dxr);
  regular(ys, "y", y0, dyr);
  // x must increase and y decrease, so row 0 is northmost and columns run east.
  if (dxr < 0 || dyr > 0) throw Failure{"the grid does not run west to east and north to south"};

  // Already set for a multi-band file; otherwise it is found from the file.
  if (channel == 0) channel = channel_of(nc, name);
  if (channel >= 1 && channel <= 16) {
    // Channels 7 to 16 are treated as temperatures, 1 to 6 as reflectances.
    cal.temperature = channel >= 7;
  } else {
    // A channel named nowhere: the units tell temperatures from reflectances.
    channel = 0;
    bool known = false;
    cal.temperature = infrared_by_units(nc, var, level1, &known);
    if (!known) throw Failure{"cannot tell the channel (no band_id, dataset_name, channel in the name or units)"};
    MESS_print(MESS_WARN, "SAT_read_ABI: %s: channel not named; %s from the units\n", name,
               cal.temperature ? "infrared" : "visible");
  }
  // Level 1b needs Planck constants or kappa0, from a scalar variable or an image attribute; Level
  // 2 values are used as unpacked.
  if (level1) {
    cal.radiance = true;
    if (cal.temperature) {
      const char* k[] = {"planck_fk1", "planck_fk2", "planck_bc1", "planck_bc2"};
      double* v[] = {&cal.fk1, &cal.fk2, &cal.bc1, &cal.bc2};
      for (int i = 0; i < 4; ++i)
        if (!scalar(nc, k[i], var, *v[i])) throw Failure{std::string("no ") + k[i]};
      if (!(cal.fk1 > 0 && cal.fk2 > 0 && cal.bc2 != 0)) throw Failure{"bad Planck constants"};
    } else if (!scalar(nc, "kappa0", var, cal.kappa0)) {
      throw Failure{"no kappa0"};
    }
  }

  // Domain of the whole grid, then of the part read.
  Domain saved;
  MAP_get_domain(&saved);
  // Puts the caller's map domain back on every exit, throws included, since plan and grid_domain
  // change it.
  struct Restore {
    Domain& d;
    ~Restore() { MAP_domain(&d); }
  } restore{saved};
  Domain base;
  DOM_init(&base);
  base.proj = DOM_SAT;
  base.plat = 0.0f;
  // Longitudes above 180 are folded: 285 becomes -75.
  base.plon = float(lon0 > 180.0 ? lon0 - 360.0 : lon0);
  // grid_domain multiplies scan angles by param[0] to get projection coordinates.
  base.param[0] = float((h + a) / 1e5);
  base.param[1] = 1.0f;
  // "x" sets param[2]; "y" leaves the value DOM_init gave.
  if (sweep == "x") base.param[2] = 1.0f;
  base.ellipse = 1;
  Domain full;
  // Domain of the whole grid, used only to plan the window.
  if (!grid_domain(base, x0, dxr, y0, dyr, 0, 0, int(nx), int(ny), 1, full))
    throw Failure{"the centre of the grid is off the earth"};
  Window w = plan(full, plot);
  Domain part;
  if (!grid_domain(base, x0, dxr, y0, dyr, w.i0, w.j0, w.ni, w.nj, w.stride, part)) {
    // A part whose centre lies in space: take whole rows and columns, whose
    // centre is that of the grid.
    w.i0 = w.j0 = 0;
    // The stride is kept for the whole grid: 5424 columns at stride 2 give 2712.
    w.ni = (int(nx) - 1) / w.stride + 1;
    w.nj = (int(ny) - 1) / w.stride + 1;
    if (!grid_domain(base, x0, dxr, y0, dyr, 0, 0, w.ni, w.nj, w.stride, part))
      throw Failure{"the centre of the grid is off the earth"};
  }
  MESS_print(MESS_OUT3, "ABI grid %zux%zu: reading %dx%d from column %d row %d, every %d\n", nx, ny,
             w.ni, w.nj, w.i0, w.j0, w.stride);

  const size_t npix = size_t(w.ni) * size_t(w.nj);
  std::vector<uint16_t> raw(npix);
  read_window(nc, var, w, raw);

  // Display values through a table of every count.
  std::vector<uint8_t> lut(65536);
  for (unsigned u = 0; u < 65536; ++u) {
    const double v = cal.value(u);
    lut[u] = std::isnan(v) ? 0 : uint8_t(cal.temperature ? ABI_temp_pixel(v) : ABI_refl_pixel(v));
  }
  image->data.resize(npix);
  for (size_t k = 0; k < npix; ++k) image->data[k] = lut[raw[k]];

  image->source = SAT_ABI_SOURCE;
  // type is the channel, 0 when unknown; version is 1 for Level 1b and 2 for Level 2. xres/yres
  // give the stride and xoff/yoff the window's origin in the full grid.
  image->type = channel;
  image->version = level1 ? 1 : 2;
  image->width = w.ni;
  image->height = w.nj;
  image->depth = image->bits_pixel = 8;
  image->bytes_line = w.ni;
  image->xres = image->yres = float(w.stride);
  image->xoff = float(w.i0);
  image->yoff = float(w.j0);
  image->domain = part;

  // The date label is made only when a start time was found.
  if (start_time(nc, name, image->date)) DATE_make_label(&image->date, image->datim);
  std::string plat, title;
  att_text(nc, NC_GLOBAL, "platform_ID", plat);
  att_text(nc, NC_GLOBAL, "title", title);
  if (title.empty()) title = level1 ? "ABI L1b Radiances" : "ABI L2 Cloud and Moisture Imagery";
  char info[200];
  // With plat "G16", title T and channel 13 this gives "GOES-16 T C13". A wavelength between 0 and
  // 100 is appended, e.g. " 3.90um", only if the text was not cut.
  int n = channel > 0 ? snprintf(info, sizeof info, "%s%s%s C%02d", platform_name(plat).c_str(),
                                 plat.empty() ? "" : " ", title.c_str(), channel)
                      : snprintf(info, sizeof info, "%s%s%s", platform_name(plat).c_str(),
                                 plat.empty() ? "" : " ", title.c_str());
  const std::string wl_name = "band_wavelength" + (band_suffix.empty() ? "" : "_" + band_suffix);
  double wl;
  if (scalar(nc, wl_name.c_str(), var, wl) && wl > 0 && wl < 100 && n > 0 && n < int(sizeof info))
    snprintf(info + n, sizeof info - size_t(n), " %.2fum", wl);
  str_copy(image->info, info, sizeof image->info);

  // Filled only after success; `raw` is moved here, so the local vector is empty afterwards.
  last.valid = true;
  last.domain = part;
  last.width = w.ni;
  last.height = w.nj;
  last.raw = std::move(raw);
  last.cal = cal;
}

}  // namespace

// Two linear pieces in Celsius, higher for colder: 0 C gives 114, -30 C gives 174, just below -30
// C 175, -60 C 205, and 60 C gives -6, clamped to 1.
int ABI_temp_pixel(double kelvin) {
  const double t = kelvin - 273.15;
  const double v = t < -30.0 ? 145.0 - t : 114.0 - 2.0 * t;
  return std::clamp(int(std::trunc(std::clamp(v, -1.0, 300.0))), 1, 255);
}

// Square root of the reflectance clamped to 0..1: 0.25 gives 128, and 0 gives 0, raised to 1.
int ABI_refl_pixel(double reflectance) {
  const double r = std::clamp(reflectance, 0.0, 1.0);
  return std::clamp(int(255.0 * std::sqrt(r) + 0.5), 1, 255);
}

// The kept image is cleared before reading, so a failed read leaves none behind. Only Failure and
// bad_alloc are caught: the message is printed, the image is freed and -1 returned. Success
// returns 0.
int SAT_read_ABI(const char* name, IMG_report* image, const Domain* plot) {
  IMG_init(image);
  SAT_abi_clear();
  const std::string path = FILE_resolve_pattern(name);
  try {
    read_file(path.c_str(), image, plot);
  } catch (const Failure& e) {
    MESS_print(MESS_ERROR, "SAT_read_ABI: %s: %s\n", path.c_str(), e.text.c_str());
    IMG_free(image);
    SAT_abi_clear();
    return -1;
  } catch (const std::bad_alloc&) {
    MESS_print(MESS_ERROR, "SAT_read_ABI: %s: out of memory\n", path.c_str());
    IMG_free(image);
    SAT_abi_clear();
    return -1;
  }
  return 0;
}

// Returns the previous setting. The value is stored unchecked and checked when a file is read.
int SAT_set_abi_channel(int channel) {
  const int old = abi_channel;
  abi_channel = channel;
  return old;
}

// The channel a read will use: 13 when none is set in 1..16.
int SAT_get_abi_channel() { return abi_channel >= 1 && abi_channel <= 16 ? abi_channel : 13; }

void SAT_abi_clear() {
  last = LastImage();
}

// col and row count within the window read, not the full grid. Returns 1 for a temperature in
// kelvin, 2 for a reflectance, and 0 when there is no image or value, leaving *value untouched.
int SAT_abi_pixel_value(int col, int row, float* value) {
  if (!last.valid || col < 0 || row < 0 || col >= last.width || row >= last.height) return 0;
  const double v = last.cal.value(last.raw[size_t(row) * size_t(last.width) + size_t(col)]);
  if (std::isnan(v)) return 0;
  *value = float(v);
  return last.cal.temperature ? 1 : 2;
}

// Makes the kept domain current just long enough to find the fractional column and row, then
// restores the caller's. The point is rounded to the nearest pixel. Result codes as
// SAT_abi_pixel_value.
int SAT_abi_value(float lat, float lon, float* value) {
  if (!last.valid) return 0;
  Domain saved;
  MAP_get_domain(&saved);
  MAP_domain(&last.domain);
  float x, y, i = kMiss, j = kMiss;
  const bool shown = MAP_tran(lat, lon, &x, &y) && MAP_grid_untran(x, y, &i, &j) >= 0;
  MAP_domain(&saved);
  if (!shown || i == kMiss) return 0;
  const float ci = std::round(i), cj = std::round(j);
  if (!(ci >= 0 && cj >= 0 && ci < float(last.width) && cj < float(last.height))) return 0;
  return SAT_abi_pixel_value(int(ci), int(cj), value);
}

// x and y are projection coordinates of the current domain. 300 K prints "Temperature: 300.00 K
// (26.85 C)". Returns -1 when no value is found.
int SAT_abi_print_value(float x, float y) {
  float lat, lon, v;
  if (!last.valid || !MAP_untran(x, y, &lat, &lon) || lat == kMiss) return -1;
  const int kind = SAT_abi_value(lat, lon, &v);
  if (kind == 1) MESS_print(0x8, "Temperature: %.2f K (%.2f C)\n", double(v), double(v) - 273.15);
  else if (kind == 2) MESS_print(0x8, "Reflectance: %.4f\n", double(v));
  else return -1;
  return 0;
}

// True for a file holding CMI_Cnn of that channel, or a single-band "Rad" or "CMI" file whose
// channel_of matches.
bool SAT_abi_has_channel(const char* name, int channel) {
  if (!NETCDF_load()) return false;
  NcFile f;
  if (netcdf().nc_open(FILE_resolve_pattern(name).c_str(), NC_NOWRITE, &f.id) != NC_NOERR) {
    f.id = -1;
    return false;
  }
  char vname[16];
  snprintf(vname, sizeof vname, "CMI_C%02d", channel);
  if (var_id(f.id, vname) >= 0) return true;
  if (var_id(f.id, "Rad") < 0 && var_id(f.id, "CMI") < 0) return false;
  return channel_of(f.id, name) == channel;
}

// Reads only metadata. *start is INT64_MIN when no start time is found, and the strings stay empty
// for missing attributes. False only when the library or the file cannot be opened.
bool SAT_abi_scan(const char* name, std::string* platform, std::string* scene, int64_t* start) {
  if (!NETCDF_load()) return false;
  NcFile f;
  const std::string path = FILE_resolve_pattern(name);
  if (netcdf().nc_open(path.c_str(), NC_NOWRITE, &f.id) != NC_NOERR) {
    f.id = -1;
    return false;
  }
  Date d;
  *start = start_time(f.id, path.c_str(), d) ? DATE_num_sec(&d) : INT64_MIN;
  platform->clear();
  scene->clear();
  att_text(f.id, NC_GLOBAL, "platform_ID", *platform);
  att_text(f.id, NC_GLOBAL, "scene_id", *scene);
  return true;
}

// Physical value of every kept count in row-major order, NaN for fill or no value; empty when
// nothing is kept.
std::vector<float> SAT_abi_values() {
  std::vector<float> out;
  if (!last.valid) return out;
  out.resize(last.raw.size());
  for (size_t k = 0; k < out.size(); ++k) out[k] = float(last.cal.value(last.raw[k]));
  return out;
}
