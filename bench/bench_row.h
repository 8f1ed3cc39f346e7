// What every benchmark program shares: a clock, "best of n runs" timing and
// the one line format that scripts/bench collects into the benchmark table.
//
// A table row is one line on standard output:
//   ROW<TAB>what<TAB>ours<TAB>peer name<TAB>peer<TAB>unit
// `ours` and `peer` are numbers in `unit` (ms, ns/point, MB...), measured in
// the same run; the table prints ours / peer. A peer that could not be
// measured is "-", a run that failed "failed". Every other line is detail
// and goes to the bench log.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace bench {

inline double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Seconds of the fastest of `runs` calls of `f`.
template <class F>
double best_of(int runs, F&& f) {
  double best = 1e30;
  for (int r = 0; r < runs; ++r) {
    const double t0 = now();
    f();
    best = std::min(best, now() - t0);
  }
  return best;
}

// A figure that could not be measured: kMissing when the peer program is
// not installed (the table shows "-"), kFailed when a run did not succeed
// (the table shows "failed" instead of a figure).
constexpr double kMissing = -1;
constexpr double kFailed = -2;

inline void print_figure(double v) {
  if (v == kFailed)
    printf("failed");
  else if (v < 0)
    printf("-");
  else
    printf("%.3f", v);
}

// Prints one table row.
inline void row(const char* what, double ours, const char* peer_name, double peer,
                const char* unit = "ms") {
  printf("ROW\t%s\t", what);
  print_figure(ours);
  printf("\t%s\t", peer_name);
  print_figure(peer);
  printf("\t%s\n", unit);
  fflush(stdout);
}

}  // namespace bench
