// mkabi: writes a native image file whose domain is the fixed grid of the
// GOES-R series imager (a satellite view in scan angles with the sweep about
// the x axis, as "sat -of img" writes it for a domain such as
// "sat:e:0:-75:421.6416:1:1,0,-75,400,400,0.35,0.35") as an ABI Level 2
// cloud and moisture imagery file (netCDF-4, variable "CMI"). Each pixel
// value becomes the brightness temperature that the ABI reader shows as
// that value again (the temperature scale of AREA infrared images); 0
// becomes the fill value.
//
//   mkabi INPUT.zor OUTPUT.nc
#include <cmath>
#include <cstdio>
#include <string>

#include "base/mess.h"
#include "geo/maptran.h"
#include "image/img_tool.h"
#include "tests/sat/abi_fixture.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: mkabi INPUT.zor OUTPUT.nc\n");
    return 2;
  }
  IMG_report image;
  if (IMG_read_zor(argv[1], &image, 0) != 1) return 1;
  const Domain& d = image.domain;
  if (d.proj != DOM_SAT || d.param[0] == -9999.0f || d.param[1] != 1.0f || d.param[2] != 1.0f ||
      image.width < 2 || image.height < 2) {
    fprintf(stderr, "mkabi: %s: not on a fixed grid (sat:e:0:LON:DIST:1:1,...)\n", argv[1]);
    return 1;
  }
  MAP_domain(&d);
  MAP_limits lim;
  MAP_get_limits(&lim);
  const double dist = d.param[0];
  abi_fixture::Layout s;
  s.nx = image.width;
  s.ny = image.height;
  s.col0 = s.row0 = 0;
  s.x_scale = float(d.dx / dist);
  s.x_offset = float(lim.x_min / dist);
  s.y_scale = float(-d.dy / dist);
  s.y_offset = float(lim.y_max / dist);
  s.lon0 = d.plon;
  s.title = "ABI L2 Cloud and Moisture Imagery";
  // The packing of channel 13 in the real files (to 341 K). Counts are
  // rounded down, so that the temperature shown truncates to the value.
  abi_fixture::Band& band = s.bands[0];
  band.scale = 0.06145332f;
  band.offset = 89.62f;
  s.bands[0].raw = [&](int i, int j) -> unsigned {
    const int v = image.data[size_t(j) * size_t(image.bytes_line) + size_t(i)];
    if (v == 0) return 65535;
    const double c = v > 175 ? 145.0 - v : (114.0 - v) / 2.0;
    return unsigned(std::floor((c + 273.15 - double(band.offset)) / double(band.scale)));
  };
  if (image.date.year != -9999) {
    char t[40];
    const int y = image.date.year < 100 ? image.date.year + (image.date.year < 50 ? 2000 : 1900) : image.date.year;
    snprintf(t, sizeof t, "%04d-%02d-%02dT%02d:%02d:%02d.0Z", y, image.date.month, image.date.day,
             image.date.hour, image.date.min, image.date.sec < 0 ? 0 : image.date.sec);
    s.start = t;
  }
  return abi_fixture::write(argv[2], s) ? 0 : 1;
}
