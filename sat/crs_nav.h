// Image pixels located through a coordinate system of PROJ: latitude and
// longitude go through a PROJ pipeline to the image's own coordinates, and
// through the inverse of its affine grid transform to a stored pixel. Used
// for images whose coordinate system is none of the map module's
// projections (UTM, State Plane, any EPSG code), which have no Domain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct IMG_report;

// The pipeline from longitude/latitude in degrees (of the coordinate
// system's own datum, so no datum shift is involved) to the coordinates of
// `crs` (WKT or a PROJ string), in easting/northing order. Empty, with the
// reason in `error`, when PROJ cannot make one.
std::string SAT_crs_pipeline(const char* crs, std::string* error);

// Image positions of n points given by latitude and longitude: line and
// element of the stored pixel array, pixel centres at whole numbers (as the
// remap samples). ok[i] is false where the point has no position (outside
// the coordinate system's area). All points go to PROJ in one call; every
// thread keeps PROJ objects of its own. False when the image's pipeline
// cannot be set up (then no ok[i] is true).
bool SAT_crs_locate(const IMG_report& image, size_t n, const double* lat, const double* lon,
                    float* line, float* elem, uint8_t* ok);

// Latitude and longitude of an image position (line, element as above);
// false when the position has none.
bool SAT_crs_unlocate(const std::string& pipeline, const double transform[6], double line, double elem,
                      double* lat, double* lon);
