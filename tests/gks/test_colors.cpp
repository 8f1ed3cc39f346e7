// Colour table files, colour texts and attribute strings.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>

#include "base/resrc.h"
#include "gks/colors.h"
#include "support/test_support.h"

namespace {

// Fixture: resources and the colour table are reset around each test, so a table read by one test
// does not remain for the next. table() numbers its files so that several tables in one test do
// not overwrite each other.
class Colors : public ::testing::Test {
 protected:
  void SetUp() override {
    RES_reset();
    CLR_reset();
  }
  void TearDown() override {
    RES_reset();
    CLR_reset();
  }
  // Writes a table of `n` entries c0, c1... (grey levels), with `extra`
  // appended.
  std::string table(int n, const std::string& extra = "") {
    std::string s;
    for (int i = 0; i < n; ++i) s += "c" + std::to_string(i) + " 0.5 0.5 0.5\n";
    // ++files gives each call its own file name: t1.clr, t2.clr and so on.
    std::string path = dir.file("t" + std::to_string(++files) + ".clr");
    write_file(path, s + extra);
    return path;
  }
  TempDir dir;
  int files = 0;
};

TEST_F(Colors, ShippedTableHasRampAndDefaultNames) {
  // The shipped table starts with a 16-step grey ramp from black (entry 0) to white (entry 15),
  // each step's red above the last; named colours come at 16 or later.
  ASSERT_GT(CLR_read_table(source_path("share/zor.clr").c_str()), 100);
  EXPECT_LE(CLR_get_num(), 256);
  float r, g, b;
  CLR_get_rgb(0, &r, &g, &b);
  EXPECT_FLOAT_EQ(r + g + b, 0.0f);
  CLR_get_rgb(15, &r, &g, &b);
  EXPECT_FLOAT_EQ(r + g + b, 3.0f);
  for (int i = 1; i < 16; ++i) {
    float r0, g0, b0;
    CLR_get_rgb(i - 1, &r0, &g0, &b0);
    CLR_get_rgb(i, &r, &g, &b);
    EXPECT_GT(r, r0) << "ramp entry " << i;
  }
  for (const char* name : {"white", "black", "red", "magenta", "DeepSkyBlue", "SaddleBrown"})
    EXPECT_GE(CLR_get_ind(name), 16) << name;
  CLR_get_rgb(CLR_get_ind("red"), &r, &g, &b);
  EXPECT_EQ(r, 1.0f);
  EXPECT_EQ(g, 0.0f);
  EXPECT_EQ(CLR_get_num_fill(), 0);  // not named by the color_table resource
}

TEST_F(Colors, EntryFormsAndSlots) {
  std::string path = dir.file("forms.clr");
  write_file(path,
             "# comment takes no entry\n"
             "a 1 0 0\n"
             "b #00FF00\n"
             "7 c 0 0 1\r\n"
             "  9 d #808080  \n"
             "not an entry\n"
             "e 0.2 0.4 0.6\n");
  // Six entries: the comment line takes no slot, but the unparsable "not an entry" line still
  // counts. Valid forms are a name with three fractions or with #RRGGBB hex, each optionally led
  // by a slot number; blanks around the line and a trailing CR are tolerated.
  EXPECT_EQ(CLR_read_table(path.c_str()), 6);
  float r, g, b;
  EXPECT_EQ(CLR_get_ind("a"), 0);
  CLR_get_rgb(1, &r, &g, &b);
  EXPECT_EQ(g, 1.0f);
  EXPECT_EQ(CLR_get_ind("C"), 2);  // slot numbers in the file are ignored
  CLR_get_rgb(3, &r, &g, &b);
  // Hex 80 is 128, stored as 128 / 255.
  EXPECT_FLOAT_EQ(r, 128.0f / 255.0f);
  EXPECT_EQ(CLR_get_ind("e"), 5);  // the bad line still took slot 4
  // Beyond the table: the last entry.
  CLR_get_rgb(200, &r, &g, &b);
  EXPECT_FLOAT_EQ(b, 0.6f);
  EXPECT_STREQ(CLR_get_name(200), "e");
}

TEST_F(Colors, FillCountFromResourceTableOnly) {
  std::string first = table(12, "END\nafter 1 1 1\n");
  std::string second = table(3);
  RES_put("color_table", (first + "," + dir.file("missing.clr") + "," + second).c_str());
  // A color_table resource is a comma-separated list read in order, and the missing file is
  // skipped. The first file has 12 entries, then END, then "after". END sets the fill count to 12
  // and reading goes on, so "after" takes slot 12, the second file's c0 to c2 take 13 to 15, and
  // the total is 16.
  EXPECT_EQ(CLR_read_table(nullptr), 16);
  EXPECT_EQ(CLR_get_num_fill(), 12);
  EXPECT_EQ(CLR_get_ind("after"), 12);
  // The second file starts after the first: its c0 is shadowed by the
  // first file's c0, its c2 lands in slot 15.
  EXPECT_EQ(CLR_get_ind("c2"), 2);
  EXPECT_STREQ(CLR_get_name(15), "c2");

  CLR_reset();
  RES_put("color_table", table(5).c_str());
  CLR_read_table(nullptr);
  EXPECT_EQ(CLR_get_num_fill(), 4);  // no END: the highest slot reached

  CLR_reset();
  CLR_read_table(first.c_str());  // named by the caller: no fill count
  EXPECT_EQ(CLR_get_num_fill(), 0);
}

TEST_F(Colors, ColourTextForms) {
  CLR_read_table(table(16).c_str());
  struct Case {
    const char* text;
    int ind;
  } cases[] = {
      {"", -1},      {"none", -1},   {"OFF", -1},   {"back", -1},  {"End", -2},   {"pblk", 500},
      {"pbblk", 501}, {"ptblk", 502}, {"pwht", 503}, {"pbwht", 504}, {"ptwht", 505}, {"pgry", 506},
      {"pbgry", 507}, {"PTGRY", 508}, {"C3", 3},     {"12", 12},    {"7x", 7},     {"nosuch", -1},
      {"#12", -1},   {"#GG0000", -1},
  };
  // Empty, none, off and back give -1, and End gives -2. The p-prefixed words give fixed indices
  // 500 to 508 outside the table. A number gives that index, and a leading number with trailing
  // text ("7x") still gives 7. Malformed hex texts are refused rather than added.
  for (const Case& c : cases) EXPECT_EQ(CLR_get_ind(c.text), c.ind) << c.text;
  EXPECT_EQ(CLR_get_ind(nullptr), -1);
  EXPECT_EQ(CLR_get_num(), 16);  // nothing was added
}

// The X11 grey levels by name, compared with the X server's own colour
// names (rgb.txt of x11-common) when installed, else with a few of them.
TEST_F(Colors, GreyLevelNames) {
  // The ramp of the shipped table names some of them itself.
  ASSERT_GT(CLR_read_table(source_path("share/zor.clr").c_str()), 100);
  // The shipped ramp names gray7 at entry 1; gray50 is not part of the ramp and is found at 16 or
  // later.
  EXPECT_EQ(CLR_get_ind("gray7"), 1);
  EXPECT_GE(CLR_get_ind("gray50"), 16);
  CLR_reset();
  // These fallback levels are overwritten or extended by the entries of rgb.txt when that file can
  // be read.
  std::map<std::string, int> x11 = {{"gray0", 0}, {"grey10", 26}, {"gray50", 127}, {"gray90", 229}, {"grey100", 255}};
  if (FILE* f = fopen("/usr/share/X11/rgb.txt", "r")) {
    char line[128];
    while (fgets(line, sizeof line, f)) {
      int r, g, b;
      char name[64];
      // Only lines whose three channels are equal and whose name is gray or grey followed by a
      // digit are taken, so names such as "DarkGray" are skipped.
      if (sscanf(line, "%d %d %d %63s", &r, &g, &b, name) == 4 && r == g && g == b &&
          (strncmp(name, "gray", 4) == 0 || strncmp(name, "grey", 4) == 0) && isdigit(name[4]))
        x11[name] = r;
    }
    fclose(f);
  }
  for (const auto& [name, level] : x11) {
    // After CLR_reset, with no table read, each name must still resolve. Its red channel, scaled
    // to 0-255 and rounded, must equal the X11 level, and blue must equal red.
    const int i = CLR_get_ind(name.c_str());
    ASSERT_GE(i, 0) << name;
    float r, g, b;
    CLR_get_rgb(i, &r, &g, &b);
    EXPECT_EQ(int(r * 255.0f + 0.5f), level) << name;
    EXPECT_EQ(r, b) << name;
  }
  // Any case; one entry for one name.
  EXPECT_EQ(CLR_get_ind("GREY33"), CLR_get_ind("grey33"));
  // Values above 100, a bare word, a negative number, trailing text and leading zeros are all
  // refused.
  for (const char* bad : {"gray101", "gray", "grey-1", "gray5x", "gray0050"}) EXPECT_EQ(CLR_get_ind(bad), -1) << bad;
}

TEST_F(Colors, RgbTextsAddOnce) {
  CLR_read_table(table(16).c_str());
  // A hex text is added once, as a new entry after the table named by its own text; asking again
  // returns the same index without growing the table.
  EXPECT_EQ(CLR_get_ind("#FF0000"), 16);
  EXPECT_EQ(CLR_get_ind("#FF0000"), 16);
  EXPECT_EQ(CLR_get_num(), 17);
  float r, g, b;
  CLR_get_rgb(16, &r, &g, &b);
  EXPECT_EQ(r, 1.0f);
  EXPECT_EQ(g + b, 0.0f);
  EXPECT_STREQ(CLR_get_name(16), "#FF0000");

  // The decimal form takes three three-digit channels, so "#255000128" is 255, 0, 128. Values
  // above 255 are clamped, so 999 gives red 1.0.
  EXPECT_EQ(CLR_get_ind("#255000128"), 17);  // decimal form
  CLR_get_rgb(17, &r, &g, &b);
  EXPECT_EQ(r, 1.0f);
  EXPECT_FLOAT_EQ(b, 128.0f / 255.0f);
  EXPECT_EQ(CLR_get_ind("#999000000"), 18);  // out-of-range decimals are clamped
  CLR_get_rgb(18, &r, &g, &b);
  EXPECT_EQ(r, 1.0f);
}

TEST_F(Colors, FullTableRefusesNewRgbText) {
  CLR_read_table(table(256).c_str());
  EXPECT_EQ(CLR_get_num(), 256);
  // With 256 entries the table is full: neither an RGB text nor CLR_add adds anything, and both
  // return -1.
  EXPECT_EQ(CLR_get_ind("#FF0000"), -1);
  EXPECT_EQ(CLR_add("x", 1, 1, 1), -1);
  EXPECT_EQ(CLR_get_num(), 256);
}

TEST_F(Colors, LongLinesAndNamesStayInTheirFields) {
  std::string path = dir.file("long.clr");
  write_file(path, "averyveryverylongcolourname_beyond_twenty 1 1 1\n" + std::string(300, 'x') + " 0 0 0\nok 0 0 1\n");
  // Three lines take three slots, even though the first two are too long to be read as entries.
  EXPECT_EQ(CLR_read_table(path.c_str()), 3);
  // Neither line fits the entry forms (a name has at most 19 characters):
  // each keeps its slot, nothing is written past the name field.
  EXPECT_STREQ(CLR_get_name(0), "");
  EXPECT_EQ(CLR_get_ind("ok"), 2);
}

TEST_F(Colors, CorruptTablesDoNotCrash) {
  // Makes 300 mutated copies of a small table with six random bytes each; the fixed seed makes any
  // failure repeat. Every read must return a count from 0 to 256, with every channel in 0..1 and
  // every name shorter than 20 bytes.
  std::mt19937 rng(8);
  std::string base = "a 1 0 0\nb #00FF00\n3 c 0 0 1\nEND\n# x\nd 0.1 0.2 0.3\n";
  for (int iter = 0; iter < 300; ++iter) {
    std::string s = base;
    for (int k = 0; k < 6; ++k) s[rng() % s.size()] = char(rng() % 256);
    std::string path = dir.file("fuzz.clr");
    write_file(path, s);
    CLR_reset();
    int n = CLR_read_table(path.c_str());
    ASSERT_GE(n, 0);
    ASSERT_LE(n, 256);
    for (int i = 0; i < n; ++i) {
      float r, g, b;
      CLR_get_rgb(i, &r, &g, &b);
      ASSERT_TRUE(r >= 0 && r <= 1 && g >= 0 && g <= 1 && b >= 0 && b <= 1);
      ASSERT_LT(strlen(CLR_get_name(i)), 20u);
    }
  }
}

TEST_F(Colors, AttributeStrings) {
  CLR_read_table(table(4, "red 1 0 0\n").c_str());
  Gattribs a;
  // Fields are separated by colons. The first field may be a colour text alone, and later fields
  // are key=value or a single letter followed directly by its value ("w3.5", "t3"). Keys match in
  // any case. "red" is slot 4, after the four ramp entries, and fields that are not given stay at
  // -9999.
  ATTRIB_parse("red:wi=2:st=dsh", &a);
  EXPECT_EQ(a.color, 4);
  EXPECT_EQ(a.width, 2.0f);
  EXPECT_EQ(a.style, 2);
  EXPECT_EQ(a.height, -9999.0f);

  Gattribs b;
  ATTRIB_parse("wi=2", &b);
  EXPECT_EQ(b.color, -9999);
  EXPECT_EQ(b.width, 2.0f);

  Gattribs c;
  // "llsdsh" gives style 4, and "fi=XX" gives fill 9, as "xx" does in FillPatternWords; the
  // unknown key zz in the next string is ignored.
  ATTRIB_parse(":CO=c2:ST=llsdsh:fi=XX:SC=1.5:te=0.8:t3", &c);
  EXPECT_EQ(c.color, 2);
  EXPECT_EQ(c.style, 4);
  EXPECT_EQ(c.fill_pat, 9);
  EXPECT_EQ(c.height, 1.5f);
  EXPECT_EQ(c.expan, 0.8f);
  EXPECT_EQ(c.font, 3);

  Gattribs d;
  ATTRIB_parse("1:w3.5:s5:f7:h2:e1.25:fp=1%:zz=9", &d);
  EXPECT_EQ(d.color, 1);
  EXPECT_EQ(d.width, 3.5f);
  EXPECT_EQ(d.style, 5);
  EXPECT_EQ(d.fill_pat, 11);
  EXPECT_EQ(d.height, 2.0f);
  EXPECT_EQ(d.expan, 1.25f);
  // Parsing into a Gattribs that is already filled changes only the fields given; "fM" sets the
  // fill back to -9999.
  ATTRIB_parse(":fM:st=7", &d);
  EXPECT_EQ(d.fill_pat, -9999);
  EXPECT_EQ(d.style, 7);

  Gattribs e;
  ATTRIB_init(&e);
  // ATTRIB_update copies only the set fields of its second argument. After b, whose only set field
  // is the width, the colour and style from a remain.
  ATTRIB_update(&e, &a);
  EXPECT_EQ(e.color, 4);
  ATTRIB_update(&e, &b);  // only the width is given
  EXPECT_EQ(e.color, 4);
  EXPECT_EQ(e.style, 2);
}

TEST_F(Colors, AttributeResourceOverDefault) {
  CLR_read_table(table(4, "white 1 1 1\nred 1 0 0\n").c_str());
  Gattribs a;
  // Without the resource, ATTRIB_get parses the default text and returns 0. With the resource set
  // it returns 1: the resource's fields override the default's (colour red at 5, height 1.5), and
  // the default's width of 2 is kept.
  EXPECT_EQ(ATTRIB_get("color_text", "white:wi=2", &a), 0);
  EXPECT_EQ(a.color, 4);
  RES_put("color_text", "red:h1.5");
  Gattribs b;
  EXPECT_EQ(ATTRIB_get("color_text", "white:wi=2", &b), 1);
  EXPECT_EQ(b.color, 5);
  EXPECT_EQ(b.width, 2.0f);
  EXPECT_EQ(b.height, 1.5f);
}

TEST_F(Colors, FillPatternWords) {
  struct Case {
    const char* text;
    int code;
  } cases[] = {{"sol", 0}, {"ST", 1},  {"ost", 2}, {"rst", 3},   {"lst", 4},  {"vln", 5},  {"||", 5},
               {"dlr", 6}, {"\\\\", 6}, {"drl", 7}, {"//", 7},    {"hln", 8},  {"--", 8},   {"hat", 9},
               {"xx", 9},  {"clr", 10}, {"0%", 10}, {"1%", 11},   {"9%", 19},  {"12", 12},  {"junk", 0}};
  // Short names and symbol forms map to codes 0 to 10, and "N%" gives 10 + N, so "9%" is 19. A
  // plain number is taken as it is, and an unknown word gives 0.
  for (const Case& c : cases) EXPECT_EQ(ATTR_parse_fill_pat(c.text), c.code) << c.text;
}

TEST_F(Colors, MarkerWords) {
  struct Case {
    const char* text;
    int code;
  } cases[] = {{"pnt", 1},  {".", 1},      {"Plus", 2}, {"+", 2},   {"star", 3}, {"*", 3},
               {"crcl", 4}, {"circle", 4}, {"o", 4},    {"x", 5},   {"sqr", 6},  {"square", 6},
               {"#", 6},    {"tri", 7},    {"^", 7},    {"itri", 9}, {"v", 9},   {"dot", 8},
               {"3", 3}};
  // Marker names, their long forms and single-character symbols share codes; a digit gives that
  // code directly.
  for (const Case& c : cases) EXPECT_EQ(ATTR_parse_marker(c.text), c.code) << c.text;
}

}  // namespace
