// Map projections. One current domain for the process; its constants are
// computed once when the domain, the code or the projection point changes,
// and each projection is a pair of short per-point functions chosen then, so
// the per-point path has no switch and no trigonometry of constants.
#include "geo/maptran.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "geo/region.h"

namespace {

constexpr double kDegRad = 0.017453292519943334;
constexpr double kDegRadF = 0.017453292;  // the single-precision factor of longitude differences
constexpr double kRadDeg = 57.295779513082195;
constexpr double kPi = 3.1415926535898;

// Earth in units of 100 km.
constexpr double kEarthRad = 63.7122;
// Semi-axes of the ellipsoid; kEarthRatio2 is (minor/major) squared, which turns geodetic latitude
// into geocentric (tan times the ratio) in sat_fwd<true> and back (tan divided by it) in the
// ellipse inverses.
constexpr double kEarthMaj = 63.781368;
constexpr double kEarthMin = 63.56752;
constexpr double kEarthRatio2 = (kEarthMin / kEarthMaj) * (kEarthMin / kEarthMaj);
// Satellite distance from the earth's centre, in the same 100 km units, used when a satellite
// domain's param[0] is missing.
constexpr double kSatRadDefault = 421.61;
// Marks missing inputs in Domain fields and is written to outputs that cannot be transformed.
constexpr float kMiss = -9999.0f;

// Results of a per-point function.
enum { kHidden = 0, kShown = 1, kUnchanged = 2 };

using PointFn = int (*)(double a, double b, double* u, double* v);
// Declared ahead because State's default fwd and inv name it.
int identity(double a, double b, double* u, double* v);

// Everything a transform reads: the domain as set, its limits, parameters kept across setup calls
// (tlat1, tlat2, sat_rad), constants derived from them and the chosen pair of per-point functions;
// copying it whole saves or restores a domain.
struct State {
  Domain dom;
  MAP_limits limits;
  // Only the skew-T slope in MAP_set_limits reads the view.
  MAP_limits view{0.0f, 1.0f, 0.0f, 1.0f};
  // Set per projection by MAP_domain; MAP_proj and MAP_coord keep whatever values were last set.
  double tlat1 = 30.0;
  double tlat2 = 60.0;
  double sat_rad = kSatRadDefault;

