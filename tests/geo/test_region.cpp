// Domain strings, printed forms, region files and the station priority.
#include <gtest/gtest.h>

#include <string>

#include "base/mess.h"
#include "base/resrc.h"
#include "geo/region.h"
#include "support/test_support.h"

namespace {

// Missing-value marker that the expectations use for every float field a domain string leaves
// unset; decoding "miss" gives the same -9999 in the integer fields.
constexpr float M = -9999.0f;

// Fixture: each test starts and ends with the resource, message and domain state reset, so a
// region file, menu or priority set by one test cannot leak into the next. SetUp points the
// file_path resource at a fresh temporary directory, where the region and station files that the
// tests write are looked up.
class Region : public ::testing::Test {
 protected:
  void SetUp() override {
    RES_reset();
    MESS_reset();
    DOM_reset();
    // file_path must be set after RES_reset, which would otherwise clear it; names such as
    // "fi:one.reg" and "my.reg:ak" resolve against this directory.
    RES_put("file_path", dir.path().c_str());
  }
  void TearDown() override {
    RES_reset();
    MESS_reset();
    DOM_reset();
  }
  TempDir dir;
};

// One row of the decoding table: the input text, the expected return of DOM_decode, and every
// Domain field the call should leave behind.
struct Case {
  const char* text;
  int result;
  int proj;
  float plat, plon, clat, clon;
  int nx, ny;
  float dx, dy;
};

TEST_F(Region, DomainStringsDecodeAsStated) {
  // DOM_decode returns 1 for an explicit string, 2 when the text is taken as a region name, and
  // -9999 for the missing keyword. Rows that give no grid size or spacing show the defaults of 25
  // by 17 points at 1.2. For example, "40,-97,3" gives only a centre and one spacing, so nx and ny
  // stay 25 and 17 and both dx and dy become 3. An unknown name such as "nowhere" still returns 2,
  // but with proj -1.
  const Case cases[] = {
      {"ps:60:-105,40,-97,25,17,1.2,1.2", 1, 1, 60, -105, 40, -97, 25, 17, 1.2f, 1.2f},
      {"40,-97", 1, 1, M, M, 40, -97, 25, 17, 1.2f, 1.2f},
      {"ll,40,-97,5", 1, 2, M, M, 40, -97, 25, 17, 5, 5},
      {"size,640,480", 1, 51, M, M, M, M, 640, 480, M, M},
      {"SIZE,640.7,480.2", 1, 51, M, M, M, M, 640, 480, M, M},
      {"zoom,2,3", 1, 50, M, M, 2, 3, 25, 17, 1, 1},
      {"merc,10,20", 1, 3, M, M, 10, 20, 25, 17, 1.2f, 1.2f},
      {"ps:-100,40,-97,50,40,0.5,0.6", 1, 1, M, -100, 40, -97, 50, 40, 0.5f, 0.6f},
      {"lamb,40,-97,50,40,0.5,0.6", 1, 4, M, M, 40, -97, 50, 40, 0.5f, 0.6f},
      {"ps,-120,40,-97,2,3", 1, 1, M, -120, 40, -97, 25, 17, 2, 3},
      {"40,-97,30,20,2,3", 1, 1, M, M, 40, -97, 30, 20, 2, 3},
      {"ortho,40,-97,2,3", 1, 5, M, M, 40, -97, 25, 17, 2, 3},
      {"40,-97,30,20,2", 1, 1, M, M, 40, -97, 30, 20, 2, 2},
      {"sat,0,-75,4", 1, 9, M, M, 0, -75, 25, 17, 4, 4},
      {"40,-97,30,20", 1, 1, M, M, 40, -97, 30, 20, 1.2f, 1.2f},
      {"40,-97,3", 1, 1, M, M, 40, -97, 25, 17, 3, 3},
      {"none", 1, 1, M, M, M, M, 25, 17, 1.2f, 1.2f},
      {"us", 2, 1, M, -97, 39, -97, 25, 17, 2.3f, 2.3f},
      {"SW", 2, 1, M, -112, 37, -112, 25, 17, 1.0f, 1.0f},
      {"nowhere", 2, -1, M, M, M, M, -9999, -9999, M, M},
      {"miss", -9999, -9999, M, M, M, M, -9999, -9999, M, M},
      {"MISS", -9999, -9999, M, M, M, M, -9999, -9999, M, M},
      {"", -9999, -9999, M, M, M, M, -9999, -9999, M, M},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Domain d;
    // nx is preset to 7 so that a decoder keeping old fields would show 7 instead of the expected
    // 25 or -9999.
    d.nx = 7;  // decoding always starts from an empty domain
    EXPECT_EQ(DOM_decode(c.text, &d), c.result);
    EXPECT_EQ(d.proj, c.proj);
    EXPECT_FLOAT_EQ(d.plat, c.plat);
    EXPECT_FLOAT_EQ(d.plon, c.plon);
    EXPECT_FLOAT_EQ(d.clat, c.clat);
    EXPECT_FLOAT_EQ(d.clon, c.clon);
    EXPECT_EQ(d.nx, c.nx);
    EXPECT_EQ(d.ny, c.ny);
    EXPECT_FLOAT_EQ(d.dx, c.dx);
    EXPECT_FLOAT_EQ(d.dy, c.dy);
  }
  Domain d;
  // A null string is treated like the missing keyword and returns -9999.
  EXPECT_EQ(DOM_decode(nullptr, &d), -9999);
}

TEST_F(Region, EllipseAndParametersOfTheProjectionToken) {
  Domain d;
  // The colon fields of the projection token are, in order, an optional e for the ellipsoid, plat,
  // plon, then parameters. So "lamb:e:40:-100:30:60" gives ellipse 1, plat 40, plon -100, param[0]
  // 30 and param[1] 60, and param[2] stays missing.
  ASSERT_EQ(DOM_decode("lamb:e:40:-100:30:60,40,-100,25,17,2,2", &d), 1);
  EXPECT_EQ(d.proj, 4);
  EXPECT_EQ(d.ellipse, 1);
  EXPECT_FLOAT_EQ(d.plat, 40);
  EXPECT_FLOAT_EQ(d.plon, -100);
  EXPECT_FLOAT_EQ(d.param[0], 30);
  EXPECT_FLOAT_EQ(d.param[1], 60);
  EXPECT_FLOAT_EQ(d.param[2], M);
  // Four parameters at most; the fifth element is never set from text.
  ASSERT_EQ(DOM_decode("sat:0:-75:421.6:1:7:8:9,0,-75,11,11,1,1", &d), 1);
  // After plat 0 and plon -75 come five values. param[3] takes the fourth of them (8), and the
  // fifth (9) is dropped rather than written into param[4].
  EXPECT_FLOAT_EQ(d.param[0], 421.6f);
  EXPECT_FLOAT_EQ(d.param[1], 1);
  EXPECT_FLOAT_EQ(d.param[3], 8);
  EXPECT_FLOAT_EQ(d.param[4], M);
}

TEST_F(Region, InvalidStringsWarnAndFail) {
  // Each string fails for a different reason: a non-numeric value, an unknown projection word, a
  // non-numeric colon field, and nine numbers where seven is the most any valid row uses. Each
  // must give -1 and exactly one warning line on stderr.
  for (const char* text : {"ps,abc,1", "foo,40,-97", "ps:x,40,-97", "1,2,3,4,5,6,7,8,9"}) {
    SCOPED_TRACE(text);
    Domain d;
    testing::internal::CaptureStderr();
    EXPECT_EQ(DOM_decode(text, &d), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "DOM_decode: Invalid plot domain\n");
  }
}

TEST_F(Region, KeywordsInTheirFixedOrder) {
  const struct {
    const char* word;
    int code;
  } cases[] = {{"ll", 2},      {"latlon", 2},  {"Polar", 1},  {"PS", 1},    {"sat", 9},
               {"lambert", 4}, {"lambaz", 4},  {"lc", 4},     {"laz", 8},   {"gnom", 6},
               {"ortho", 5},   {"moll", 7},    {"merc", 3},   {"pixel", 99}, {"xy", 20},
               {"xlogp", 22},  {"xlogy", 22},  {"cat", 24},   {"skewt", 40}, {"ema", 42},
               {"teph", 43},   {"rteph", 44},  {"therm", 40}, {"stuve", 41}, {"hodo", 23},
               {"vert", 22},   {"xp", 25},     {"xpx", -1},   {"zoom", 50}, {"size", 51},
               {"miss", -9999}, {"missing", -1}, {"", -1},    {"q", -1}};
  // Words match in any case ("Polar", "PS"). "lambaz" and "lc" give the Lambert code 4, while
  // "laz" gives 8. "therm" shares 40 with "skewt", and "vert" shares 22 with "xlogp". "xpx" and
  // "missing" are refused although "xp" and "miss" are accepted.
  for (const auto& c : cases) EXPECT_EQ(DOM_proj_str(c.word), c.code) << c.word;
  EXPECT_EQ(DOM_proj_str(nullptr), -1);
}

TEST_F(Region, PrintedFormDecodesBack) {
  Domain d;
  ASSERT_EQ(DOM_decode("ps:60:-105,40,-97,25,17,1.2,1.2", &d), 1);
  // The printed form spells the projection out in full and keeps plat, plon and the empty
  // parameter slots as colon fields. It prints the centre with three decimals and the spacing with
  // four.
  EXPECT_EQ(DOM_string(&d), "pstereo:60.000:-105.000:::,40.000,-97.000,25,17,1.2000,1.2000");
  testing::internal::CaptureStdout();
  // With MESS_PRINT, DOM_print writes the same text as DOM_string to stdout, followed by a
  // newline.
  DOM_print(MESS_PRINT, &d);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "pstereo:60.000:-105.000:::,40.000,-97.000,25,17,1.2000,1.2000\n");

