// Station location files: one station a line, fields by position.
#include "base/cty_read.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quiet();
  int fd = CTY_open(fuzz::input_file(data, size).c_str(), 0, 0);
  if (fd < 0) return 0;
  CTY_data station;
  CTY_data_init(&station);
  for (int n = 0; n < 100000 && CTY_read(fd, &station) >= 0; n++) {
  }
  CTY_close(fd);
  return 0;
}