  // Per-domain constants.
  double plat = 0.0, plon = 0.0;
  double sp = 0.0, cp = 1.0;  // sin and cos of plat
  double s = 1.0;             // hemisphere sign of the polar and conic projections
  double k = 0.0;             // polar stereographic radius factor
  double n = 0.0;             // cone constant
  double m = 0.0;             // cone radius factor
  // Squares and differences for the satellite inverses' quadratics, precomputed by setup.
  double sat_rad2 = 0.0, sat_rad4 = 0.0, sat2_earth2 = 0.0, sat2_rad2 = 0.0;
  // A point is beyond the limb when the cosine of its angle from the sub-satellite point falls
  // below this ratio.
  double earth_ratio = 0.0;
  bool scan = false;
  bool sweep_x = false;  // the scan mirror sweeps about the north-south axis last
  // Scale factors of the graph domains, zeroed by setup and set by MAP_set_limits; skew-T uses
  // xfactor as its slant instead.
  double xfactor = 0.0, yfactor = 0.0;
  bool earth = false;  // codes 1 to 9: longitudes are wrapped first
  PointFn fwd = identity;
  PointFn inv = identity;
};

// The current domain is one per thread: the remap's worker threads each
// make the domains they need current without disturbing the others.
// The first thread's starts as MAP_reset leaves it; a worker's is set by
// its first MAP_domain.
thread_local constinit State st;

// One step of 360 covers the usual case; std::remainder handles values more than a turn off, e.g.
// 900 becomes 540, then remainder(540, 360) = -180.
inline double wrap180(double v) {
  if (v > 180.0) {
    v -= 360.0;
    if (v > 180.0) v = std::remainder(v, 360.0);
  } else if (v < -180.0) {
    v += 360.0;
    if (v < -180.0) v = std::remainder(v, 360.0);
  }
  return v;
}

// One step of 360 degrees towards [-180, 180].
inline double step180(double v) {
  if (v > 180.0) return v - 360.0;
  if (v < -180.0) return v + 360.0;
  return v;
}

// Keeps rounding from pushing an asin argument past ±1, where it would give NaN.
inline double clamp1(double v) { return v > 1.0 ? 1.0 : (v < -1.0 ? -1.0 : v); }

// hidden makes run write kMiss and return 0; unchanged makes run return 1 without writing the
// outputs.
int hidden(double, double, double*, double*) { return kHidden; }
int unchanged(double, double, double*, double*) { return kUnchanged; }
int identity(double a, double b, double* u, double* v) {
  *u = a;
  *v = b;
  return kShown;
}

// ---- polar stereographic (1)
int ps_fwd(double lat, double lon, double* x, double* y) {
  const double s = st.s;
  // setup sets s to -1 for a northern domain, so on a north polar map a latitude of -80 gives
  // s*lat = 80 and is clamped to -75, where the tangent below is still finite.
  if (s * lat > 75.0) lat = s * 75.0;
  const double dl = (lon - st.plon) * kDegRadF;
  // The domain's pole lands at r = 0: on a north domain lat 90 gives s*lat + 90 = 0 and tan(0) =
  // 0.
  const double r = st.k * std::tan((s * lat + 90.0) * 0.5 * kDegRad);
  *x = r * std::sin(dl);
  *y = s * r * std::cos(dl);
  return kShown;
}

int ps_inv(double x, double y, double* lat, double* lon) {
  const double s = st.s;
  const double rho = std::sqrt(x * x + y * y);
  // At the origin, the pole itself, the direction is undefined and 0 keeps the longitude at plon.
  const double theta = (x == 0.0 && y == 0.0) ? 0.0 : std::atan2(x, s * y) * kRadDeg;
  *lat = (2.0 * std::atan(rho / st.k) * kRadDeg - 90.0) * s;
  *lon = st.plon + theta;
  return kShown;
}

// ---- latitude/longitude (2)
int ll_fwd(double lat, double lon, double* x, double* y) {
  *x = wrap180(lon - st.plon);
  *y = lat;
  return kShown;
}

int ll_inv(double x, double y, double* lat, double* lon) {
  *lon = wrap180(st.plon + x);
  *lat = y;
  return kShown;
}

// ---- Mercator (3)
constexpr double kMercUnit = kEarthRad * kDegRadF;

int merc_fwd(double lat, double lon, double* x, double* y) {
  // Longitude difference in earth-radius units, brought one turn towards [-180, 180] degrees: a
  // difference of 200 gives the x of -160.
  double xv = (lon - st.plon) * kMercUnit;
  if (xv > 180.0 * kMercUnit)
    xv -= 360.0 * kMercUnit;
  else if (xv < -180.0 * kMercUnit)
    xv += 360.0 * kMercUnit;
  // The poles themselves would give log(0) or log of infinity.
  lat = std::clamp(lat, -89.9, 89.9);
  *x = xv;
  *y = -kEarthRad * std::log(std::tan((45.0 - lat * 0.5) * kDegRad));
  return kShown;
}

int merc_inv(double x, double y, double* lat, double* lon) {
  *lon = wrap180(st.plon + x / kMercUnit);
  *lat = 90.0 - 2.0 * std::atan(std::exp(-y / kEarthRad)) * kRadDeg;
  return kShown;
}

// ---- Lambert conformal conic (4)
int lc_fwd(double lat, double lon, double* x, double* y) {
  const double s = st.s;
  // Clamps away from the pole opposite the cone's apex, where tan(45 - s*lat/2) reaches tan(90)
  // and rho is infinite.
  if (s > 0.0 && lat < -89.0) lat = -89.0;
  if (s < 0.0 && lat > 89.0) lat = 89.0;
  // rho = m R tan(45 - s lat/2)^n; the apex pole (lat 90 for s = +1) gives tan(0) and rho 0.
  const double rho = st.m * kEarthRad * std::pow(std::tan((45.0 - s * lat * 0.5) * kDegRad), st.n);
  // The angle around the cone is the longitude difference, stepped once towards [-180, 180],
  // scaled by the cone constant.
  const double a = st.n * step180(lon - st.plon) * kDegRad;
  *x = rho * std::sin(a);
  *y = -s * rho * std::cos(a);
  return kShown;
}

int lc_inv(double x, double y, double* lat, double* lon) {
  const double s = st.s;
  const double rho = std::sqrt(x * x + y * y);
  const double theta = (x == 0.0 && y == 0.0) ? 0.0 : std::atan2(x, -s * y) * kRadDeg;
  // Inverts rho = m R t^n for t, then lat = s (90 - 2 atan t), the inverse of the forward tangent
  // term.
  const double t = std::pow(rho / (kEarthRad * st.m), 1.0 / st.n);
  *lat = 90.0 * s - 2.0 * s * std::atan(t) * kRadDeg;
  *lon = theta / st.n + st.plon;
  return kShown;
}

// ---- orthographic (5)
int ortho_fwd(double lat, double lon, double* x, double* y) {
  const double dl = (lon - st.plon) * kDegRad;
  const double sl = std::sin(lat * kDegRad), cl = std::cos(lat * kDegRad);
  const double sd = std::sin(dl), cd = std::cos(dl);
  // The dot product of the point's unit vector with the centre's is negative on the far
  // hemisphere.
  if (sl * st.sp + cl * cd * st.cp < 0.0) return kHidden;
  *x = kEarthRad * cl * sd;
  *y = kEarthRad * (sl * st.cp - cl * cd * st.sp);
  return kShown;
}

int ortho_inv(double x, double y, double* lat, double* lon) {
  // Points outside the disc of radius R are off the globe; z is the point's height towards the
  // viewer.
  const double q = kEarthRad * kEarthRad - x * x - y * y;
  if (q < 0.0) return kHidden;
  const double z = std::sqrt(q);
  *lat = std::asin(clamp1((st.cp * y + st.sp * z) / kEarthRad)) * kRadDeg;
  *lon = st.plon + std::atan2(x, st.cp * z - st.sp * y) * kRadDeg;
  return kShown;
}

// ---- gnomonic (6)
int gnom_fwd(double lat, double lon, double* x, double* y) {
  const double dl = (lon - st.plon) * kDegRad;
  const double sl = std::sin(lat * kDegRad), cl = std::cos(lat * kDegRad);
  const double sd = std::sin(dl), cd = std::cos(dl);
  const double cosc = st.sp * sl + st.cp * cl * cd;
  if (cosc < 1e-6) return kHidden;  // on or beyond the horizon of the tangent point
  *x = kEarthRad * cl * sd / cosc;
  *y = kEarthRad * (st.cp * sl - st.sp * cl * cd) / cosc;
  return kShown;
}

int gnom_inv(double x, double y, double* lat, double* lon) {
  const double rho = std::sqrt(x * x + y * y);
  // At the centre rho is zero and the general formulas would divide by it, so the centre is
  // returned directly.
  if (rho < 1e-10) {
    *lat = st.plat;
    *lon = st.plon;
    return kShown;
  }
  // c is the angular distance of the point from the centre.
  const double c = std::atan(rho / kEarthRad);
  const double sc = std::sin(c), cc = std::cos(c);
  *lat = std::asin(clamp1(cc * st.sp + y * sc * st.cp / rho)) * kRadDeg;
  *lon = st.plon + std::atan2(x * sc, rho * st.cp * cc - y * st.sp * sc) * kRadDeg;
  return kShown;
}

// ---- Mollweide (7)
int moll_fwd(double lat, double lon, double* x, double* y) {
  const double target = kPi * std::sin(lat * kDegRad);
  // t + sin t is close to 2t near the equator: starting there saves steps.
  double t = 0.5 * target;
  // Newton's method on t + sin t = pi sin lat with derivative 1 + cos t: at most 15 steps,
  // stopping on a step under 1e-10 or where the derivative vanishes near t = ±pi at the poles.
  for (int i = 0; i < 15; ++i) {
    const double den = std::cos(t) + 1.0;
    if (den < 1e-15) break;
    const double d = -(std::sin(t) + t - target) / den;
    t += d;
    if (std::fabs(d) < 1e-10) break;
  }
  // At the equator t = 0, so lon - plon = 180 gives x = 2R and y = 0; at the poles x is forced to
  // 0.
  const double dl = wrap180(lon - st.plon);
  *x = (lat > 89.99 || lat < -89.99) ? 0.0 : std::cos(t * 0.5) * dl * kEarthRad / 90.0;
  *y = kEarthRad * std::sin(t * 0.5);
  return kShown;
}

int moll_inv(double x, double y, double* lat, double* lon) {
  const double yr = y / kEarthRad;
  // Heights beyond ±R are above or below the map's ellipse.
  if (yr < -1.0 || yr > 1.0) return kHidden;
  const double t = std::asin(yr);
  const double ct = std::cos(t);
  double dl = 0.0;
  // At the top and bottom of the ellipse ct is near zero and the longitude is left at plon.
  if (ct > 1e-12) {
    dl = 90.0 * x / (ct * kEarthRad);
    // Beyond the 180th meridian from the centre lies outside the map's ellipse.
    if (dl > 180.0 + 1e-9 || dl < -180.0 - 1e-9) return kHidden;
  }
  // With t here being half the forward t, sin 2t + 2t equals the forward t + sin t, which is pi
  // times the sine of the latitude.
  const double sv = (std::sin(2.0 * t) + 2.0 * t) / kPi;
  if (sv < -1.0 - 1e-12 || sv > 1.0 + 1e-12) return kHidden;
  *lon = st.plon + dl;
  *lat = std::asin(clamp1(sv)) * kRadDeg;
  return kShown;
}

// ---- Lambert azimuthal equal-area (8)
int laea_fwd(double lat, double lon, double* x, double* y) {
  const double dl = (lon - st.plon) * kDegRad;
  const double sl = std::sin(lat * kDegRad), cl = std::cos(lat * kDegRad);
  const double sd = std::sin(dl), cd = std::cos(dl);
  const double cosc = st.sp * sl + st.cp * cl * cd;
  if (1.0 + cosc <= 1e-12) return kHidden;  // the antipode of the centre
  // The scale is R at the centre (cosc = 1) and R√2 ninety degrees from it (cosc = 0).
  const double k = kEarthRad * std::sqrt(2.0 / (1.0 + cosc));
  *x = k * cl * sd;
  *y = k * (st.cp * sl - st.sp * cl * cd);
  return kShown;
}

int laea_inv(double x, double y, double* lat, double* lon) {
  const double rho = std::sqrt(x * x + y * y);
  const double q = rho / (2.0 * kEarthRad);
  // The antipode maps to the rim at rho = 2R; anything farther is outside the map disc.
  if (q > 1.0) return kHidden;
  if (rho < 1e-10) {
    *lat = st.plat;
    *lon = st.plon;
    return kShown;
  }
  const double c = 2.0 * std::asin(q);
  const double sc = std::sin(c), cc = std::cos(c);
  const double slat = clamp1(y * st.cp * sc / rho + cc * st.sp);
  *lat = std::asin(slat) * kRadDeg;
  // At a polar centre cp is zero and the general form would give plon for every point, so the two
  // poles use direct atan2 forms.
  if (std::fabs(st.plat - 90.0) < 1e-10) {
    *lon = st.plon + std::atan2(x, -y) * kRadDeg;
  } else if (std::fabs(st.plat + 90.0) < 1e-10) {
    *lon = st.plon - std::atan2(-x, y) * kRadDeg;
  } else {
    const double e = cc - slat * st.sp;
    *lon = st.plon + std::atan2(st.cp * sc * x, e * rho) * kRadDeg;
  }
  return kShown;
}

// ---- satellite view (9)
// x and y are the tangents of the view angles east-west and of the elevation
// above the equatorial plane, as seen from the satellite (the angles
// themselves in the scan-angle form), times the satellite's distance.
template <bool Ellipse>
int sat_fwd(double lat, double lon, double* x, double* y) {
  double cg, sg, r;
  if constexpr (Ellipse) {
    // Geocentric latitude from geodetic, so the point lies on the ellipsoid's true surface.
    const double g = std::atan(kEarthRatio2 * std::tan(lat * kDegRad));
    cg = std::cos(g);
    sg = std::sin(g);
  } else {
    cg = std::cos(lat * kDegRad);
    sg = std::sin(lat * kDegRad);
  }
  const double dl = (lon - st.plon) * kDegRadF;
  const double sd = std::sin(dl), cd = std::cos(dl);
  // The sub-satellite point (lat 0, lon plon) gives cg cd = 1 and maps to x = y = 0.
  if (cg * cd < st.earth_ratio) return kHidden;  // beyond the limb
  // Radius of the ellipsoid at geocentric latitude g: b over sqrt(1 - (1 - b²/a²) cos² g).
  if constexpr (Ellipse)
    r = kEarthMin / std::sqrt(1.0 - (1.0 - kEarthRatio2) * cg * cg);
  else
    r = kEarthRad;
  // The vector from the satellite to the point: d along the view axis towards the earth, e east
  // and z north.
  const double d = st.sat_rad - r * cg * cd;
  const double e = r * sd * cg;
  const double z = r * sg;
  double xv, yv;
  if (st.sweep_x) {
    // The elevation is measured first (about the east-west axis), the
    // east-west angle from the tilted plane.
    xv = e / std::sqrt(z * z + d * d);
    yv = z / d;
  } else {
    xv = e / d;
    yv = z / std::sqrt(e * e + d * d);
  }
  // Scan-angle form turns the tangents into the angles themselves.
  if (st.scan) {
    xv = std::atan(xv);
    yv = std::atan(yv);
  }
  *x = xv * st.sat_rad;
  *y = yv * st.sat_rad;
  return kShown;
}

int sat_inv_sphere(double x, double y, double* lat, double* lon) {
  const double sr = st.sat_rad;
  if (st.scan) {
    // Undoes the scan-angle form so the rest works with tangents.
    x = sr * std::tan(x / sr);
    y = sr * std::tan(y / sr);
  }
  // y is the tangent of the elevation angle; the view ray's height over its
  // run along the view axis is that times the ray's east-west secant.
  const double xr = x / sr;
  const double yz = y * std::sqrt(1.0 + xr * xr);
  const double f = st.sat_rad2 + x * x + yz * yz;
  const double q = st.sat_rad4 - st.sat2_rad2 * f;
  if (q < 0.0) return kHidden;
  // The ray through (x, yz) meets the sphere where k² f - 2 sr² k + sr² - R² = 0; the smaller root
  // is the near side, and q < 0 means the ray misses the earth. The crossing's east and north
  // parts are k x and k yz.
  const double k = (st.sat_rad2 - std::sqrt(q)) / f;
  const double la = std::asin(clamp1(k * yz / kEarthRad));
  const double cl = std::cos(la);
  *lat = la * kRadDeg;
  *lon = st.plon + (cl > 0.0 ? std::asin(clamp1(k * x / (cl * kEarthRad))) * kRadDeg : 0.0);
  return kShown;
}

// The view angles of a satellite-view point: the coordinates are the angles
// themselves (scan-angle form) or their tangents.
void view_angles(double x, double y, double* ax, double* ay) {
  const double sr = st.sat_rad;
  if (st.scan) {
    *ax = x / sr;
    *ay = y / sr;
  } else {
    *ax = std::atan(x / sr);
    *ay = std::atan(y / sr);
  }
}

int sat_inv_ellipse(double x, double y, double* lat, double* lon) {
  const double sr = st.sat_rad;
  double ax, ay;
  view_angles(x, y, &ax, &ay);
  const double cx = std::cos(ax), sx = std::sin(ax), cy = std::cos(ay), sy = std::sin(ay);
  const double w = sy * sy / kEarthRatio2 + cy * cy;
  const double b = sr * cx * cy;
  const double q = b * b - w * st.sat2_earth2;
  if (q < 0.0) return kHidden;
  // Near crossing of the ray with the ellipsoid, whose polar coordinate is stretched by
  // 1/kEarthRatio2; q < 0 means a miss.
  const double k = (b - std::sqrt(q)) / w;
  const double p = sr - k * cx * cy;
  const double u = k * sx * cy;
  *lat = std::atan(k * sy / (kEarthRatio2 * std::sqrt(u * u + p * p))) * kRadDeg;
  *lon = st.plon + std::atan(u / p) * kRadDeg;
  return kShown;
}

// Sweep about the x axis: the view ray for the angles (ax, ay) points along
// (cos ax cos ay, sin ax, cos ax sin ay) from the satellite towards the
// earth; its first crossing of the ellipsoid (or sphere) is the point.
template <bool Ellipse>
int sat_inv_sweep_x(double x, double y, double* lat, double* lon) {
  const double sr = st.sat_rad;
  double ax, ay;
  view_angles(x, y, &ax, &ay);
  const double cx = std::cos(ax), sx = std::sin(ax), cy = std::cos(ay), sy = std::sin(ay);
  const double ratio2 = Ellipse ? kEarthRatio2 : 1.0;
  const double sat2 = Ellipse ? st.sat2_earth2 : st.sat2_rad2;
  const double w = cx * cx * cy * cy + sx * sx + cx * cx * sy * sy / ratio2;
  const double b = sr * cx * cy;
  const double q = b * b - w * sat2;
  if (q < 0.0) return kHidden;
  const double k = (b - std::sqrt(q)) / w;
  const double p = sr - k * cx * cy;
  const double u = k * sx;
  const double v = k * cx * sy;
  *lat = std::atan(v / (ratio2 * std::sqrt(u * u + p * p))) * kRadDeg;
  *lon = st.plon + std::atan(u / p) * kRadDeg;
  return kShown;
}

// ---- pixel (99) and the graph types of the suite
int pix_fwd(double lat, double lon, double* x, double* y) {
  *x = lat;
  *y = -lon;
  return kShown;
}
// The second coordinate is negated both ways, so each function is the other's inverse.
int pix_inv(double x, double y, double* lat, double* lon) {
  *lat = x;
  *lon = -y;
  return kShown;
}

// Offsets from the lower limits are scaled by nx/dx and ny/dy from MAP_set_limits: with x_min = 0,
// nx = 10 and dx = 5, a = 3 gives 6.
int xy_fwd(double a, double b, double* x, double* y) {
  *x = (a - st.limits.x_min) * st.xfactor + st.limits.x_min;
  *y = (b - st.limits.y_min) * st.yfactor + st.limits.y_min;
  return kShown;
}
int xy_inv(double x, double y, double* a, double* b) {
  // A zero factor, from a zero dx or dy or from setup not yet followed by MAP_set_limits, cannot
  // be inverted.
  if (st.xfactor == 0.0 || st.yfactor == 0.0) return kHidden;
  *a = (x - st.limits.x_min) / st.xfactor + st.limits.x_min;
  *b = (y - st.limits.y_min) / st.yfactor + st.limits.y_min;
  return kShown;
}
// As xy but with y reversed about y_min.
int xp_fwd(double a, double b, double* x, double* y) {
  *x = (a - st.limits.x_min) * st.xfactor + st.limits.x_min;
  *y = (st.limits.y_min - b) * st.yfactor + st.limits.y_min;
  return kShown;
}
int xp_inv(double x, double y, double* a, double* b) {
  if (st.xfactor == 0.0 || st.yfactor == 0.0) return kHidden;
  *a = (x - st.limits.x_min) / st.xfactor + st.limits.x_min;
  *b = (st.limits.y_min - y) / st.yfactor + st.limits.y_min;
  return kShown;
}
int logp_fwd(double a, double p, double* x, double* y) {
  // Written as !(p > 0) so a NaN pressure is hidden as well.
  if (!(p > 0.0)) return kHidden;
  *x = a;
  *y = -std::log(p);
  return kShown;
}
int logp_inv(double x, double y, double* a, double* p) {
  *a = x;
  *p = std::exp(-y);
  return kShown;
}
int hodo_fwd(double dir, double speed, double* x, double* y) {
  *x = speed * std::sin(dir * kDegRad);
  *y = speed * std::cos(dir * kDegRad);
  return kShown;
}
// Direction is measured clockwise from +y; atan2's negative half is mapped into [0, 360).
int hodo_inv(double x, double y, double* dir, double* speed) {
  double d = (x == 0.0 && y == 0.0) ? 0.0 : std::atan2(x, y) * kRadDeg;
  if (d < 0.0) d += 360.0;
  *dir = d;
  *speed = std::sqrt(x * x + y * y);
  return kShown;
}
// The inverse's exponent 3.5 is approximately the reciprocal of 0.285714, so pressures round-trip
// to within that rounding.
int stuve_fwd(double a, double p, double* x, double* y) {
  if (!(p >= 0.0)) return kHidden;
  *x = a;
  *y = -std::pow(p, 0.285714);
  return kShown;
}
int stuve_inv(double x, double y, double* a, double* p) {
  // A positive y would come from a negative pressure.
  if (y > 0.0) return kHidden;
  *a = x;
  *p = std::pow(-y, 3.5);
  return kShown;
}
// Each point is shifted right in proportion to its height above y_min, the slant set by
// MAP_set_limits.
int skewt_fwd(double t, double p, double* x, double* y) {
  if (!(p > 0.0)) return kHidden;
  const double yv = -std::log(p);
  *x = t + (yv - st.limits.y_min) * st.xfactor;
  *y = yv;
  return kShown;
}
int skewt_inv(double x, double y, double* t, double* p) {
  *t = x - (y - st.limits.y_min) * st.xfactor;
  *p = std::exp(-y);
  return kShown;
}
int rteph_fwd(double t, double p, double* x, double* y) {
  // A pressure of zero or below gives an infinite or NaN theta here, which the test below rejects.
  const double theta = (t + 273.15) * std::pow(1000.0 / p, 0.285714);
  if (!(p > 0.0) || !(theta > 0.0)) return kHidden;
  *x = t;
  *y = std::log(theta);
  return kShown;
}
int rteph_inv(double x, double y, double* t, double* p) {
  *t = x;
  *p = 1000.0 * std::pow((x + 273.15) / std::exp(y), 3.5);
  return kShown;
}

// Chooses the per-point functions and computes the per-domain constants.
void setup() {
  const Domain& d = st.dom;
  st.plat = d.plat;
  st.plon = d.plon;
  st.sp = std::sin(st.plat * kDegRad);
  st.cp = std::cos(st.plat * kDegRad);
  // Only these earth codes have their longitudes wrapped by MAP_tran.
  st.earth = d.proj >= 1 && d.proj <= 9;
  // Graph factors are cleared on every setup, so after MAP_proj or MAP_coord alone they stay zero
  // until MAP_set_limits runs.
  st.xfactor = 0.0;
  st.yfactor = 0.0;
  switch (d.proj) {
    case DOM_MISSING:
      st.fwd = identity;
      st.inv = identity;
      break;
    case DOM_PSTEREO:
      // Here +1 means southern, the opposite of the Lambert case below. A northern true latitude
      // of 60 gives k = (1 + 0.866) R = 1.866 R.
      st.s = d.plat < 0.0f ? 1.0 : -1.0;
      st.k = (1.0 - st.s * std::sin(st.tlat1 * kDegRad)) * kEarthRad;
      st.fwd = ps_fwd;
      st.inv = ps_inv;
      break;
    case DOM_LATLON:
      st.fwd = ll_fwd;
      st.inv = ll_inv;
      break;
    case DOM_MERC:
      st.fwd = merc_fwd;
      st.inv = merc_inv;
      break;
    case DOM_LAMB: {
      st.s = d.plat < 0.0f ? -1.0 : 1.0;
      // A southern cone is the mirror of a northern one: its true latitudes
      // count as their distance from the equator, however they were given.
      double t1 = st.tlat1, t2 = st.tlat2 == -9999.0 ? st.tlat1 : st.tlat2;
      if (st.s < 0.0) {
        t1 = std::fabs(t1);
        t2 = std::fabs(t2);
      }
      double n;
      // For 30 and 60 the secant formula gives n = 0.54931 / 0.76765, about 0.7156.
      if (t1 == t2)
        n = std::sin(t1 * kDegRad);
      else
        n = (std::log(std::cos(t1 * kDegRad)) - std::log(std::cos(t2 * kDegRad))) /
            (std::log(std::tan((45.0 - t1 * 0.5) * kDegRad)) -
             std::log(std::tan((45.0 - t2 * 0.5) * kDegRad)));
      const double m = std::cos(t1 * kDegRad) / (n * std::pow(std::tan((45.0 - t1 * 0.5) * kDegRad), n));
      st.n = n;
      st.m = m;
      // A true latitude of 0 gives n = 0, and parallels at 90 give NaN; such cones draw nothing.
      if (std::isfinite(n) && std::isfinite(m) && n > 0.0 && m > 0.0) {
        st.fwd = lc_fwd;
        st.inv = lc_inv;
      } else {
        st.fwd = hidden;
        st.inv = hidden;
      }
      break;
    }
    case DOM_ORTHO:
      // MAP_coord stores a missing latitude as given; the view is then centred on the equator.
      if (d.plat == kMiss) {
        st.plat = 0.0;
        st.sp = 0.0;
        st.cp = 1.0;
      }
      st.fwd = ortho_fwd;
      st.inv = ortho_inv;
      break;
    case DOM_GNOM:
      st.fwd = gnom_fwd;
      st.inv = gnom_inv;
      break;
    case DOM_MOLL:
      st.fwd = moll_fwd;
      st.inv = moll_inv;
      break;
    case DOM_LAMBAZ:
      st.fwd = laea_fwd;
      st.inv = laea_inv;
      break;
    case DOM_SAT:
      st.sat_rad2 = st.sat_rad * st.sat_rad;
      st.sat_rad4 = st.sat_rad2 * st.sat_rad2;
      st.sat2_earth2 = st.sat_rad2 - kEarthMaj * kEarthMaj;
      st.sat2_rad2 = st.sat_rad2 - kEarthRad * kEarthRad;
      st.earth_ratio = kEarthRad / st.sat_rad;
      // param[1] equal to 1 selects the scan-angle form, param[2] equal to 1 the x-axis sweep.
      st.scan = d.param[1] == 1.0f;
      st.sweep_x = d.param[2] == 1.0f;
      // A satellite at or inside the earth's major radius sees nothing.
      if (st.sat_rad > kEarthMaj) {
        st.fwd = d.ellipse ? sat_fwd<true> : sat_fwd<false>;
        if (st.sweep_x)
          st.inv = d.ellipse ? sat_inv_sweep_x<true> : sat_inv_sweep_x<false>;
        else
          st.inv = d.ellipse ? sat_inv_ellipse : sat_inv_sphere;
      } else {
        st.fwd = hidden;
        st.inv = hidden;
      }
      break;
    case DOM_PIXEL:
      st.fwd = pix_fwd;
      st.inv = pix_inv;
      break;
    case DOM_XY:
    case DOM_CAT:
      st.fwd = xy_fwd;
      st.inv = xy_inv;
      break;
    case DOM_XP:
      st.fwd = xp_fwd;
      st.inv = xp_inv;
      break;
    case DOM_XLOGP:
    case DOM_EMA:
      st.fwd = logp_fwd;
      st.inv = logp_inv;
      break;
    case DOM_HODO:
      st.fwd = hodo_fwd;
      st.inv = hodo_inv;
      break;
    case DOM_STUVE:
      st.fwd = stuve_fwd;
      st.inv = stuve_inv;
      break;
    case DOM_SKEWT:
      st.fwd = skewt_fwd;
      st.inv = skewt_inv;
      break;
    case DOM_RTEPH:
      st.fwd = rteph_fwd;
      st.inv = rteph_inv;
      break;
    case DOM_UNKNOWN:
      // An unknown region or keyword: nothing can be drawn on it.
      st.fwd = hidden;
      st.inv = hidden;
      break;
    // Any other code leaves coordinates as they are.
    default:
      st.fwd = unchanged;
      st.inv = unchanged;
      break;
  }
}

// Non-finite inputs give kMiss and 0. The second input, longitude for earth codes, is wrapped
// before the call when wrap is set; work is in double, outputs in float.
inline int run(PointFn fn, bool wrap, float a, float b, float* u, float* v) {
  if (!std::isfinite(a) || !std::isfinite(b)) {
    *u = kMiss;
    *v = kMiss;
    return 0;
  }
  double bd = b;
  if (wrap) bd = wrap180(bd);
  double uo, vo;
  const int r = fn(a, bd, &uo, &vo);
  if (r == kShown) {
    *u = static_cast<float>(uo);
    *v = static_cast<float>(vo);
    return 1;
  }
  if (r == kUnchanged) return 1;
  *u = kMiss;
  *v = kMiss;
  return 0;
}

// n must be at least 1.
void sort_limits(const float* xs, const float* ys, int n) {
  st.limits.x_min = *std::min_element(xs, xs + n);
  st.limits.x_max = *std::max_element(xs, xs + n);
  st.limits.y_min = *std::min_element(ys, ys + n);
  st.limits.y_max = *std::max_element(ys, ys + n);
}

// Setting DOM_MISSING before setup installs the identity functions.
void reset_state() {
  st = State{};
  st.dom.proj = DOM_MISSING;
  setup();
}

// Resets the st of the thread running static initialisation only.
struct Init {
  Init() { reset_state(); }
} init_state;

}  // namespace

