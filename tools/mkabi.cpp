// mkabi: writes a native image file whose domain is the fixed grid of the
// GOES-R series imager (a satellite view in scan angles with the sweep about
// the x axis, as "sat -of img" writes it for a domain such as
// "sat:e:0:-75:421.6416:1:1,0,-75,400,400,0.35,0.35") as an ABI Level 2
// cloud and moisture imagery file (netCDF-4, variable "CMI"). Each pixel
// value becomes the brightness temperature that the ABI reader shows as
// that value again (the temperature scale of AREA infrared images); 0
// becomes the fill value.
//
// With -bands, the file is a multi-band one (variables "CMI_Cnn", as the
// MCMIP product) holding the listed channels, made up from the image for
// the colour composites by the rank q of each pixel's temperature (0 the
// coldest, 1 the warmest of the picture): window channels 200 + 95 q K, the
// colder half cloud with reflectances (channels 1-6) growing towards the
// coldest; the water-vapour channels 8, 9 and 10 see no warmer than an
// upper-air temperature that rises towards the bottom of the picture;
// channel 12 (ozone) is colder than the window over clear ground, the more
// the nearer the top (polar air); channels 11, 14, 15 and 16 differ from
// the window by a few degrees.
//
// -time gives the scan start (YYYY-MM-DDTHH:MM:SS) instead of the input's date.
//
//   mkabi [-bands 1,2,3,8,10,...] [-time START] INPUT.zor OUTPUT.nc
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/mess.h"
#include "geo/maptran.h"
#include "image/img_tool.h"
#include "tests/sat/abi_fixture.h"

namespace {

// Central wavelengths (um) of the 16 channels.
const float kWavelength[17] = {0,    0.47f, 0.64f, 0.865f, 1.378f, 1.61f, 2.25f, 3.90f, 6.19f,
                               6.95f, 7.34f, 8.50f, 9.61f,  10.35f, 11.2f, 12.3f, 13.3f};

// The made-up physical value of channel `c` at row fraction y (0 top, 1
// bottom) of a pixel whose temperature ranks at q (0 coldest, 1 warmest)
// among the picture's pixels.
double band_value(int c, double q, double y) {
  const double t = 200.0 + 95.0 * q;
  // The colder half is cloud; the clear ground is greener towards the top
  // of the picture and bluer (sea) towards the bottom.
  const double cloud = std::pow(std::clamp((0.45 - q) / 0.45, 0.0, 1.0), 1.2);
  switch (c) {
    case 1: return 0.06 + 0.84 * cloud;
    case 2: return 0.03 + 0.10 * (1.0 - y) + 0.85 * cloud;
    case 3: return 0.04 + 0.32 * (1.0 - y) + 0.60 * cloud;
    case 4: return 0.01 + 0.30 * cloud;
    case 5: return 0.06 + 0.50 * cloud;
    case 6: return 0.03 + 0.35 * cloud;
    case 8: return std::min(t, 226.0 + 16.0 * y + 6.0 * q);
    case 9: return std::min(t, 234.0 + 14.0 * y + 7.0 * q);
    case 10: return std::min(t, 240.0 + 14.0 * y + 8.0 * q);
    case 11: return t - 1.5 - 6.0 * (1.0 - q);
    case 12: return t - (5.0 + 30.0 * (1.0 - y)) * q;
    case 14: return t - 0.6;
    case 15: return t - 1.5 + 3.0 * y;
    case 16: return t - 12.0;
    default: return t;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> channels;
  std::string start;
  while (argc >= 5 && std::string(argv[1]) == "-time") {
    start = std::string(argv[2]) + ".0Z";
    argv += 2;
    argc -= 2;
  }
  if (argc >= 5 && std::string(argv[1]) == "-bands") {
    for (const char* p = argv[2]; *p;) {
      char* end;
      const long c = strtol(p, &end, 10);
      if (end == p || c < 1 || c > 16) {
        fprintf(stderr, "mkabi: -bands takes channel numbers 1 to 16 separated by commas\n");
        return 2;
      }
      channels.push_back(int(c));
      p = *end == ',' ? end + 1 : end;
    }
    argv += 2;
    argc -= 2;
  }
  if (argc >= 5 && std::string(argv[1]) == "-time") {
    start = std::string(argv[2]) + ".0Z";
    argv += 2;
    argc -= 2;
  }
  if (argc != 3) {
    fprintf(stderr, "usage: mkabi [-bands 1,2,3,...] [-time START] INPUT.zor OUTPUT.nc\n");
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
  std::vector<double> colder;  // read by the bands' raw functions while writing
  if (!channels.empty()) {
    s.level = 3;
    s.title = "ABI L2 Cloud and Moisture Imagery: Multi-Band";
    s.bands.clear();
    const int ny = image.height;
    // The rank of each display value among the picture's pixels: the share
    // of pixels that are colder (display values fall as the temperature
    // rises, so those shown higher).
    colder.assign(256, 0.0);
    {
      std::vector<double> count(256, 0.0);
      double n = 0;
      for (uint8_t v : image.data)
        if (v != 0) {
          count[v] += 1;
          n += 1;
        }
      double above = 0;
      for (int v = 255; v >= 1; --v) {
        colder[size_t(v)] = n > 0 ? above / n : 0.0;
        above += count[size_t(v)];
      }
    }
    for (int c : channels) {
      abi_fixture::Band b;
      b.channel = c;
      b.wavelength = kWavelength[c];
      b.scale = c <= 6 ? 0.00003f : 0.06145332f;
      b.offset = c <= 6 ? 0.0f : 89.62f;
      b.raw = [&image, &colder, c, ny, sc = b.scale, off = b.offset](int i, int j) -> unsigned {
        const int v = image.data[size_t(j) * size_t(image.bytes_line) + size_t(i)];
        if (v == 0) return 65535;
        const double q = colder[size_t(v)];
        const double value = band_value(c, q, double(j) / double(ny - 1));
        return unsigned(std::clamp(std::floor((value - double(off)) / double(sc) + 0.5), 0.0, 65534.0));
      };
      s.bands.push_back(b);
    }
  }
  if (image.date.year != -9999) {
    char t[40];
    const int y = image.date.year < 100 ? image.date.year + (image.date.year < 50 ? 2000 : 1900) : image.date.year;
    snprintf(t, sizeof t, "%04d-%02d-%02dT%02d:%02d:%02d.0Z", y, image.date.month, image.date.day,
             image.date.hour, image.date.min, image.date.sec < 0 ? 0 : image.date.sec);
    s.start = t;
  }
  if (!start.empty()) s.start = start;
  return abi_fixture::write(argv[2], s) ? 0 : 1;
}
