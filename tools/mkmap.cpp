// Converts multi-segment outline text (segments separated by lines starting
// with ">", points as "longitude latitude") into the program's binary map
// file: per segment a big-endian header of a 2-byte point count, four 4-byte
// floats (south, north, west, east bounds) and a 4-byte segment number,
// followed by the points as 4-byte float latitude, longitude pairs. A
// segment of count 0 ends the file.
//
// usage: mkmap OUTPUT INPUT...   (the inputs are appended in order)
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Point {
  float lat, lon;
};

void put_u16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

void put_f32(std::vector<uint8_t>& out, float f) {
  uint32_t v;
  memcpy(&v, &f, 4);
  put_u32(out, v);
}

// Writes one segment, split into pieces that fit the 2-byte count (pieces
// share their end points so the outline stays connected).
void put_segment(std::vector<uint8_t>& out, const std::vector<Point>& pts, uint32_t& id) {
  constexpr size_t kMax = 65535;
  for (size_t start = 0; start + 1 < pts.size(); start += kMax - 1) {
    size_t n = std::min(kMax, pts.size() - start);
    float s = 90, nlat = -90, w = 180, e = -180;
    for (size_t i = start; i < start + n; ++i) {
      s = std::min(s, pts[i].lat);
      nlat = std::max(nlat, pts[i].lat);
      w = std::min(w, pts[i].lon);
      e = std::max(e, pts[i].lon);
    }
    put_u16(out, uint16_t(n));
    put_f32(out, s);
    put_f32(out, nlat);
    put_f32(out, w);
    put_f32(out, e);
    put_u32(out, ++id);
    for (size_t i = start; i < start + n; ++i) {
      put_f32(out, pts[i].lat);
      put_f32(out, pts[i].lon);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: mkmap OUTPUT INPUT...\n";
    return 2;
  }
  std::vector<uint8_t> out;
  uint32_t id = 0;
  size_t points = 0;
  for (int a = 2; a < argc; ++a) {
    std::ifstream in(argv[a]);
    if (!in) {
      std::cerr << "mkmap: cannot read " << argv[a] << "\n";
      return 1;
    }
    std::vector<Point> seg;
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      if (line[0] == '>') {
        put_segment(out, seg, id);
        seg.clear();
        continue;
      }
      std::istringstream ls(line);
      double lon, lat;
      if (!(ls >> lon >> lat)) continue;
      if (lon > 180.0) lon -= 360.0;
      seg.push_back({float(lat), float(lon)});
      ++points;
    }
    put_segment(out, seg, id);
  }
  // Terminating segment.
  put_u16(out, 0);
  for (int i = 0; i < 4; ++i) put_f32(out, 0.0f);
  put_u32(out, 0);
  FILE* f = fopen(argv[1], "wb");
  if (!f || fwrite(out.data(), 1, out.size(), f) != out.size() || fclose(f) != 0) {
    std::cerr << "mkmap: cannot write " << argv[1] << "\n";
    return 1;
  }
  std::cout << argv[1] << ": " << id << " segments, " << points << " points\n";
  return 0;
}
