// What every benchmark program shares: a clock, "best of n runs" timing and
// the one line format that scripts/bench collects into the benchmark table.
//
// A table row is one line on standard output:
//   ROW<TAB>what<TAB>ours<TAB>peer name<TAB>peer<TAB>unit
// `ours` and `peer` are numbers in `unit` (ms, ns/point, MB...), measured in
// the same run; the table prints ours / peer. A peer that could not be
// measured is "-". Every other line is detail and goes to the bench log.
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

// Prints one table row; a negative peer is printed as unmeasured.
inline void row(const char* what, double ours, const char* peer_name, double peer,
                const char* unit = "ms") {
  if (peer < 0)
    printf("ROW\t%s\t%.3f\t%s\t-\t%s\n", what, ours, peer_name, unit);
  else
    printf("ROW\t%s\t%.3f\t%s\t%.3f\t%s\n", what, ours, peer_name, peer, unit);
  fflush(stdout);
}

}  // namespace bench
