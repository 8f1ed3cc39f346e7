// Builds McIDAS AREA files in memory from the format's description: the
// 64-word directory, a navigation block and the line data, in either byte
// order, or as the sync-framed broadcast stream.
#pragma once

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace fixture {

inline void put32(std::string& out, uint32_t v, bool big) {
  char b[4];
  for (int i = 0; i < 4; ++i) b[i] = char(big ? v >> (24 - 8 * i) : v >> (8 * i));
  out.append(b, 4);
}

inline void put16(std::string& out, uint32_t v, bool big) {
  char b[2] = {char(big ? v >> 8 : v), char(big ? v : v >> 8)};
  out.append(b, 2);
}

inline void put_text(std::string& out, const std::string& text, size_t n) {
  std::string t = text.substr(0, n);
  t.resize(n, ' ');
  out += t;
}

// A navigation block: type text, numeric words from word 1, memo text.
struct Nav {
  std::string type;            // e.g. "GOES", "PS"
  std::vector<int32_t> words;  // words[0] is unused (the type)
  std::string memo = "FIXTURE NAVIGATION MEMO";
  size_t bytes() const { return type == "GVAR" ? 2560 : 512; }

  explicit Nav(std::string t = "") : type(std::move(t)), words(type == "GVAR" ? 640 : 128, 0) {}
  int32_t& operator[](size_t i) { return words[i]; }

  std::string encode(bool big) const {
    std::string out;
    put_text(out, type, 4);
    size_t n = bytes() / 4;
    size_t text_from = n == 128 ? 120 : n;
    for (size_t i = 1; i < text_from; ++i) put32(out, uint32_t(words[i]), big);
    if (text_from < n) put_text(out, memo, 32);
    return out;
  }
};

struct Area {
  std::array<uint32_t, 64> dir{};
  std::string comments = "FIXTURE AREA COMMENTS";
  std::string stype = "VISR", ctype = "BRIT";
  Nav nav{"PS"};
  std::string data;  // line data as stored, already in the file's byte order
  bool big = true;

  Area(int lines, int elems, int zsiz = 1, int prefix = 0) {
    dir[1] = 4;
    dir[2] = 70;
    dir[3] = 98260;
    dir[4] = 74500;
    dir[5] = 3797;
    dir[6] = 10881;
    dir[8] = uint32_t(lines);
    dir[9] = uint32_t(elems);
    dir[10] = uint32_t(zsiz);
    dir[11] = 8;
    dir[12] = 4;
    dir[13] = 1;
    dir[14] = uint32_t(prefix);
    dir[18] = 1;
    dir[34] = 256;
  }

  int lines() const { return int(dir[8]); }
  int elems() const { return int(dir[9]); }

  // Fills the line data with value(row, col) of `zsiz` bytes and prefixes
  // of `prefix` bytes of 0xEE.
  template <class F>
  void fill(F value) {
    data.clear();
    for (int r = 0; r < lines(); ++r) {
      data.append(dir[14], char(0xee));
      for (int c = 0; c < elems(); ++c) {
        for (uint32_t band = 0; band < std::max(1u, dir[13]); ++band) {
          uint32_t v = band == 0 ? uint32_t(value(r, c)) : 0xffffffffu;
          if (dir[10] == 1) data += char(v);
          else if (dir[10] == 2) put16(data, v, big);
          else put32(data, v, big);
        }
      }
    }
  }

  std::string bytes() const {
    std::array<uint32_t, 64> d = dir;
    std::string navb = nav.type.empty() ? std::string() : nav.encode(big);
    if (d[33] == 0) d[33] = uint32_t(256 + std::max<size_t>(navb.size(), 512));
    std::string out;
    for (int i = 0; i < 64; ++i) {
      if (i == 24) put_text(out, comments, 32);
      if (i >= 24 && i <= 31) continue;
      if (i == 51) put_text(out, stype, 4);
      else if (i == 52) put_text(out, ctype, 4);
      else put32(out, d[i], big);
    }
    out += navb;
    if (out.size() < d[33] && d[33] < (1u << 20)) out.resize(d[33], '\0');  // absurd offsets stay unbacked
    out += data;
    return out;
  }
};

// Nibble coding of one stream line: literals (0, high, low), differences
// -6..+6 and repeats of up to three; padded to whole bytes with a repeat
// nibble, which the reader ignores once the line is full.
inline std::string encode_stream_line(const std::vector<uint8_t>& row) {
  std::vector<int> nib;
  int v = -1000;
  for (size_t i = 0; i < row.size();) {
    int d = int(row[i]) - v;
    if (d == 0) {
      size_t run = 1;
      while (run < 3 && i + run < row.size() && row[i + run] == row[i]) ++run;
      nib.push_back(12 + int(run));
      i += run;
      continue;
    }
    if (d >= -6 && d <= 6) {
      int m = std::abs(d);
      nib.push_back((6 - m) * 2 + (d < 0 ? 1 : 2));
    } else {
      nib.push_back(0);
      nib.push_back(row[i] >> 4);
      nib.push_back(row[i] & 15);
    }
    v = row[i];
    ++i;
  }
  if (nib.size() % 2) nib.push_back(13);
  std::string out;
  for (size_t i = 0; i < nib.size(); i += 2) out += char(nib[i] << 4 | nib[i + 1]);
  return out;
}

inline const std::string kSync("\x00\xff\x00\xff\x00\xff\x00\xff", 8);

// Stream form: sync, directory, sync, navigation block, then for each line
// a sync, its 32-bit number (from 1), prefix, code, byte count and nibbles.
struct Stream {
  Area area;
  std::string out;

  Stream(int lines, int elems) : area(lines, elems) {
    area.big = true;
    area.dir[33] = 768;
    std::string head = area.bytes();
    out = kSync + head.substr(0, 256) + kSync + head.substr(256, area.dir[33] - 256);
  }
  void line(uint32_t number, const std::vector<uint8_t>& row, int code = 0) {
    std::string coded = encode_stream_line(row);
    out += kSync;
    put32(out, number, true);
    out.append(area.dir[14], char(0x55));
    put16(out, uint32_t(code), true);
    put16(out, uint32_t(coded.size()), true);
    out += coded;
  }
};

// Reads bytes through a temporary file, as the reader wants an open FILE.
struct MemFile {
  FILE* f;
  explicit MemFile(const std::string& bytes) : f(tmpfile()) {
    fwrite(bytes.data(), 1, bytes.size(), f);
    rewind(f);
  }
  ~MemFile() { fclose(f); }
  MemFile(const MemFile&) = delete;
  MemFile& operator=(const MemFile&) = delete;
};

// Word 9 of a "GOES" block (mean anomaly at the epoch, degrees x 1000) that
// puts a satellite on a circular equatorial orbit, turning with the earth,
// above longitude `lon` at its epoch 0 h on 17 September 1998. The model's
// earth turns 0.004375269512809179 rad a minute (one turn in 1436.068
// minutes) from a zero angle at 17:15:37 on 1 January 1990; the minutes
// between the two are counted here with the calendar of the standard library.
inline int32_t synchronous_mean_anomaly(double lon) {
  using namespace std::chrono;
  const sys_seconds ref = sys_days{year{1990} / January / 1} + hours{17} + minutes{15} + seconds{37};
  const sys_seconds epoch = sys_days{year{1998} / September / 17};
  const double turned =
      std::fmod(0.004375269512809179 * duration<double, minutes::period>(epoch - ref).count(), 2 * M_PI) *
      180 / M_PI;
  return int32_t(std::lround(std::fmod(lon + turned + 720.0, 360.0) * 1000));
}

}  // namespace fixture
