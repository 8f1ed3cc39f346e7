// Satellite navigation of AREA images. The spin-scan "GOES" model follows
// a Keplerian orbit and a spin axis fixed in inertial space; the "GVAR"
// model follows the imager's reference orbit, attitude series and mirror
// geometry. All per-image trigonometry happens once in the set-up so the
// per-pixel transforms stay cheap.
#include "sat/sat_tran.h"

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/mess.h"
#include "base/resrc.h"
#include "base/tools.h"
#include "geo/maptran.h"
#include "geo/region.h"
#include "image/img_tool.h"
#include "sat/sat_read.h"

namespace {

// Angles throughout the set-ups are converted to radians through kDeg, and the transforms hand
// degrees back by dividing by it.
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
constexpr double kDeg = kPi / 180.0;
// Each failed transform writes kMissing to both of the outputs it was asked for, so callers can
// test either one.
constexpr float kMissing = -9999.0f;

// Earth model of the GOES navigation.
constexpr double kEqRad = 6378.388;
constexpr double kFlat = 0.0033669949209737095;
constexpr double kAxisRatio = 1.0 - kFlat;  // b / a
// The polar radius works out to about 6356.91 km. The dir 1 intersection and the dir 2 earth point
// both use it.
constexpr double kPolRad = kEqRad * kAxisRatio;
// Only the dir 2 visibility test uses the mean radius. It treats the earth as a sphere of this
// radius there.
constexpr double kMeanRad = 6371.221;

// Navigation common to both models.
int image_type = 0;
// These fields hold the affine map from stored pixel (row, column from 0) to satellite line and
// element that AREA_line_elem applies. Both resolutions default to 1 so that the reverse map never
// divides by zero.
double nav_lcor = 0.0, nav_ecor = 0.0, nav_lres = 1.0, nav_eres = 1.0;

// What the last set-up was made from (see AREA_nav_key). A set-up whose
// source cannot be captured gets a serial number instead, so that it never
// compares equal to another.
std::vector<uint8_t> nav_source;
// Each unique set-up increments this counter, so two unique sources never share bytes.
uint64_t nav_serial = 0;

// The value's raw bytes are appended in memory order. Keys built from them compare byte for byte
// and follow the host's byte order.
template <class T>
void append_bytes(std::vector<uint8_t>& v, const T& value) {
  const auto* p = reinterpret_cast<const uint8_t*>(&value);
  v.insert(v.end(), p, p + sizeof(T));
}

// The key becomes the tag byte followed by the next serial number. No later AREA_nav_key can equal
// one taken before this call.
void unique_nav_source(char tag) {
  nav_source.assign(1, uint8_t(tag));
  append_bytes(nav_source, ++nav_serial);
}

// ---------------------------------------------------------------- GOES ----

struct GoesOrbit {
  int sat_type = 1, anom_type = 0, sec_ord = 0;
  long epoch_date = 0, epoch_time = 0;  // YYMMDD, HHMMSS
  double semi_maj = 0, eccent = 0, inclin = 0, anomaly = 0, perigee = 0, asc_node = 0;
  // goes_orbit_setup derives these from semi_maj. nodal_per is set equal to anom_per.
  double period = 0, anom_per = 0, nodal_per = 0;
};

// num_lines arrives packed: digits above 100000 give the sensor count, and goes_setup unpacks it
// in place.
struct GoesNavigate {
  long num_lines = 0, num_elem = 0, center_line = 0;
  double deg_line = 0, deg_elem = 0, spin_rate = 0;
  double declin = 0, right_asc = 0, prec_rate = 0, prec_dir = 0;
  double pitch = 0, yaw = 0, roll = 0;
};

struct Goes {
  long date = 0;      // image date, YYDDD
  double tim = 0;     // image start time, hours
  GoesOrbit orb;
  GoesNavigate nav;
  double gamma_init = 0, gamma_dot = 0, atms_hght = 0;
  double earth_rot = 0.004375269512809179;  // radians per minute
  double prec_veq = 0;
  // ref_date and ref_time (YYDDD and 17:15:37 as decimal hours) are the origin from which the
  // earth's rotation angle psi is counted.
  long ref_date = 90001;
  double ref_time = 17.0 + 15.0 / 60.0 + 37.0 / 3600.0;

