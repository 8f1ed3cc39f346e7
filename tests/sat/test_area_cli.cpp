// The AREA path seen from the command line: information modes, the
// directory printout and unreadable files, with the built program.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

const std::string kSample = "cmx3g8_wv_1998.260_0745_mcidas.ara";

TEST(AreaCli, DateModePrintsTheLabelAndEndsWith10) {
  RunResult r = run_sat({"-ba", "-ou", "date", test_data(kSample)});
  EXPECT_EQ(r.status, 10) << r.err;
  EXPECT_EQ(r.out.substr(r.out.size() > 16 ? r.out.size() - 16 : 0), "0745Z 17 SEP 98\n") << r.out;
  r = run_sat({"-ba", "-ou", "seq", test_data(kSample)});
  EXPECT_EQ(r.status, 10);
  EXPECT_NE(r.out.find("199809170745\n"), std::string::npos) << r.out;
}

TEST(AreaCli, DirectoryPrintoutAtOut3) {
  RunResult r = run_sat({"-ba", "-pl", "none", "-me", "out3", test_data(kSample)});
  EXPECT_EQ(r.status, 0) << r.err;
  for (const char* line : {"Date: 0745Z 17 SEP 98\n", "Size: 1800x400\n", "Resolution: 4x8\n",
                           "Correction: 10881x3797\n", "Bands: 4\n", "Source type: GVAR\n",
                           "Calibration type: RAW \n", "Navigation type: GVAR\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << " in\n" << r.out;
  // The image domain: the view from GOES-8 at its station 75W, centred where
  // the sample was cut (25N 80W), spaced by the GVAR imager's increments
  // (16 microradians a pixel east-west, 28 a line north-south) times the
  // sampling (4 x 8) and the satellite's distance (421.643 in 100 km).
  const size_t at = r.out.find("Image domain: ");
  ASSERT_NE(at, std::string::npos) << r.out;
  const std::string line = r.out.substr(at + 14, r.out.find('\n', at) - at - 14);
  char proj[64] = "";
  float clat = 0, clon = 0, dx = 0, dy = 0;
  int nx = 0, ny = 0;
  ASSERT_EQ(sscanf(line.c_str(), "%63[^,],%f,%f,%d,%d,%f,%f", proj, &clat, &clon, &nx, &ny, &dx, &dy), 7)
      << line;
  EXPECT_STREQ(proj, "sat:e:0.000:-75.000:421.643:1.000:");
  EXPECT_NEAR(clat, 25.0, 0.05) << line;
  EXPECT_NEAR(clon, -80.0, 0.05) << line;
  EXPECT_EQ(nx, 1800);
  EXPECT_EQ(ny, 400);
  EXPECT_NEAR(dx, 421.643 * 4 * 16e-6, 5e-5) << line;  // printed to 4 decimals
  EXPECT_NEAR(dy, 421.643 * 8 * 28e-6, 5e-5) << line;
}

TEST(AreaCli, UnreadableAreaFilesEndWith10WithOneMessage) {
  TempDir dir;
  write_file(dir.file("bad.area"), std::string(300, 'x'));
  struct Case {
    std::string file, input, message;
  } cases[] = {{test_data("pngarea"), "", "SAT_read_AREA: Image lines are a PNG stream, not raw AREA lines"},
               {dir.file("bad.area"), "area", "SAT_read_AREA: Not an AREA file (no directory, no stream sync)"}};
  for (const Case& c : cases) {
    std::vector<std::string> args{"-ba", "-pl", "none", c.file};
    if (!c.input.empty()) args.insert(args.begin(), {"-in", c.input});
    RunResult r = run_sat(args);
    EXPECT_EQ(r.status, 10) << c.file;
    EXPECT_EQ(r.err, c.message + " in " + c.file + "\n");
  }
}

// The GOES-7 visible sample on a 0.025-degree grid around the Great Lakes:
// clear water inside the lake outlines is dark, the land around it is
// brighter. With the image one start scan (26 file lines) off, the lakes
// fall on land and Ontario's dark forest inside Lake Superior's outline.
TEST(AreaCli, GoesVisibleLakesLieInsideTheirOutlines) {
  TempDir dir;
  const int w = 480, h = 400;
  const double dlat = 0.025, clat = 45.0, clon = -86.0;
  RunResult r = run_sat({"-ba", "-pl", "none", "-ge", "480x400", "-pd", "ll,45,-86,480,400,0.025,0.025", "-pp",
                         "no_pixave", "-of", "img:" + dir.file("lakes"), "-me", "error",
                         test_data("VIS_910819_1801")});
  ASSERT_EQ(r.status, 0) << r.err;
  std::ifstream in(dir.file("lakes"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(bytes.size(), size_t(w * h));
  const std::string px = bytes.substr(bytes.size() - size_t(w * h));  // uncompressed rows, north first
  // Mean of a 5 x 5 block (every second pixel) around a point.
  auto at = [&](double lat, double lon) {
    int row = int(std::lround((clat + (h - 1) / 2.0 * dlat - lat) / dlat));
    int col = int(std::lround((lon - (clon - (w - 1) / 2.0 * dlat)) / dlat));
    double sum = 0;
    for (int i = -2; i <= 2; i += 2)
      for (int j = -2; j <= 2; j += 2) sum += uint8_t(px[size_t(row + i) * w + size_t(col + j)]);
    return sum / 9.0;
  };
  struct Point {
    const char* name;
    double lat, lon;
  };
  const Point water[] = {{"Lake Superior, centre", 47.6, -87.5},
                         {"Lake Superior, west", 47.3, -90.0},
                         {"Lake Superior, east", 47.2, -85.5},
                         {"Lake Michigan, north", 45.6, -86.9},
                         {"Lake Michigan, north-east", 45.6, -86.3}};
  const Point land[] = {{"Upper Peninsula", 46.3, -87.5},
                        {"Ontario", 48.9, -86.5},
                        {"Wisconsin", 45.5, -89.5},
                        {"Minnesota", 47.6, -92.5}};
  for (const Point& lake : water)
    for (const Point& ground : land)
      EXPECT_LT(at(lake.lat, lake.lon) + 4.0, at(ground.lat, ground.lon)) << lake.name << " vs " << ground.name;
}

}  // namespace
