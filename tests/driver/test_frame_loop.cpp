// The frame loop without graphics: every file read, remapped and written as
// a native image file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geo/region.h"
#include "image/img_tool.h"
#include "support/test_support.h"

namespace {

// Writes a 20 x 10 native image on a 1-degree latlon grid centred at 20N
// 100W whose pixels are five times their column.
void write_input(const std::string& path, int year = 2004) {
  IMG_report img;
  ASSERT_TRUE(latlon_test_image(20, 10, year, &img));
  for (int i = 0; i < 200; ++i) img.data[size_t(i)] = uint8_t((i % 20) * 5);
  ASSERT_EQ(IMG_write(path.c_str(), &img, 0), 1);
}

TEST(FrameLoop, NativeInputRemappedToCompressedNativeOutput) {
  TempDir dir;
  write_input(dir.file("in.img"));
  RunOptions opt;
  opt.cwd = dir.path();
  RunResult r = run_sat({"-ba", "-pl", "none", "-input", "img", "-ge", "30x20", "-pd",
                         "ll,20,-100,30,20,0.5,0.5", "-of", "imgz:out_%y%m%d%h", "-pf", "over", "in.img"},
                        opt);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Writing image file: out_04051218\n"), std::string::npos) << r.out;
  std::string out = dir.file("out_04051218");
  ASSERT_EQ(read_file(out).rfind("ZORIMGZ", 0), 0u);
  IMG_report img;
  IMG_init(&img);
  ASSERT_EQ(IMG_read_zor(out.c_str(), &img, 0), 1);
  ASSERT_EQ(img.width, 30);
  ASSERT_EQ(img.height, 20);
  EXPECT_EQ(img.domain.proj, 2);
  EXPECT_FLOAT_EQ(img.domain.dx, 0.5f);
  EXPECT_FLOAT_EQ(img.domain.clat, 20.0f);
  EXPECT_FLOAT_EQ(img.domain.clon, -100.0f);
  // Output column c lies at input column 2.25 + c / 2; the top and bottom
  // rows (24.75N, 15.25N) lie beyond the input's 15.5N-24.5N and are 0.
  for (int c = 0; c < 30; ++c) {
    EXPECT_EQ(img.data[size_t(c)], 0);
    EXPECT_EQ(img.data[size_t(19 * 30 + c)], 0);
  }
  for (int row = 1; row < 19; ++row)
    for (int c = 0; c < 30; ++c)
      ASSERT_NEAR(img.data[size_t(row) * 30 + size_t(c)], 5.0 * (2.25 + 0.5 * c), 1.0) << c << "," << row;
}

TEST(FrameLoop, SeriesWithoutAReadableFileEndsWithTen) {
  TempDir dir;
  write_file(dir.file("a.img"), "not an image");
  write_file(dir.file("b.img"), "ZORIMG\nbroken");
  RunOptions opt;
  opt.cwd = dir.path();
  RunResult r = run_sat({"-ba", "-pl", "none", "-input", "img", "a.img", "b.img"}, opt);
  EXPECT_EQ(r.status, 10) << r.err;
  // One good file among bad ones is drawn and the run succeeds.
  write_input(dir.file("c.img"));
  r = run_sat({"-ba", "-pl", "none", "-input", "img", "a.img", "c.img", "b.img"}, opt);
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST(FrameLoop, UnwritableOutputIsAFailureInBatchMode) {
  TempDir dir;
  write_input(dir.file("in.img"));
  RunOptions opt;
  opt.cwd = dir.path();
  RunResult r = run_sat({"-ba", "-pl", "none", "-input", "img", "-of", "img:" + dir.path() + "/no/such/dir/x.img",
                         "in.img"},
                        opt);
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err, "");
}

}  // namespace

#include <algorithm>

#include "display/sat_image.h"
#include "geo/maptran.h"
#include "sat/sat_read.h"
#include "sat/sat_tran.h"