int MAP_domain(const Domain* domain) {
  // A null domain leaves identity functions and the old limits, and returns -1.
  if (!domain) {
    st.dom.proj = DOM_MISSING;
    setup();
    return -1;
  }
  st.dom = *domain;
  Domain& d = st.dom;
  // A missing projection point falls back to the domain's centre.
  if (d.plat == kMiss) d.plat = d.clat;
  if (d.plon == kMiss) d.plon = d.clon;
  if (d.proj == DOM_PSTEREO) {
    // The polar true latitude defaults to ±60 by hemisphere unless param[0] gives it.
    st.tlat1 = d.plat < 0.0f ? -60.0 : 60.0;
    if (d.param[0] != kMiss) st.tlat1 = d.param[0];
  } else if (d.proj == DOM_LAMB) {
    st.tlat1 = 30.0;
    st.tlat2 = 60.0;
    // param[1] may be -9999 for a single true latitude; setup handles that.
    if (d.param[0] != kMiss) {
      st.tlat1 = d.param[0];
      st.tlat2 = d.param[1];
    }
  } else if (d.proj == DOM_SAT) {
    st.sat_rad = d.param[0] != kMiss ? d.param[0] : kSatRadDefault;
  }
  // setup must come first: MAP_set_limits transforms the centre through the new functions.
  setup();
  MAP_set_limits();
  return 0;
}

