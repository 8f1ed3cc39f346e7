// mklrit: wraps a native image file whose domain is a geostationary
// satellite view centred on the sub-satellite point (as "sat -of img" writes
// it for a domain such as "sat:0:-75.2,0,-75.2,400,400,0.3,0.3") into an
// LRIT file of one segment: primary, image structure, navigation
// (GEOS(lon), CFAC, LFAC, COFF, LOFF), annotation, time stamp and segment
// records, then the 8-bit pixels uncompressed, rows from the north: CFAC
// positive (columns go east), LFAC negative (lines go south), COFF and LOFF
// the middle column and line.
//
//   mklrit INPUT.zor OUTPUT.lrit
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "base/mess.h"
#include "image/img_tool.h"

namespace {

constexpr double kSatDistance = 421.61;  // 100 km, as the reader takes it

void put16(std::string& s, uint32_t v) {
  s += char((v >> 8) & 0xff);
  s += char(v & 0xff);
}

void put32(std::string& s, uint32_t v) {
  put16(s, v >> 16);
  put16(s, v & 0xffff);
}

std::string record(int type, const std::string& body) {
  std::string r(1, char(type));
  put16(r, uint32_t(body.size() + 3));
  return r + body;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: mklrit INPUT.zor OUTPUT.lrit\n");
    return 2;
  }
  IMG_report img;
  IMG_init(&img);
  if (IMG_read_zor(argv[1], &img, 0) != 1) {
    fprintf(stderr, "mklrit: cannot read %s\n", argv[1]);
    return 1;
  }
  const Domain& d = img.domain;
  if (d.proj != 9 || img.depth != 8 || d.dx <= 0 || img.width > 65535 || img.height > 65535) {
    fprintf(stderr, "mklrit: %s is not an 8-bit satellite view\n", argv[1]);
    return 1;
  }
  const double rad = M_PI / 180.0;
  const uint32_t cfac = uint32_t(std::lround(65536.0 * rad * kSatDistance / double(d.dx)));
  const int32_t lfac = -int32_t(std::lround(65536.0 * rad * kSatDistance / double(d.dy > 0 ? d.dy : d.dx)));

  std::string recs, b;
  b = char(8);  // bits per pixel
  put16(b, uint32_t(img.width));
  put16(b, uint32_t(img.height));
  b += char(0);  // no compression
  recs += record(1, b);
  char proj[33];
  snprintf(proj, sizeof proj, "GEOS(%+06.1f)", double(d.plon));
  b = proj;
  b.resize(32, '\0');
  put32(b, cfac);
  put32(b, uint32_t(lfac));
  put32(b, uint32_t((img.width + 1) / 2));  // the sub-satellite point in the middle
  put32(b, uint32_t((img.height + 1) / 2));
  recs += record(2, b);
  recs += record(4, std::string("L-000-MKLRIT-") + (img.info[0] ? img.info : "demo"));
  if (img.date.year > 1970) {
    // Days since 1958-01-01 and milliseconds of the day.
    using namespace std::chrono;
    const sys_days day{year_month_day{year{img.date.year}, month{unsigned(img.date.month)},
                                      std::chrono::day{unsigned(img.date.day)}}};
    const int days = int(day.time_since_epoch().count()) + 4383;
    b = char(0x40);
    put16(b, uint32_t(days));
    put32(b, uint32_t(((img.date.hour * 60 + img.date.min) * 60) * 1000));
    recs += record(5, b);
  }
  b = char(1);  // segment 1 of 1
  b += char(1);
  put16(b, uint32_t(img.height));
  recs += record(128, b);
  std::string primary(1, char(0));
  put32(primary, uint32_t(16 + recs.size()));
  primary += std::string(8, '\0');
  std::string out = record(0, primary) + recs;
  for (int y = 0; y < img.height; ++y)
    out.append(reinterpret_cast<const char*>(img.data.data()) + size_t(y) * size_t(img.bytes_line),
               size_t(img.width));
  FILE* f = fopen(argv[2], "wb");
  if (!f || fwrite(out.data(), 1, out.size(), f) != out.size() || fclose(f) != 0) {
    fprintf(stderr, "mklrit: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
