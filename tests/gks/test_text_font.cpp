// Stroke font files, the font list and the text layout.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>

#include "base/resrc.h"
#include "gks/gks_font.h"
#include "support/test_support.h"

namespace {

// Collects the laid-out strokes.
struct Collect : GtextSink {
  // Each stroke's points as laid out, kept in call order so the tests can index strokes[k][j].
  std::vector<std::vector<GtextPoint>> strokes;
  // Counts glyph_begin calls; SpacesAndMissingGlyphs expects blanks and characters without a glyph
  // not to be counted.
  int glyphs = 0;
  void glyph_begin() override { ++glyphs; }
  void stroke(const std::vector<GtextPoint>& pts) override { strokes.push_back(pts); }
};

// A font with "A" of advance 60 (one horizontal stroke on the baseline) and
// "B" of advance 50 (one stroke up to the cap line), labelled form.
const char* kSmallFont =
    "0 small\n"
    "128 35 60 35 255 B\n"
    "128 35 50 140 255 end\n"
    "254\n";

// Builds the index line: 256 offsets, one per character code, with A at a, B at b and -1 (no
// glyph) everywhere else. The offsets count values into the glyph data, so the five values of A in
// kSmallFont put B at 5.
std::string indexes(int a, int b) {
  std::string s;
  for (int c = 0; c < 256; ++c) s += std::to_string(c == 'A' ? a : c == 'B' ? b : -1) + " ";
  return s + "\n";
}

class Fonts : public ::testing::Test {
 protected:
  void SetUp() override {
    RES_reset();
    gfont_reset();
  }
  void TearDown() override { gfont_reset(); }
  // Writes kSmallFont, with A at offset 0 and B at 5, into the temporary directory and loads it; a
  // read failure is flagged without stopping the test.
  StrokeFont small() {
    std::string path = dir.file("small.fnt");
    write_file(path, std::string(kSmallFont) + indexes(0, 5));
    StrokeFont f;
    EXPECT_EQ(gfont_read_file(path.c_str(), &f), 0);
    return f;
  }
  TempDir dir;
};

TEST_F(Fonts, ReadsLabelledAndPlainFiles) {
  StrokeFont f = small();
  EXPECT_EQ(f.size[uint8_t('A')], 60);
  EXPECT_EQ(f.size[uint8_t('B')], 50);
  // The space has no glyph here but still has an advance of 40, which the layout tests below add
  // into their sums.
  EXPECT_EQ(f.size[uint8_t(' ')], 40);
  EXPECT_EQ(f.index[uint8_t('C')], -1);

  // Without labels the leading 255 is data (an empty glyph at 0).
  std::string path = dir.file("plain.fnt");
  // The leading 255 takes offset 0, so every glyph moves one value on: A at 1, B at 6.
  write_file(path, "255 128 35 60 35 255 128 35 50 140 255 254\n" + indexes(1, 6));
  StrokeFont g;
  ASSERT_EQ(gfont_read_file(path.c_str(), &g), 0);
  EXPECT_EQ(g.size[uint8_t('A')], 60);
  EXPECT_EQ(g.size[uint8_t('B')], 50);
}

TEST_F(Fonts, WidthAndAlignment) {
  StrokeFont f = small();
  GtextLayout t;
  // Every character but the last gets 25 units of spacing added to its advance.
  EXPECT_EQ(gfont_width(f, "AB", t), 135);  // (25 + 60) + 50
  t.char_space = 1;
  EXPECT_EQ(gfont_width(f, "ABA", t), 350);  // 125 + 125 + 100
  t.char_space = 0;
  // expan scales every advance, spacing included: 2 * 135.
  t.expan = 2;
  EXPECT_EQ(gfont_width(f, "AB", t), 270);

  // Centred "AB" at height 105 (one world unit per font unit) starts 67
  // units left of the position; the baseline of normal alignment is on it.
  GtextLayout c;
  c.height = 105;
  // hor 2 moves the start left by half the width, 135 / 2 truncated to 67.
  c.hor = 2;
  Collect out;
  gfont_strokes(f, 1000, 0, "AB", c, out);
  ASSERT_EQ(out.strokes.size(), 2u);
  EXPECT_FLOAT_EQ(out.strokes[0][0].x, 1000 - 67);
  EXPECT_FLOAT_EQ(out.strokes[0][0].y, 0);
  EXPECT_FLOAT_EQ(out.strokes[0][1].x, 1000 - 67 + 60);
  // "B" starts after A's advance plus the spacing.
  EXPECT_FLOAT_EQ(out.strokes[1][0].x, 1000 - 67 + 85);
  // B's stroke runs from font y 35 to 140, which at height 105 with the baseline on the position
  // is y 0 to 105.
  EXPECT_FLOAT_EQ(out.strokes[1][1].y, 105);

  c.hor = 3;
  Collect right;
  gfont_strokes(f, 0, 0, "AB", c, right);
  // hor 3 starts the whole width to the left: -135, plus 85 for A and its spacing, plus B's 50
  // ends on 0.
  EXPECT_FLOAT_EQ(right.strokes[1][1].x, 0 - 135 + 85 + 50);  // ends on the position
}

TEST_F(Fonts, VerticalAlignments) {
  StrokeFont f = small();
  struct Case {
    int vert;
    float y_of_baseline;
  } cases[] = {{0, 0}, {1, -125}, {2, -105}, {3, -50}, {4, 0}, {5, 35}};
  for (const Case& c : cases) {
    GtextLayout t;
    t.height = 105;
    t.vert = c.vert;
    Collect out;
    gfont_strokes(f, 0, 0, "A", t, out);
    ASSERT_EQ(out.strokes.size(), 1u);
    EXPECT_FLOAT_EQ(out.strokes[0][0].y, c.y_of_baseline) << "alignment " << c.vert;
  }
}

TEST_F(Fonts, UpVectorRotates) {
  StrokeFont f = small();
  GtextLayout t;
  t.height = 105;
  t.vert = 5;  // font y = 0 on the position
  t.upx = 1;
  t.upy = 0;
  Collect out;
  gfont_strokes(f, 10, 20, "A", t, out);
  // The baseline stroke (x 0..60 at font y 35) runs downward.
  ASSERT_EQ(out.strokes.size(), 1u);
  // With up (1, 0), font y turns to +x and font x to -y: the baseline 35 above font y 0 gives x =
  // 10 + 35, and the 60-unit stroke runs down from y 20.
  EXPECT_FLOAT_EQ(out.strokes[0][0].x, 10 + 35);
  EXPECT_FLOAT_EQ(out.strokes[0][0].y, 20);
  EXPECT_FLOAT_EQ(out.strokes[0][1].x, 10 + 35);
  EXPECT_FLOAT_EQ(out.strokes[0][1].y, 20 - 60);
}

TEST_F(Fonts, SpacesAndMissingGlyphs) {
  StrokeFont f = small();
  GtextLayout t;
  t.height = 105;
  Collect out;
  gfont_strokes(f, 0, 0, "A ?B", t, out);  // "?" has no glyph and no advance
  ASSERT_EQ(out.strokes.size(), 2u);
  // B starts after A (60 + 25) and the space (40 + 25); "?" adds nothing.
  EXPECT_FLOAT_EQ(out.strokes[1][0].x, 85 + 65);
  // glyph_begin is called only for A and B, not for the blank or "?".
  EXPECT_EQ(out.glyphs, 2);
  Collect none;
  gfont_strokes(f, 0, 0, "", t, none);
  EXPECT_TRUE(none.strokes.empty());
}

TEST_F(Fonts, CorruptFilesAreRefused) {
  std::string good = std::string(kSmallFont) + indexes(0, 5);
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"no end", "0 x 128 35 60 35 255 B\n"},
      {"not a byte", "0 x 128 35 600 35 255 B 254\n" + indexes(0, 5)},
      {"word in data", "0 x 128 35 sixty 35 255 B 254\n" + indexes(0, 5)},
      {"short index", "0 x 128 35 60 35 255 B 254\n1 2 3\n"},
      {"index past data", "0 x 128 35 60 35 255 B 254\n" + indexes(0, 500)},
      {"index before data", "0 x 128 35 60 35 255 B 254\n" + indexes(0, -7)},
  };
  // f is loaded before the loop, so each refused file can be checked for leaving it as it was.
  StrokeFont f = small();
  for (const Case& c : cases) {
    std::string path = dir.file("bad.fnt");
    write_file(path, c.text);
    EXPECT_EQ(gfont_read_file(path.c_str(), &f), -1) << c.what;
    EXPECT_EQ(f.size[uint8_t('A')], 60) << "the font given is untouched: " << c.what;
  }
  // 7600 pairs after a leading 255 make over 15000 data values, each a valid byte, and the file is
  // still refused; a file that does not exist also gives -1.
  std::string big = "255 ";
  for (int i = 0; i < 7600; ++i) big += "128 35 ";
  write_file(dir.file("big.fnt"), big + "254\n" + indexes(0, 1));
  EXPECT_EQ(gfont_read_file(dir.file("big.fnt").c_str(), &f), -1);
  EXPECT_EQ(gfont_read_file(dir.file("missing.fnt").c_str(), &f), -1);
}