// Without out, the pointer is to this thread's live domain, whose contents change with later MAP_
// calls.
const Domain* MAP_get_domain(Domain* out) {
  if (out) {
    *out = st.dom;
    return out;
  }
  return &st.dom;
}

// Only the code changes: true latitudes and satellite distance stay as last set, and the limits
// are not recomputed.
int MAP_proj(int code) {
  st.dom.proj = code;
  setup();
  return 0;
}

// The values are stored unchecked; kMiss is not replaced by the centre here.
int MAP_coord(float plat, float plon) {
  st.dom.plat = plat;
  st.dom.plon = plon;
  setup();
  return 0;
}

int MAP_get_proj() { return st.dom.proj; }
float MAP_get_clat() { return st.dom.clat; }
float MAP_get_clon() { return st.dom.clon; }

int MAP_tran(float lat, float lon, float* x, float* y) {
  return run(st.fwd, st.earth, lat, lon, x, y);
}

// Inputs are plane coordinates and are never wrapped.
int MAP_untran(float x, float y, float* lat, float* lon) {
  return run(st.inv, false, x, y, lat, lon);
}

int MAP_tran_center(float* x, float* y) { return MAP_tran(st.dom.clat, st.dom.clon, x, y); }

int MAP_set_limits() {
  const Domain& d = st.dom;
  const int code = d.proj;
  // Earth codes centre the limits on the transformed centre: nx = 101 and dx = 0.5 give a
  // half-width of 25, so x runs cx ± 25. If the centre is hidden, cx stays kMiss.
  if (code >= 1 && code <= 9) {
    float cx = kMiss, cy = kMiss;
    MAP_tran(d.clat, d.clon, &cx, &cy);
    const float hw = d.dx * (d.nx - 1.0f) / 2.0f;
    const float hh = d.dy * (d.ny - 1.0f) / 2.0f;
    st.limits = {cx - hw, cx + hw, cy - hh, cy + hh};
    return 0;
  }
  switch (code) {
    case DOM_XY:
    case DOM_CAT:
    case DOM_XP: {
      // XP negates the y origin to match xp_fwd's reversal.
      const float y0 = code == DOM_XP ? -d.clon : d.clon;
      const float xs[2] = {d.clat, d.clat + d.nx};
      const float ys[2] = {y0, y0 + d.ny};
      sort_limits(xs, ys, 2);
      st.xfactor = d.dx != 0.0f ? d.nx / static_cast<double>(d.dx) : 0.0;
      st.yfactor = d.dy != 0.0f ? d.ny / static_cast<double>(d.dy) : 0.0;
      return 0;
    }
    case DOM_HODO: {
      // The hodograph's extent is dx by dy from the centre values.
      const float xs[2] = {d.clat, d.clat + d.dx};
      const float ys[2] = {d.clon, d.clon + d.dy};
      sort_limits(xs, ys, 2);
      return 0;
    }
    case DOM_SKEWT:
    case DOM_TEPH:
    case DOM_RTEPH: {
      // Cleared before the three transforms so the skew-T corners are measured unskewed.
      st.xfactor = 0.0;
      float xs[3] = {kMiss, kMiss, kMiss}, ys[3] = {kMiss, kMiss, kMiss};
      MAP_tran(d.clat, d.clon, &xs[0], &ys[0]);
      MAP_tran(d.clat + d.dx, d.clon, &xs[1], &ys[1]);
      MAP_tran(d.clat, d.clon + d.dy, &xs[2], &ys[2]);
      sort_limits(xs, ys, 3);
      if (code == DOM_SKEWT) {
        const double vx = st.view.x_max - st.view.x_min;
        const double vy = st.view.y_max - st.view.y_min;
        const double ly = st.limits.y_max - st.limits.y_min;
        // On a square view the slant is the x range over the y range: an isotherm moves one full
        // width across the plot's height.
        st.xfactor = (vx != 0.0 && ly != 0.0)
                         ? (st.limits.x_max - st.limits.x_min) * (vy / vx) / ly
                         : 0.0;
      }
      return 0;
    }
    default: {
      // For codes whose functions return unchanged, MAP_tran writes nothing and these initial
      // values become the limits.
      float xs[2] = {d.clat, d.clat + d.dx}, ys[2] = {d.clon, d.clon + d.dy};
      MAP_tran(d.clat, d.clon, &xs[0], &ys[0]);
      MAP_tran(d.clat + d.dx, d.clon + d.dy, &xs[1], &ys[1]);
      sort_limits(xs, ys, 2);
      return 0;
    }
  }
}

