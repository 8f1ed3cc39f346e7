// The frame loop without graphics: every file read, remapped and written as
// a native image file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map/region.h"
#include "sat/img_tool.h"
#include "support/test_support.h"

namespace {

// Writes a 20 x 10 native image on a 1-degree latlon grid centred at 20N
// 100W whose pixels are five times their column.
void write_input(const std::string& path, int year = 2004) {
  IMG_report img;
  IMG_init(&img);
  img.width = 20;
  img.height = 10;
  img.depth = 8;
  img.bits_pixel = 8;
  img.bytes_line = 20;
  img.source = 50;
  ASSERT_EQ(DOM_decode("ll,20,-100,20,10,1.0,1.0", &img.domain), 1);
  img.date.year = year;
  img.date.month = 5;
  img.date.day = 12;
  img.date.hour = 18;
  img.date.min = 0;
  snprintf(img.datim, sizeof img.datim, "1800Z 12 MAY 04");
  img.data.resize(200);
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
