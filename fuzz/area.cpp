// McIDAS AREA files and streams: directory, navigation block, raster, then
// the navigation set-up and a few transforms of the image just read.
#include <memory>

#include "fuzz/fuzz_support.h"
#include "sat/sat_read.h"
#include "sat/sat_tran.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quiet();
  std::unique_ptr<FILE, int (*)(FILE*)> f(fopen(fuzz::input_file(data, size).c_str(), "rb"), fclose);
  if (!f) return 0;
  MC_area area;
  if (SAT_read_AREA(f.get(), &area) != 0) return 0;
  AREA_init(&area);
  float lat = 40.0f, lon = -90.0f, line = 0.0f, elem = 0.0f;
  AREA_tran(2, &lat, &lon, &line, &elem);
  AREA_line_elem(1, 10.0f, 10.0f, &line, &elem);
  AREA_tran(1, &lat, &lon, &line, &elem);
  AREA_tran(3, &lat, &lon, &line, &elem);
  return 0;
}
