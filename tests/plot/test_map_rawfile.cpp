// Station data overlays ("rf:" entries): values and texts at stations given
// by identifier or by position, the directives of the format, unknown
// stations, missing files, and the station table they fill.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "base/cty_read.h"
#include "plot/map.h"
#include "plot/map_test_util.h"
#include "plot/rawfile.h"

namespace {

// Opens each plot through PlotTest's open_plot/close_plot and writes its station files under dir,
// which "-fp" names as the search path.
class RawFile : public PlotTest {};

TEST_F(RawFile, ValuesAndTextsAtStations) {
  write_file(dir.file("obs.txt"),
             "# surface observations\n"
             "@marker square\n"
             "@decimals 1\n"
             "KDEN 12.34\n"
             "kord -9999\n"
             "39,-95 hello there\n"
             "NOSUCH 5\n"
             "91,0 beyond the pole\n"
             "10.0,100.0 off the map\n"
             "\n"
             "@attr blue:h2\n"
             "KMIA   -3\n");
  Domain d = us_domain();
  open_plot(d, {"-fp", dir.path()});
  testing::internal::CaptureStdout();
  // The standard output of processing is captured and discarded.
  EXPECT_EQ(MAP_process("rf:obs.txt"), 0);
  testing::internal::GetCapturedStdout();
  const PsContent c = close_plot();
  // Four markers against three texts: no text is expected for kord's -9999, NOSUCH's 5, the line
  // past the pole or the line off the map.
  EXPECT_EQ(c.markers, 4);
  std::vector<std::string> texts = c.texts;
  std::sort(texts.begin(), texts.end());
  // "@decimals 1" turns 12.34 into "12.3" and -3 into "-3.0"; sorting makes the check independent
  // of drawing order.
  EXPECT_EQ(texts, (std::vector<std::string>{"-3.0", "12.3", "hello there"}));

  CTY_data s;
  ASSERT_EQ(CTY_search_loc(39.9f, -104.6f, &s), 1);
  EXPECT_STREQ(s.id, "KDEN");
  ASSERT_EQ(CTY_search_loc(39.0f, -95.0f, &s), 1);
  // A station given by position is stored with its text "39,-95" as identifier.
  EXPECT_STREQ(s.id, "39,-95");
}

TEST_F(RawFile, MissingFileWarnsAndDrawsNothing) {
  Domain d = us_domain();
  open_plot(d, {"-fp", dir.path()});
  testing::internal::CaptureStderr();
  EXPECT_EQ(MAP_process("rf:nothere.txt"), -1);
  const std::string err = testing::internal::GetCapturedStderr();
  // The message lists the paths tried: the bare name first, then the name under the "-fp"
  // directory.
  EXPECT_NE(err.find("MAP_process: Station data file not found: nothere.txt (looked in nothere.txt, " +
                     dir.file("nothere.txt") + ", "),
            std::string::npos)
      << err;
  EXPECT_EQ(close_plot().markers, 0);
}

TEST_F(RawFile, GarbageLinesNeverCrash) {
  // The fixed seed makes the 200 damaged files the same on every run.
  std::mt19937 rng(7);
  std::string base = "KDEN 1\n@marker x\n40,-100 text\n@decimals 9\n@attr red:h3\nKORD abc\n";
  Domain d = us_domain();
  open_plot(d, {"-fp", dir.path()});
  for (int i = 0; i < 200; ++i) {
    std::string s = base;
    for (int e = 0; e < 8; ++e) s[rng() % s.size()] = char(rng());
    // Every 50th file also gets a 1000-character first field.
    if (i % 50 == 0) s += std::string(1000, 'z') + " 1\n";
    write_file(dir.file("g.txt"), s);
    const int r = RAW_plot(dir.file("g.txt").c_str(), 0);
    // Only a non-negative status is required.
    EXPECT_GE(r, 0);
  }
  close_plot();
}

}  // namespace
