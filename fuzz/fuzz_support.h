// Helpers of the fuzz targets: each target is one file fuzz/NAME.cpp with
// LLVMFuzzerTestOneInput; these give it the input as a file or as text, a
// quiet message level and, for targets that draw, an open plot.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/mess.h"
#include "base/resrc.h"
#include "driver/sat_tool.h"
#include "geo/region.h"
#include "gks/gph.h"
#include "plot/map.h"
#include "plot/plt_tool.h"

namespace fuzz {

// A scratch file of this process, removed when it ends.
class Scratch {
 public:
  explicit Scratch(const char* suffix) {
    const char* dir = getenv("TMPDIR");
    path_ = std::string(dir && *dir ? dir : "/tmp") + "/satfuzz." + std::to_string(getpid()) + suffix;
  }
  ~Scratch() { remove(path_.c_str()); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  // Writes the bytes and returns the file's path.
  const std::string& write(const uint8_t* data, size_t size) const {
    if (FILE* f = fopen(path_.c_str(), "wb")) {
      if (size) fwrite(data, 1, size, f);
      fclose(f);
    }
    return path_;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The input as a file: the same path for every input of the process.
inline const std::string& input_file(const uint8_t* data, size_t size) {
  static const Scratch scratch(".in");
  return scratch.write(data, size);
}

inline std::string text(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// Decodes a command line (program name first) into the resources, quietly.
inline void decode(std::vector<std::string> args) {
  args.insert(args.begin(), "sat");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  RES_reset();
  MESS_reset();
  RES_init(int(args.size()), argv.data(), SAT_keyed, SAT_positional);
  MESS_set_str("none");
}

// Nothing printed: thousands of expected complaints.
inline void quiet() {
  static const bool done = [] {
    decode({"-ba"});
    return true;
  }();
  (void)done;
}

// A PostScript plot into /dev/null on the "us" region, opened once.
inline void open_plot() {
  static const bool done = [] {
    decode({"-ba", "-de", "p,/dev/null"});
    Domain d;
    DOM_init(&d);
    DOM_decode("us", &d);
    PLT_open(DOM_aspect(&d));
    MAP_setup(&d);
    return true;
  }();
  (void)done;
}

}  // namespace fuzz
