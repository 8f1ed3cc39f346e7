// Helpers of the benchmark programs that make input files and time peers:
// whole-file reads, AREA directory words, a full-disk directory built from
// the sample's, and running a peer program without a shell.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sat/sat_tran.h"

namespace bench {

inline std::vector<uint8_t> slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// Sets directory word `word` (big-endian, as in the sample).
inline void put_word(std::vector<uint8_t>& b, int word, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[size_t(word) * 4 + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

// The sample's directory and GVAR block (its first 2816 bytes) turned into
// those of a `size` x `size` full disk: the lines and elements of the limb
// found through the sample's navigation, which must be set up already.
inline std::vector<uint8_t> full_disk_header(const std::vector<uint8_t>& sample, int size) {
  float lat = 0, lon = -75 - 80, ln, el, l0, e0, l1, e1;
  AREA_tran(2, &lat, &lon, &ln, &e0);
  lat = 0, lon = -75 + 80;
  AREA_tran(2, &lat, &lon, &ln, &e1);
  lat = 80, lon = -75;
  AREA_tran(2, &lat, &lon, &l0, &el);
  lat = -80, lon = -75;
  AREA_tran(2, &lat, &lon, &l1, &el);
  const float lres = std::max(1.0f, (l1 - l0) / float(size)), eres = std::max(1.0f, (e1 - e0) / float(size));
  std::vector<uint8_t> disk(sample.begin(), sample.begin() + 2816);
  put_word(disk, 5, uint32_t(l0));
  put_word(disk, 6, uint32_t(e0));
  put_word(disk, 8, uint32_t(size));
  put_word(disk, 9, uint32_t(size));
  put_word(disk, 10, 1);
  put_word(disk, 11, uint32_t(lres + 0.5f));
  put_word(disk, 12, uint32_t(eres + 0.5f));
  put_word(disk, 14, 0);
  put_word(disk, 48, 0);
  return disk;
}

// Runs a program (argv[0] found along PATH) with its standard output thrown
// away; its exit status, or -1.
inline int run_quiet(const std::vector<std::string>& args) {
  fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (!freopen("/dev/null", "w", stdout)) _exit(127);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

}  // namespace bench
