// Speed of the AREA path: reading the GVAR sample (16-bit elements brought
// to 8 bits) and navigating every one of its pixels to latitude/longitude.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "base/mess.h"
#include "sat/sat_read.h"
#include "sat/sat_tran.h"

namespace {

// The sample file that every benchmark below reads.
const std::string kSample = std::string(SAT_TEST_DATA) + "/cmx3g8_wv_1998.260_0745_mcidas.ara";

// Deleter that makes the unique_ptr close the file on each return from read_sample.
struct FileCloser {
  void operator()(FILE* f) const { fclose(f); }
};

bool read_sample(MC_area* area) {
  std::unique_ptr<FILE, FileCloser> f(fopen(kSample.c_str(), "rb"));
  // False when the file cannot be opened or SAT_read_AREA returns nonzero.
  return f && SAT_read_AREA(f.get(), area) == 0;
}

// Each iteration reads the whole file into a fresh MC_area, so no state carries over between
// passes.
void BM_ReadSample(benchmark::State& state) {
  int64_t pixels = 0;
  for (auto _ : state) {
    MC_area area;
    if (!read_sample(&area)) {
      state.SkipWithError("cannot read the AREA sample");
      return;
    }
    benchmark::DoNotOptimize(area.image.data());
    // Elements of the image buffer, summed over iterations to give the rate.
    pixels += int64_t(area.image.size());
  }
  state.counters["pixels/s"] = benchmark::Counter(double(pixels), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadSample)->Unit(benchmark::kMillisecond);

// Stored pixel -> satellite coordinates -> latitude/longitude (direction 1).
void BM_NavigatePixelsToEarth(benchmark::State& state) {
  // The file is read once, outside the timed loop, so only navigation is measured.
  MC_area area;
  if (!read_sample(&area)) {
    state.SkipWithError("cannot read the AREA sample");
    return;
  }
  // Prepares navigation from this area before the conversions below use it.
  AREA_init(&area);
  const int w = int(area.dir->esiz), h = int(area.dir->lsiz);
  int64_t pixels = 0;
  for (auto _ : state) {
    for (int r = 0; r < h; ++r) {
      for (int c = 0; c < w; ++c) {
        float line, elem, lat, lon;
        // Direction 1 turns a stored row/column into satellite line/element, which AREA_tran then
        // turns into latitude/longitude.
        AREA_line_elem(1, float(r), float(c), &line, &elem);
        AREA_tran(1, &lat, &lon, &line, &elem);
        benchmark::DoNotOptimize(lat);
      }
    }
    pixels += int64_t(w) * h;
  }
  state.counters["pixels/s"] = benchmark::Counter(double(pixels), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NavigatePixelsToEarth)->Unit(benchmark::kMillisecond);

// Latitude/longitude -> satellite coordinates (direction 2), as remapping does.
void BM_NavigateEarthToPixels(benchmark::State& state) {
  MC_area area;
  if (!read_sample(&area)) {
    state.SkipWithError("cannot read the AREA sample");
    return;
  }
  AREA_init(&area);
  int64_t points = 0;
  for (auto _ : state) {
    // A 400 x 1800 grid from 10 N up to 45 N and from 110 W up to 55 W: i = 200 gives 27.5, j =
    // 900 gives -82.5.
    for (int i = 0; i < 400; ++i) {
      for (int j = 0; j < 1800; ++j) {
        float lat = 10.0f + 35.0f * float(i) / 400.0f, lon = -110.0f + 55.0f * float(j) / 1800.0f;
        float line, elem;
        AREA_tran(2, &lat, &lon, &line, &elem);
        benchmark::DoNotOptimize(line);
      }
    }
    // 720000 points per pass.
    points += 400 * 1800;
  }
  state.counters["pixels/s"] = benchmark::Counter(double(points), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NavigateEarthToPixels)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
