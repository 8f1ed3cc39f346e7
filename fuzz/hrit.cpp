// HRIT segment sets: the header records, a named segment assembled with a
// second file of its directory (a neighbour or a prologue), the image data
// function's table and the SEVIRI prologue's calibration. The first two
// bytes give the length of the named segment; the rest is the second file.
// A second file with a prologue's primary header is padded with zeros after
// its header so that its remaining bytes land on the calibration table.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "image/img_tool.h"
#include "sat/hrit.h"

namespace {

// The prologue's calibration table starts this far into its data.
constexpr size_t kCalibration = 387065;

// A directory of this process holding only the two files.
struct Dir {
  std::string path, seg, other;
  Dir() {
    const char* tmp = getenv("TMPDIR");
    path = std::string(tmp && *tmp ? tmp : "/tmp") + "/satfuzz-hrit." + std::to_string(getpid());
    mkdir(path.c_str(), 0700);
    seg = path + "/seg";
    other = path + "/other";
  }
  ~Dir() {
    remove(seg.c_str());
    remove(other.c_str());
    rmdir(path.c_str());
  }
};

void put(const std::string& name, const std::string& bytes) {
  if (FILE* f = fopen(name.c_str(), "wb")) {
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quiet();
  static const Dir dir;
  if (size < 2) return 0;
  const size_t n = std::min<size_t>(size - 2, size_t(data[0]) << 8 | data[1]);
  const std::string seg(reinterpret_cast<const char*>(data + 2), n);
  std::string other(reinterpret_cast<const char*>(data + 2 + n), size - 2 - n);
  if (other.size() >= 16 && other[0] == 0 && uint8_t(other[3]) == 128) {
    const size_t total = std::min<size_t>(other.size(), size_t(uint8_t(other[6])) << 8 | uint8_t(other[7]));
    other = other.substr(0, total) + std::string(kCalibration, '\0') + other.substr(total);
  }
  put(dir.seg, seg);
  put(dir.other, other);
  IMG_report image;
  HRIT_values values;
  if (SAT_read_HRIT(dir.seg.c_str(), &image, &values) == 0 && values.width > 0)
    (void)values.value(values.width / 2, values.height / 2);
  IMG_free(&image);
  return 0;
}
