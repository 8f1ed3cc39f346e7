// Stroke text on PostScript: rendered by Ghostscript, strings land where
// their alignment, height and up vector put them; the font list falls back
// to the default font.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "base/mess.h"
#include "base/resrc.h"
#include "gks/gks.h"
#include "gks/gks_font.h"
#include "gks/gks_test_util.h"
#include "gks/gph.h"
#include "support/test_support.h"

namespace {

// World extent of the ink inside a world rectangle.
struct Ink {
  float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
  bool any() const { return x1 >= x0; }
};

class TextPs : public ::testing::Test {
 protected:
  void SetUp() override {
    RES_reset();
    MESS_reset();
    MESS_set_str("warn");
    GPH_reset_state();
    gfont_reset();
    // The font list and fonts are found in the shipped data.
    ASSERT_EQ(gfont_read_file("modern.fnt", &font), 0);
  }
  void TearDown() override {
    if (gchk_graphics()) GPH_end(1);
    GPH_reset_state();
    gfont_reset();
  }
  // Portrait page, world coordinates = points of the drawing surface.
  void open(const std::string& ps) {
    int ws = 1, type = GWS_PS;
    GPH_begin(&ws, (ps + ",port,gray").c_str(), &type);
    Glim view;
    GPH_reset(&ws, &type, 0.0f, &view);
    int w, h;
    gget_win_size(&w, &h);
    Glim world;
    world.x_max = float(w - 1);
    world.y_max = float(h - 1);
    GPH_win(2, &world);
    GPH_trans(2);
    GPH_set_color(1, 0, 0, 0);
    gset_text_colr_ind(1);
  }
  void render(const std::string& ps) {
    GPH_end(1);
    std::string err;
    ASSERT_EQ(render_ps(ps, dir.file("page.png"), false, "pnggray", &err), 0) << err;
    ASSERT_TRUE(read_png(dir.file("page.png"), raster));
  }
  // Pixel (c, r) of the 72 dpi letter page covers world x c-18..c-17 and
  // y 773-r..774-r (portrait, 0.25 inch margins).
  Ink ink(float x0, float y0, float x1, float y1) const {
    Ink k;
    for (int r = std::max(0, int(773 - y1)); r <= std::min(raster.height - 1, int(774 - y0)); ++r)
      for (int c = std::max(0, int(x0 + 18)); c <= std::min(raster.width - 1, int(x1 + 18)); ++c)
        if (grey_at(raster, c, r) < 128) {
          k.x0 = std::min(k.x0, float(c - 18));
          k.x1 = std::max(k.x1, float(c - 17));
          k.y0 = std::min(k.y0, float(773 - r));
          k.y1 = std::max(k.y1, float(774 - r));
        }
    return k;
  }
  void align(int h, int v) {
    Gtext_align a;
    a.hor = h;
    a.vert = v;
    gset_text_align(&a);
  }
  void text(float x, float y, const char* s) {
    Gpt p;
    p.x = x;
    p.y = y;
    ASSERT_EQ(gtext(&p, s), 0);
  }
  TempDir dir;
  Raster raster;
  StrokeFont font;
};

TEST_F(TextPs, StringsLandWhereAligned) {
  const std::string ps = dir.file("text.ps");
  open(ps);
  GtextLayout t;
  const float unit = 2.0f;  // one font unit at height 210
  const float width = float(gfont_width(font, "HIH", t)) * unit;

  gset_char_ht(210);
  align(GCENTER_HOR, GHALF_VERT);
  text(288, 640, "HIH");
  gset_char_ht(105);
  align(GLEFT_HOR, GBASE_VERT);
  text(40, 420, "HIH");
  align(GRIGHT_HOR, GBOTTOM_VERT);
  text(536, 300, "HIH");
  // Smaller and rotated: up vector (1, 0) runs the text downward.
  gset_char_ht(52.5f);
  align(GLEFT_HOR, GBASE_VERT);
  GPH_text_rotate(90);
  text(60, 250, "HIH");
  GPH_text_rotate(0);
  text(300, 40, "HIH");
  render(ps);

  // Centred: the ink is centred on the position within one font unit; the
  // "H" stems run from the baseline (font y 35) to the cap line (140), so
  // the half line (85) is 2.5 units under their middle.
  Ink c = ink(0, 535, 575, 755);
  ASSERT_TRUE(c.any());
  EXPECT_NEAR((c.x0 + c.x1) / 2, 288, unit);
  EXPECT_NEAR(c.x1 - c.x0, width, 2 * unit);
  EXPECT_NEAR(c.y0, 640 - 50 * unit, unit);
  EXPECT_NEAR(c.y1, 640 + 55 * unit, unit);

  // One unit is one point at height 105; the line width adds up to a pixel.
  Ink l = ink(0, 280, 280, 530);
  ASSERT_TRUE(l.any());
  EXPECT_NEAR(l.x0, 40, 1.5);
  EXPECT_NEAR(l.x1 - l.x0, width / unit, 2);
  EXPECT_NEAR(l.y0, 420, 1.5);  // baseline on the position
  EXPECT_NEAR(l.y1, 525, 1.5);

  Ink r = ink(300, 280, 575, 530);
  ASSERT_TRUE(r.any());
  EXPECT_NEAR(r.x1, 536, 1.5);
  EXPECT_NEAR(r.y0, 300 + 35, 1.5);  // font y 0 on the position

  const float small = 0.5f;  // one font unit at height 52.5
  Ink v = ink(0, 0, 150, 270);
  ASSERT_TRUE(v.any());
  EXPECT_NEAR(v.y1, 250, 1.5);
  EXPECT_NEAR(v.y1 - v.y0, width * small / unit, 2);
  EXPECT_NEAR(v.x0, 60, 1.5);  // the baseline is on the position's x
  EXPECT_NEAR(v.x1 - v.x0, 105 * small, 2);

  Ink s = ink(250, 0, 575, 200);
  ASSERT_TRUE(s.any());
  EXPECT_NEAR(s.x0, 300, 1.5);
  EXPECT_NEAR(s.x1 - s.x0, width * small / unit, 2);
  EXPECT_NEAR(s.y1 - s.y0, 105 * small, 2);
}

TEST_F(TextPs, LongStrokesAreCutIntoPathsOf30) {
  // One glyph "A": a single stroke of 45 points.
  std::string fnt = "255 128 35";
  for (int i = 1; i < 45; ++i) fnt += " " + std::to_string(i) + " 35";
  fnt += " 255 254\n";
  for (int c = 0; c < 256; ++c) fnt += c == 'A' ? "1 " : "-1 ";
  write_file(dir.file("long.fnt"), fnt);
  write_file(dir.file("long.fnl"), "long " + dir.file("long.fnt") + "\n");
  RES_put("font_list", ("fi:" + dir.file("long.fnl")).c_str());
  const std::string ps = dir.file("long.ps");
  open(ps);
  text(100, 100, "A");
  GPH_end(1);
  std::string out = read_file(ps);
  size_t at = out.find("%%TE:100.000000 100.000000 A\n");
  ASSERT_NE(at, std::string::npos);
  std::string body = out.substr(at);
  auto count = [&](const std::string& what) {
    int n = 0;
    for (size_t p = body.find(what); p != std::string::npos; p = body.find(what, p + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count(" mv\n"), 2);
  EXPECT_EQ(count(" ln\n"), 29 + 15);  // 30 points, then 16 sharing one
  EXPECT_EQ(count("stroke\n"), 2);
}

TEST_F(TextPs, DropShadowsInBlack) {
  const std::string ps = dir.file("shadow.ps");
  int ws = 1, type = GWS_PS;
  GPH_begin(&ws, (ps + ",port,color").c_str(), &type);
  Glim view;
  GPH_reset(&ws, &type, 0.0f, &view);
  GPH_set_color(2, 1, 0, 0);
  gset_text_colr_ind(2);
  gset_font_drop(2);
  Gpt p;
  p.x = p.y = 0.5f;
  gtext(&p, "I");  // one stroke per copy
  gset_font_drop(0);
  GPH_end(1);
  std::string out = read_file(ps);
  std::string body = out.substr(out.find("%%TE:"));
  size_t black = body.find("0 setgray\n"), red = body.find("1.00 0.00 0.00 setrgbcolor\n", black);
  ASSERT_NE(black, std::string::npos);
  ASSERT_NE(red, std::string::npos);
  auto strokes = [&](size_t from, size_t to) {
    int n = 0;
    for (size_t q = body.find("stroke\n", from); q < to; q = body.find("stroke\n", q + 1)) ++n;
    return n;
  };
  EXPECT_EQ(strokes(black, red), 2);  // two shadow copies
  EXPECT_EQ(strokes(red, std::string::npos), 1);
}

TEST_F(TextPs, MissingFontFallsBackToDefault) {
  write_file(dir.file("list.fnl"), "gone " + dir.file("gone.fnt") + "\nsmall modern.fnt\n");
  RES_put("font_list", ("fi:" + dir.file("list.fnl")).c_str());
  const std::string ps = dir.file("fallback.ps");
  testing::internal::CaptureStderr();
  open(ps);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("read_font: unable to load font file: " + dir.file("gone.fnt")), std::string::npos) << err;
  EXPECT_NE(err.find("gsetup_fonts: using the default font modern.fnt"), std::string::npos) << err;
  ASSERT_NE(gfont_current(), nullptr);
  EXPECT_EQ(gget_font_index("small"), 2);

  // An unknown font number is refused and the loaded font stays.
  Gfontprec f;
  f.font = 7;
  testing::internal::CaptureStderr();
  gset_fontprec(&f);
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("gset_fontprec: invalid font id: 7"), std::string::npos) << err;
  ASSERT_NE(gfont_current(), nullptr);

  gset_char_ht(105);
  text(100, 100, "H");
  render(ps);
  EXPECT_TRUE(ink(90, 90, 200, 250).any());
}

}  // namespace
