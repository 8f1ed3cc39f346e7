// Domain strings ("ps,40,-100,640,480,0.1,0.1", region names, projection
// parameters), decoded, written back and used for a projection.
#include <string>

#include "fuzz/fuzz_support.h"
#include "geo/maptran.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quiet();
  if (size > 4096) return 0;
  const std::string text = fuzz::text(data, size);
  Domain d;
  DOM_init(&d);
  if (DOM_decode(text.c_str(), &d) < 0) return 0;
  DOM_string(&d);
  DOM_aspect(&d);
  Domain saved;
  MAP_get_domain(&saved);
  MAP_domain(&d);
  float x = 0.0f, y = 0.0f, lat = 0.0f, lon = 0.0f;
  MAP_tran(40.0f, -100.0f, &x, &y);
  MAP_untran(x, y, &lat, &lon);
  MAP_domain(&saved);
  return 0;
}