  // Every projection, with and without the ellipsoid, with a missing plon
  // but a given plat, and with parameters, survives printing and decoding.
  const char* texts[] = {
      "ps:60:-105,40,-97,25,17,1.2,1.2", "ll,40,-97,5",      "merc,10,20,30,40,2,3",
      "lamb:e:40:-100:30:60,40,-100,25,17,2,2", "ortho:45,40,-97,30,30,1,1",
      "moll,0,0,50,30,2,2", "sat:0:-75.2:421.6:1,0,-75,101,101,1.3,1.3",
      "sat:e:0:-75,0,-75,11,11,1,1", "ps:60,40,-97,25,17,1.2,1.2", "gnom,40,-97,25,17,1,1",
      "pixel,0,0,100,100,1,1", "zoom,2,3"};
  // Round trip: decode, print, decode the printed text, then compare both domains with DOM_comp
  // and the second print with the first. A field that printing drops or rounds differently fails
  // here.
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    Domain a, b;
    ASSERT_EQ(DOM_decode(text, &a), 1);
    const std::string printed = DOM_string(&a);
    ASSERT_EQ(DOM_decode(printed.c_str(), &b), 1) << printed;
    EXPECT_EQ(DOM_comp(&a, &b), 1) << printed;
    EXPECT_EQ(DOM_string(&b), printed);
  }
}