int MAP_get_limits(MAP_limits* out) {
  if (out) *out = st.limits;
  return 0;
}

// j counts downward from y_max: x_min = -25, dx = 0.5 and i = 10 give x = -20.
int MAP_grid_tran(float i, float j, float* x, float* y) {
  if (i == kMiss || j == kMiss) {
    *x = kMiss;
    *y = kMiss;
    return -1;
  }
  *x = st.limits.x_min + st.dom.dx * i;
  *y = st.limits.y_max - st.dom.dy * j;
  return 0;
}

int MAP_grid_untran(float x, float y, float* i, float* j) {
  // A zero grid spacing cannot be inverted.
  if (x == kMiss || y == kMiss || st.dom.dx == 0.0f || st.dom.dy == 0.0f) {
    *i = kMiss;
    *j = kMiss;
    return -1;
  }
  *i = (x - st.limits.x_min) / st.dom.dx;
  *j = (st.limits.y_max - y) / st.dom.dy;
  return 0;
}

int MAP_in_grid_domain(float x, float y) {
  if (st.dom.proj == DOM_MISSING) return 1;
  // Points within three grid spacings outside the limits still count as inside; with no domain
  // everything does.
  const float mx = 3.0f * st.dom.dx, my = 3.0f * st.dom.dy;
  return x >= st.limits.x_min - mx && x <= st.limits.x_max + mx && y >= st.limits.y_min - my &&
         y <= st.limits.y_max + my;
}

