// METAR/SPECI bulletins: the bulletin reader, the report decoder, the
// choice of each station's report and its station model record.
#include "plot/metar.h"

#include <vector>

#include "fuzz/fuzz_support.h"
#include "plot/stn_plot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quiet();
  std::vector<METAR_report> reports;
  METAR_read_buffer(fuzz::text(data, size), [&](const METAR_report& r) { reports.push_back(r); });
  for (size_t k : METAR_latest(reports, nullptr, 1.0f)) {
    STN_obs obs;
    STN_from_metar(reports[k], &obs);
    STN_weather_rank(obs.weather, nullptr);
  }
  return 0;
}
