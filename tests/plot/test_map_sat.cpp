// The first complete picture, end to end through the program: the AREA
// sample remapped onto the "us" region, enhanced, with maps, latitude/
// longitude lines, the colour bar and the labels, written as PostScript in
// batch mode and rasterised by Ghostscript. What each layer adds is found by
// rendering the same run without it and comparing the pages.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geo/maptran.h"
#include "geo/region.h"
#include "gks/gph.h"
#include "plot/map_test_util.h"

namespace {

constexpr int kDpi = 100;

const std::string kSample = test_data("cmx3g8_wv_1998.260_0745_mcidas.ara");

class SatPicture : public PlotTest {
 protected:
  // Runs sat for the "us" region into `name` with extra arguments and
  // renders the page.
  Raster run(const std::string& name, std::vector<std::string> extra) {
    std::vector<std::string> args = {"-ba", "-de", "p," + dir.file(name), "-pd", "us",
                                      "-cof", "ir_enh"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(kSample);
    RunOptions opt;
    opt.cwd = dir.path();
    RunResult r = run_sat(args, opt);
    EXPECT_EQ(r.status, 0) << r.err;
    Raster out;
    const std::string png = dir.file(name + ".png");
    RunResult g = run_program({"/usr/bin/gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE",
                               "-sDEVICE=png16m", "-r" + std::to_string(kDpi), "-sPAPERSIZE=letter",
                               "-dFIXEDMEDIA", "-sOutputFile=" + png, dir.file(name)});
    EXPECT_EQ(g.status, 0) << g.err << g.out;
    EXPECT_TRUE(read_png(png, out));
    return out;
  }
};

bool differs(const Raster& a, const Raster& b, int x, int y) {
  if (x < 0 || y < 0 || x >= a.width || y >= a.height) return false;
  const unsigned char *p = a.at(x, y), *q = b.at(x, y);
  return std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 60;
}

bool differs_near(const Raster& a, const Raster& b, int col, int row, int tol) {
  for (int dy = -tol; dy <= tol; ++dy)
    for (int dx = -tol; dx <= tol; ++dx)
      if (differs(a, b, col + dx, row + dy)) return true;
  return false;
}

// Pixels that differ inside the page rectangle of rows [r0, r1).
int count_differing(const Raster& a, const Raster& b, int r0, int r1) {
  int n = 0;
  for (int y = std::max(r0, 0); y < std::min(r1, a.height); ++y)
    for (int x = 0; x < a.width; ++x) n += differs(a, b, x, y);
  return n;
}

TEST_F(SatPicture, UsRegionFromTheAreaSample) {
  // The page layout of the run, from the same plot opened here.
  Domain d = us_domain();
  open_plot(d);
  GPH_trans(2);
  struct Point {
    const char* where;
    float lat, lon;
    int col = 0, row = 0;
  } coast[] = {
      // Coastal points away from the 10-degree latitude/longitude lines.
      {"Florida east coast at Daytona Beach", 29.21f, -81.01f},
      {"Florida west coast at Naples", 26.14f, -81.80f},
      {"Cape Hatteras", 35.25f, -75.53f},
  };
  for (Point& p : coast) {
    float x, y;
    ASSERT_EQ(MAP_tran(p.lat, p.lon, &x, &y), 1);
    page_pixel(x, y, kDpi, &p.col, &p.row);
  }
  close_plot();

  // Coastlines on colour pages: grey pages draw them black, and this dark
  // water vapour picture is black along much of the coast.
  const Raster full_color = run("fullc.ps", {"-pp", "bar,pscolor"});
  const Raster no_map = run("nomapc.ps", {"-pp", "bar,lalo=0,pscolor", "-dr", "all,-map"});
  ASSERT_GT(full_color.width, 0);
  ASSERT_EQ(full_color.width, no_map.width);
  for (const Point& p : coast)
    EXPECT_TRUE(differs_near(full_color, no_map, p.col, p.row, 2)) << p.where << " at " << p.col << "," << p.row;

  const Raster full = run("full.ps", {"-pp", "bar"});
  ASSERT_GT(full.width, 0);

  // The labels (upper left and right) and the colour bar are on the page.
  const Raster no_text = run("notext.ps", {"-pp", "bar", "-dr", "all,-text"});
  const Raster no_bar = run("nobar.ps", {});
  EXPECT_GT(count_differing(full, no_text, 0, full.height), 50);
  EXPECT_GT(count_differing(full, no_bar, 0, full.height), 200);
  const std::string ps = read_file(dir.file("full.ps"));
  EXPECT_NE(ps.find("\nimage\n"), std::string::npos);  // the remapped image
  EXPECT_NE(ps.find("[6 6 3 6] 0 setdash"), std::string::npos);  // dashed lat/lon lines
}

TEST_F(SatPicture, DumpThatCannotBeWrittenEndsWithItsStatus) {
  // A PostScript plot has no window to capture: the GIF dump fails, the
  // PostScript file is still complete, and the run says so by its status.
  RunOptions opt;
  opt.cwd = dir.path();
  RunResult r = run_sat({"-ba", "-de", "p," + dir.file("d.ps"), "-pd", "us", "-pp", "gif=frame_%i",
                         "-ip", dir.path(), kSample},
                        opt);
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("PLT_dump: Unable to write GIF file: " + dir.file("frame_win")),
            std::string::npos)
      << r.err;
  EXPECT_NE(read_file(dir.file("d.ps")).find("showpage"), std::string::npos);
}

}  // namespace
