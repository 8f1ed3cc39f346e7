// Colour table files: named colours, fill colours and their RGB values.
#include "fuzz/fuzz_support.h"
#include "gks/colors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quiet();
  CLR_reset();
  CLR_read_table(fuzz::input_file(data, size).c_str());
  float r, g, b;
  CLR_get_rgb(CLR_get_ind("red"), &r, &g, &b);
  CLR_get_ind("gray0-gray100");
  CLR_reset();
  return 0;
}
