// Text metafiles replayed onto a PostScript plot into /dev/null.
#include "fuzz/fuzz_support.h"
#include "gks/gks_meta.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::open_plot();
  gread_metafile(fuzz::input_file(data, size).c_str());
  return 0;
}