TEST_F(Fonts, FuzzedFontsStayInBounds) {
  std::string good = std::string(kSmallFont) + indexes(0, 5);
  std::mt19937 rng(84);
  GtextLayout t;
  for (int iter = 0; iter < 300; ++iter) {
    std::string s = good;
    for (int k = 0; k < 4; ++k) {
      // Four random characters become digits, a blank or a minus, which can make values out of
      // range, break indexes or lose the end marker. Whatever the reader accepts must lay out and
      // have every index below the data size.
      size_t p = rng() % s.size();
      const char digits[] = "0123456789 -";
      s[p] = digits[rng() % 12];
    }
    write_file(dir.file("fuzz.fnt"), s);
    StrokeFont f;
    if (gfont_read_file(dir.file("fuzz.fnt").c_str(), &f) == 0) {
      Collect out;
      gfont_strokes(f, 0, 0, "AB AB", t, out);
      for (int c = 0; c < 256; ++c) ASSERT_LT(f.index[c], int(f.db.size()));
    }
  }
}

TEST_F(Fonts, ShippedFontsLoadWithHersheyMetrics) {
  StrokeFont f;
  ASSERT_EQ(gfont_read_file(source_path("share/modern.fnt").c_str(), &f), 0);
  // "H": stems from the baseline (35) to the cap line (140).
  int lo = INT_MAX, hi = INT_MIN;
  // Walks H's data from its index two values at a time until a value of 255 or more; the second of
  // each pair is font y, so lo and hi give the vertical extent.
  for (size_t p = size_t(f.index[uint8_t('H')]); f.db[p] < 255; p += 2) {
    lo = std::min(lo, int(f.db[p + 1]));
    hi = std::max(hi, int(f.db[p + 1]));
  }
  EXPECT_EQ(lo, 35);
  EXPECT_EQ(hi, 140);
  // Every printable non-blank ASCII character, '!' through '~', has a glyph.
  for (int c = 33; c < 127; ++c) EXPECT_GE(f.index[c], 0) << char(c);

  // Every font of the shipped list loads (found in the shipped data).
  int n = gfont_list_setup(nullptr);
  EXPECT_GE(n, 5);
  for (const char* abbr : {"modern", "duplex", "italic", "greek", "symbol"}) EXPECT_GT(gfont_index(abbr), 0);
  EXPECT_STREQ(gfont_entry(1)->name, "modern.fnt");
  for (int i = 1; i <= n; ++i) EXPECT_EQ(gfont_read_file(gfont_entry(i)->name, &f), 0) << gfont_entry(i)->name;
}

