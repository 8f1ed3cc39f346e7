// Helpers shared by the foreign-format reader tests: reading a file with the
// error stream captured, and a seeded mutation loop for fuzzing a reader.
#pragma once

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/mess.h"
#include "image/img_tool.h"
#include "support/test_support.h"

namespace readers {

using ReaderFn = int (*)(const char*, IMG_report*);

struct ReadOut {
  int rc = -2;
  std::string err;  // what the reader printed on standard error
};

inline ReadOut read_capture(ReaderFn fn, const std::string& path, IMG_report* image) {
  testing::internal::CaptureStderr();
  ReadOut r;
  r.rc = fn(path.c_str(), image);
  r.err = testing::internal::GetCapturedStderr();
  return r;
}

inline ReadOut read_bytes(ReaderFn fn, const TempDir& dir, const std::string& bytes,
                          IMG_report* image) {
  std::string path = dir.file("input.bin");
  write_file(path, bytes);
  return read_capture(fn, path, image);
}

// One random damage: flipped bytes, a cut, a duplicated or removed run, or
// a header-sized number made large.
inline std::string mutate(const std::string& in, std::mt19937& rng, size_t hot = 0) {
  std::string s = in;
  if (s.empty()) return s;
  auto pick = [&](size_t n) { return size_t(rng() % (n ? n : 1)); };
  // Most damage goes to the first `hot` bytes, where the headers are.
  auto where = [&]() { return hot && rng() % 4 != 0 ? pick(std::min(hot, s.size())) : pick(s.size()); };
  switch (rng() % 5) {
    case 0:
      for (int k = 1 + int(rng() % 8); k > 0; k--) s[where()] = char(rng());
      break;
    case 1:
      s.resize(pick(s.size()));
      break;
    case 2: {
      size_t at = where(), n = std::min<size_t>(pick(64) + 1, s.size() - at);
      s.insert(at, s.substr(at, n));
      break;
    }
    case 3: {
      size_t at = where();
      s.erase(at, std::min<size_t>(pick(64) + 1, s.size() - at));
      break;
    }
    default: {
      size_t at = where();
      s[at] = char(0xff);
      if (at + 1 < s.size()) s[at + 1] = char(0xff);
      break;
    }
  }
  return s;
}

// Runs the reader over `iterations` damaged copies of each seed file. Every
// read must end with 0 or -1; the sanitizers catch the rest.
inline void fuzz_reader(ReaderFn fn, const std::vector<std::string>& seeds, int iterations,
                        unsigned seed, size_t hot) {
  TempDir dir;
  std::mt19937 rng(seed);
  MESS_set(0, 0);  // quiet: thousands of expected complaints
  for (const std::string& base : seeds) {
    for (int i = 0; i < iterations; i++) {
      std::string bytes = mutate(base, rng, hot);
      if (rng() % 3 == 0) bytes = mutate(bytes, rng, hot);
      std::string path = dir.file("fuzz.bin");
      write_file(path, bytes);
      IMG_report image;
      int rc = fn(path.c_str(), &image);
      ASSERT_TRUE(rc == 0 || rc == -1) << "iteration " << i << " rc " << rc;
      if (rc == 0) {
        ASSERT_EQ(image.data.size(), size_t(image.bytes_line) * size_t(image.height));
      }
    }
  }
  MESS_reset();
}

}  // namespace readers
