// Speed of the surface observations: decoding the hour of raw METAR/SPECI
// bulletins of the sample (about 17,800 reports), next to the floor of
// reading the same file and splitting it into its lines.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_row.h"
#include "plot/metar.h"

namespace {

const std::string kSample = std::string(SAT_TEST_DATA) + "/metar/2020010600_sao.wmo";

struct FileCloser {
  void operator()(FILE* f) const { fclose(f); }
};

// Reads the file in the decoder's piece size and counts its lines.
size_t read_and_split() {
  std::unique_ptr<FILE, FileCloser> f(fopen(kSample.c_str(), "rb"));
  if (!f) return 0;
  std::vector<char> buffer(1 << 16);
  std::string line;
  size_t lines = 0, n = 0;
  while ((n = fread(buffer.data(), 1, buffer.size(), f.get())) > 0) {
    for (size_t i = 0; i < n; ++i) {
      if (buffer[i] == '\n') {
        ++lines;
        line.clear();
      } else {
        line.push_back(buffer[i]);
      }
    }
  }
  return lines;
}

}  // namespace

int main() {
  int reports = 0, skipped = 0;
  std::vector<METAR_report> all;
  const double t_decode = bench::best_of(10, [&] {
    all.clear();
    reports = METAR_read_file(
        kSample.c_str(), [&](const METAR_report& r) { all.push_back(r); }, &skipped);
  });
  size_t lines = 0;
  const double t_split = bench::best_of(10, [&] { lines = read_and_split(); });
  const double t_choose = bench::best_of(10, [&] { METAR_latest(all, nullptr, 1.0f); });
  printf("%d reports decoded, %d skipped, %zu lines; choosing the latest per station %.3f ms\n", reports,
         skipped, lines, t_choose * 1e3);
  if (reports <= 0) return 1;
  bench::row("METAR sample decode (17.8k reports)", t_decode * 1e3, "read + line split", t_split * 1e3);
  return 0;
}
