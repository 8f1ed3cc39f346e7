// Map overlays: the choice of the map list, region blocks, drawing passes,
// scale gates, map files in text and binary form, the seam split, and the
// latitude/longitude lines with their labels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/resrc.h"
#include "geo/maptran.h"
#include "gks/gks.h"
#include "gks/gph.h"
#include "image/img_tool.h"
#include "plot/map.h"
#include "plot/map_test_util.h"
#include "plot/plt_tool.h"

namespace {

// A text map file of one segment of `n` points around (lat, lon).
std::string text_segment(int n, float lat, float lon) {
  // The header line starts with the point count. Point i steps 0.5 in latitude and 0.3 in
  // longitude, so n=3 at (38, -102) gives (38, -102), (38.5, -101.7) and (39, -101.4).
  std::string s = std::to_string(n) + " 0 0 0 0 1\n";
  for (int i = 0; i < n; ++i) s += std::to_string(lat + 0.5f * float(i)) + " " + std::to_string(lon + 0.3f * float(i)) + "\n";
  return s;
}

// Appends the low `bytes` bytes of v, most significant first; put_be(s, 0x0102, 2) appends 0x01
// then 0x02.
void put_be(std::string& s, uint32_t v, int bytes) {
  for (int b = bytes - 1; b >= 0; --b) s += char((v >> (8 * b)) & 0xff);
}

// Writes the bit pattern of f big-endian, whatever the host byte order.
void put_float(std::string& s, float f) {
  uint32_t v;
  memcpy(&v, &f, 4);
  put_be(s, v, 4);
}

// A binary map file of the given segments (latitude/longitude pairs).
std::string binary_map(const std::vector<std::vector<std::pair<float, float>>>& segs, bool end = true) {
  // Each segment is a 2-byte point count, four zero floats and a 4-byte id counting from 1, making
  // a 22-byte header, then latitude/longitude float pairs. Two points take 22+16 = 38 bytes. With
  // end set, 22 zero bytes follow, a header with count 0.
  std::string s;
  int id = 0;
  for (const auto& seg : segs) {
    put_be(s, uint32_t(seg.size()), 2);
    for (int i = 0; i < 4; ++i) put_float(s, 0.0f);
    put_be(s, uint32_t(++id), 4);
    for (const auto& p : seg) {
      put_float(s, p.first);
      put_float(s, p.second);
    }
  }
  if (end) s += std::string(22, '\0');
  return s;
}

// Counts of polylines by their number of points.
std::vector<int> sizes(const PsContent& c) {
  // Sorted, so the comparisons do not depend on the order in which files are drawn.
  std::vector<int> n;
  for (const PsLine& l : c.lines) n.push_back(int(l.x.size()));
  std::sort(n.begin(), n.end());
  return n;
}

class MapTest : public PlotTest {};

TEST_F(MapTest, ListChosenByCentreAndExtent) {
  struct Case {
    float clat, clon;
    int ny;
    const char* map_file;
    const char* expect;
  } cases[] = {
      {40, -100, 41, nullptr, "zor.map"},
      {40, -100, 81, nullptr, "cont.map,country.map"},
      {25, -100, 41, nullptr, "cont.map,country.map"},  // 25N is not strictly inside
      {40, -60, 41, nullptr, "cont.map,country.map"},
      {40, 260, 41, nullptr, "zor.map"},  // the same centre as an east longitude
      {40, -100, 41, "my.map", "my.map"},
  };
  // The list depends on both the decoded resources and the domain, so each case decodes before
  // MAP_setup.
  for (const Case& c : cases) {
    decode(c.map_file ? std::vector<std::string>{"-mf", c.map_file} : std::vector<std::string>{});
    Domain d = latlon_domain(c.clat, c.clon, 81, c.ny, 1.0f);
    MAP_setup(&d);
    // The vertical extent is ny-1 steps of 1 degree, e.g. 40 for ny=41 and 20 for ny=21.
    EXPECT_FLOAT_EQ(MAP_get_vert(), float(c.ny - 1));
    EXPECT_STREQ(MAP_get_list(), c.expect) << c.clat << " " << c.clon << " " << c.ny;
  }
  decode({});
  // A name given by MAP_set_name replaces the list chosen from the domain.
  MAP_set_name("set.map");
  EXPECT_STREQ(MAP_get_list(), "set.map");
}

TEST_F(MapTest, RegionBlocksPassesAndScaleGates) {
  // Each map file draws one polyline whose point count names it. Region
  // headers hold commas, so they live in list files.
  const char* names[] = {"a2", "b3", "c4", "d5", "e6", "f7", "g8", "h9"};
  // Entries after a region header belong to its block. The first block covers 20..60 latitude and
  // -130..-60 longitude; the second line is the world block. "-" and "+" put an entry in pass 1 or
  // pass 2, "s+30" needs an extent of 30 or more, and ">10<30" needs an extent between 10 and 30.
  write_file(dir.file("blocks.lst"),
             "a2.map [20,60,-130,-60] b3.map -c4.map +d5.map s+30:e6.map >10<30:g8.map\n"
             "[-90,90,-180,180] f7.map h9.map\n");
  struct Case {
    float clat, clon;
    int ny, pass;
    std::vector<int> expect;
  } cases[] = {
      {40, -100, 41, 6, {2, 3, 5, 6}},  // first block; e6 passes s+30 (40 >= 30)
      {40, -100, 21, 6, {2, 3, 5, 8}},  // extent 20: e6 gated out, g8 in 10..30
      {40, -100, 41, 1, {4}},           // pass 1: only the "-" entry
      {40, -100, 41, 2, {5}},           // "+" entries alone in pass 2
      {10, 0, 41, 6, {2, 7, 9}},        // outside the first block: the world block
      {10, 0, 41, 1, {}},
  };
  for (const Case& c : cases) {
    // Keep every test file inside the window whatever the centre.
    for (int i = 0; i < 8; ++i)
      write_file(dir.file(std::string(names[i]) + ".map"), text_segment(i + 2, c.clat - 2, c.clon - 2));
    Domain d = latlon_domain(c.clat, c.clon, 81, c.ny, 1.0f);
    open_plot(d, {"-mf", "fi:blocks.lst", "-fp", dir.path()});
    MAP_draw(c.pass);
    EXPECT_EQ(sizes(close_plot()), c.expect) << c.clat << " " << c.ny << " pass " << c.pass;
  }
}

TEST_F(MapTest, RegionHeadersSteerThePassBeneathTheImageToo) {
  write_file(dir.file("in.map"), text_segment(3, 38, -102));
  write_file(dir.file("out.map"), text_segment(4, 38, -102));
  // Both entries are in pass 1, and only in.map, whose block holds the centre, is drawn.
  write_file(dir.file("l.lst"), "[20,60,-130,-60] -in.map [-90,90,-180,180] -out.map\n");
  Domain d = latlon_domain(40, -100, 81, 41, 1.0f);
  open_plot(d, {"-mf", "fi:l.lst", "-fp", dir.path()});
  MAP_draw(1);
  EXPECT_EQ(sizes(close_plot()), std::vector<int>{3});
}

TEST_F(MapTest, ListFilesAndMissingFilesWarnAndGoOn) {
  write_file(dir.file("a.map"), text_segment(3, 38, -102));
  write_file(dir.file("b.map"), text_segment(5, 38, -102));
  write_file(dir.file("maps.lst"), "a.map  nothere.map\n b.map\n");
  Domain d = latlon_domain(40, -100, 81, 41, 1.0f);
  // A missing list file and a missing map inside a list each give a warning, while the other files
  // still draw.
  open_plot(d, {"-mf", "fi:maps.lst,fi:nolist.lst", "-fp", dir.path()});
  testing::internal::CaptureStderr();
  MAP_draw(6);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(sizes(close_plot()), (std::vector<int>{3, 5}));
  EXPECT_NE(err.find("MAP_process: Map file not found: nothere.map"), std::string::npos) << err;
  EXPECT_NE(err.find("MAP_draw: Unable to open map list file: nolist.lst"), std::string::npos) << err;
}

// Drawn, skipped and failed entries are told apart: only a failure counts
// against the run.
TEST_F(MapTest, EntriesDrawnSkippedOrFailed) {
  write_file(dir.file("a.map"), text_segment(3, 38, -102));
  Domain d = latlon_domain(40, -100, 81, 41, 1.0f);
  open_plot(d, {"-fp", dir.path()});
  // MAP_process works in the current pass, so a draw runs first to set pass 4.
  MAP_draw(4);  // sets the pass
  testing::internal::CaptureStderr();
  const struct {
    const char* entry;
    int status;
  } cases[] = {
      {"a.map", 0},           {"a.map:none", 1},        {"-a.map", 1},  // another pass
      {"s-0.5:a.map", 1},     {"", 1},                                  // scale gate
      {"nothere.map", -1},    {"mf:nothere.meta", -1},                  // files that cannot be read
      {"im:nothere.img", -1}, {"rf:nothere.txt", -1},
      {"[0,1,0,1]", 1},       {"a.map", 1},  // a region header, and the entries of its block
  };
  // The status is 0 when an entry is drawn, 1 when it is skipped and -1 when it fails. The last
  // a.map is skipped because the centre (40, -100) lies outside the block [0,1,0,1].
  for (const auto& c : cases) EXPECT_EQ(MAP_process(c.entry), c.status) << c.entry;
  testing::internal::GetCapturedStderr();
  close_plot();
}

TEST_F(MapTest, AttributesOfEntriesAndColourNone) {
  write_file(dir.file("a.map"), text_segment(3, 38, -102));
  Domain d = latlon_domain(40, -100, 81, 41, 1.0f);
  // The first entry has colour none, the second is blue with width 3, and the third is red with a
  // solid fill.
  open_plot(d, {"-mf", "a.map:none,a.map:blue:w3,a.map:red:fi=sol", "-fp", dir.path()});
  MAP_draw(6);
  const PsContent c = close_plot();
  EXPECT_EQ(c.lines.size(), 1u);  // colour none draws nothing; the filled one is an area
  const std::string ps = read_file(ps_path());
  // "%%FA:3" marks the filled three-point area, and "3.0 dot lw" the width set by w3.
  EXPECT_NE(ps.find("%%FA:3"), std::string::npos);
  EXPECT_NE(ps.find("3.0 dot lw"), std::string::npos);
}

TEST_F(MapTest, ImageAndMetafileEntries) {
  write_file(dir.file("bad.img"), "not an image");
  IMG_report img;
  IMG_init(&img);
  img.width = img.height = img.bytes_line = 4;
  img.depth = img.bits_pixel = 8;
  img.data.assign(16, 200);
  ASSERT_EQ(IMG_write(dir.file("small.img").c_str(), &img, 0), 1);
  Domain d = latlon_domain(40, -100, 81, 41, 1.0f);
  open_plot(d, {"-ip", dir.path()});
  testing::internal::CaptureStderr();
  // The colour name is read into a bounded field, however long it is.
  EXPECT_EQ(MAP_process(("im:small.img:" + std::string(300, 'c') + ":5:6").c_str()), 0);
  // An empty colour field is accepted as well.
  EXPECT_EQ(MAP_process("if:small.img::5:6"), 0);
  EXPECT_EQ(MAP_process("im:bad.img:black"), -1);
  EXPECT_EQ(MAP_process("im:missing.img:black"), -1);
  EXPECT_EQ(MAP_process("mf:some.meta"), -1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("MAP_process: Metafile not found: some.meta (looked in some.meta, "), std::string::npos) << err;
  EXPECT_NE(err.find("MAP_process: Image file not found: missing.img (looked in missing.img, " + dir.file("missing.img") + ")"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("MAP_process: Unable to read image file: bad.img"), std::string::npos) << err;
  const PsContent c = close_plot();
  EXPECT_TRUE(c.lines.empty());
  const std::string ps = read_file(ps_path());
  size_t images = 0;
  // Counts every occurrence of "picstr" by restarting the search one past the previous match.
  for (size_t at = ps.find("picstr"); at != std::string::npos; at = ps.find("picstr", at + 1)) ++images;
  EXPECT_EQ(images, 2u * 2u);  // two images, "picstr" twice in each
}

TEST_F(MapTest, SeamSplitsWithoutALineAcrossTheMap) {
  // A coastline crossing the date line on a whole-world latlon map.
  write_file(dir.file("dl.map"), binary_map({{{10, 176}, {10, 179}, {11, -179}, {12, -176}}}));
  Domain d = latlon_domain(0, 0, 361, 181, 1.0f);
  open_plot(d, {"-mf", "dl.map", "-fp", dir.path()});
  MAP_draw(6);
  // Measured while the plot is still open, since xW_ps uses the plot's transform.
  const float world_width = xW_ps(180.0f) - xW_ps(-180.0f);
  const PsContent c = close_plot();
  // 176, 179 and -179 shifted across the seam; then -179, -176.
  EXPECT_EQ(sizes(c), (std::vector<int>{2, 3}));
  for (const PsLine& l : c.lines) {
    const auto [lo, hi] = std::minmax_element(l.x.begin(), l.x.end());
    // A line joined across the seam would span nearly the whole width; one twentieth of the width
    // is well above these short steps.
    EXPECT_LT(*hi - *lo, world_width / 20) << "a line crosses the map";
  }
}

TEST_F(MapTest, TextAndBinaryFilesAndTheirEnds) {
  Domain d = latlon_domain(40, -100, 81, 41, 1.0f);
  struct Case {
    const char* what;
    std::string content;
    int result;
    std::vector<int> expect;
  } cases[] = {
      {"text to the end", text_segment(3, 38, -102) + text_segment(4, 39, -101), -1, {3, 4}},
      {"text count 0 ends", text_segment(3, 38, -102) + "0 0 0 0 0 0\n" + text_segment(4, 39, -101), 0, {3}},
      {"negative count ends", text_segment(3, 38, -102) + "-5 0 0 0 0 2\n38 -102\n39 -101\n", 0, {3}},
      {"text truncated", text_segment(3, 38, -102) + "4 0 0 0 0 2\n38 -102\n39", -1, {3}},
      {"binary", binary_map({{{38, -102}, {39, -101}}, {{38, -100}, {39, -99}, {40, -98}}}), 0, {2, 3}},
      {"binary without end", binary_map({{{38, -102}, {39, -101}}}, false), -1, {2}},
      {"binary truncated", binary_map({{{38, -102}, {39, -101}, {40, -100}}}, false).substr(0, 22 + 20), -1, {2}},
      {"empty", "", -1, {}},
  };
  // MAP_map returns 0 at an end record (count 0 or negative) and -1 when the file runs out. The
  // complete segments before either point are still drawn. The truncated binary case keeps the two
  // whole points of its three.
  for (const Case& c : cases) {
    const std::string path = dir.file("t.map");
    write_file(path, c.content);
    open_plot(d);
    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(MAP_map(f), c.result) << c.what;
    fclose(f);
    EXPECT_EQ(sizes(close_plot()), c.expect) << c.what;
  }
}

TEST_F(MapTest, NonEarthProjectionDrawsNoMap) {
  Domain d = latlon_domain(40, -100, 81, 41, 1.0f);
  // With a projection that is not of the Earth, MAP_map returns 1 and draws nothing.
  d.proj = 20;
  MAP_domain(&d);
  write_file(dir.file("t.map"), text_segment(3, 38, -102));
  FILE* f = fopen(dir.file("t.map").c_str(), "rb");
  EXPECT_EQ(MAP_map(f), 1);
  fclose(f);
}

TEST_F(MapTest, CorruptMapFilesNeverCrash) {
  // A fixed seed makes every run apply the same edits.
  std::mt19937 rng(12345);
  const std::string good = binary_map({{{38, -102}, {39, -101}, {40, -100}}, {{30, -90}, {31, -91}}});
  const std::string text = text_segment(5, 38, -102) + text_segment(3, 39, -101);
  Domain d = latlon_domain(40, -100, 81, 41, 1.0f);
  open_plot(d);
  for (int i = 0; i < 400; ++i) {
    // Odd rounds mutate the binary file and even rounds the text file. Each gets one to six random
    // overwrites, erasures or insertions.
    std::string s = (i % 2) ? good : text;
    const int edits = 1 + int(rng() % 6);
    for (int e = 0; e < edits; ++e) {
      const size_t at = rng() % s.size();
      switch (rng() % 3) {
        case 0: s[at] = char(rng()); break;
        case 1: s.erase(at, 1 + rng() % 8); break;
        default: s.insert(at, 1, char(rng())); break;
      }
      // Keeps the string non-empty, so rng() % s.size() never divides by zero.
      if (s.empty()) s = "x";
    }
    write_file(dir.file("f.map"), s);
    FILE* f = fopen(dir.file("f.map").c_str(), "rb");
    const int r = MAP_map(f);
    // Damaged input may end early or at an end record, but the result must stay one of the two
    // normal codes.
    EXPECT_TRUE(r == 0 || r == -1);
    fclose(f);
  }
}

TEST_F(MapTest, LatLonLinesAndLabels) {
  Domain d = us_domain();
  open_plot(d);
  // Latitude and longitude lines every 10 degrees.
  MAP_latlon(10, 10, 0, 0);
  // A map file that does not exist leaves only the latitude/longitude lines; its warning is
  // captured to keep the output quiet.
  MAP_set_name("none.map");
  testing::internal::CaptureStderr();
  MAP_draw(6);
  testing::internal::GetCapturedStderr();
  const PsContent c = close_plot();
  auto has = [&](const char* t) { return std::count(c.texts.begin(), c.texts.end(), t) > 0; };
  EXPECT_TRUE(has("30N"));
  EXPECT_TRUE(has("40N"));
  EXPECT_TRUE(has("100W"));
  EXPECT_TRUE(has("90W"));
  EXPECT_FALSE(has("EQ"));  // the equator is off this map
  EXPECT_GT(c.lines.size(), 10u);
  // Dashed (style 4) lines.
  EXPECT_NE(read_file(ps_path()).find("[6 6 3 6] 0 setdash"), std::string::npos);
}

TEST_F(MapTest, EquatorAndWorldLabelsOnALatLonMap) {
  Domain d = latlon_domain(0, 0, 361, 181, 1.0f);
  open_plot(d);
  MAP_set_name("none.map");
  // Latitude lines every 30 degrees and longitude lines every 60, so the whole-world map shows the
  // equator, the prime meridian and both hemispheres.
  MAP_latlon(30, 60, 0, 0);
  testing::internal::CaptureStderr();
  MAP_draw(6);
  testing::internal::GetCapturedStderr();
  const PsContent c = close_plot();
  auto has = [&](const char* t) { return std::count(c.texts.begin(), c.texts.end(), t) > 0; };
  for (const char* t : {"EQ", "30N", "60N", "30S", "60S", "PM", "60E", "120E", "60W", "120W"})
    EXPECT_TRUE(has(t)) << t;
}

TEST_F(MapTest, SpacingsOfZeroOrBelowDrawNothing) {
  Domain d = us_domain();
  open_plot(d);
  // Each spacing, including 1e-9 and a spacing of zero in one direction only, gives -1.
  for (float s : {0.0f, -5.0f, 1e-9f, -9999.0f}) EXPECT_EQ(MAP_lines(s, s), -1) << s;
  EXPECT_EQ(MAP_lines(10.0f, 0.0f), -1);
  // Spacings of zero or below in lalo entries or in MAP_latlon draw no lines either.
  MAP_set_name("lalo=0,lalo=-3:-3,lalo:0");
  MAP_latlon(0, 0, -1, -1);
  MAP_draw(6);
  MAP_latlon(-10, -10, 0, 0);
  MAP_draw(6);
  EXPECT_TRUE(close_plot().lines.empty());
}

TEST_F(MapTest, LaloEntriesDotsAndExtraLabels) {
  Domain d = us_domain();
  open_plot(d);
  // A lalo entry in the map list draws the lines without MAP_latlon.
  MAP_set_name("lalo=20:30:blue");
  MAP_draw(6);
  EXPECT_GT(close_plot().lines.size(), 3u);

  open_plot(d);
  MAP_set_name("none.map");
  MAP_latlon(20, 30, 10, 20);
  testing::internal::CaptureStderr();
  MAP_draw(6);
  testing::internal::GetCapturedStderr();
  const PsContent c = close_plot();
  // Dots are two-point crosses; extra labels repeat the line labels inside.
  size_t two = 0;
  // Counts polylines of exactly two points, the shape of one arm of a dot's cross.
  for (const PsLine& l : c.lines) two += l.x.size() == 2;
  EXPECT_GT(two, 20u);
  EXPECT_GT(std::count(c.texts.begin(), c.texts.end(), "40N"), 1);
}

}  // namespace
