// Enhancement files: label, "@label" tokens and colour bins with their
// break-off values, turned into the pixel lookup.
#include "display/sat_color.h"
#include "fuzz/fuzz_support.h"
#include "gks/colors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quiet();
  static const int colours = CLR_read_table(nullptr);  // the shipped colour table, once
  (void)colours;
  RES_put("color_fill", fuzz::input_file(data, size).c_str());
  SAT_color_setup();
  return 0;
}