TEST_F(Region, CompareTreatsMissingProjectionPointAsCentre) {
  Domain a, b;
  DOM_decode("ps,40,-97,25,17,1,1", &a);
  DOM_decode("ps:40:-97,40,-97,25,17,1,1", &b);
  // A domain with no projection point compares equal to one whose point equals its centre (40,
  // -97), in both orders. A changed plon, the ellipsoid flag or any parameter, even param[4],
  // makes them differ.
  EXPECT_EQ(DOM_comp(&a, &b), 1);
  EXPECT_EQ(DOM_comp(&b, &a), 1);
  b.plon = -100;
  EXPECT_EQ(DOM_comp(&a, &b), 0);
  // b is decoded afresh before each change, so only one field differs at a time.
  DOM_decode("ps,40,-97,25,17,1,1", &b);
  b.ellipse = 1;
  EXPECT_EQ(DOM_comp(&a, &b), 0);
  DOM_decode("ps,40,-97,25,17,1,1", &b);
  b.param[4] = 2;
  EXPECT_EQ(DOM_comp(&a, &b), 0);
}

TEST_F(Region, Aspect) {
  Domain d;
  d.nx = 1;
  d.ny = 17;
  EXPECT_FLOAT_EQ(DOM_aspect(&d), 1.0f);
  d.nx = 25;
  // 25 by 17 gives 1.5, which matches 24 / 16. Degenerate grids (nx 1, or ny 0) give 1.0 instead
  // of a ratio.
  EXPECT_FLOAT_EQ(DOM_aspect(&d), 1.5f);
  d.ny = 0;
  EXPECT_FLOAT_EQ(DOM_aspect(&d), 1.0f);
}