int MAP_domain_tran(const Domain* from, const Domain* to, float x, float y, float* xo,
                    float* yo) {
  // Equal domains copy the point unchanged and report success.
  if (DOM_comp(from, to)) {
    *xo = x;
    *yo = y;
    return 1;
  }
  // Save the whole module state: restoring through MAP_domain would redo the
  // defaults of the true latitudes and the satellite distance.
  const State saved = st;
  float lat = kMiss, lon = kMiss;
  MAP_domain(from);
  int ok = MAP_untran(x, y, &lat, &lon);
  if (ok) {
    MAP_domain(to);
    ok = MAP_tran(lat, lon, xo, yo);
  } else {
    *xo = kMiss;
    *yo = kMiss;
  }
  // Restores the caller's domain, parameters and functions exactly.
  st = saved;
  return ok;
}

float MAP_factor(float lat, float lon) {
  switch (st.dom.proj) {
    case DOM_PSTEREO:
      // Equals 1 at latitude 60, since 1 + sin 60 = 1.866, and grows towards the equator.
      return static_cast<float>(1.866 / (1.0 + std::sin(lat * kDegRad)));
    case DOM_LAMB:
      // A Lambert domain without the factor has none to apply.
      return st.dom.param[2] != kMiss ? st.dom.param[2] : 1.0f;
    default:
      return 1.0f;
  }
}

