// Name convention files: the entry named by the input's first word is
// looked up and its template expanded for a date.
#include <sstream>

#include "base/date.h"
#include "base/files.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quiet();
  std::string label;
  std::istringstream(fuzz::text(data, std::min<size_t>(size, 200))) >> label;
  if (label.empty() || label[0] == '@') label = "sat";
  RES_put("name_conv", fuzz::input_file(data, size).c_str());
  FILE_set_name(label.c_str());
  Date date;
  DATE_init(&date);
  date.year = 2005;
  date.month = 9;
  date.day = 12;
  date.jday = 255;
  date.hour = 22;
  date.min = 40;
  char name[FILE_NAME_SIZE] = "";
  FILE_set_date(&date, name);
  FILE_set_name("none");
  return 0;
}