TEST_F(Region, RegionFilesAndTheirForms) {
  // Each zor.reg line holds an abbreviation, a description with underscores, a menu flag and a
  // domain text. "loop" refers to itself and "bad" holds an invalid domain. one.reg is a bare
  // domain with no name column, and my.reg is a second named file.
  write_file(dir.file("zor.reg"),
             "# abbrev description menu domain\n"
             "\n"
             "us Local_US 1 ll,40,-95,10,10,1,1\n"
             "hid Hidden_one 0 merc,10,20,5,5,2,2\n"
             "loop Loops 1 loop\n"
             "bad Bad_entry 1 ps,abc,1\n");
  write_file(dir.file("one.reg"), "ortho,45,10,30,30,1,1\n");
  write_file(dir.file("my.reg"), "ak Alaska_region 1 ps:-150,60,-150,30,20,1,1\n");
  Domain d;
  // The region file comes before the built-in regions; hidden entries are
  // still found by name.
  EXPECT_EQ(DOM_decode("US", &d), 2);
  // "US" finds the file's "us" entry (ll, clon -95) in any case, not the built-in us, which
  // decodes to ps with clon -97.
  EXPECT_EQ(d.proj, 2);
  EXPECT_FLOAT_EQ(d.clon, -95);
  EXPECT_EQ(DOM_decode("hid", &d), 2);
  EXPECT_EQ(d.proj, 3);
  // "ne" is absent from the file, so the built-in region answers.
  EXPECT_EQ(DOM_decode("ne", &d), 2);
  EXPECT_EQ(d.proj, 1);
  EXPECT_FLOAT_EQ(d.dx, 0.9f);
  // "fi:" followed by a file reads that file's bare domain, and "file:name" looks up one entry of
  // a named file. An unknown entry ("zz") still returns 2, but with proj -1, as "nowhere" did.
  EXPECT_EQ(DOM_decode("fi:one.reg", &d), 2);
  EXPECT_EQ(d.proj, 5);
  EXPECT_FLOAT_EQ(d.clat, 45);
  EXPECT_EQ(DOM_decode("my.reg:ak", &d), 2);
  EXPECT_FLOAT_EQ(d.plon, -150);
  EXPECT_EQ(DOM_decode("my.reg:zz", &d), 2);
  EXPECT_EQ(d.proj, -1);
  // An entry naming itself stops after a bounded depth with a warning.
  testing::internal::CaptureStderr();
  EXPECT_EQ(DOM_decode("loop", &d), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("nest too deeply"), std::string::npos);
  testing::internal::CaptureStderr();
  EXPECT_EQ(DOM_decode("bad", &d), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "DOM_decode: Invalid plot domain\n");

  // "file:" alone loads the menu: shown entries only, descriptions with blanks.
  EXPECT_EQ(DOM_decode("zor.reg:", &d), 2);
  // Loading the menu fills no domain, so proj stays -9999.
  EXPECT_EQ(d.proj, -9999);
  // Four of the five entries are shown: "hid", whose menu flag is 0, is left out. Indices start at
  // 1, an index past the end gives nullptr, and underscores in descriptions become blanks.
  ASSERT_EQ(DOM_menu_count(), 4);
  EXPECT_EQ(DOM_menu_get(1)->abbrev, "us");
  EXPECT_EQ(DOM_menu_get(1)->description, "Local US");
  EXPECT_EQ(DOM_menu_get(2)->abbrev, "loop");
  EXPECT_EQ(DOM_menu_get(9), nullptr);

  std::string text;
  // With a null name, DOM_search_file returns the domain text of the first entry, skipping the
  // comment line. A file that does not exist gives 0.
  EXPECT_EQ(DOM_search_file("zor.reg", nullptr, text), 1);
  EXPECT_EQ(text, "ll,40,-95,10,10,1,1");
  EXPECT_EQ(DOM_search_file("absent.reg", "us", text), 0);
}

// Every non-comment line of the shipped file must decode by its leading name as a region (2), with
// a projection code from 1 to 9, more than one column and a positive spacing.
TEST_F(Region, ShippedRegionFileDecodes) {
  RES_put("file_path", (source_path("share")).c_str());
  std::string path = source_path("share/zor.reg");
  std::string content = read_file(path);
  ASSERT_FALSE(content.empty());
  int entries = 0;
  size_t pos = 0;
  while (pos < content.size()) {
    size_t end = content.find('\n', pos);
    std::string line = content.substr(pos, end - pos);
    // When the last line has no newline, find gives npos; substr then takes the rest of the text
    // and pos jumps to the end, which stops the loop.
    pos = end == std::string::npos ? content.size() : end + 1;
    if (line.empty() || line[0] == '#') continue;
    // The name is the text up to the first blank, or the whole line if there is none.
    std::string name = line.substr(0, line.find(' '));
    SCOPED_TRACE(line);
    Domain d;
    EXPECT_EQ(DOM_decode(name.c_str(), &d), 2);
    EXPECT_GE(d.proj, 1);
    EXPECT_LE(d.proj, 9);
    EXPECT_GT(d.nx, 1);
    EXPECT_GT(d.dx, 0.0f);
    ++entries;
  }
  EXPECT_GE(entries, 20);
  // The built-in names read from the file agree with the built-in table.
  for (const char* name : {"us", "ne", "at", "se", "mw", "sp", "nw", "sw"}) {
    Domain file, builtin;
    DOM_decode(name, &file);
    ASSERT_EQ(DOM_get_def_region(name, &builtin), 1);
    EXPECT_EQ(DOM_comp(&file, &builtin), 1) << name;
  }
}