float MAP_dir_adj(float dir, float x, float y) {
  switch (st.dom.proj) {
    case DOM_PSTEREO: {
      const bool south = st.dom.plat < 0.0f;
      // At the pole the direction rotates by the domain's longitude alone.
      if (x == 0.0f && y == 0.0f) return south ? dir + st.dom.plon : dir - st.dom.plon;
      return static_cast<float>(south ? dir + std::atan2(x, y) * kRadDeg
                                      : dir - std::atan2(x, -y) * kRadDeg);
    }
    case DOM_LAMB:
      // Rotates by the bearing of the point around the cone's apex.
      return static_cast<float>(dir - std::atan2(x, -st.s * y) * kRadDeg);
    case DOM_SAT: {
      float lat = kMiss, lon = kMiss, x2 = kMiss, y2 = kMiss;
      // A point off the earth has no direction.
      if (!MAP_untran(x, y, &lat, &lon)) return kMiss;
      const double d = dir * kDegRad;
      // Steps about one km along the direction (111.195 km per degree), transforms that point and
      // measures the grid direction between the two.
      const double lat2 = lat + std::cos(d) / 111.195;
      const double lon2 = lon + std::sin(d) / (std::cos(lat * kDegRad) * 111.195);
      if (!MAP_tran(static_cast<float>(lat2), static_cast<float>(lon2), &x2, &y2)) return kMiss;
      return static_cast<float>(std::atan2(x2 - x, y2 - y) * kRadDeg);
    }
    default:
      return dir;
  }
}

void MAP_reset() { reset_state(); }

// Wraps State so it can be passed outside this file without exposing its fields.
struct MAP_state {
  State st;
};

// A snapshot of this thread's state, e.g. for a worker thread to adopt with MAP_set_state.
std::shared_ptr<const MAP_state> MAP_get_state() { return std::make_shared<const MAP_state>(MAP_state{st}); }

void MAP_set_state(const MAP_state& state) { st = state.st; }
