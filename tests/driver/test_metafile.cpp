// Metafile output of the program: write errors end the run like those of
// the other file workstations, and a text metafile replayed onto colour
// PostScript (a map-list "mf:" entry) shows the colours of the direct page.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

const std::string area = test_data("cmx3g8_wv_1998.260_0745_mcidas.ara");

TEST(MetafileOutput, WriteErrorsEndWithStatusThree) {
  if (!file_exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  for (const char* dev : {"m,/dev/full", "m,/dev/full,cgm"}) {
    RunResult r = run_sat({"-ba", "-de", dev, "-pd", "us", area});
    EXPECT_EQ(r.status, 3) << dev << "\n" << r.out << r.err;
    EXPECT_NE(r.err.find("gmeta_close_file: error writing metafile\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("PLT_close: an output file could not be written"), std::string::npos) << r.err;
  }
}

// The colours a PostScript page sets.
std::set<std::string> colours(const std::string& ps) {
  std::set<std::string> out;
  size_t at = 0;
  while ((at = ps.find(" setrgbcolor\n", at)) != std::string::npos) {
    size_t b = ps.rfind('\n', at);
    b = b == std::string::npos ? 0 : b + 1;
    float r = 0, g = 0, bl = 0;
    if (sscanf(ps.c_str() + b, "%f %f %f", &r, &g, &bl) == 3) {
      char key[32];
      snprintf(key, sizeof key, "%.2f %.2f %.2f", double(r), double(g), double(bl));
      out.insert(key);
    }
    at += 1;
  }
  return out;
}

// Dark pixels in the label strip above the plot of a rendered page.
int dark_label_pixels(const Raster& page) {
  int n = 0;
  // Landscape page: the labels run along the left edge, rotated.
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width / 12; ++x) {
      const unsigned char* p = page.at(x, y);
      n += p[0] < 80 && p[1] < 80 && p[2] < 80;
    }
  return n;
}

TEST(MetafileOutput, ReplayOntoColourPostScriptKeepsTheDirectColours) {
  TempDir dir;
  const std::string meta = dir.file("plot.meta"), direct = dir.file("direct.ps"), replay = dir.file("replay.ps");
  // Everything but the image, which a text metafile does not hold.
  RunResult r = run_sat({"-ba", "-de", "p," + direct + ",color", "-dr=-data", "-pd", "us", area});
  ASSERT_EQ(r.status, 0) << r.err;
  r = run_sat({"-ba", "-de", "m," + meta, "-dr=-data", "-pd", "us", area});
  ASSERT_EQ(r.status, 0) << r.err;
  // Only the metafile is drawn onto this page.
  r = run_sat({"-ba", "-de", "p," + replay + ",color", "-dr", "map", "-mf", "mf:" + meta, "-pd", "us", area});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::set<std::string> want = colours(read_file(direct)), got = colours(read_file(replay));
  EXPECT_EQ(got, want);
  EXPECT_EQ(got.count("1.00 1.00 1.00"), 0u);  // nothing white on the white page
  Raster a, b;
  std::string gs_error;
  if (!render_postscript(direct, 40, a, &gs_error) || !render_postscript(replay, 40, b, &gs_error))
    GTEST_SKIP() << "Ghostscript: " << gs_error;
  EXPECT_GT(dark_label_pixels(a), 20);
  EXPECT_GT(dark_label_pixels(b), 20);
}

}  // namespace
