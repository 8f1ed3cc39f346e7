// Map list files ("fi:" entries): region headers, map files with
// attributes, latitude/longitude lines and station overlays, drawn on a
// PostScript plot into /dev/null.
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::open_plot();
  RES_put("map_file", ("fi:" + fuzz::input_file(data, size)).c_str());
  MAP_draw(1);
  MAP_draw(6);
  return 0;
}
