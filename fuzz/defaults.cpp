// Defaults files: tags, IF/ELIF/ELSE/END sections, key patterns and quoted
// values, read as the command line names them with "-df".
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = fuzz::input_file(data, size);
  fuzz::decode({"-ba", "-df", "+fuzz:" + path, "-df", path});
  return 0;
}