  // Derived by the set-up on the first transformation.
  bool ready = false;
  // ready is set before usable is checked, so an unusable block is checked and warned about only
  // once per goes_init.
  bool usable = false;
  int sensors = 1;
  // center_elem is the 1-based middle element. rad_line and rad_elem are radians per line and per
  // element.
  double center_elem = 0, rad_line = 0, rad_elem = 0;
  // axis is the spin axis as a unit vector in earth-fixed axes at 00:00 of the image date.
  double axis[3] = {0, 0, 1};
  // att holds six coefficients built from pitch, roll and yaw. They mix the line and element
  // angles into the viewing direction and back.
  double att[6] = {1, 0, 0, 0, 0, 1};
  // Orbit.
  double n_anom = 0, f = 1;
  // The perigee passage is stored as YYDDD plus hours in [0, 24). goes_position counts the time
  // since perigee from here.
  long peri_date = 0;
  double peri_time = 0;
  // P and Q are the unit vectors towards perigee and a quarter orbit ahead, in inertial axes.
  double P[3] = {0, 0, 0}, Q[3] = {0, 0, 0};
};
Goes goes;

double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

double norm(const double* a) { return std::sqrt(dot(a, a)); }

// Two-digit years below 50 fall in the 2000s and those from 50 to 199 get 1900 added: 49 gives
// 2049, 50 gives 1950 and 120 gives 2020. Values from 200 up are taken as full years.
long full_year(long yy) { return yy < 50 ? yy + 2000 : yy < 200 ? yy + 1900 : yy; }

// This rounds towards minus infinity where C++ truncates: floor_div(-1, 4) is -1, not 0.
long floor_div(long a, long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Days from an arbitrary origin to January 1 of `year` (Gregorian), in
// constant time whatever the year.
long days_before_year(long year) {
  // The origin is arbitrary because numdy only subtracts two results. For example, 1999 and 2000
  // differ by 365.
  long y = year - 1;
  return 365 * year + floor_div(y, 4) - floor_div(y, 100) + floor_div(y, 400);
}

int year_length(long year) {
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return leap ? 366 : 365;
}

// The result is always in [0, period), for example reduce(-30, 360) = 330, which fmod alone would
// leave negative.
double reduce(double angle, double period) {
  double r = std::fmod(angle, period);
  return r < 0 ? r + period : r;
}

// Satellite position (km, earth-fixed axes) at `hours` of the image date.
void goes_position(double hours, double* pos) {
  // The time since perigee comes in minutes, and M is mean anomaly in radians since n_anom is
  // radians per minute.
  const Goes& g = goes;
  double m = area_nav::timdif(g.peri_date, g.peri_time, g.date, hours);
  double M = reduce(m * g.n_anom, kTwoPi);
  double E = M;
  // Kepler's equation E = M + e sin E is solved by fixed-point iteration. It stops when a step
  // moves E by less than 1e-8, or after 20 passes.
  for (int i = 0; i < 20; ++i) {
    double next = M + g.orb.eccent * std::sin(E);
    double change = std::fabs(next - E);
    E = next;
    if (change < 1e-8) break;
  }
  // xo and yo are the perifocal coordinates in km. Scaling yo by f = sqrt(1 - e^2) gives the
  // semi-minor axis.
  double xo = (std::cos(E) - g.orb.eccent) * g.orb.semi_maj;
  double yo = std::sin(E) * g.f * g.orb.semi_maj;
  // The P and Q columns carry the perifocal point into inertial axes.
  double x = xo * g.P[0] + yo * g.Q[0];
  double y = xo * g.P[1] + yo * g.Q[1];
  double z = xo * g.P[2] + yo * g.Q[2];
  // psi is the angle the earth has turned relative to the precessing equinox since the reference
  // time. Rotating by it gives earth-fixed axes.
  double psi = reduce((g.earth_rot - g.prec_veq) * area_nav::timdif(g.ref_date, g.ref_time, g.date, hours), kTwoPi);
  pos[0] = y * std::sin(psi) + x * std::cos(psi);
  pos[1] = y * std::cos(psi) - x * std::sin(psi);
  pos[2] = z;
}

// Orbit constants, once per image.
void goes_orbit_setup() {
  Goes& g = goes;
  GoesOrbit& o = g.orb;
  // The epoch is converted from YYMMDD to YYDDD, and its HHMMSS time to decimal hours.
  long epoch = area_nav::mdcon(1, o.epoch_date);
  double epoch_hours = area_nav::int2deg(int32_t(o.epoch_time));
  double M0 = reduce(o.anomaly, 360.0);
  double e = o.eccent;
  g.f = std::sqrt(std::max(0.0, 1.0 - e * e));
  double incl = o.inclin * kDeg;
  // n is mean motion in radians per minute, derived from the semi-major axis in km.
  double n = std::pow(kEqRad / o.semi_maj, 1.5) * 0.07436574;
  o.period = kTwoPi / n;
  g.n_anom = n;
  o.anom_per = kTwoPi / g.n_anom;
  o.nodal_per = o.anom_per;

  // Time of perigee passage, moved into [0, 24) hours of its day.
  double h = epoch_hours - M0 * kDeg / (g.n_anom * 60.0);
  // h is the epoch time minus the time since perigee, in hours. k whole days move it into [0, 24).
  // For h = -5, k = -1 and h becomes 19. For h = 30, k = 1 and h = 6. For h = 10, k = 0.
  long k = long(std::fabs(h) / 24.0 + 1.0);
  if (h < 0) k = -k; else k -= 1;
  h -= 24.0 * double(k);
  // The day is shifted by k and may leave its year; the loops below carry it over.
  long year = epoch / 1000, day = epoch % 1000 + k;
  // Years here are two digits. (year + 99) % 100 steps back one year with 0 wrapping to 99, and
  // full_year picks the leap rule.
  while (day < 1) {
    year = (year + 99) % 100;
    day += year_length(full_year(year));
  }
  while (day > year_length(full_year(year))) {
    day -= year_length(full_year(year));
    year = (year + 1) % 100;
  }
  // The result is YYDDD with a two-digit year, the form timdif and numdy expect.
  g.peri_date = year * 1000 + day;
  // The round trip through deg2int rounds the perigee time to the nearest whole second.
  g.peri_time = area_nav::int2deg(area_nav::deg2int(h));

  // Argument of perigee, ascending node and inclination give P and Q as the standard
  // perifocal-to-inertial rotation columns.
  double w = reduce(o.perigee, 360.0) * kDeg;
  double node = reduce(o.asc_node, 360.0) * kDeg;
  double ci = std::cos(incl), si = std::sin(incl);
  double cw = std::cos(w), sw = std::sin(w), cn = std::cos(node), sn = std::sin(node);
  g.P[0] = cn * cw - sn * sw * ci;
  g.P[1] = cn * sw * ci + cw * sn;
  g.P[2] = si * sw;
  g.Q[0] = -sw * cn - sn * cw * ci;
  g.Q[1] = cn * cw * ci - sn * sw;
  g.Q[2] = si * cw;
}

void goes_setup() {
  Goes& g = goes;
  GoesNavigate& nv = g.nav;
  g.ready = true;
  // Example: num_lines 801821 gives 8 sensors and 8 * 1821 = 14568 lines. A count of 0 is taken as
  // 1 sensor.
  g.sensors = int((nv.num_lines / 100000) % 100);
  if (g.sensors < 1) g.sensors = 1;
  nv.num_lines = g.sensors * (nv.num_lines % 100000);
  // Each later division by num_lines - 1, num_elem - 1 or spin_rate relies on this test, and so
  // does each orbit inside the earth or unbounded.
  g.usable = nv.num_lines > 1 && nv.num_elem > 1 && g.orb.semi_maj > kEqRad && g.orb.semi_maj < 1e6 &&
             g.orb.eccent >= 0 && g.orb.eccent < 1 && g.nav.spin_rate > 0;
  if (!g.usable) {
    MESS_print(MESS_WARN, "AREA_tran: GOES navigation block unusable\n");
    return;
  }
  // With num_elem = 5 the centre is element 3. An even count gives a half element, for example 4
  // gives 2.5.
  g.center_elem = (nv.num_elem + 1) / 2.0;
  // The spans are spread so that num_lines - 1 steps cover deg_line. The first and last lines lie
  // at the two ends of the span.
  g.rad_line = nv.deg_line * kDeg / double(nv.num_lines - 1);
  g.rad_elem = nv.deg_elem * kDeg / double(nv.num_elem - 1);

  // T is the minutes from the reference time to 00:00 of the image date. Subtracting the earth's
  // turn over T turns the axis right ascension into an earth-fixed longitude.
  double T = area_nav::timdif(g.ref_date, g.ref_time, g.date, 0.0);
  double delta = nv.declin * kDeg;
  double alpha = reduce(nv.right_asc * kDeg - (g.earth_rot - g.prec_veq) * T, kTwoPi);
  g.axis[0] = std::cos(alpha) * std::cos(delta);
  g.axis[1] = std::sin(alpha) * std::cos(delta);
  g.axis[2] = std::sin(delta);

  double p = nv.pitch * kDeg, y = nv.yaw * kDeg, r = nv.roll * kDeg;
  g.att[0] = std::cos(p) * std::cos(r);
  g.att[1] = std::sin(p) * std::cos(y) + std::cos(p) * std::sin(r) * std::sin(y);
  g.att[2] = -std::sin(r);
  g.att[3] = std::cos(r) * std::sin(y);
  g.att[4] = -std::cos(r) * std::sin(p);
  g.att[5] = std::cos(p) * std::cos(y) - std::sin(r) * std::sin(y) * std::sin(p);
  // The orbit constants come last. Both this and the axis must be in place before any call to
  // goes_position.
  goes_orbit_setup();
}

long goes_scan(double line) {
  double v = area_nav::rnd(line);
  if (!(v > -1e9 && v < 1e9)) v = 0;  // absurd lines must not overflow the scan count
  return (long(v) - 1) / goes.sensors;
}

// dir 1 maps line and element to latitude and longitude. dir 2 maps the reverse. Any other dir
// returns the sub-satellite point and its line and element. The result is 0, or -1 after the
// outputs were set to kMissing.
int goes_tran(int dir, float* lat, float* lon, float* line, float* elem) {
  Goes& g = goes;
  if (!g.ready) goes_setup();
  if (!g.usable) {
    if (dir == 1) *lat = *lon = kMissing;
    if (dir == 2) *line = *elem = kMissing;
    return -1;
  }
  // The negated comparisons also catch NaN, which would otherwise pass every range test.
  const bool bad_input = dir == 1   ? !(std::isfinite(*line) && std::isfinite(*elem))
                         : dir == 2 ? !(*lat >= -90.0f && *lat <= 90.0f && std::isfinite(*lon))
                                    : false;
  if (bad_input) {
    if (dir == 1) *lat = *lon = kMissing;
    else *line = *elem = kMissing;
    return -1;
  }
  const GoesNavigate& nv = g.nav;
  const double* R = g.att;
  double cur_line, cur_elem;
  double glat = 0, glon = 0;
  int passes;
  if (dir == 1) {
    cur_line = *line;
    cur_elem = *elem;
    passes = 20;
  } else {
    // The reverse directions start from the image centre to fix a first scan time. Each pass then
    // refines the line, because the time depends on it.
    cur_line = double(nv.center_line);
    cur_elem = g.center_elem;
    passes = 0;
    if (dir == 2) {
      glat = area_nav::geolat(1, *lat) * kDeg;
      glon = double(*lon) * kDeg;
    }
  }
  double earth_pt[3] = {0, 0, 0};
  double S[3], U[3];
  bool first = true;
  for (;;) {
    long scan = goes_scan(cur_line);
    // t is in hours: the image start plus whole spins for the scan, plus the fraction of a spin to
    // this element. With deg_elem 18, the last element adds 18 / 360 = 0.05 of a spin.
    double t = g.tim + (double(scan) + (nv.deg_elem / 360.0) * (cur_elem - 1.0) / double(nv.num_elem - 1)) * nv.spin_rate;
    double gamma = (g.gamma_dot * t + g.gamma_init) * g.rad_elem;
    double theta = t * 0.26251617076855077;
    goes_position(t, S);
    // height is the satellite's distance from the earth's centre in km, and U points from the
    // centre to the satellite.
    double height = norm(S);
    for (int i = 0; i < 3; ++i) U[i] = S[i] / height;
    const double* A = g.axis;
    double st = std::sin(theta), ct = std::cos(theta);
    double Z[3] = {A[1] * st + A[0] * ct, A[1] * ct - A[0] * st, A[2]};
    double zu = dot(Z, U);
    // X is the part of -U at right angles to the spin axis: towards the earth within the spin
    // plane. It vanishes when the satellite lies on the axis.
    double X[3] = {-(U[0] - Z[0] * zu), -(U[1] - Z[1] * zu), -(U[2] - Z[2] * zu)};
    double xn = norm(X);
    if (xn <= 0) {
      if (dir == 1) *lat = *lon = kMissing;
      if (dir == 2) *line = *elem = kMissing;
      return -1;
    }
    for (double& v : X) v /= xn;
    // Y = Z x X completes a right-handed spin frame. The frame is then turned by gamma within the
    // spin plane.
    double Y[3] = {Z[1] * X[2] - Z[2] * X[1], Z[2] * X[0] - Z[0] * X[2], Z[0] * X[1] - Z[1] * X[0]};
    double cg = std::cos(gamma), sg = std::sin(gamma);
    for (int i = 0; i < 3; ++i) {
      double xi = cg * X[i] - sg * Y[i];
      Y[i] = cg * Y[i] + sg * xi;
      X[i] = xi;
    }

    if (dir == 1) {
      // lam and eps are the line and element angles from the image centre. Combined with att they
      // give D, the viewing direction in earth-fixed axes.
      double lam = (cur_line - double(nv.center_line)) * g.rad_line;
      double eps = (cur_elem - g.center_elem) * g.rad_elem;
      double cl = std::cos(lam), sl = std::sin(lam), ce = std::cos(eps), se = std::sin(eps);
      double c1 = cl * R[0] - sl * R[1];
      double c2 = cl * R[2] - sl * R[3];
      double c3 = cl * R[4] - sl * R[5];
      double t0 = c2 * se + c1 * ce;
      double t1 = c2 * ce - c1 * se;
      double D[3];
      for (int i = 0; i < 3; ++i) D[i] = t0 * X[i] + t1 * Y[i] + c3 * Z[i];
      double h = g.atms_hght;
      // The ray S + kD meets the ellipsoid raised by atms_hght. Scaling x and y by q = (b/a)^2
      // turns the test into a quadratic in k.
      double q = (kPolRad + h) * (kPolRad + h) / ((kEqRad + h) * (kEqRad + h));
      double qa = q + D[2] * D[2] * (1.0 - q);
      double qb = 2.0 * (S[2] * D[2] + q * (S[0] * D[0] + S[1] * D[1]));
      double qc = S[2] * S[2] + q * (S[0] * S[0] + S[1] * S[1]) - (kPolRad + h) * (kPolRad + h);
      double disc = qb * qb - 4.0 * qa * qc;
      // A discriminant below 1 counts as a miss, so rays that only graze the limb are rejected
      // along with those that pass the earth.
      if (disc < 1.0) {
        *lat = *lon = kMissing;
        return -1;
      }
      // The root with minus the square root is the nearer crossing, the side facing the satellite.
      double k = -(std::sqrt(disc) + qb) / (2.0 * qa);
      double E[3];
      for (int i = 0; i < 3; ++i) E[i] = S[i] + k * D[i];
      // The angle from the equatorial plane is geocentric, and geolat(2, ...) turns it into the
      // geodetic latitude returned.
      double gc = std::atan2(E[2], std::sqrt(E[0] * E[0] + E[1] * E[1])) / kDeg;
      *lat = float(area_nav::geolat(2, gc));
      *lon = float(std::atan2(E[1], E[0]) / kDeg);
      return 0;
    }

    if (first) {
      first = false;
      if (dir == 2) {
        double D[3] = {std::cos(glon) * std::cos(glat), std::sin(glon) * std::cos(glat), std::sin(glat)};
        // The point is hidden when the cosine of its angle from the sub-satellite direction is
        // below R / height, with R the mean radius, since it then lies beyond the limb of that
        // sphere.
        if (dot(D, U) < kMeanRad / height) {
          *line = *elem = kMissing;
          return -1;
        }
        // r is the ellipse radius at the geocentric latitude glat, plus atms_hght.
        double t2 = std::tan(glat) * std::tan(glat);
        double r = kEqRad * kPolRad * std::sqrt((1.0 + t2) / (kPolRad * kPolRad + kEqRad * kEqRad * t2)) + g.atms_hght;
        for (int i = 0; i < 3; ++i) earth_pt[i] = r * D[i];
      }
    }
    // For dir 3, earth_pt stays at the origin, so d points at the earth's centre. The line and
    // element found are those of the sub-satellite point.
    double d[3] = {earth_pt[0] - S[0], earth_pt[1] - S[1], earth_pt[2] - S[2]};
    double dn = norm(d);
    for (double& v : d) v /= dn;
    double dx = dot(d, X), dy = dot(d, Y), dz = dot(d, Z);
    double alpha = std::atan2(dz, std::sqrt(std::max(0.0, R[5] * R[5] + R[4] * R[4] - dz * dz))) - std::atan2(R[4], R[5]);
    double x = std::sin(alpha) * R[1] + std::cos(alpha) * R[0];
    double y = std::sin(alpha) * R[3] + std::cos(alpha) * R[2];
    double beta = std::atan2(dy, dx) - std::atan2(y, x);
    double new_line = double(nv.center_line) - alpha / g.rad_line;
    double new_elem = g.center_elem - beta / g.rad_elem;
    ++passes;
    // The loop ends when a pass leaves the line in the same scan, because the scan time is then
    // consistent with it. It also ends after 20 passes.
    bool same_scan = goes_scan(new_line) == goes_scan(cur_line);
    cur_line = new_line;
    cur_elem = new_elem;
    if (passes >= 20 || same_scan) break;
  }

  if (dir == 2) {
    if (cur_line < 1 || cur_line > double(nv.num_lines) || cur_elem < 1 || cur_elem > double(nv.num_elem)) {
      *line = *elem = kMissing;
    } else {
      *line = float(cur_line);
      *elem = float(cur_elem);
    }
    return 0;
  }
  // Sub-satellite point.
  *line = std::fabs(cur_line) < 1e30 ? float(cur_line) : kMissing;
  *elem = std::fabs(cur_elem) < 1e30 ? float(cur_elem) : kMissing;
  *lat = float(std::atan2(S[2], std::sqrt(S[0] * S[0] + S[1] * S[1])) / kDeg);
  *lon = float(std::atan2(S[1], S[0]) / kDeg);
  return 0;
}

void goes_init(const MC_area* area) {
  // The whole state is reset, so ready is false again and the next goes_tran runs the set-up for
  // the new block.
  const MC_nav_goes& b = *area->navg;
  Goes& g = goes;
  g = Goes{};
  // iddate % 100000 keeps YYDDD. Packed time and angle words go through int2deg, and the orbit
  // words are scaled by the powers of ten shown.
  g.date = long(b.iddate % 100000);
  g.tim = area_nav::int2deg(b.itime);
  GoesOrbit& o = g.orb;
  o.epoch_date = b.edate;
  o.epoch_time = b.etime;
  o.semi_maj = b.semima / 100.0;
  o.eccent = b.eccen / 1000000.0;
  o.inclin = b.orbinc / 1000.0;
  o.anomaly = b.meana / 1000.0;
  o.perigee = b.perigee / 1000.0;
  o.asc_node = b.asnode / 1000.0;
  GoesNavigate& nv = g.nav;
  nv.declin = area_nav::int2deg(b.declin);
  nv.right_asc = area_nav::int2deg(b.rascen);
  nv.deg_line = area_nav::int2deg(b.deglin);
  nv.deg_elem = area_nav::int2deg(b.degele);
  nv.pitch = area_nav::int2deg(b.pitch);
  nv.yaw = area_nav::int2deg(b.yaw);
  nv.roll = area_nav::int2deg(b.roll);
  nv.center_line = b.piclin;
  nv.spin_rate = b.spinp / 3600000000.0;
  nv.num_lines = b.lintot;
  nv.num_elem = b.eletot;
  g.gamma_init = b.gamma / 100.0;
  g.gamma_dot = b.gamdot / 100.0;

  const uint32_t dbg = MESS_DEBUG;
  MESS_print(dbg, "date            = %ld\n", g.date);
  MESS_print(dbg, "pict_time       = %f\n", g.tim);
  MESS_print(dbg, "orb.sat_type    = %d\n", o.sat_type);
  MESS_print(dbg, "orb.sec_ord     = %d\n", o.sec_ord);
  MESS_print(dbg, "orb.anom_type   = %d\n", o.anom_type);
  MESS_print(dbg, "orb.epoch_date  = %ld\n", o.epoch_date);
  MESS_print(dbg, "orb.epoch_time  = %ld\n", o.epoch_time);
  MESS_print(dbg, "orb.semi_maj    = %f\n", o.semi_maj);
  MESS_print(dbg, "orb.eccent      = %f\n", o.eccent);
  MESS_print(dbg, "orb.inclin      = %f\n", o.inclin);
  MESS_print(dbg, "orb.anomaly     = %f\n", o.anomaly);
  MESS_print(dbg, "orb.perigee     = %f\n", o.perigee);
  MESS_print(dbg, "orb.asc_node    = %f\n", o.asc_node);
  MESS_print(dbg, "nav.declin      = %f\n", nv.declin);
  MESS_print(dbg, "nav.right_asc   = %f\n", nv.right_asc);
  MESS_print(dbg, "nav.center_line = %ld\n", nv.center_line);
  MESS_print(dbg, "nav.spin_rate   = %f\n", nv.spin_rate);
  MESS_print(dbg, "nav.deg_line    = %f\n", nv.deg_line);
  MESS_print(dbg, "nav.num_lines   = %ld\n", nv.num_lines);
  MESS_print(dbg, "nav.deg_elem    = %f\n", nv.deg_elem);
  MESS_print(dbg, "nav.num_elem    = %ld\n", nv.num_elem);
  MESS_print(dbg, "nav.pitch       = %f\n", nv.pitch);
  MESS_print(dbg, "nav.yaw         = %f\n", nv.yaw);
  MESS_print(dbg, "nav.roll        = %f\n", nv.roll);
  MESS_print(dbg, "nav.prec_rate   = %f\n", nv.prec_rate);
  MESS_print(dbg, "nav.prec_dir    = %f\n", nv.prec_dir);
  MESS_print(dbg, "gamma_init      = %f\n", g.gamma_init);
  MESS_print(dbg, "gamma_dot       = %f\n", g.gamma_dot);
  MESS_print(dbg, "atms_hght       = %f\n", g.atms_hght);
}

// ---------------------------------------------------------------- GVAR ----

constexpr double kC2 = 1.0067391845079678;   // (a / b)^2
constexpr double kC3 = 0.006739184507967844;  // kC2 - 1
constexpr double kC4 = -0.01334333324545034;
// r + kNomRadius is divided by kEqRad in gvar_compute, so the satellite position xs is in earth
// radii.
constexpr double kNomRadius = 42164.365;
constexpr double kOrbitRate = 0.00437469;  // radians per minute

struct MonoSin {
  int ord = 0, mord = 0;
  double sinus[3] = {0, 0, 0};  // magnitude, phase, angle origin
};

// sinus holds up to 15 pairs (magnitude, phase) of orbit-angle harmonics. The clamps on nsinus and
// nmsin keep gatt inside sinus and msin.
struct AngWds {
  double expn[3] = {0, 0, 0};  // magnitude, time constant, mean angle
  int nsinus = 0;
  double sinus[30] = {};
  int nmsin = 0;
  MonoSin msin[4];
};

struct GvarNavigate {
  char sttype[5] = "";
  int idntfr = 0, imcact = 0;
  double reflon = 0, refdis = 0, reflat = 0, refyaw = 0;
  double ratrol = 0, ratptc = 0, ratyaw = 0;
  // epoch and imgtim are minutes on the timex scale. Their difference is the time t that drives
  // every series.
  double epoch = 0, edtime = 0;
  double imcrol = 0, imcptc = 0, imcyaw = 0;
  double ldr[13] = {}, rddr[11] = {}, dgl[9] = {}, doy[9] = {};
  double solinc = 0, exptim = 0;
  AngWds raawds, paawds, yaawds, rmawds, pmawds;
  double imgtim = 0;
  int imgsnd = 0;
};

// All angles here are radians. The bounds are the angles at the first line and the first pixel.
// elev_dln and scan_pix are radians per line and per pixel.
struct InstrumentConst {
  int inc_max;
  double elev_inc, scan_inc, elev_dln, scan_pix, elev_bnds, scan_bnds, detector_centre;
};
// Index 0 belongs to the imager and index 1 to the sounder, matching how AREA_init sets instr.
constexpr InstrumentConst kInstrDefaults[2] = {
    {6136, 8e-6, 1.6e-5, 2.8e-5, 1.6e-5, 0.220896, 0.24544, 4.5},
    {2805, 1.75e-5, 3.5e-5, 0.00028, 0.00028, 0.2208937555, 0.2454375, 2.5},
};

struct Gvar {
  GvarNavigate nav;
  InstrumentConst con[2] = {kInstrDefaults[0], kInstrDefaults[1]};
  int instr = 0;
  // imc is 0 when bit 0x80 of imcact is set. gvar_compute then skips the orbit and attitude series
  // and uses only the reference values.
  int imc = 1;
  // b turns orbit axes into earth axes. bt is b times the attitude rotation and carries instrument
  // directions to earth axes in lpoint and gpoint.
  double b[9] = {}, bt[9] = {};
  double xs[3] = {0, 0, 0};
  // q3 is |xs|^2 with z weighted by kC2, minus 1. It is the constant term of the ray-ellipsoid
  // quadratic, so lpoint does not recompute it per pixel.
  double q3 = 0, sublat = 0, sublon = 0;
  float rma = 0, pma = 0;
  int sat_id = 0;
  bool ready = false;
};
Gvar gvar;

void gatt_init(const int32_t* w, AngWds* a) {
  // The block layout is: words 0 to 2 hold the exponential, word 3 the harmonic count, words 4 to
  // 33 the pairs, word 34 the monomial count, then four groups of five. Every slot is copied
  // whatever the counts, and gatt uses only the counted ones.
  a->expn[0] = w[0] * 1e-7;
  a->expn[1] = w[1] * 1e-2;
  a->expn[2] = w[2] * 1e-7;
  a->nsinus = std::clamp(int(w[3]), 0, 15);
  for (int i = 0; i < 30; ++i) a->sinus[i] = w[4 + i] * 1e-7;
  a->nmsin = std::clamp(int(w[34]), 0, 4);
  for (int k = 0; k < 4; ++k) {
    const int32_t* m = w + 35 + 5 * k;
    a->msin[k].ord = m[0];
    a->msin[k].mord = m[1];
    for (int j = 0; j < 3; ++j) a->msin[k].sinus[j] = m[2 + j] * 1e-7;
  }
}

// An attitude angle from its series: mean, decaying exponential, harmonics
// of the orbit angle wa (the first pair is the first harmonic), and
// monomial sinusoids.
double gatt(const AngWds& a, double wa, double te) {
  // A negative te skips the exponential, and so does a zero time constant, which would otherwise
  // divide by zero. With nsinus 2 the terms are cos(wa + phase0) and cos(2wa + phase1).
  double angle = a.expn[2];
  if (te >= 0 && a.expn[1] != 0) angle += a.expn[0] * std::exp(-te / a.expn[1]);
  for (int i = 0; i < a.nsinus; ++i) angle += a.sinus[2 * i] * std::cos(double(i + 1) * wa + a.sinus[2 * i + 1]);
  for (int k = 0; k < a.nmsin; ++k) {
    const MonoSin& m = a.msin[k];
    angle += m.sinus[0] * std::pow(wa - m.sinus[2], m.mord) * std::cos(m.ord * wa + m.sinus[1]);
  }
  return angle;
}

void gvar_compute() {
  Gvar& s = gvar;
  const GvarNavigate& n = s.nav;
  double lam = n.reflon, r = n.refdis, phi = n.reflat, psi = n.refyaw;
  double roll = n.ratrol, pitch = n.ratptc, yaw = n.ratyaw;
  s.rma = s.pma = 0;
  // t is in minutes since the epoch. w is the orbit angle it gives at kOrbitRate.
  double t = n.imgtim - n.epoch;
  if (s.imc == 1) {
    double w = kOrbitRate * t;
    double sw = std::sin(w), cw = std::cos(w);
    double s1 = std::sin(0.927 * w), c1 = std::cos(0.927 * w);
    double s2 = std::sin(2.0 * w), c2 = std::cos(2.0 * w);
    double s3 = std::sin(1.9268 * w), c3 = std::cos(1.9268 * w);
    const double* L = n.ldr;
    // With imc 1 the reference longitude, radius, latitude and yaw are replaced by their series in
    // w.
    lam = n.reflon + L[0] + (L[1] + L[2] * w) * w +
          2.0 * ((L[12] * cw + L[11] * sw) * w + L[9] * s1 + L[10] * c1 + L[3] * sw + L[4] * cw + L[5] * s2 +
                 L[6] * c2 + L[7] * s3 + L[8] * c3);
    const double* Rd = n.rddr;
    r = Rd[0] + Rd[1] * cw + Rd[2] * sw + Rd[3] * c2 + Rd[4] * s2 + Rd[5] * c3 + Rd[6] * s3 + Rd[7] * c1 +
        Rd[8] * s1 + w * (Rd[9] * cw + Rd[10] * sw);
    const double* G = n.dgl;
    double g = G[0] + G[1] * cw + G[2] * sw + G[3] * c2 + G[4] * s2 + w * (G[5] * cw + G[6] * sw) + G[7] * c1 +
               G[8] * s1;
    // g(1 + g^2 / 6) is the first two terms of the arcsine series, applied to the latitude and yaw
    // sums.
    phi = g * (1.0 + g * g / 6.0);
    const double* D = n.doy;
    double y = D[0] + D[1] * sw + D[2] * cw + D[3] * s2 + D[4] * c2 + w * (D[5] * sw + D[6] * cw) + D[7] * s1 +
               D[8] * c1;
    psi = y * (1.0 + y * y / 6.0);
  }

  double sl = std::sin(phi), sy = std::sin(psi);
  // The sum is capped at 1 so that cosi stays real. u falls back to 0 when both sines are 0, where
  // atan2 has no direction.
  double sin2i = std::min(1.0, sy * sy + sl * sl);
  double cosi = std::sqrt(1.0 - sin2i), sini = std::sqrt(sin2i);
  double u = (sl == 0 && sy == 0) ? 0.0 : std::atan2(sl, sy);
  double asc = lam - u;
  double su = std::sin(u), cu = std::cos(u), sa = std::sin(asc), ca = std::cos(asc);
  // sublat is geodetic: the kC2 factor turns the geocentric tangent. sublon follows from the node
  // and the argument u.
  s.sublat = std::atan(kC2 * std::tan(phi));
  s.sublon = asc + std::atan2(su * cosi, cu);
  double* b = s.b;
  b[0] = -ca * su - cu * sa * cosi;
  b[1] = -sa * sini;
  b[2] = su * sa * cosi - cu * ca;
  b[3] = cu * ca * cosi - su * sa;
  b[4] = ca * sini;
  b[5] = -sa * cu - su * ca * cosi;
  b[6] = sini * cu;
  b[7] = -cosi;
  b[8] = -std::sin(phi);
  double R = (r + kNomRadius) / kEqRad;
  // The satellite sits opposite the third column of b, at distance R earth radii.
  s.xs[0] = -b[2] * R;
  s.xs[1] = -b[5] * R;
  s.xs[2] = -b[8] * R;
  s.q3 = s.xs[0] * s.xs[0] + s.xs[1] * s.xs[1] + kC2 * s.xs[2] * s.xs[2] - 1.0;

  if (s.imc == 1) {
    // The attitude series run on their own angle wa = solinc * t, and their exponentials on time
    // since exptim. The imc offsets are added after the series.
    double wa = n.solinc * t;
    double te = t - n.exptim;
    roll += gatt(n.raawds, wa, te);
    pitch += gatt(n.paawds, wa, te);
    yaw += gatt(n.yaawds, wa, te);
    s.rma = float(gatt(n.rmawds, wa, te));
    s.pma = float(gatt(n.pmawds, wa, te));
    roll += n.imcrol;
    pitch += n.imcptc;
    yaw += n.imcyaw;
  }
  // Instrument to earth: b times the small-angle attitude rotation.
  double M[9] = {1.0 - (yaw * yaw + pitch * pitch) / 2.0, -yaw, pitch,
                 pitch * roll + yaw, 1.0 - (roll * roll + yaw * yaw) / 2.0, -roll,
                 roll * yaw - pitch, pitch * yaw + roll, 1.0 - (roll * roll + pitch * pitch) / 2.0};
  // This is a row-major 3x3 product: bt = b * M.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      s.bt[3 * i + j] = b[3 * i] * M[j] + b[3 * i + 1] * M[3 + j] + b[3 * i + 2] * M[6 + j];
  s.ready = true;
}

uint32_t bcd(uint32_t word, int shift, int digits) {
  uint32_t v = 0;
  // `digits` 4-bit digits are read from bit `shift` upward, most significant first. Word 0x1234
  // with shift 0 and 4 digits gives 1234.
  for (int i = digits - 1; i >= 0; --i) v = v * 10 + ((word >> (shift + 4 * i)) & 0xf);
  return v;
}

bool read_be32(FILE* file, uint32_t* word) {
  uint8_t raw[4];
  if (fread(raw, 1, 4, file) != 4) return false;
  *word = get_be32(raw);
  return true;
}

bool skip_bytes(FILE* file, long n) {
  // Bytes are read and discarded in 256-byte chunks, so skipping also works on streams that cannot
  // seek. The result is false on a short read.
  uint8_t sink[256];
  while (n > 0) {
    size_t take = size_t(std::min<long>(n, long(sizeof(sink))));
    if (fread(sink, 1, take, file) != take) return false;
    n -= long(take);
  }
  return true;
}

bool read_gould(FILE* file, double* out, int n) {
  // Reading stops at the first short read. The remaining values keep what they held.
  for (int i = 0; i < n; ++i)
    if (!area_nav::fread_gould_float(file, out + i)) return false;
  return true;
}

bool read_series(FILE* file, AngWds* a) {
  // The file layout is the one gatt_init reads from words: 3 floats, a count, 30 floats, a count,
  // then four groups of two integers and three floats.
  uint32_t w = 0;
  if (!read_gould(file, a->expn, 3) || !read_be32(file, &w)) return false;
  a->nsinus = std::clamp(int(int32_t(w)), 0, 15);
  if (!read_gould(file, a->sinus, 30) || !read_be32(file, &w)) return false;
  a->nmsin = std::clamp(int(int32_t(w)), 0, 4);
  for (MonoSin& m : a->msin) {
    uint32_t o = 0, mo = 0;
    if (!read_be32(file, &o) || !read_be32(file, &mo) || !read_gould(file, m.sinus, 3)) return false;
    m.ord = int32_t(o);
    m.mord = int32_t(mo);
  }
  return true;
}

}  // namespace

// ------------------------------------------------------------- entries ----

int AREA_init(const MC_area* area) {
  // The result is 0 in every case. Without a directory block nothing changes, including the
  // previous image's navigation.
  if (!area || !area->dir) return 0;
  const MC_area_dir& d = *area->dir;
  // The blocks are plain 32-bit words: their bytes are their content.
  nav_source.assign(1, uint8_t('A'));
  // The key begins with 'A', then the directory words and the raw navigation blocks. Any change in
  // them gives a different AREA_nav_key.
  for (int32_t w : {d.lcor, d.ecor, int32_t(d.lres), int32_t(d.eres), int32_t(d.startscan)})
    append_bytes(nav_source, w);
  if (area->navg) append_bytes(nav_source, *area->navg);
  if (area->navgv) append_bytes(nav_source, *area->navgv);
  nav_lcor = d.lcor;
  nav_ecor = d.ecor;
  // A zero or negative resolution becomes 1, so AREA_line_elem never divides by zero.
  nav_lres = d.lres > 0 ? double(d.lres) : 1.0;
  nav_eres = d.eres > 0 ? double(d.eres) : 1.0;
  if (area->navg) {
    image_type = 1;
    goes_init(area);
  } else if (area->navgv) {
    image_type = 2;
    const MC_nav_gvar& b = *area->navgv;
    Gvar& s = gvar;
    s = Gvar{};
    GvarNavigate& n = s.nav;
    memcpy(n.sttype, b.sttype, 4);
    n.idntfr = b.idntfr;
    n.imcact = b.imcact;
    n.reflon = b.reflon * 1e-7;
    n.refdis = b.refdis * 1e-7;
    n.reflat = b.reflat * 1e-7;
    n.refyaw = b.refyaw * 1e-7;
    n.ratrol = b.ratrol * 1e-7;
    n.ratptc = b.ratptc * 1e-7;
    n.ratyaw = b.ratyaw * 1e-7;
    uint32_t et[2] = {uint32_t(b.etime[0]), uint32_t(b.etime[1])};
    n.epoch = area_nav::time50(et);
    n.edtime = b.edtime * 1e-2;
    n.imcrol = b.imcrol * 1e-7;
    n.imcptc = b.imcptc * 1e-7;
    n.imcyaw = b.imcyaw * 1e-7;
    for (int i = 0; i < 13; ++i) n.ldr[i] = b.ldr[i] * 1e-7;
    for (int i = 0; i < 11; ++i) n.rddr[i] = b.rddr[i] * 1e-7;
    for (int i = 0; i < 9; ++i) n.dgl[i] = b.dgl[i] * 1e-7;
    for (int i = 0; i < 9; ++i) n.doy[i] = b.doy[i] * 1e-7;
    n.solinc = b.solinc * 1e-7;
    n.exptim = b.exptim * 1e-2;
    gatt_init(b.raawds, &n.raawds);
    gatt_init(b.paawds, &n.paawds);
    gatt_init(b.yaawds, &n.yaawds);
    gatt_init(b.rmawds, &n.rmawds);
    gatt_init(b.pmawds, &n.pmawds);
    n.imgtim = area_nav::timex(1900 + b.imgday / 1000, b.imgday % 1000, b.imgtm / 10000000,
                               (b.imgtm % 10000000) / 100000, (b.imgtm % 100000) / 1000.0);
    // Anything but the sounder's code is taken as the imager.
    s.instr = b.imgsnd == 2 ? 1 : 0;
    n.imgsnd = s.instr;
    // set_gvar_con has to run before GVAR_init, and the per-instrument bounds must be in place
    // before any transform reads them.
    area_nav::set_gvar_con(s.instr, b.iofnc, b.iofni, b.iofec, b.iofei);
    s.imc = (b.imcact & 0x80) ? 0 : 1;
    GVAR_init();
  } else {
    image_type = 0;
  }
  return 0;
}

int AREA_get_image_type() { return image_type; }

// After the reset, navigation compares unequal to every earlier key, and AREA_tran does nothing
// until the next AREA_init or GVAR_read.
void AREA_reset() {
  unique_nav_source('R');
  image_type = 0;
  nav_lcor = nav_ecor = 0.0;
  nav_lres = nav_eres = 1.0;
  goes = Goes{};
  gvar = Gvar{};
}

int AREA_tran(int dir, float* lat, float* lon, float* line, float* elem) {
  // A null pointer, or an image type that is neither 1 nor 2, returns 0 without writing any
  // output.
  if (!lat || !lon || !line || !elem) return 0;
  if (image_type == 1) return goes_tran(dir, lat, lon, line, elem);
  if (image_type != 2) return 0;
  switch (dir) {
    case 1: return area_nav::sat2earth(*line, *elem, lat, lon);
    case 2: return area_nav::earth2sat(*lat, *lon, line, elem);
    // dir 3 gives only the sub-satellite point in degrees. line and elem are left as they were.
    case 3:
      *lat = float(gvar.sublat / kDeg);
      *lon = float(gvar.sublon / kDeg);
      return 0;
    default: return 0;
  }
}

int AREA_line_elem(int dir, float line, float elem, float* line_out, float* elem_out) {
  if (!line_out || !elem_out) return 0;
  if (dir == 1) {
    *line_out = float(nav_lcor + nav_lres * double(line));
    *elem_out = float(nav_ecor + nav_eres * double(elem));
  } else {
    *line_out = float((double(line) - nav_lcor) / nav_lres);
    *elem_out = float((double(elem) - nav_ecor) / nav_eres);
  }
  return 0;
}

void AREA_nav_key(std::vector<uint8_t>* key) {
  *key = nav_source;
  append_bytes(*key, image_type);
  for (double v : {nav_lcor, nav_ecor, nav_lres, nav_eres}) append_bytes(*key, v);
}

int AREA_set_res(float lcor, float ecor, float lres, float eres) {
  nav_lcor = lcor;
  nav_ecor = ecor;
  // Only zero becomes 1 here. Negative resolutions pass, unlike in AREA_init.
  nav_lres = lres != 0 ? lres : 1.0;
  nav_eres = eres != 0 ? eres : 1.0;
  return 0;
}

int GVAR_init() {
  gvar_compute();
  return 0;
}

int GVAR_read(FILE* file) {
  if (!file) return 0;
  // The start offset lets the parsed bytes be read back at the end as the source of the key.
  const off_t start = ftello(file);
  // The unique key is set before parsing, so an early return still leaves a key that matches no
  // earlier navigation.
  unique_nav_source('U');
  Gvar& s = gvar;
  s = Gvar{};
  GvarNavigate& n = s.nav;
  uint32_t w[2];
  // The layout is: 90 bytes skipped, one satellite-id byte, 29 skipped, then the two BCD words of
  // the image time.
  if (!skip_bytes(file, 90)) return 0;
  int id = fgetc(file);
  // Without the id byte or the first time word the result is 0. Once they are read, the result is
  // 1, even when later fields run short.
  if (id == EOF || !skip_bytes(file, 29) || !read_be32(file, &w[0])) return 0;
  s.sat_id = id;
  bool ok = read_be32(file, &w[1]);
  n.imgtim = area_nav::time50(w);
  char sttype[4] = {0, 0, 0, 0};
  ok = ok && skip_bytes(file, 240) && fread(sttype, 1, 4, file) == 4 && skip_bytes(file, 12);
  memcpy(n.sttype, sttype, 4);
  double v[7] = {};
  ok = ok && read_gould(file, v, 7);
  n.reflon = v[0];
  n.refdis = v[1];
  n.reflat = v[2];
  n.refyaw = v[3];
  n.ratrol = v[4];
  n.ratptc = v[5];
  n.ratyaw = v[6];
  ok = ok && read_be32(file, &w[0]) && read_be32(file, &w[1]);
  n.epoch = area_nav::time50(w);
  double e[4] = {};
  ok = ok && read_gould(file, e, 4) && read_gould(file, n.ldr, 13) && read_gould(file, n.rddr, 11) &&
       read_gould(file, n.dgl, 9) && read_gould(file, n.doy, 9) && read_gould(file, &n.solinc, 1) &&
       read_gould(file, &n.exptim, 1);
  n.edtime = e[0];
  n.imcrol = e[1];
  n.imcptc = e[2];
  n.imcyaw = e[3];
  ok = ok && read_series(file, &n.raawds) && read_series(file, &n.paawds) && read_series(file, &n.yaawds) &&
       read_series(file, &n.rmawds) && read_series(file, &n.pmawds);
  if (!ok) MESS_print(MESS_WARN, "GVAR_read: Navigation block ends early\n");
  // GVARCON as "a,c" overrides the elevation and scan increments. Both numbers must parse,
  // otherwise the defaults stay.
  int elev_incs = 3487, scan_incs = 3068;
  if (const char* env = getenv("GVARCON")) {
    int a = 0, c = 0;
    if (sscanf(env, "%d,%d", &a, &c) == 2) {
      elev_incs = a;
      scan_incs = c;
    }
  }
  // The source of this navigation: the bytes just parsed and the constants.
  const off_t end = ftello(file);
  std::vector<uint8_t> raw(start >= 0 && end > start && end - start < (1 << 20) ? size_t(end - start) : 0);
  if (!raw.empty() && pread(fileno(file), raw.data(), raw.size(), start) == ssize_t(raw.size())) {
    nav_source.assign(1, uint8_t('U'));
    nav_source.insert(nav_source.end(), raw.begin(), raw.end());
    append_bytes(nav_source, elev_incs);
    append_bytes(nav_source, scan_incs);
  }
  s.instr = 0;
  // The imager gets 4 elevation cycles and 2 scan cycles together with the increments above.
  area_nav::set_gvar_con(0, 4, elev_incs, 2, scan_incs);
  s.imc = 1;
  GVAR_init();
  image_type = 2;
  return 1;
}

// ------------------------------------------------------------- helpers ----

namespace area_nav {

// The result is in minutes. From 90001 at 0 h to 90002 at 1.5 h gives 90 + 1440 = 1530.
double timdif(long date1, double time1, long date2, double time2) {
  return (time2 - time1) * 60.0 + 1440.0 * double(numdy(date1, date2));
}

long numdy(long date1, long date2) {
  // Dates are YYDDD. From 99365 to 00001: the 2000 and 1999 year starts differ by 365, so the
  // result is 365 + 1 - 365 = 1.
  long y1 = full_year(date1 / 1000), y2 = full_year(date2 / 1000);
  return days_before_year(y2) + date2 % 1000 - days_before_year(y1) - date1 % 1000;
}

int numyr(int year) { return year_length(full_year(year)); }

long mdcon(int kind, long date) {
  static const int before[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  // kind 1 turns YYMMDD into YYDDD: 960315 gives 59 + 1 (a leap year past February) + 15 = 96075.
  // Otherwise YYDDD becomes YYMMDD, so 96075 gives 960315. The month and the day number are
  // clamped into range.
  if (kind == 1) {
    long yy = date / 10000;
    int mm = std::clamp(int((date / 100) % 100), 1, 12);
    long dd = date % 100;
    int leap = numyr(int(yy)) == 366 && mm > 2 ? 1 : 0;
    return yy * 1000 + before[mm - 1] + leap + dd;
  }
  long yy = date / 1000;
  bool leap = numyr(int(yy)) == 366;
  int ddd = std::clamp(int(date % 1000), 1, leap ? 366 : 365);
  int mm = 12;
  while (mm > 1 && ddd <= before[mm - 1] + (leap && mm > 2 ? 1 : 0)) --mm;
  int dd = ddd - before[mm - 1] - (leap && mm > 2 ? 1 : 0);
  return yy * 10000 + mm * 100 + dd;
}

double int2deg(int32_t packed) {
  int64_t a = packed < 0 ? -int64_t(packed) : int64_t(packed);
  // The packed form is degrees (or hours) times 10000, plus minutes times 100, plus seconds.
  // 1234530 gives 123 + 45/60 + 30/3600 = 123.7583.
  double v = double(a / 10000) + double((a / 100) % 100) / 60.0 + double(a % 100) / 3600.0;
  return packed < 0 ? -v : v;
}

int32_t deg2int(double value) {
  // Adding half a second before truncating rounds to the nearest second, so 123.75833 packs to
  // 1234530.
  double a = std::fabs(value) + 0.000138888;
  if (!(a < 200000.0)) a = 200000.0;  // keeps absurd angles inside 32 bits
  int32_t d = int32_t(a);
  double m = (a - d) * 60.0;
  int32_t mm = int32_t(m);
  int32_t ss = int32_t((m - mm) * 60.0);
  int32_t packed = d * 10000 + mm * 100 + ss;
  return value < 0 ? -packed : packed;
}

double geolat(int kind, double lat) {
  double r2 = kAxisRatio * kAxisRatio;
  double t = std::tan(lat * kDeg);
  // kind 1 turns geodetic latitude into geocentric by multiplying the tangent by (b/a)^2. Any
  // other kind divides, giving the inverse.
  return (kind == 1 ? std::atan(t * r2) : std::atan(t / r2)) / kDeg;
}

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
double rnd(double value) { return value >= 0 ? std::floor(value + 0.5) : -std::floor(-value + 0.5); }

int set_gvar_con(int instr, int elev_cycles, int elev_incs, int scan_cycles, int scan_incs) {
  Gvar& s = gvar;
  // Both instruments return to their defaults first. An invalid instr returns -1 after that reset,
  // and any zero argument keeps the defaults.
  s.con[0] = kInstrDefaults[0];
  s.con[1] = kInstrDefaults[1];
  if (instr != 0 && instr != 1) return -1;
  if (elev_cycles && elev_incs && scan_cycles && scan_incs) {
    InstrumentConst& c = s.con[instr];
    if (instr == 0)
      c.elev_bnds = (elev_incs + double(c.inc_max) * elev_cycles) * c.elev_inc;
    else
      c.elev_bnds = (double(c.inc_max) * (9 - elev_cycles) - elev_incs) * c.elev_inc;
    c.scan_bnds = (scan_incs + double(c.inc_max) * scan_cycles) * c.scan_inc;
  }
  return 0;
}

double elev_bound(int instr) { return gvar.con[instr ? 1 : 0].elev_bnds; }
double scan_bound(int instr) { return gvar.con[instr ? 1 : 0].scan_bnds; }

double elev_line(int instr, double line) {
  const InstrumentConst& c = gvar.con[instr ? 1 : 0];
  return c.elev_bnds - c.elev_dln * (line - c.detector_centre);
}

double scan_angle(int instr, double pixel) {
  const InstrumentConst& c = gvar.con[instr ? 1 : 0];
  // Pixel 1 is at -scan_bnds, and the scan angle grows by scan_pix per pixel.
  return c.scan_pix * (pixel - 1.0) - c.scan_bnds;
}

void elev_scan2line_pix(int instr, double elev, double scan, double* line, double* pixel) {
  // This inverts elev_line and scan_angle exactly, so a round trip returns the same line and
  // pixel.
  const InstrumentConst& c = gvar.con[instr ? 1 : 0];
  *line = (c.elev_bnds - elev) / c.elev_dln + c.detector_centre;
  *pixel = (c.scan_bnds + scan) / c.scan_pix + 1.0;
}

// Unlike the functions above, these take the instrument from gvar.instr.
double elev_delta() { return gvar.con[gvar.instr].elev_dln; }
double scan_delta() { return gvar.con[gvar.instr].scan_pix; }

int lpoint(double elev, double scan, double* lat, double* lon) {
  const Gvar& s = gvar;
  // The elevation and scan angles are corrected by the rma and pma terms before the direction g is
  // built in instrument axes.
  double a = elev - (std::tan(scan) + 1.0 / std::cos(scan)) * s.pma * std::sin(elev) -
             (1.0 - std::cos(elev) / std::cos(scan)) * s.rma;
  double z = scan + s.rma * std::sin(elev);
  double g[3] = {std::sin(z), -std::cos(z) * std::sin(a), std::cos(z) * std::cos(a)};
  const double* bt = s.bt;
  double u[3];
  for (int i = 0; i < 3; ++i) u[i] = bt[3 * i] * g[0] + bt[3 * i + 1] * g[1] + bt[3 * i + 2] * g[2];
  // The ray xs + h u meets the ellipsoid with z weighted by kC2, which gives q1 h^2 + 2 q2 h + q3
  // = 0.
  double q1 = u[0] * u[0] + u[1] * u[1] + kC2 * u[2] * u[2];
  double q2 = s.xs[0] * u[0] + s.xs[1] * u[1] + kC2 * s.xs[2] * u[2];
  double d = q2 * q2 - q1 * s.q3;
  // A discriminant within 1e-9 of zero is taken as a tangent ray. The negated test that follows
  // also rejects NaN.
  if (std::fabs(d) < 1e-9) d = 0;
  if (!(d >= 0) || !(q1 > 0)) {
    *lat = *lon = kMissing;
    return 1;
  }
  // The smaller root is the crossing facing the satellite.
  double h = -(q2 + std::sqrt(d)) / q1;
  double P[3] = {s.xs[0] + h * u[0], s.xs[1] + h * u[1], s.xs[2] + h * u[2]};
  double pn = norm(P);
  double sz = P[2] / pn;
  *lat = std::atan(kC2 * sz / std::sqrt(std::max(1e-30, 1.0 - sz * sz)));
  *lon = std::atan2(P[1], P[0]);
  return 0;
}

int gpoint(double lat, double lon, double* elev, double* scan) {
  const Gvar& s = gvar;
  double sl = std::sin(lat);
  double w1 = kC4 * sl * sl;
  // The geodetic latitude becomes a geocentric point on the ellipsoid in earth radii, through
  // short series in the constants.
  double sp = ((0.375 * w1 - 0.5) * w1 + 1.0) * sl / kC2;
  double w2 = kC3 * sp * sp;
  double k = (0.375 * w2 - 0.5) * w2 + 1.0;
  double slat = sp * k;
  double clat = std::sqrt(std::max(0.0, 1.0 - sp * sp)) * k;
  double slon, clon;
  sincos(lon, &slon, &clon);
  double f[3] = {clat * clon, clat * slon, slat};
  double ft[3] = {f[0] - s.xs[0], f[1] - s.xs[1], f[2] - s.xs[2]};
  // A positive product of the surface normal (z weighted by kC2) with the vector from the
  // satellite means the point faces away. It is then hidden.
  if (kC2 * slat * ft[2] + f[0] * ft[0] + f[1] * ft[1] > 0) {
    *elev = *scan = kMissing;
    return 1;
  }
  const double* bt = s.bt;
  // Multiplying by the transpose of bt takes the line of sight into instrument axes.
  double u0 = bt[0] * ft[0] + bt[3] * ft[1] + bt[6] * ft[2];
  double u1 = bt[1] * ft[0] + bt[4] * ft[1] + bt[7] * ft[2];
  double u2 = bt[2] * ft[0] + bt[5] * ft[1] + bt[8] * ft[2];
  // z = atan(tz) and a = -atan(ta): their cosines, sines and the tangent
  // follow from tz and ta without further trigonometry.
  const double tz = u0 / std::sqrt(u2 * u2 + u1 * u1);
  const double ta = u1 / u2;
  const double z = std::atan(tz);
  const double a = -std::atan(ta);
  double cos_a = 1.0 / std::sqrt(1.0 + ta * ta), sin_a = -ta * cos_a;
  // When u2 is 0, ta is infinite and sin_a would be NaN, so the trigonometric form is used
  // instead.
  if (!std::isfinite(sin_a)) {
    cos_a = std::cos(a);
    sin_a = std::sin(a);
  }
  const double sec_z = std::sqrt(1.0 + tz * tz);
  *elev = a + s.rma * (1.0 - cos_a * sec_z) + s.pma * sin_a * (sec_z + tz);
  *scan = z - s.rma * sin_a;
  return 0;
}

int sat2earth(float line, float pixel, float* lat, float* lon) {
  double l = line, p = pixel;
  if (gvar.instr == 1) {
    l = (l + 9.0) / 10.0;
    p = (p + 9.0) / 10.0;
  }
  double rlat, rlon;
  if (lpoint(elev_line(gvar.instr, l), scan_angle(gvar.instr, p), &rlat, &rlon) != 0) {
    *lat = *lon = kMissing;
    return -1;
  }
  *lat = float(rlat / kDeg);
  *lon = float(rlon / kDeg);
  return 0;
}

int earth2sat(float lat, float lon, float* line, float* pixel) {
  // The negated range test also catches a NaN latitude. Both outputs get kMissing and the result
  // is -1.
  if (!(lat >= -90.0f && lat <= 90.0f) || !std::isfinite(lon)) {
    *line = *pixel = kMissing;
    return -1;
  }
  double elev, scan;
  if (gpoint(lat * kDeg, lon * kDeg, &elev, &scan) != 0 || !std::isfinite(elev) || !std::isfinite(scan)) {
    *line = *pixel = kMissing;
    return -1;
  }
  double l, p;
  elev_scan2line_pix(gvar.instr, elev, scan, &l, &p);
  if (gvar.instr == 1) {
    l = 10.0 * l - 9.0;
    p = 10.0 * p - 9.0;
  }
  *line = float(l);
  *pixel = float(p);
  return 0;
}

double gould_float(uint32_t word) {
  // A negative value is stored as the two's complement of the whole word. The rest is a 7-bit
  // excess-64 hex exponent and a 24-bit fraction. 0x41100000 gives 1/16 * 16 = 1.0.
  bool negative = word & 0x80000000u;
  if (negative) word = ~word + 1u;
  int exponent = int((word >> 24) & 0x7f) - 64;
  double fraction = double(word & 0x00ffffffu) / 16777216.0;
  double v = fraction * std::pow(16.0, exponent);
  return negative ? -v : v;
}

int fread_gould_float(FILE* file, double* value) {
  uint32_t w;
  if (!read_be32(file, &w)) return 0;
  *value = gould_float(w);
  return 1;
}

double time50(const uint32_t words[2]) {
  // The year takes 4 BCD digits from bit 16 and the day 3 from bit 4. The hour's tens digit ends
  // word 0 and its units digit starts word 1, followed by minute, second and millisecond.
  int year = int(bcd(words[0], 16, 4));
  int day = int(bcd(words[0], 4, 3));
  int hour = int(bcd(words[0], 0, 1)) * 10 + int(bcd(words[1], 28, 1));
  int minute = int(bcd(words[1], 20, 2));
  int second = int(bcd(words[1], 12, 2));
  int milli = int(bcd(words[1], 0, 3));
  return timex(year, day, hour, minute, second + milli / 1000.0);
}

double timex(int year, int day, int hour, int minute, double seconds) {
  long y = year;
  // The day count follows the Gregorian calendar: day 1 of 2000 comes one day after day 365 of
  // 1999. The results enter this file only as differences.
  long D = ((y + 4799) * 1461) / 4 + day - ((y + 4899) / 100 * 3) / 4 - 2465022;
  return 1440.0 * double(D) + 60.0 * hour + minute + seconds / 60.0;
}

}  // namespace area_nav

// ------------------------------------------------------ image domains ----

namespace {

// 1 locates images through satellite navigation, and 0 through their domain. Each domain
// computation below sets it.
int tran_sat = 1;
// When set, GOES and GVAR images also get tran_sat 0.
int tran_zor_requested = 0;

// Saves the projection module's current domain and puts it back, so that
// deriving an image's domain leaves the plot's projection alone.
class SavedProjection {
 public:
  // MAP_domain calls while deriving a domain change the current projection. The destructor puts
  // back the saved one, and copying is deleted so the restore happens once.
  SavedProjection() { MAP_get_domain(&saved_); }
  ~SavedProjection() { MAP_domain(&saved_); }
  SavedProjection(const SavedProjection&) = delete;
  SavedProjection& operator=(const SavedProjection&) = delete;