TEST_F(Fonts, FontListsAreBounded) {
  std::string list;
  for (int i = 0; i < 50; ++i) list += "f" + std::to_string(i) + "  font " + std::to_string(i) + ".fnt  \n";
  list += std::string(200, 'a') + " " + std::string(300, 'b') + "\n";
  write_file(dir.file("zor.fnl"), list);
  RES_put("file_path", dir.path().c_str());
  // With file_path pointing at the directory, the list read is this file, and only 40 of its 51
  // lines are taken.
  EXPECT_EQ(gfont_list_setup(nullptr), 40);
  // Entry 3 is the "f2" line: the abbreviation is the first word and the name is the rest of the
  // line.
  EXPECT_STREQ(gfont_entry(3)->name, "font 2.fnt");  // the rest of the line, blanks trimmed
  // Named with "fi:", the same file gives 10 entries, each name being only the first word after
  // the abbreviation.
  EXPECT_EQ(gfont_list_setup(("fi:" + dir.file("zor.fnl")).c_str()), 10);
  EXPECT_STREQ(gfont_entry(3)->name, "font");  // one word per name
  // Matching ignores case ("F2" finds "f2"), a number picks that entry directly, and an unknown
  // name falls back to entry 1.
  EXPECT_EQ(gfont_index("F2"), 3);
  EXPECT_EQ(gfont_index("7"), 7);
  EXPECT_EQ(gfont_index("nosuch"), 1);
  EXPECT_EQ(gfont_entry(11), nullptr);

  write_file(dir.file("long.fnl"), std::string(200, 'a') + " " + std::string(300, 'b') + "\n");
  EXPECT_EQ(gfont_list_setup(("fi:" + dir.file("long.fnl")).c_str()), 1);
  // The 200-character abbreviation is cut to 9 characters and the 300-character name to 99.
  EXPECT_EQ(strlen(gfont_entry(1)->abbr), 9u);
  EXPECT_EQ(strlen(gfont_entry(1)->name), 99u);

  EXPECT_EQ(gfont_list_setup("fi:nosuch.fnl"), 0);
  // Without "fi:", the argument is a comma-separated list of font names.
  EXPECT_EQ(gfont_list_setup("a.fnt,b.fnt"), 2);
  EXPECT_STREQ(gfont_entry(2)->name, "b.fnt");
}

}  // namespace
