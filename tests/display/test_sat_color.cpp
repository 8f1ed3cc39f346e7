// Enhancement lookups, temperature conversions, dithering and image
// colouring.
#include <gtest/gtest.h>

#include <random>

#include "base/mess.h"
#include "base/resrc.h"
#include "display/dither.h"
#include "display/sat_color.h"
#include "display/sat_image.h"
#include "gks/colors.h"
#include "image/img_tool.h"
#include "sat/sat_tran.h"
#include "support/test_support.h"

namespace {

class Enhance : public ::testing::Test {
 protected:
  void SetUp() override {
    RES_reset();
    MESS_reset();
    MESS_set_str("warn");
    CLR_reset();
    SAT_color_reset();
    SAT_set_imager(51, 0);
    SAT_param() = SAT_settings{};
    SAT_set_tran_sat(1);
    // The tests look colours up by name, so the shipped table must load with more than 100
    // entries.
    ASSERT_GT(CLR_read_table(source_path("share/zor.clr").c_str()), 100);
  }
  void TearDown() override {
    RES_reset();
    CLR_reset();
    SAT_color_reset();
    SAT_param() = SAT_settings{};
    SAT_set_tran_sat(1);
  }
  // A null fill leaves color_fill as it is, so the default enhancement applies after a reset.
  int setup(const char* fill) {
    if (fill) RES_put("color_fill", fill);
    return SAT_color_setup();
  }
  // The image is 8 bits deep with one byte per pixel, every pixel holding v.
  static IMG_report image(int w, int h, uint8_t v) {
    IMG_report img;
    img.width = w;
    img.height = h;
    img.depth = 8;
    img.bits_pixel = 8;
    img.bytes_line = w;
    img.data.assign(size_t(w) * size_t(h), v);
    return img;
  }
  TempDir dir;
};

TEST_F(Enhance, DefaultSixteenGradedBins) {
  ASSERT_EQ(setup(nullptr), 0);
  EXPECT_EQ(SAT_color_max(), 15);
  // Bin b starts at 16b, so the cut of bin 16 is 256, the end of the range. Value 100 falls in bin
  // 6 and takes colour index 6.
  for (int b = 0; b <= 16; ++b) EXPECT_EQ(SAT_bin_cut(b), 16 * b);
  for (int v : {0, 15, 16, 100, 255}) {
    EXPECT_EQ(SAT_pixel_bin(v), v / 16);
    EXPECT_EQ(SAT_pixel_color(v), v / 16);
  }
}

TEST_F(Enhance, BreakOffsAndTemperatures) {
  int black = CLR_get_ind("black"), white = CLR_get_ind("white"), red = CLR_get_ind("red");
  setup("0:black,128:white");
  EXPECT_EQ(SAT_pixel_color(0), black);
  EXPECT_EQ(SAT_pixel_color(127), black);
  EXPECT_EQ(SAT_pixel_color(128), white);
  EXPECT_EQ(SAT_pixel_color(255), white);

  // "c-30" is a break-off in degrees Celsius, converted as SAT_ir_ind does: -30 gives 174.
  setup("0:black,c-30:red");
  EXPECT_EQ(SAT_bin_cut(1), 174);
  EXPECT_EQ(SAT_pixel_color(173), black);
  EXPECT_EQ(SAT_pixel_color(174), red);

  // Bins without break-offs share the gap: 100 to 256 in three.
  setup("0:black,100:white,red,blue");
  // The gap from 100 to 256 is 156, so the three bins are 52 wide: cuts at 152 and 204.
  EXPECT_EQ(SAT_bin_cut(2), 152);
  EXPECT_EQ(SAT_bin_cut(3), 204);
  EXPECT_EQ(SAT_pixel_color(204), CLR_get_ind("blue"));
}

TEST_F(Enhance, TemperatureConversions) {
  // The counts 176 and 100 give -31 and 7, half a degree per count apart at this imager setting.
  EXPECT_FLOAT_EQ(SAT_ind_ir(176), -31.0f);
  EXPECT_FLOAT_EQ(SAT_ind_ir(100), 7.0f);
  EXPECT_EQ(SAT_ir_ind(-30), 174);
  EXPECT_EQ(SAT_ir_ind(-31), 176);
  EXPECT_EQ(SAT_ir_ind(50), 14);
  SAT_set_imager(53, 0);
  EXPECT_EQ(SAT_ir_ind(-110), 255);
  // Unisys counts: the two directions agree.
  SAT_set_imager(55, 0);
  // At this setting the round trip stays within one count.
  for (int v : {20, 100, 180, 240}) EXPECT_NEAR(SAT_ir_ind(SAT_ind_ir(v)), v, 1) << v;
  EXPECT_LT(SAT_ir_ind(-80), SAT_ir_ind(-81) + 1);
  SAT_ir_ind(-9999.0f);  // far outside: defined, no crash
  SAT_ir_ind(-273.15f);
  SAT_set_imager(59, 0);
  EXPECT_EQ(SAT_ir_ind(-30), 0);
  EXPECT_EQ(SAT_ind_ir(100), 0.0f);
}

TEST_F(Enhance, RangesAreGradedBins) {
  setup("gray0-gray100");
  EXPECT_EQ(SAT_color_max(), 15);
  EXPECT_EQ(SAT_pixel_color(255), 15);
  setup("white-magenta,cyan-blue");  // names beginning with "c" make ranges too
  int w = CLR_get_ind("white"), m = CLR_get_ind("magenta"), c = CLR_get_ind("cyan"), b = CLR_get_ind("blue");
  // Each range covers the colour indices between its two ends, so the largest colour index is the
  // two spans plus one.
  EXPECT_EQ(SAT_color_max(), std::abs(m - w) + std::abs(b - c) + 1);
  EXPECT_EQ(SAT_pixel_color(0), w);
  EXPECT_EQ(SAT_pixel_color(255), b);
}

TEST_F(Enhance, DitheredCells) {
  int red = CLR_get_ind("red"), blue = CLR_get_ind("blue");
  // A single value names an enhancement file: the entry is given twice.
  setup("red%3blue,red%3blue");
  IMG_report img = image(6, 6, 77);
  SAT_color_image(&img);
  // At value 77 the 3 x 3 pattern sets the three cells on its main diagonal to the second colour.
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      int cx = x % 3, cy = y % 3;
      bool set = (cx == 1 && cy == 1) || (cx == 2 && cy == 2) || (cx == 0 && cy == 0);
      EXPECT_EQ(img.data[size_t(y * 6 + x)], set ? blue : red) << x << "," << y;
    }
  // The coloured image carries the whole colour table, indexed by colour number.
  EXPECT_EQ(img.num_colors, CLR_get_num());
  ASSERT_EQ(img.colors.size(), size_t(CLR_get_num()));
  EXPECT_EQ(img.colors[size_t(red)].r, 1.0f);