TEST_F(Region, StationIdentifiersGiveTheCentre) {
  // sao.cty in file_path is read when "id:" names no file, and my.cty only when it is named. The
  // centre comes from the sixth and seventh fields of the matching line.
  write_file(dir.file("sao.cty"),
             "Denver CO US DEN 2 39.75 -104.87 1611 72565 0\n"
             "Boston MA US BOS 1 42.36 -71.01 6 72509 0\n");
  write_file(dir.file("my.cty"), "Reykjavik -- IS BIRK 3 64.13 -21.94 48 4030 0\n");
  const struct {
    const char* text;
    int proj;
    float clat, clon;
    int nx;
    float dx;
  } cases[] = {
      {"id:DEN", 1, 39.75f, -104.87f, 25, 1.2f},
      {"id:boston", 1, 42.36f, -71.01f, 25, 1.2f},
      {"id:72565", 1, 39.75f, -104.87f, 25, 1.2f},
      {"ll,id:bos,40,30,0.5", 2, 42.36f, -71.01f, 40, 0.5f},
      {"merc,id:DEN,2", 3, 39.75f, -104.87f, 25, 2.0f},
      {"id:DEN,30,20,0.7", 1, 39.75f, -104.87f, 30, 0.7f},
      {"id:my.cty:BIRK", 1, 64.13f, -21.94f, 25, 1.2f},
  };
  // "id:" takes a station's identifier, its name in any case, or the number in the ninth field
  // (72565), and stands for the centre pair. The numbers after it take the places that follow the
  // centre, so "ll,id:bos,40,30,0.5" gives nx 40 and spacing 0.5, and "merc,id:DEN,2" gives a
  // spacing of 2.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Domain d;
    ASSERT_EQ(DOM_decode(c.text, &d), 1);
    EXPECT_EQ(d.proj, c.proj);
    EXPECT_FLOAT_EQ(d.clat, c.clat);
    EXPECT_FLOAT_EQ(d.clon, c.clon);
    EXPECT_EQ(d.nx, c.nx);
    EXPECT_FLOAT_EQ(d.dx, c.dx);
  }
  // An unknown station makes the string invalid.
  Domain d;
  MESS_set(0, 0x30 | 0xc0);
  testing::internal::CaptureStderr();
  // An unknown identifier makes the whole string fail with -1 and the usual warning. The output is
  // searched because other lines may come before it.
  EXPECT_EQ(DOM_decode("id:XXXX", &d), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("DOM_decode: Invalid plot domain\n"),
            std::string::npos);
}

TEST_F(Region, StationPriority) {
  const struct {
    float extent;
    int prior;
  } cases[] = {{60, 1}, {50, 2}, {30, 2}, {20, 3}, {10, 4}, {5, 5}, {3, 6}, {1, 6}};
  // The priority grows as the extent shrinks: 60 gives 1, 30 to 50 give 2, 20 gives 3, 10 gives 4,
  // 5 gives 5, and 3 or less gives 6.
  for (const auto& c : cases) EXPECT_EQ(DOM_set_base_prior(c.extent), c.prior) << c.extent;
  Domain d;
  DOM_decode("ps,40,-97,25,17,1.2,1.2", &d);  // 16 x 1.2 = 19.2
  // DOM_decode sets the base priority itself from the domain's extent; 19.2 lies between 20 and
  // 10, which gives 3.
  EXPECT_EQ(DOM_get_prior(), 3);
  // stat_prior adjusts the computed 3: a signed value is added (+2 gives 5, -1 gives 2), an
  // unsigned one replaces it (7), and a non-numeric one is ignored.
  RES_put("stat_prior", "+2");
  EXPECT_EQ(DOM_set_base_prior(19.2f), 5);
  RES_put("stat_prior", "-1");
  EXPECT_EQ(DOM_set_base_prior(19.2f), 2);
  RES_put("stat_prior", "7");
  EXPECT_EQ(DOM_set_base_prior(19.2f), 7);
  RES_put("stat_prior", "x");
  EXPECT_EQ(DOM_set_base_prior(19.2f), 3);
  // The local priority is kept apart from the base priority and is read back unchanged.
  DOM_set_loc_prior(6);
  EXPECT_EQ(DOM_get_loc_prior(), 6);
}

}  // namespace
