// The format tests of the reader table on the first bytes of any file.
#include "fuzz/fuzz_support.h"
#include "sat/sat_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quiet();
  SAT_identify(SAT_probe{"fuzz", data, size < SAT_PROBE_BYTES ? size : SAT_PROBE_BYTES});
  return 0;
}