  // Each level sets exactly its number of cells, including the level below.
  for (int mode : {3, 5}) {
    // The patterns are nested: each level sets exactly level cells and keeps every cell set at the
    // level below.
    int n = mode, top = mode == 3 ? 9 : 25;
    for (int level = 0; level <= top; ++level) {
      int count = 0;
      for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
          count += DITHER_val(mode, level, x, y);
          if (level > 0 && DITHER_val(mode, level - 1, x, y)) {
            EXPECT_EQ(DITHER_val(mode, level, x, y), 1);
          }
        }
      EXPECT_EQ(count, level);
    }
    EXPECT_EQ(DITHER_val(mode, 99, 1, 1), 1);  // clamped to the full pattern
  }
  EXPECT_EQ(DITHER_val(5, 1, 2, 2), 1);
  EXPECT_EQ(DITHER_val(4, 5, 0, 0), 0);
  setup("red%cblue,red%cblue");  // a letter: 5 x 5 patterns, level 2
  IMG_report img5 = image(5, 5, 3);
  SAT_color_image(&img5);
  // At level 2 of the 5 x 5 pattern, the centre and the corner (0,0) are set.
  EXPECT_EQ(img5.data[2 * 5 + 2], blue);
  EXPECT_EQ(img5.data[0], blue);
  EXPECT_EQ(img5.data[1], red);
}

TEST_F(Enhance, FillPatternMasksWithBlack) {
  setup("0:white,white");
  // Pixels where the fill pattern bit is clear are painted black.
  SAT_param().fill = ATTR_parse_fill_pat("st");  // checkerboard
  IMG_report img = image(4, 2, 9);
  SAT_color_image(&img);
  int white = CLR_get_ind("white"), black = CLR_get_ind("black");
  EXPECT_EQ(img.data[0], black);  // row 0 is AA: bit 0 clear
  EXPECT_EQ(img.data[1], white);
  EXPECT_EQ(img.data[4], white);  // row 1 is 55
}

TEST_F(Enhance, UnknownColourDrawsBackground) {
  testing::internal::CaptureStderr();
  setup("0:nosuch,128:white");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("unknown colour nosuch"), std::string::npos) << err;
  // The unknown colour is reported, and its bin draws black.
  EXPECT_EQ(SAT_pixel_color(0), CLR_get_ind("black"));
}