namespace {

// Value range of the input pixels within `radius` of (line, elem).
std::pair<int, int> neighbourhood(const IMG_report& in, float line, float elem, int radius) {
  int lo = 255, hi = 0;
  for (int dl = -radius; dl <= radius + 1; ++dl)
    for (int de = -radius; de <= radius + 1; ++de) {
      int l = std::clamp(int(line) + dl, 0, in.height - 1), e = std::clamp(int(elem) + de, 0, in.width - 1);
      int v = in.data[size_t(l) * size_t(in.bytes_line) + size_t(e)];
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  return {lo, hi};
}

TEST(FrameLoop, AreaSampleRemappedOntoLatlonFollowsNavigation) {
  TempDir dir;
  std::string area = test_data("cmx3g8_wv_1998.260_0745_mcidas.ara");
  RunOptions opt;
  opt.cwd = dir.path();
  RunResult r = run_sat({"-ba", "-pl", "none", "-ge", "401x201", "-pd", "ll,25,-80,401,201,0.05,0.05", "-of",
                         "imgz:out_%y%m%d%h", "-pf", "over", area},
                        opt);
  ASSERT_EQ(r.status, 0) << r.err;
  IMG_report out;
  IMG_init(&out);
  ASSERT_EQ(IMG_read_zor(dir.file("out_98091707").c_str(), &out, 0), 1);
  ASSERT_EQ(out.width, 401);
  ASSERT_EQ(out.height, 201);
  EXPECT_EQ(out.domain.proj, 2);
  EXPECT_FLOAT_EQ(out.domain.clat, 25.0f);
  EXPECT_FLOAT_EQ(out.domain.clon, -80.0f);
  EXPECT_FLOAT_EQ(out.domain.dx, 0.05f);

  // The input with its navigation, read in this process.
  IMG_report in;
  IMG_init(&in);
  ASSERT_EQ(SAT_read_area_file(area.c_str(), &in), 1);
  ASSERT_EQ(MAP_domain(&out.domain), 0);
  MAP_limits lim;
  MAP_get_limits(&lim);
  int checked = 0;
  for (int row = 0; row < 201; row += 10) {
    for (int col = 0; col < 401; col += 10) {
      float lat, lon, l, e, line, elem;
      ASSERT_TRUE(MAP_untran(lim.x_min + col * out.domain.dx, lim.y_max - row * out.domain.dy, &lat, &lon));
      int v = out.data[size_t(row) * 401 + size_t(col)];
      if (AREA_tran(2, &lat, &lon, &l, &e) < 0 || AREA_line_elem(2, l, e, &line, &elem) < 0 || line < 0 ||
          elem < 0 || line > in.height - 1 || elem > in.width - 1) {
        EXPECT_EQ(v, 0) << col << "," << row;
        continue;
      }
      auto [lo, hi] = neighbourhood(in, line, elem, 1);
      EXPECT_GE(v, lo) << col << "," << row;
      EXPECT_LE(v, hi) << col << "," << row;
      ++checked;
    }
  }
  EXPECT_GT(checked, 500);
}

}  // namespace

namespace {

TEST(FrameLoop, InterpolatedNavigationStaysWithinAPixelOfExact) {
  std::string area = test_data("cmx3g8_wv_1998.260_0745_mcidas.ara");
  IMG_report in;
  IMG_init(&in);
  ASSERT_EQ(SAT_read_area_file(area.c_str(), &in), 1);
  ASSERT_EQ(SAT_get_tran_sat(), 1);
  // A global grid: most points lie beyond the limb or off the image, and the
  // corners are off the earth.
  Domain dom;
  for (const char* text : {"ll,0,-75,720,400,0.25,0.25", "ps,20,-80,300,300,0.05,0.05"}) {
    ASSERT_EQ(DOM_decode(text, &dom), 1);
    IMG_report coarse, fine;
    IMG_copy(&coarse, &in);
    IMG_copy(&fine, &in);
    SAT_param() = SAT_settings{};
    SAT_set_tran_sat(1);
    ASSERT_EQ(SAT_remap_image(&coarse, &dom), 1);
    SAT_param().remap_inc = 1;
    ASSERT_EQ(SAT_remap_image(&fine, &dom), 1);
    SAT_param() = SAT_settings{};
    SAT_set_tran_sat(1);
    ASSERT_EQ(MAP_domain(&dom), 0);
    MAP_limits lim;
    MAP_get_limits(&lim);
    int nonzero = 0;
    for (int row = 0; row < dom.ny; ++row) {
      for (int col = 0; col < dom.nx; ++col) {
        int v = coarse.data[size_t(row) * size_t(dom.nx) + size_t(col)];
        float lat, lon, l, e, line, elem;
        bool on = MAP_untran(lim.x_min + col * dom.dx, lim.y_max - row * dom.dy, &lat, &lon) &&
                  AREA_tran(2, &lat, &lon, &l, &e) >= 0 && AREA_line_elem(2, l, e, &line, &elem) >= 0 &&
                  line >= 0 && elem >= 0 && line <= in.height - 1 && elem <= in.width - 1;
        if (!on) {
          ASSERT_EQ(fine.data[size_t(row) * size_t(dom.nx) + size_t(col)], 0) << text << " " << col << "," << row;
          continue;
        }
        auto [lo, hi] = neighbourhood(in, line, elem, 1);
        if (v != 0) {
          ++nonzero;
          // Truncating a float average of equal weights may land one below.
          ASSERT_GE(v, lo - 1) << text << " " << col << "," << row;
          ASSERT_LE(v, hi) << text << " " << col << "," << row;
        }
      }
    }
    EXPECT_GT(nonzero, 1000) << text;
  }
}

}  // namespace

#include "support/xvfb.h"

namespace {

// On the window of a virtual X server, and on the raster workstation with
// no X server at all.
class FrameLoopWindow : public ::testing::TestWithParam<bool> {};

TEST_P(FrameLoopWindow, SeriesDumpsOneFileANamedFramePerImage) {
  const bool raster = GetParam();
  if (!raster && !XvfbServer::shared().ok()) GTEST_SKIP() << "no X server: " << XvfbServer::shared().error();
  TempDir dir;
  write_input(dir.file("a.img"), 2004);
  write_input(dir.file("b.img"), 2005);
  RunOptions opt;
  opt.cwd = dir.path();
  if (raster)
    opt.unset_env = {"DISPLAY"};
  else
    opt.env["DISPLAY"] = XvfbServer::shared().display();
  // Dump names carry each image's date; a file given by name has no date of
  // its own in the file search.
  RunResult r = run_sat({"-ba", "-input", "img", "-ge", "300x200", "-pd", "ll,20,-100,30,20,0.5,0.5", "-pp",
                         "png=" + dir.path() + "/frame_%y%m%d%h_%i.png", "a.img", "b.img"},
                        opt);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  Raster a, b;
  ASSERT_TRUE(read_png(dir.file("frame_04051218_00.png"), a)) << r.out << r.err;
  ASSERT_TRUE(read_png(dir.file("frame_05051218_01.png"), b)) << r.out << r.err;
  EXPECT_EQ(a.width, 300);
  EXPECT_EQ(a.height, 200);
}

INSTANTIATE_TEST_SUITE_P(Devices, FrameLoopWindow, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Raster" : "Window"; });

}  // namespace

// Without a plot no workstation loads the colour table, yet an enhancement
// names its colours from it: the grey ramp of the shipped gray_enh.
TEST(FrameLoop, EnhancementColoursResolveWithoutAPlot) {
  TempDir dir;
  write_input(dir.file("in.img"));
  RunOptions opt;
  opt.cwd = dir.path();
  const RunResult r = run_sat({"-ba", "-pl", "none", "-input", "img", "-cof", "gray_enh", "in.img"}, opt);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("unknown colour"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("no colour bins"), std::string::npos) << r.err;
}
