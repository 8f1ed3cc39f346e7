// Map projections: one current domain (for each thread: a parallel step's
// workers take their caller's, see MAP_get_state) and the conversions
// between latitude/longitude and projection coordinates (100 km units for the
// earth projections, degrees for latlon), and between projection coordinates
// and grid indices.
//
// Points a projection cannot show give -9999.0 in both outputs and result 0.
// The per-domain constants are computed when the domain, the projection code
// or the projection point changes; the per-point transforms print nothing.
#pragma once

#include <memory>

#include "geo/region.h"

// Projection-coordinate rectangle of the current domain.
struct MAP_limits {
  float x_min = 0.0f;
  float x_max = 0.0f;
  float y_min = 0.0f;
  float y_max = 0.0f;
};

// Makes a copy of `domain` current (missing plat/plon become clat/clon) and
// recomputes the limits. Null clears the domain (code -9999) and returns -1.
int MAP_domain(const Domain* domain);
// Copies the current domain into `out` when given; returns the current domain.
const Domain* MAP_get_domain(Domain* out);
int MAP_proj(int code);
int MAP_coord(float plat, float plon);
int MAP_get_proj();
float MAP_get_clat();
float MAP_get_clon();

// Forward: 1 for a shown point, 0 when the projection cannot show it.
int MAP_tran(float lat, float lon, float* x, float* y);
// Inverse: same results.
int MAP_untran(float x, float y, float* lat, float* lon);
int MAP_tran_center(float* x, float* y);

int MAP_set_limits();
int MAP_get_limits(MAP_limits* out);

// Grid indices (origin upper left, j downwards) to projection coordinates
// and back; an index or coordinate of -9999 gives -9999 outputs and -1.
int MAP_grid_tran(float i, float j, float* x, float* y);
int MAP_grid_untran(float x, float y, float* i, float* j);
// 1 when (x, y) lies within the limits widened by three grid steps.
int MAP_in_grid_domain(float x, float y);

// Projection coordinates of `from` to those of `to`; the current domain is
// kept. Returns 1, or 0 when a transform cannot show the point.
int MAP_domain_tran(const Domain* from, const Domain* to, float x, float y, float* xo,
                    float* yo);
// Map scale factor at a point.
float MAP_factor(float lat, float lon);
// A direction from true north turned into one from the grid's y axis at map
// point (x, y); -9999.0 when it cannot be computed.
float MAP_dir_adj(float dir, float x, float y);

// Back to the start-up state (tests).
void MAP_reset();

// The calling thread's whole projection state (domain, constants, limits),
// for other threads to make their own: the workers of a parallel step then
// project exactly as the thread that started it.
struct MAP_state;
std::shared_ptr<const MAP_state> MAP_get_state();
void MAP_set_state(const MAP_state& state);