TEST_F(Enhance, EnhancementFiles) {
  write_file(dir.file("test.enh"), "@First\n#comment @other 0:black\n@label=Second_label_too_long c-30:red\n");
  RES_put("file_path", dir.path().c_str());
  ASSERT_EQ(setup("test.enh"), 0);
  // The "@label=" value is cut to 15 characters, and the "#" comment runs to the end of its line,
  // so "@other 0:black" is dropped.
  EXPECT_STREQ(SAT_enhance_label(), "Second_label_to");  // 15 characters
  EXPECT_EQ(SAT_color_max(), 1);
  EXPECT_EQ(SAT_pixel_color(174), CLR_get_ind("red"));

  // The shipped infrared enhancement: cold tops coloured from -31 C.
  RES_reset();
  ASSERT_EQ(setup("ir_enh"), 0);
  EXPECT_STREQ(SAT_enhance_label(), "IR-Color");
  EXPECT_EQ(SAT_pixel_color(SAT_ir_ind(-31)), CLR_get_ind("DeepSkyBlue"));
  EXPECT_EQ(SAT_pixel_color(SAT_ir_ind(-85)), CLR_get_ind("magenta"));
  EXPECT_EQ(SAT_pixel_color(SAT_ir_ind(-100)), CLR_get_ind("white"));
  for (const char* f : {"gray_enh", "vis_enh", "wv_enh"}) {
    RES_reset();
    testing::internal::CaptureStderr();
    EXPECT_EQ(setup(f), 0) << f;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << f;
    EXPECT_GE(SAT_color_max(), 12) << f;
  }
}

TEST_F(Enhance, MissingEnhancementKeepsLookup) {
  setup("0:black,128:white");
  RES_reset();
  RES_put("file_path", dir.path().c_str());
  testing::internal::CaptureStderr();
  EXPECT_EQ(setup("nosuch.enh"), -1);
  std::string err = testing::internal::GetCapturedStderr();
  // The message lists each place that was searched, the file_path directory among them.
  EXPECT_NE(err.find("SAT_color_setup: Enhancement file not found: nosuch.enh (looked in nosuch.enh, " +
                     dir.file("nosuch.enh") + ", "),
            std::string::npos)
      << err;
  // The failed setup leaves the earlier lookup in place, so value 200 still maps to white.
  EXPECT_EQ(SAT_color_max(), 0);
  EXPECT_EQ(SAT_pixel_color(200), CLR_get_ind("white"));
}

TEST_F(Enhance, TableFillColours) {
  std::string clr;
  for (int i = 0; i < 12; ++i) clr += "f" + std::to_string(i) + " 0 0 0\n";
  // Only the 12 colours before "END" are read, and "after" is ignored.
  write_file(dir.file("fill.clr"), clr + "END\nafter 1 1 1\n");
  CLR_reset();
  RES_put("color_table", dir.file("fill.clr").c_str());
  CLR_read_table(nullptr);
  setup(nullptr);
  // The default fill then takes colour indices 0 to 12, 13 equal bins with the first cut at 256 /
  // 13 = 19.
  EXPECT_EQ(SAT_color_max(), 12);
  EXPECT_EQ(SAT_pixel_color(0), 0);
  EXPECT_EQ(SAT_pixel_color(255), 12);
  EXPECT_EQ(SAT_bin_cut(1), 256 / 13);
}

TEST_F(Enhance, ManyEntriesStopAt256Bins) {
  std::string many;
  for (int i = 0; i < 300; ++i) many += std::string(i ? "," : "") + "red";
  setup(many.c_str());
  // 300 entries stop at 256 bins, colour index 255.
  EXPECT_EQ(SAT_color_max(), 255);
  setup("black-white,red-blue,gray0-gray100");
  EXPECT_LE(SAT_color_max(), 255);
}

TEST_F(Enhance, FuzzedEnhancementFiles) {
  RES_put("file_path", dir.path().c_str());
  RES_put("color_fill", "fuzz.enh");
  // The fixed seed makes every run fuzz the same files. Six characters of the base text are
  // replaced each time, from an alphabet of grammar characters, and only the bin range and the
  // absence of a crash are checked.
  std::mt19937 rng(62);
  const std::string base = "IR 0:black c50:gray7 c-31:red%3blue gray0-gray100 #x @label=Z 200:white%zred";
  const char alphabet[] = "0123456789c:-%@#ab \n";
  for (int iter = 0; iter < 300; ++iter) {
    std::string s = base;
    for (int k = 0; k < 6; ++k) s[rng() % s.size()] = alphabet[rng() % (sizeof alphabet - 1)];
    write_file(dir.file("fuzz.enh"), s);
    testing::internal::CaptureStderr();
    SAT_color_setup();
    testing::internal::GetCapturedStderr();
    ASSERT_GE(SAT_color_max(), 0);
    ASSERT_LE(SAT_color_max(), 255);
    IMG_report img = image(7, 5, uint8_t(rng()));
    SAT_color_image(&img);
  }
}

}  // namespace
