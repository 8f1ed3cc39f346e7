// GeoTIFF pictures: one byte a pixel, indices into a palette, placed on the
// earth by the map domain the picture shows. The coordinate system is that
// of the domain's projection on the map module's sphere (6371.22 km; the
// satellite view on its ellipsoid when the domain says so), the grid the
// domain's: GIS tools put each pixel where the program drew it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Date;
struct Domain;

// The PROJ string of a domain's projection and the affine transform from
// pixel corner (column, row) to its coordinates (GDAL's order) for a grid of
// the domain's nx x ny points. False, with the reason in `why`, for a domain
// no coordinate system describes: gnomonic, the graph types, and satellite
// views in tangent coordinates (no scan angles). The current map domain is
// kept.
bool GEOTIFF_domain_crs(const Domain& domain, std::string* proj, double transform[6], std::string* why);

// Writes `index` (width x height, rows top first) with its palette (red,
// green, blue bytes of each entry, at most 256 entries) as a tiled,
// Deflate-compressed GeoTIFF placed by `domain` (whose nx and ny must be the
// width and height), with `date` (when set) in its date/time tag. The file
// is written under a temporary name beside `name` and renamed onto it once
// complete. Returns 1, or 0 after one message.
int GEOTIFF_write(const char* name, const std::vector<uint8_t>& index, int width, int height,
                  const std::vector<uint8_t>& palette_rgb, const Domain& domain, const Date* date);
