// Speed of the map overlay: the full world coastline map (cont.map, every
// segment projected and drawn as PostScript polylines) on 1280 x 1024
// domains, alone and with borders and latitude/longitude lines.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/mess.h"
#include "base/resrc.h"
#include "geo/maptran.h"
#include "geo/region.h"
#include "gks/gks.h"
#include "gks/gph.h"
#include "plot/map.h"
#include "plot/plt_tool.h"

namespace {

// Sets up resources and the plot only once per process. After a success, later calls return true
// at once; after a failure, the next call tries again.
bool open_plot() {
  static bool opened = false;
  if (opened) return true;
  std::vector<std::string> args = {"bench_map", "-ba", "-me", "none", "-de", "p,/dev/null"};
  // The argv pointers point into the strings in args and end with a null, like main's argv.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Both resource lists end with RES_null.
  static const res_type keyed[] = {RES_batch,    RES_message,     RES_file_path, RES_map_file,
                                   RES_device,   RES_color_table, RES_color_map, RES_color_line,
                                   RES_plot_param, RES_null};
  static const res_type positional[] = {RES_filenames, RES_null};
  RES_init(int(args.size()), argv.data(), keyed, positional);
  MESS_set_str("none");
  // Opens the plot with aspect 1280/1024 = 1.25; a return of 0 counts as success.
  opened = PLT_open(1280.0f / 1024.0f) == 0;
  return opened;
}

Domain world_latlon() {
  Domain d;
  DOM_init(&d);
  d.proj = 2;
  d.clat = d.plat = 0.0f;
  d.clon = d.plon = 0.0f;
  d.nx = 1280;
  d.ny = 1024;
  // The 1279 gaps between 1280 columns, each dx wide, add up to 360; likewise the 1023 row gaps
  // add up to 180.
  d.dx = 360.0f / 1279.0f;
  d.dy = 180.0f / 1023.0f;
  return d;
}

Domain north_stereo() {
  Domain d;
  DOM_init(&d);
  d.proj = 1;
  d.clat = d.plat = 90.0f;
  d.clon = d.plon = -100.0f;
  d.nx = 1280;
  d.ny = 1024;
  d.dx = d.dy = 0.25f;  // 100 km units: 320 x 256 units, the northern hemisphere and more
  return d;
}

// The map setup, map list and latitude/longitude spacing are set before the timed loop, so only
// the MAP_draw calls are timed.
void draw(benchmark::State& state, const Domain& d, const char* list, float lines) {
  if (!open_plot()) {
    state.SkipWithError("cannot open the PostScript plot");
    return;
  }
  MAP_setup(&d);
  MAP_set_name(list);
  MAP_latlon(lines, lines, 0, 0);
  for (auto _ : state) MAP_draw(6);
}

void BM_WorldCoastlinesLatLon(benchmark::State& state) { draw(state, world_latlon(), "cont.map", 0.0f); }
BENCHMARK(BM_WorldCoastlinesLatLon)->Unit(benchmark::kMillisecond);

void BM_WorldCoastlinesPolarStereo(benchmark::State& state) {
  draw(state, north_stereo(), "cont.map", 0.0f);
}
BENCHMARK(BM_WorldCoastlinesPolarStereo)->Unit(benchmark::kMillisecond);

void BM_WorldMapBordersAndLines(benchmark::State& state) {
  draw(state, world_latlon(), "cont.map,country.map", 10.0f);
}
BENCHMARK(BM_WorldMapBordersAndLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
