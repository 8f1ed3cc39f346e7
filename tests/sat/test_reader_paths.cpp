// The foreign-format readers through the program: each input type read,
// remapped onto the image's own domain and written as a native image, and a
// file the reader refuses ending the run with status 10.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/mess.h"
#include "geo/region.h"
#include "image/img_tool.h"
#include "sat/gini.h"
#include "sat/reader_support.h"
#include "sat/tiff.h"
#include "support/test_support.h"

namespace {

struct PathCase {
  const char* input;  // the "input" resource word
  std::string file;
  readers::ReaderFn reader;
  double close;  // share of pixels expected within 2 of the input
};

TEST(ReaderPaths, ImagesRemappedOntoTheirOwnDomainKeepTheirPixels) {
  const PathCase cases[] = {
      {"awipz", test_data("gini/TIGH05"), SAT_read_AWIP, 0.98},
      {"awip", test_data("gini/ntp_20041206_2154"), SAT_read_AWIP, 0.98},
      // 10 m pixels: the printed spacing keeps only two significant digits.
      {"tiff", test_data("geotiff/shade.tif"), [](const char* n, IMG_report* i) { return SAT_read_TIFF(n, i); }, 0.7},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.file);
    IMG_report in;
    ASSERT_EQ(readers::read_capture(c.reader, c.file, &in).rc, 0);
    MESS_reset();
    TempDir dir;
    RunOptions opt;
    opt.cwd = dir.path();
    std::string geometry = std::to_string(in.width) + "x" + std::to_string(in.height);
    RunResult r = run_sat({"-ba", "-pl", "none", "-input", c.input, "-ge", geometry, "-pd",
                           DOM_string(&in.domain), "-of", "img:out.img", c.file},
                          opt);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    IMG_report out;
    ASSERT_EQ(IMG_read_zor(dir.file("out.img").c_str(), &out, 0), 1) << r.out << r.err;
    ASSERT_EQ(out.width, in.width);
    ASSERT_EQ(out.height, in.height);
    // The domain string carries three decimals, so the grid may slip by a
    // fraction of a pixel towards the edges: compare within a small margin.
    size_t close = 0, nonzero = 0;
    for (size_t i = 0; i < in.data.size(); i++) {
      close += std::abs(int(out.data[i]) - int(in.data[i])) <= 2;
      nonzero += out.data[i] != 0;
    }
    EXPECT_GT(double(close) / double(in.data.size()), c.close) << close;
    EXPECT_GT(nonzero, 0u);
  }
}

TEST(ReaderPaths, RefusedFilesEndTheRunWithTen) {
  TempDir dir;
  write_file(dir.file("bad.bin"), "not an image at all");
  struct Case {
    const char* input;
    const char* message;
  } cases[] = {
      {"awip", "SAT_read_AWIP: No product definition block"},
      {"tiff", "Not a TIFF file"},
      {"lrit", "runs past the end of the file"},
      {"unisat", "SAT_read_Unisys: Unable to determine image parameters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    RunOptions opt;
    opt.cwd = dir.path();
    RunResult r = run_sat({"-ba", "-pl", "none", "-input", c.input, "-of", "img:out.img",
                           "bad.bin"},
                          opt);
    EXPECT_EQ(r.status, 10) << r.out << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

}  // namespace