 private:
  Domain saved_;
};

// Stored-pixel centre of the image (rows and columns from 0) in satellite
// coordinates.
void image_centre(const IMG_report* image, float* line, float* elem) {
  // Rows and columns count from 0, so a height of 480 gives row 239.5 before the affine map.
  AREA_line_elem(1, float(image->height - 1) / 2.0f, float(image->width - 1) / 2.0f, line, elem);
}

// Centre and spacing of a projection grid whose satellite coordinates are
// (line - pole_line) * s and (elem - pole_elem) * s from the projection
// origin; image lines run southward, hence the negated y.
void grid_from_origin(IMG_report* image, double pole_line, double pole_elem, double s) {
  // MAP_untran works through the current projection, so MAP_domain must already hold this image's
  // projection. The spacing is s per satellite unit, times the stored resolution.
  Domain& dom = image->domain;
  float lc, ec;
  image_centre(image, &lc, &ec);
  float x = float((ec - pole_elem) * s), y = float((lc - pole_line) * s);
  dom.dx = float(nav_eres * s);
  dom.dy = float(nav_lres * s);
  MAP_untran(x, -y, &dom.clat, &dom.clon);
}

double scaled(int32_t value, int32_t decimals) {
  // Zero decimals means 4, and the clamp keeps the power of ten finite: 450000 with 0 gives 45.0.
  if (decimals == 0) decimals = 4;
  decimals = std::clamp(decimals, -9, 9);
  return value / std::pow(10.0, decimals);
}

bool nav_is(const char* type, const char* name) { return strcmp(type, name) == 0; }

// Satellite view ("GOES"): centre and spacing measured through the
// navigation over ten stored pixels around the image centre.
void goes_domain(IMG_report* image) {
  // The AREA_init navigation must be current. The spacing is measured per stored pixel because
  // step moves by stored rows and columns.
  Domain& dom = image->domain;
  float lc, ec, lat, lon;
  image_centre(image, &lc, &ec);
  if (AREA_tran(1, &lat, &lon, &lc, &ec) != 0) {
    MESS_print(MESS_WARN, "AREA_calc_domain: Image centre is off the earth: the image has no domain\n");
    DOM_init(&dom);
    SAT_set_tran_sat(0);
    return;
  }
  dom.clat = lat;
  dom.clon = lon;
  float x0, y0, x1, y1;
  MAP_tran(lat, lon, &x0, &y0);
  float cr = float(image->height - 1) / 2.0f, cc = float(image->width - 1) / 2.0f;
  // Ten stored elements to the left, ten lines below; the other side when
  // that point is off the earth.
  auto step = [&](float row, float col, float* x, float* y) {
    float l, e, la, lo;
    AREA_line_elem(1, row, col, &l, &e);
    // A step counts only when the point is on the earth and MAP_tran reports 1 for it.
    return AREA_tran(1, &la, &lo, &l, &e) == 0 && MAP_tran(la, lo, x, y) == 1;
  };
  // When both sides fail, dx (and likewise dy) keeps the value it had before.
  if (step(cr, cc - 10, &x1, &y1)) dom.dx = (x0 - x1) / 10.0f;
  else if (step(cr, cc + 10, &x1, &y1)) dom.dx = (x1 - x0) / 10.0f;
  if (step(cr + 10, cc, &x1, &y1)) dom.dy = (y0 - y1) / 10.0f;
  else if (step(cr - 10, cc, &x1, &y1)) dom.dy = (y1 - y0) / 10.0f;
}

void print_domain(const Domain* dom) {
  MESS_print(MESS_OUT2, "Image domain: ");
  DOM_print(MESS_OUT2, dom);
}

}  // namespace

int SAT_set_tran_sat(int on) {
  tran_sat = on ? 1 : 0;
  return 0;
}

int SAT_get_tran_sat() { return tran_sat; }

int SAT_set_tran_zor_requested(int on) {
  tran_zor_requested = on ? 1 : 0;
  return 0;
}

// The "grid_domain" resource, when set and valid, replaces the derived
// domain (and the image is then located through it). False when it is not
// set or cannot be decoded (the latter with a warning).
static bool take_grid_domain(const char* fn, Domain* dom) {
  // The check comes before any navigation, so a valid grid_domain overrides every type, GVAR
  // included.
  const char* grid = RES_get("grid_domain");
  if (!grid || !*grid) return false;
  Domain given;
  if (DOM_decode(grid, &given) == 1) {
    *dom = given;
    SAT_set_tran_sat(0);
    return true;
  }
  MESS_print(MESS_WARN, "%s: Invalid grid_domain \"%s\" ignored\n", fn, grid);
  return false;
}

int AREA_calc_domain(IMG_report* image, const MC_area* area) {
  if (!image || !area || !area->dir) return 0;
  const MC_area_dir& d = *area->dir;
  // The size comes from the directory words: elements give the width and lines the height.
  image->width = int(d.esiz);
  image->height = int(d.lsiz);
  Domain& dom = image->domain;
  DOM_init(&dom);

  if (take_grid_domain("AREA_calc_domain", &dom)) return 0;

  const char* type = area->type;
  const bool satellite = nav_is(type, "GOES") || nav_is(type, "GVAR");
  if (satellite) {
    // Satellite navigation again, even after a projection-type image.
    SAT_set_tran_sat(tran_zor_requested ? 0 : 1);
  } else {
    SAT_set_tran_sat(0);
  }
  if (nav_is(type, "GVAR")) return GVAR_calc_domain(image);

  SavedProjection keep;
  const int32_t* w = nullptr;  // navigation words, word 0 the type
  // The first block present supplies the words, tried in the order navps, nav, navtanc. Every
  // branch that reads w checks it for null.
  if (area->navps) w = reinterpret_cast<const int32_t*>(area->navps.get());
  else if (area->nav) w = reinterpret_cast<const int32_t*>(area->nav.get());
  else if (area->navtanc) w = reinterpret_cast<const int32_t*>(area->navtanc.get());

  if (nav_is(type, "TANC") && w) {
    dom.proj = DOM_LAMB;
    // The words are fixed point: the pole line and element at 1e-4, the spacing at 1e-6, the
    // standard latitude and the west-positive normal longitude at 1e-4 (hence negated).
    dom.plat = float(w[4] / 10000.0);
    dom.plon = float(-w[5] / 10000.0);
    // Both standard parallels are the same latitude.
    dom.param[0] = dom.param[1] = dom.plat;
    dom.nx = image->width;
    dom.ny = image->height;
    MAP_domain(&dom);
    grid_from_origin(image, w[1] / 10000.0, w[2] / 10000.0, w[3] / 1000000.0);
    const uint32_t dbg = MESS_DEBUG;
    // This prints the first four bytes of word 0 as text, the navigation type.
    MESS_print(dbg, "TANC: %.4s\n", reinterpret_cast<const char*>(w));
    MESS_print(dbg, "NPLINE: %d\n", w[1]);
    MESS_print(dbg, "NPELEM: %d\n", w[2]);
    MESS_print(dbg, "STDLAT: %d\n", w[4]);
    MESS_print(dbg, "SPACE: %d\n", w[3]);
    MESS_print(dbg, "NRMLON: %d\n", w[5]);
    return 0;
  }

  if (nav_is(type, "MSAT") && w) {
    dom.proj = DOM_SAT;
    dom.plat = 0.0f;
    dom.plon = float(-w[6] / 10000.0);
    dom.param[0] = 421.64f;
    dom.param[1] = 1.0f;
    dom.ellipse = 1;
    dom.nx = image->width;
    dom.ny = image->height;
    MAP_domain(&dom);
    float lm, em;
    image_centre(image, &lm, &em);
    const double k = 0.0529848;
    float x = float((1250.5 - em / 2.0) * k);
    float y = float((w[5] - ((w[4] + lm / 2.0) - w[3])) * k);
    MAP_untran(x, y, &dom.clat, &dom.clon);
    dom.dx = float(nav_eres * k / 2.0);
    dom.dy = float(nav_lres * k / 2.0);
    print_domain(&dom);
    return 0;
  }

  float P = -9999.0f, L = -9999.0f;
  if (nav_is(type, "GOES")) {
    dom.proj = DOM_SAT;
  } else if (nav_is(type, "PS") && w) {
    dom.proj = DOM_PSTEREO;
    P = float(w[3] / 10000.0);
    L = float(-w[5] / 10000.0);
  } else if (nav_is(type, "MOLL") && w) {
    dom.proj = DOM_MOLL;
    P = 0.0f;
    L = float(-w[4] / 10000.0);
  } else if (nav_is(type, "RECT") && w) {
    dom.proj = DOM_LATLON;
    P = L = 0.0f;
  } else if (nav_is(type, "MERC") && w) {
    dom.proj = DOM_MERC;
    P = 0.0f;
    L = float(-w[5] / 10000.0);
  } else if (nav_is(type, "LAMB") && w) {
    dom.proj = DOM_LAMB;
    P = float(w[11] / 10000.0);
    L = float(-w[6] / 10000.0);
  } else {
    MESS_print(MESS_WARN, "AREA_calc_domain: Navigation type \"%s\" unknown: the image has no domain\n", type);
    SAT_set_tran_sat(0);
    return 0;
  }
  if (dom.proj == DOM_SAT) {
    // The sub-satellite point, whenever the navigation can give it.
    float l = 0, e = 0;
    // With image type 0, AREA_tran returns 0 without writing, so the type is checked as well to
    // mark the sub-satellite point as missing.
    if (AREA_tran(3, &P, &L, &l, &e) != 0 || AREA_get_image_type() == 0) P = L = -9999.0f;
  }
  dom.plat = P;
  dom.plon = L;
  dom.nx = image->width;
  dom.ny = image->height;

  switch (dom.proj) {
    case DOM_PSTEREO: {
      dom.param[0] = P;
      MAP_domain(&dom);
      // A zero word 6 makes the spacing 0 rather than dividing by zero. The domain then has zero
      // dx and dy.
      double s = w[6] != 0 ? w[4] * 63.71 / w[6] : 0.0;
      grid_from_origin(image, w[1], w[2], s);
      const uint32_t dbg = MESS_DEBUG;
      MESS_print(dbg, "PS: %.4s\n", reinterpret_cast<const char*>(w));
      MESS_print(dbg, "NPLINE: %d\n", w[1]);
      MESS_print(dbg, "NPELEM: %d\n", w[2]);
      MESS_print(dbg, "STDLAT: %d\n", w[3]);
      MESS_print(dbg, "SPACE: %d\n", w[4]);
      MESS_print(dbg, "NRMLON: %d\n", w[5]);
      MESS_print(dbg, "EQURAD: %d\n", w[6]);
      MESS_print(dbg, "ECCENT: %d\n", w[7]);
      break;
    }
    case DOM_LATLON: {
      // Line w1 lies at latitude w2, element w3 at longitude w4 (west
      // positive); w5 degrees of latitude per line, w6 of longitude per
      // element; w11-w14 their decimal places (4 when 0). Latitudes
      // decrease down the image.
      MAP_domain(&dom);
      double ref_lat = scaled(w[2], w[11]), ref_lon = -scaled(w[4], w[12]);
      double dlat = scaled(w[5], w[13]), dlon = scaled(w[6], w[14]);
      float lc, ec;
      image_centre(image, &lc, &ec);
      dom.clat = float(ref_lat - (lc - w[1]) * dlat);
      dom.clon = float(ref_lon + (ec - w[3]) * dlon);
      dom.plon = dom.clon;
      dom.dx = float(nav_eres * dlon);
      dom.dy = float(nav_lres * dlat);
      break;
    }
    case DOM_MERC: {
      MAP_domain(&dom);
      double s = w[6] != 0 ? w[4] * 63.713 / w[6] : 0.0;
      grid_from_origin(image, w[1], w[2], s);
      break;
    }
    case DOM_LAMB: {
      dom.param[0] = float(w[3] / 10000.0);
      dom.param[1] = float(w[4] / 10000.0);
      MAP_domain(&dom);
      double s = w[7] != 0 ? w[5] * 63.713 / w[7] : 0.0;
      grid_from_origin(image, w[1], w[2], s);
      break;
    }
    case DOM_MOLL: {
      // Word 14 and a nonzero word 3 choose between the two unit formulas.
      double u = w[14] == 0x4B4D5050 && w[3] != 0 ? (w[6] * 0.7071 / 1000.0) / (w[3] * 380.344) : w[3] * 0.62 / 1000.0;
      MAP_domain(&dom);
      // The unit is per satellite element: the stored resolution is in
      // the centre's satellite coordinates already.
      grid_from_origin(image, w[1], w[2], u);
      dom.plon = L;
      break;
    }
    case DOM_SAT: {
      // The DOM_SAT case needs GOES navigation from AREA_init, image type 1. Without it the image
      // gets no domain.
      if (AREA_get_image_type() != 1) {
        MESS_print(MESS_WARN, "AREA_calc_domain: GOES navigation unusable: the image has no domain\n");
        DOM_init(&dom);
        SAT_set_tran_sat(0);
        return 0;
      }
      MAP_domain(&dom);
      goes_domain(image);
      break;
    }
    default: break;
  }
  print_domain(&dom);
  return 0;
}

int GVAR_calc_domain(IMG_report* image) {
  if (!image) return 0;
  Domain& dom = image->domain;
  DOM_init(&dom);
  if (take_grid_domain("GVAR_calc_domain", &dom)) return 0;
  SavedProjection keep;
  dom.proj = DOM_SAT;
  float l = 0, e = 0;
  if (AREA_get_image_type() == 2) AREA_tran(3, &dom.plat, &dom.plon, &l, &e);
  dom.param[0] = 421.643f;
  dom.param[1] = 1.0f;
  dom.ellipse = 1;
  dom.nx = image->width;
  dom.ny = image->height;
  MAP_domain(&dom);

  float row = float(image->height - 1) / 2.0f, col = float(image->width - 1) / 2.0f;
  float lc, ec, lat = -9999.0f, lon = -9999.0f, x = -9999.0f, y = -9999.0f;
  AREA_line_elem(1, row, col, &lc, &ec);
  MESS_print(MESS_DEBUG, "%f %f %f %f\n", row, col, lc, ec);
  if (AREA_get_image_type() != 2 || AREA_tran(1, &lat, &lon, &lc, &ec) != 0) {
    MESS_print(MESS_WARN, "GVAR_calc_domain: Image centre is off the earth: the image has no domain\n");
    DOM_init(&dom);
    SAT_set_tran_sat(0);
    return 0;
  }
  MAP_tran(lat, lon, &x, &y);
  MESS_print(MESS_DEBUG, "1: %f %f %f %f\n", lat, lon, x, y);
  dom.clat = lat;
  dom.clon = lon;
  // The spacing is the angle per pixel times the resolution, scaled by the same factor as
  // param[0].
  dom.dx = float(421.643 * image->xres * area_nav::scan_delta());
  dom.dy = float(421.643 * image->yres * area_nav::elev_delta());
  print_domain(&dom);
  return 0;
}
