// Small HRIT segment and SEVIRI prologue files built in the tests: a
// segment with the broadcast's segment identification (record 128), and a
// prologue holding each channel's calibration slope and offset.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace hrit_fixture {

// A header record: type, 16-bit length (prefix included), body.
inline std::string record(int type, const std::string& body) {
  std::string r(1, char(type));
  r += char((body.size() + 3) >> 8);
  r += char(body.size() + 3);
  return r + body;
}

// `n` bytes of `v`, most significant first.
inline std::string be(uint64_t v, int n) {
  std::string s;
  for (int k = n - 1; k >= 0; --k) s += char(v >> (8 * k));
  return s;
}

// The time stamp record (CDS: days since 1958-01-01, milliseconds of day).
inline std::string stamp_record(int days, uint32_t ms) { return record(5, std::string(1, '\x40') + be(uint64_t(days), 2) + be(ms, 4)); }

// One image segment: 8, 10 or 16 bits, the navigation factors, an image
// data function, the time stamp and the segment identification; `data`
// holds the pixels as stored.
struct Fixture {
  int bits = 10, cols = 8, lines = 4, compress = 0, sat = 21003, channel = 4;
  int seg = 1, first = 1, last = 1;
  int32_t cfac = 10233128, lfac = 10233128, coff = 4, loff = 2;
  int days = 19276;
  uint32_t ms = 50000000;
  std::string idf;
  std::string data;
  std::string file() const {
    std::string recs = record(1, be(uint64_t(bits), 1) + be(uint64_t(cols), 2) + be(uint64_t(lines), 2) +
                                     be(uint64_t(compress), 1));
    std::string proj = "GEOS(-075.0)";
    proj.resize(32, ' ');
    recs += record(2, proj + be(uint32_t(cfac), 4) + be(uint32_t(lfac), 4) + be(uint32_t(coff), 4) +
                          be(uint32_t(loff), 4));
    if (!idf.empty()) recs += record(3, idf);
    recs += stamp_record(days, ms);
    recs += record(128, be(uint64_t(sat), 2) + be(uint64_t(channel), 1) + be(uint64_t(seg), 2) +
                            be(uint64_t(first), 2) + be(uint64_t(last), 2) + be(0, 1));
    const uint64_t data_bits = uint64_t(cols) * uint64_t(lines) * uint64_t(bits);
    return record(0, std::string(1, '\0') + be(16 + recs.size(), 4) + be(data_bits, 8)) + recs + data;
  }
  // 10-bit pixels: four counts in five bytes, most significant bits first.
  void pack10(const uint16_t* counts, size_t n) {
    data.clear();
    for (size_t i = 0; i < n; i += 4) {
      uint64_t g = 0;
      for (size_t k = 0; k < 4; ++k) g = g << 10 | (i + k < n ? counts[i + k] & 1023u : 0u);
      data += be(g, 5);
    }
  }
};

// A SEVIRI prologue (file type 128) of spacecraft `sat` whose calibration
// gives channel ch (1..12) the radiance slope(ch) x count + offset(ch).
template <class Slope, class Offset>
std::string prologue(int sat, Slope slope, Offset offset, int days = 19276, uint32_t ms = 50000000) {
  // The calibration follows 387065 bytes of the prologue's data field.
  std::string data = be(uint64_t(sat), 2) + std::string(387065 - 2, '\0');
  for (int ch = 1; ch <= 12; ++ch) {
    for (double d : {double(slope(ch)), double(offset(ch))}) {
      uint64_t b;
      memcpy(&b, &d, 8);
      data += be(b, 8);
    }
  }
  data += std::string(64, '\0');
  const std::string recs = stamp_record(days, ms);
  return record(0, std::string(1, '\x80') + be(16 + recs.size(), 4) + be(uint64_t(data.size()) * 8, 8)) + recs + data;
}

}  // namespace hrit_fixture
