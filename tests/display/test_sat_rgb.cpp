// Colour composites: the built-in recipes against their published
// definitions computed here, channels from one multi-band file or from the
// files of one scan, the remap plan shared by the planes, the solar zenith
// angle against the NOAA fractional-year formulas, the day/night weights,
// the location readout, and the program's messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/date.h"
#include "base/mess.h"
#include "base/resrc.h"
#include "display/sat_image.h"
#include "display/sat_rgb.h"
#include "geo/maptran.h"
#include "geo/region.h"
#include "sat/abi.h"
#include "sat/abi_fixture.h"
#include "sat/hrit.h"
#include "sat/hrit_fixture.h"
#include "image/img_tool.h"
#include "support/test_support.h"

namespace {

namespace fx = abi_fixture;

// Physical values of the fixture's bands: brightness temperatures (K) and
// reflectance factors that vary over the grid, so that every channel of
// every recipe runs through and beyond its range.
double truth(int band, int i, int j) {
  const double u = double((i * 7 + j * 3) % 41) / 40.0;  // 0..1
  const double w = double((i * 3 + j * 5) % 23) / 22.0;  // 0..1
  switch (band) {
    case 1: return 0.02 + 0.9 * u;
    case 2: return 0.05 + 0.95 * w;
    case 3: return 0.3 * u + 0.5 * w;
    case 8: return 205.0 + 45.0 * u;
    case 10: return 215.0 + 40.0 * w;
    case 11: return 250.0 + 40.0 * u;
    case 12: return 230.0 + 40.0 * w;
    case 13: return 240.0 + 50.0 * u * w + 10.0 * w;
    case 15: return 238.0 + 50.0 * u * w + 14.0 * u;
    default: return 250.0;
  }
}

fx::Band band(int channel) {
  fx::Band b;
  b.channel = channel;
  b.scale = channel <= 6 ? 0.0001f : 0.01f;
  b.offset = channel <= 6 ? 0.0f : 150.0f;
  b.raw = [channel, sc = b.scale, off = b.offset](int i, int j) -> unsigned {
    return unsigned(std::lround((truth(channel, i, j) - double(off)) / double(sc)));
  };
  return b;
}

// The value the file holds for band `c` at grid point (i, j), as unpacked.
double stored(int c, int i, int j) {
  const fx::Band b = band(c);
  return double(b.raw(i, j)) * double(b.scale) + double(b.offset);
}

// The published recipe's level: 255 ((v - lo) / (hi - lo))^(1/gamma),
// clipped to the range.
int published(double v, double lo, double hi, double gamma = 1.0) {
  double t = (v - lo) / (hi - lo);
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  return int(std::floor(255.0 * std::pow(t, 1.0 / gamma) + 0.5));
}

fx::Layout layout(const std::vector<int>& channels) {
  fx::Layout s;
  s.nx = 30;
  s.ny = 20;
  s.level = 3;
  s.bands.clear();
  for (int c : channels) s.bands.push_back(band(c));
  return s;
}

const std::vector<int> kAllBands = {1, 2, 3, 8, 10, 11, 12, 13, 15};

class Rgb : public ::testing::Test {
 protected:
  void SetUp() override {
    RES_reset();
    MAP_reset();
    MESS_set(0, MESS_WARN);
    SAT_param() = SAT_settings{};
    SAT_remap_cache(1);
    RGB_param() = RGB_settings{};
  }
  void TearDown() override {
    RGB_clear();
    RGB_param() = RGB_settings{};
    SAT_abi_clear();
    SAT_remap_cache(1);
    SAT_param() = SAT_settings{};
    MAP_reset();
    RES_reset();
  }
  // Reads the composite of `path` onto its own grid; standard error kept.
  int read(const std::string& path) {
    testing::internal::CaptureStderr();
    const int rc = RGB_read(path.c_str(), &image, nullptr);
    err = testing::internal::GetCapturedStderr();
    return rc;
  }
  std::array<int, 3> pixel(int i, int j) const {
    const uint8_t* p = &image.data[size_t(j) * size_t(image.bytes_line) + size_t(i) * 3];
    return {p[0], p[1], p[2]};
  }
  TempDir dir;
  IMG_report image;
  std::string err;
};

TEST_F(Rgb, BuiltInRecipesGiveThePublishedColours) {
  const fx::Layout s = layout(kAllBands);
  const std::string path = dir.file("OR_ABI-L2-MCMIPC-M6_G16_s20230011801173_e1_c1.nc");
  ASSERT_TRUE(fx::write(path, s));
  struct Case {
    const char* recipe;
    std::function<std::array<int, 3>(int, int)> expect;  // at grid point (i, j)
  };
  const Case cases[] = {
      {"airmass",
       [](int i, int j) {
         return std::array<int, 3>{published(stored(8, i, j) - stored(10, i, j), -25, 0),
                                   published(stored(12, i, j) - stored(13, i, j), -40, 5),
                                   published(stored(8, i, j), 243, 208)};
       }},
      {"dust",
       [](int i, int j) {
         return std::array<int, 3>{published(stored(15, i, j) - stored(13, i, j), -4, 2),
                                   published(stored(13, i, j) - stored(11, i, j), 0, 15, 2.5),
                                   published(stored(13, i, j), 261, 289)};
       }},
      {"truecolor",
       [](int i, int j) {
         const double r = 100 * stored(2, i, j), b = 100 * stored(1, i, j);
         const double g = 0.45 * r + 0.10 * 100 * stored(3, i, j) + 0.45 * b;
         return std::array<int, 3>{published(r, 0, 100, 2.2), published(g, 0, 100, 2.2),
                                   published(b, 0, 100, 2.2)};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recipe);
    RGB_param().day = c.recipe;
    ASSERT_EQ(read(path), 0) << err;
    EXPECT_EQ(RGB_num_planes(), 2);
    ASSERT_EQ(RGB_combine(&image), 0);
    ASSERT_EQ(image.depth, 24);
    ASSERT_EQ(image.width, s.nx);
    for (int j = 0; j < s.ny; j += 3)
      for (int i = 0; i < s.nx; i += 4) {
        const std::array<int, 3> want = c.expect(s.col0 + i, s.row0 + j);
        const std::array<int, 3> got = pixel(i, j);
        for (int k = 0; k < 3; ++k) {
          // Level 0 is kept for "no data": a clipped minimum shows as 1.
          EXPECT_NEAR(got[size_t(k)], std::max(want[size_t(k)], 1), 1) << "pixel " << i << "," << j << " channel " << k;
        }
      }
    IMG_free(&image);
  }
}

TEST_F(Rgb, ChannelsComeFromTheFilesOfOneScan) {
  // Per-band files named by the convention; the composite is read from any
  // of them. Another scan's file of a missing band does not stand in.
  for (int c : {8, 10, 12}) {
    fx::Layout s = layout({c});
    s.level = 2;
    char name[128];
    snprintf(name, sizeof name, "OR_ABI-L2-CMIPC-M6C%02d_G16_s20230011801173_e20230011803546_c2.nc", c);
    ASSERT_TRUE(fx::write(dir.file(name), s));
  }
  fx::Layout other = layout({13});
  other.level = 2;
  ASSERT_TRUE(fx::write(dir.file("OR_ABI-L2-CMIPC-M6C13_G16_s20230011806173_e1_c1.nc"), other));
  RGB_param().day = "airmass";
  EXPECT_EQ(read(dir.file("OR_ABI-L2-CMIPC-M6C08_G16_s20230011801173_e20230011803546_c2.nc")), -1);
  EXPECT_NE(err.find("no channel C13 for the air mass picture"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;

  fx::Layout c13 = layout({13});
  c13.level = 2;
  ASSERT_TRUE(fx::write(dir.file("OR_ABI-L2-CMIPC-M6C13_G16_s20230011801173_e20230011803551_c3.nc"), c13));
  ASSERT_EQ(read(dir.file("OR_ABI-L2-CMIPC-M6C10_G16_s20230011801173_e20230011803546_c2.nc")), 0) << err;
  ASSERT_EQ(RGB_combine(&image), 0);
  const int i = 5, j = 7;
  const int gi = c13.col0 + i, gj = c13.row0 + j;
  EXPECT_NEAR(pixel(i, j)[0], published(stored(8, gi, gj) - stored(10, gi, gj), -25, 0), 1);
  EXPECT_NEAR(pixel(i, j)[2], published(stored(8, gi, gj), 243, 208), 1);
}

TEST_F(Rgb, MissingChannelOfAMultiBandFileIsNamedOnce) {
  const std::string path = dir.file("OR_ABI-L2-MCMIPC-M6_G16_s20230011801173_e1_c1.nc");
  ASSERT_TRUE(fx::write(path, layout({1, 2, 13})));
  RGB_param().day = "truecolor";
  EXPECT_EQ(read(path), -1);
  EXPECT_EQ(err, "SAT_read_rgb: " + path +
                     ": no channel C03 for the true colour picture (neither in this file nor in a file "
                     "of the same scan)\n");
  RGB_param().day = "natural";
  EXPECT_EQ(read(path), -1);
  EXPECT_NE(err.find("needs the SEVIRI channel IR_016"), std::string::npos) << err;
}

// SEVIRI segments of one scan written here: 16 x 8 pixels of 10 bits,
// columns east and lines south first as broadcast; the prologue gives
// channel n the radiance slope(n) x count - 1.
constexpr int kSegCols = 16, kSegLines = 8;
double seviri_slope(int ch) { return ch >= 4 && ch <= 11 ? 0.15 : 0.025; }
// The count of channel `ch` at file row r, column c (0 now and then: no data).
uint16_t seviri_count(int ch, int r, int c) { return uint16_t((r * 131 + c * 37 + ch * 101) % 1024); }

std::string seviri_segment(int ch, uint32_t ms = 50000000, int pattern = 0) {
  hrit_fixture::Fixture f;
  f.sat = 322;
  f.channel = ch;
  f.cols = kSegCols;
  f.lines = kSegLines;
  f.cfac = f.lfac = -13642337;
  f.coff = 8;
  f.loff = 4;
  f.ms = ms;
  std::vector<uint16_t> counts;
  for (int r = 0; r < kSegLines; ++r)
    for (int c = 0; c < kSegCols; ++c) counts.push_back(seviri_count(pattern ? pattern : ch, r, c));
  f.pack10(counts.data(), counts.size());
  return f.file();
}

std::string seviri_prologue() {
  return hrit_fixture::prologue(322, seviri_slope, [](int) { return -1.0; });
}

// The published Meteosat-9 calibration: reflectance (percent) pi R / F with
// the band solar irradiance F, brightness temperature from the Planck
// radiance with the channel's central wave number and its alpha, beta.
double seviri_physical(int ch, int count) {
  const double r = seviri_slope(ch) * count - 1.0;
  const double kF[] = {0, 65.2065, 73.1869, 61.9923};
  if (ch <= 3) return 100.0 * std::acos(-1.0) * std::max(r, 0.0) / kF[ch];
  const double nu = 931.7, alpha = 0.9983, beta = 0.64;  // IR_108
  return (1.43877 * nu / std::log(1.0 + 1.19104e-5 * nu * nu * nu / r) - beta) / alpha;
}

// The level of the published recipe channel at image pixel (i, j): the
// scan's first stored column is its eastern one, its first line the
// southern one.
int seviri_level(int ch, int i, int j, double lo, double hi) {
  const int count = seviri_count(ch, kSegLines - 1 - j, kSegCols - 1 - i);
  if (count == 0) return 0;
  const double v = seviri_physical(ch, count);
  return std::isnan(v) ? 0 : std::max(1, published(v, lo, hi));
}

const char* seviri_name(int ch) {
  static const char* names[] = {"", "VIS006", "VIS008", "IR_016", "", "", "", "", "", "IR_108"};
  return names[ch];
}

std::string seviri_file(int ch) {
  return std::string("H-000-MSG2__-MSG2________-") + seviri_name(ch) + std::string(9 - strlen(seviri_name(ch)), '_') +
         "-000001___-201010111353-__";
}

TEST_F(Rgb, SeviriChannelsComeFromTheSegmentsOfOneScan) {
  for (int ch : {1, 2, 3, 9}) write_file(dir.file(seviri_file(ch)), seviri_segment(ch));
  write_file(dir.file("H-000-MSG2__-MSG2________-_________-PRO______-201010111353-__"), seviri_prologue());
  // A VIS008 segment of the next scan, first by name: not mixed in.
  write_file(dir.file("A-later-VIS008"), seviri_segment(2, 50000000 + 900000, 7));
  struct Case {
    const char* recipe;
    int ch[3];
    double lo[3], hi[3];
  } cases[] = {
      {"natural", {3, 2, 1}, {0, 0, 0}, {100, 100, 100}},
      {"IR_016:0:80;VIS008:0:100;IR_108:310:200", {3, 2, 9}, {0, 0, 310}, {80, 100, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recipe);
    RGB_param().day = c.recipe;
    // Named by a segment of a channel the recipe does not use.
    ASSERT_EQ(read(dir.file(seviri_file(9))), 0) << err;
    EXPECT_EQ(err, "");
    ASSERT_EQ(RGB_combine(&image), 0);
    ASSERT_EQ(image.width, kSegCols);
    ASSERT_EQ(image.height, kSegLines);
    // The segments carry no annotation: the label is the recipe's alone.
    EXPECT_EQ(std::string(image.info), c.recipe == std::string("natural") ? "natural colour" : c.recipe);
    int seen = 0;
    for (int j = 0; j < kSegLines; ++j)
      for (int i = 0; i < kSegCols; ++i)
        for (int k = 0; k < 3; ++k) {
          const int want = seviri_level(c.ch[k], i, j, c.lo[k], c.hi[k]);
          seen += want > 1 && want < 255;
          EXPECT_NEAR(pixel(i, j)[size_t(k)], want, 1) << "pixel " << i << "," << j << " channel " << k;
        }
    EXPECT_GT(seen, 100);
    IMG_free(&image);
  }

  // A missing channel is named once; an ABI band cannot come from SEVIRI.
  ASSERT_EQ(std::remove(dir.file(seviri_file(3)).c_str()), 0);
  RGB_param().day = "natural";
  EXPECT_EQ(read(dir.file(seviri_file(1))), -1);
  EXPECT_EQ(err, "SAT_read_rgb: " + dir.file(seviri_file(1)) +
                     ": no channel IR_016 for the natural colour picture (neither in this file nor in a file of "
                     "the same scan)\n");
  RGB_param().day = "airmass";
  EXPECT_EQ(read(dir.file(seviri_file(1))), -1);
  EXPECT_NE(err.find("the air mass picture needs the ABI channel C08, which is not read from this file"),
            std::string::npos)
      << err;
}

// Per-band files given together on the command line, named so that no
// convention relates them: the files of one scan make one frame, the same
// picture as the multi-band file's; another scan makes a frame of its own.
// SEVIRI segments of three channels, each in its own folder, likewise.
TEST_F(Rgb, FilesOfOneScanGivenTogetherMakeOneFrame) {
  fx::Layout all = layout({8, 10, 12, 13});
  all.nx = 60;
  all.ny = 40;
  ASSERT_TRUE(fx::write(dir.file("multi.nc"), all));
  std::vector<std::string> first, both;
  for (const char* when : {"2023-01-01T18:01:17.3Z", "2023-01-01T18:06:17.3Z"}) {
    for (int c : {8, 10, 12, 13}) {
      fx::Layout s = layout({c});
      s.nx = all.nx;
      s.ny = all.ny;
      s.level = 2;
      s.start = when;
      const std::string name = std::string(when[15] == '1' ? "a" : "b") + std::to_string(c) + ".nc";
      ASSERT_TRUE(fx::write(dir.file(name), s));
      both.push_back(name);
      if (when[15] == '1') first.push_back(name);
    }
  }
  RunOptions opt;
  opt.cwd = dir.path();
  opt.unset_env = {"DISPLAY"};
  // Frames of a loop are written as NAME00.png, NAME01.png...; a single
  // picture as NAMEwin.png.
  auto run = [&](const std::string& out, const std::vector<std::string>& files) {
    std::vector<std::string> args = {"-ba", "-de", "g", "-ge", "200x150", "-pp", "rgb=airmass,png=" + out + "%i.png"};
    args.insert(args.end(), files.begin(), files.end());
    return run_sat(args, opt);
  };
  RunResult r = run("multi", {"multi.nc"});
  ASSERT_EQ(r.status, 0) << r.err;
  Raster multi, got;
  ASSERT_TRUE(read_png(dir.file("multiwin.png"), multi));

  // The first scan's files in a shuffled order.
  r = run("one", {first[2], first[0], first[3], first[1]});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(read_png(dir.file("one00.png"), got));
  EXPECT_FALSE(file_exists(dir.file("one01.png")));
  EXPECT_EQ(got.width, multi.width);
  EXPECT_TRUE(got.rgb == multi.rgb) << "the per-band frame differs from the multi-band picture";

  // A scan without C13: one message for its three files.
  r = run("miss", {first[0], first[1], first[2]});
  EXPECT_EQ(r.status, 10);
  EXPECT_EQ(r.err, "SAT_read_rgb: " + first[0] +
                       ": no channel C13 for the air mass picture (neither in this file nor in a file of the same "
                       "scan)\n");

  r = run("two", both);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(read_png(dir.file("two00.png"), got));
  EXPECT_TRUE(got.rgb == multi.rgb);
  EXPECT_TRUE(file_exists(dir.file("two01.png")));
  EXPECT_FALSE(file_exists(dir.file("two02.png")));

  // SEVIRI: a folder a channel, each with the scan's prologue.
  std::vector<std::string> segs;
  for (int ch : {1, 2, 3}) {
    const std::string sub = dir.file("ch" + std::to_string(ch));
    ASSERT_EQ(system(("mkdir -p " + sub).c_str()), 0);
    write_file(sub + "/" + seviri_file(ch), seviri_segment(ch));
    write_file(sub + "/H-000-MSG2__-MSG2________-_________-PRO______-201010111353-__", seviri_prologue());
    segs.push_back(sub + "/" + seviri_file(ch));
  }
  std::vector<std::string> args = {"-ba", "-de", "g", "-ge", "200x150", "-pp", "rgb=natural,png=sev%i.png"};
  args.insert(args.end(), segs.begin(), segs.end());
  r = run_sat(args, opt);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(file_exists(dir.file("sev00.png")));
  EXPECT_FALSE(file_exists(dir.file("sev01.png")));
}

// The levels of a whole plane are those of the published formula, value by
// value: ranges up and down, gammas above and below 1, values beyond the
// range, NaN.
TEST(RgbLevels, EveryValueGetsThePublishedLevel) {
  for (const char* text : {"C13:0:100", "C13:0:100:2.2", "C13:261:289:2.5", "C13:243:208", "C13:-40:5:0.5"}) {
    SCOPED_TRACE(text);
    RGB_channel ch;
    ASSERT_TRUE(RGB_parse_channel(text, &ch));
    std::vector<float> v;
    for (int k = -2000; k <= 202000; ++k) v.push_back(float(ch.lo + (ch.hi - ch.lo) * k / 200000.0));
    v.push_back(std::nanf(""));
    std::vector<uint8_t> got(v.size());
    RGB_levels(ch, v.data(), v.size(), got.data());
    int wrong = 0;
    for (size_t i = 0; i + 1 < v.size(); ++i) {
      const double t = std::clamp((double(v[i]) - ch.lo) / (ch.hi - ch.lo), 0.0, 1.0);
      const double exact = 255.0 * std::pow(t, 1.0 / ch.gamma);
      // Half-way between two levels the last bit of the power decides.
      if (std::fabs(exact - std::floor(exact) - 0.5) < 1e-9) continue;
      wrong += got[i] != std::max(1, published(v[i], ch.lo, ch.hi, ch.gamma));
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(got.back(), 0);
  }
}

TEST_F(Rgb, RecipesOfTheUser) {
  RGB_recipe r;
  ASSERT_TRUE(RGB_find_recipe("C13:300:200;0.5*C02+0.5*C01-C03:0:50:2;-C08:-250:-200", &r));
  EXPECT_EQ(r.ch[1].terms.size(), 3u);
  EXPECT_DOUBLE_EQ(r.ch[1].terms[2].coef, -1.0);
  EXPECT_EQ(r.ch[1].terms[2].band, 3);
  EXPECT_DOUBLE_EQ(r.ch[1].gamma, 2.0);
  EXPECT_DOUBLE_EQ(r.ch[2].terms[0].coef, -1.0);
  EXPECT_EQ(RGB_level(r.ch[0], 250.0), published(250, 300, 200));
  EXPECT_EQ(RGB_level(r.ch[0], std::nan("")), 0);
  // The recipe file of share/.
  ASSERT_TRUE(RGB_find_recipe("day_cloud_phase", &r));
  EXPECT_EQ(r.ch[0].terms[0].band, 13);

  struct Bad {
    const char* text;
  };
  for (const char* text : {"C13:300:200;C02:0:100", "C17:0:1;C01:0:1;C01:0:1", "C13:300:300;C01:0:1;C01:0:1",
                           "C13:300:200:0;C01:0:1;C01:0:1", "nosuch"}) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(RGB_find_recipe(text, &r)) << text;
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Unknown RGB recipe"), std::string::npos) << text;
  }
}

// Counts the remaps that replayed the plan of the one before.
int replays(const std::string& out) {
  int n = 0;
  for (size_t p = out.find("Remapping through the plan"); p != std::string::npos;
       p = out.find("Remapping through the plan", p + 1))
    ++n;
  return n;
}

TEST_F(Rgb, PlanesShareOneRemapPlan) {
  const std::string path = dir.file("OR_ABI-L2-MCMIPC-M6_G16_s20230011801173_e1_c1.nc");
  ASSERT_TRUE(fx::write(path, layout(kAllBands)));
  RGB_param().day = "airmass";
  RGB_param().night = "dust";
  ASSERT_EQ(read(path), 0) << err;
  ASSERT_EQ(RGB_num_planes(), 5);
  Domain dom;
  ASSERT_EQ(DOM_decode("ps:60:-80,38,-78,30,30,0.01,0.01", &dom), 1);
  MESS_set(1, MESS_DEBUG);
  testing::internal::CaptureStdout();
  RGB_for_planes(&image, [&](IMG_report* im) { SAT_remap_image(im, &dom); });
  const std::string out = testing::internal::GetCapturedStdout();
  MESS_set(0, MESS_WARN);
  // Six planes: the plan is computed for the first and replayed five times.
  EXPECT_EQ(replays(out), 5);
  EXPECT_EQ(image.width, 30);
  ASSERT_EQ(RGB_combine(&image), 0);
  EXPECT_EQ(image.data.size(), size_t(30 * 30 * 3));
}

// The solar coordinates of the NOAA solar calculator (Meeus), with the
// Julian day from the calendar and the hour angle from Greenwich sidereal
// time and the sun's right ascension.
double noaa_zenith(int year, int month, int day, int hour, int minute, double lat, double lon) {
  const double r = std::acos(-1.0) / 180;
  int y = year, m = month;
  if (m <= 2) {
    y -= 1;
    m += 12;
  }
  const int a = y / 100, b = 2 - a + a / 4;
  const double jd = std::floor(365.25 * (y + 4716)) + std::floor(30.6001 * (m + 1)) + day + b - 1524.5 +
                    (hour + minute / 60.0) / 24.0;
  const double t = (jd - 2451545.0) / 36525.0;
  const double l0 = 280.46646 + 36000.76983 * t + 0.0003032 * t * t;
  const double ma = 357.52911 + 35999.05029 * t - 0.0001537 * t * t;
  const double centre = (1.914602 - 0.004817 * t - 0.000014 * t * t) * std::sin(ma * r) +
                        (0.019993 - 0.000101 * t) * std::sin(2 * ma * r) + 0.000289 * std::sin(3 * ma * r);
  const double omega = 125.04 - 1934.136 * t;
  const double lambda = (l0 + centre - 0.00569 - 0.00478 * std::sin(omega * r)) * r;
  const double eps = (23.0 + 26.0 / 60 + 21.448 / 3600 - (46.815 * t + 0.00059 * t * t - 0.001813 * t * t * t) / 3600 +
                      0.00256 * std::cos(omega * r)) *
                     r;
  const double ra = std::atan2(std::cos(eps) * std::sin(lambda), std::cos(lambda));
  const double decl = std::asin(std::sin(eps) * std::sin(lambda));
  const double gmst = 280.46061837 + 360.98564736629 * (jd - 2451545.0) + 0.000387933 * t * t;
  const double ha = gmst * r + lon * r - ra;
  const double c = std::sin(lat * r) * std::sin(decl) + std::cos(lat * r) * std::cos(decl) * std::cos(ha);
  return std::acos(c) / r;
}

TEST(SolarZenith, AgreesWithTheNoaaFormulas) {
  struct Case {
    int y, mo, d, h, mi;
    double lat, lon;
  };
  const Case cases[] = {
      {2023, 1, 1, 18, 1, 40.0, -100.0},  {2023, 6, 21, 12, 0, 23.4, 0.0},
      {2024, 3, 20, 6, 30, -33.9, 151.2}, {2024, 9, 22, 23, 45, 64.1, -21.9},
      {1998, 9, 17, 12, 15, 35.0, -92.0}, {2020, 12, 21, 0, 0, -70.0, 40.0},
      {2022, 7, 4, 15, 20, 0.0, -75.0},   {2031, 2, 28, 20, 59, 51.5, -0.1},
  };
  for (const Case& c : cases) {
    Date d;
    DATE_init(&d);
    d.year = c.y;
    d.month = c.mo;
    d.day = c.d;
    d.hour = c.h;
    d.min = c.mi;
    d.sec = 0;
    EXPECT_NEAR(RGB_solar_zenith(d, c.lat, c.lon), noaa_zenith(c.y, c.mo, c.d, c.h, c.mi, c.lat, c.lon), 0.1)
        << c.y << "-" << c.mo << "-" << c.d << " " << c.h << ":" << c.mi << " at " << c.lat << "," << c.lon;
  }
}

TEST(DayNight, WeightsAcrossTheTwilightRamp) {
  EXPECT_DOUBLE_EQ(RGB_day_weight(80.0, 85.0, 88.0), 1.0);
  EXPECT_DOUBLE_EQ(RGB_day_weight(86.5, 85.0, 88.0), 0.5);
  EXPECT_DOUBLE_EQ(RGB_day_weight(90.0, 85.0, 88.0), 0.0);
  EXPECT_DOUBLE_EQ(RGB_day_weight(85.0, 85.0, 88.0), 1.0);
  EXPECT_DOUBLE_EQ(RGB_day_weight(88.0, 85.0, 88.0), 0.0);
}

TEST_F(Rgb, DayAndNightBlendBySunAngle) {
  // A scan at 12:15 UTC on 17 September: the grid's east is in daylight,
  // its west still in the night. Each pixel is the day picture weighted by
  // the ramp at its own solar zenith plus the night picture.
  fx::Layout s = layout(kAllBands);
  s.nx = 120;
  s.ny = 10;
  // Columns ten times as far apart as in the real files: some 2400 km
  // from west to east.
  s.x_scale = 10 * fx::kXScale;
  s.x_offset = -0.08f - float(s.col0) * s.x_scale;
  s.start = "1998-09-17T12:15:00.0Z";
  const std::string path = dir.file("OR_ABI-L2-MCMIPC-M6_G16_s19982601215000_e1_c1.nc");
  ASSERT_TRUE(fx::write(path, s));
  RGB_param().day = "truecolor";
  RGB_param().night = "airmass";
  ASSERT_EQ(read(path), 0) << err;
  ASSERT_EQ(RGB_combine(&image), 0);
  MAP_domain(&image.domain);
  int day = 0, night = 0, ramp = 0;
  for (int i = 0; i < s.nx; i += 7) {
    const int j = 4;
    float x, y, lat, lon;
    ASSERT_GE(MAP_grid_tran(float(i), float(j), &x, &y), 0);
    ASSERT_TRUE(MAP_untran(x, y, &lat, &lon));
    const double z = noaa_zenith(1998, 9, 17, 12, 15, lat, lon);
    const double w = z <= 85 ? 1 : z >= 88 ? 0 : (88 - z) / 3;
    (w == 1 ? day : w == 0 ? night : ramp)++;
    const int gi = s.col0 + i, gj = s.row0 + j;
    const double r = 100 * stored(2, gi, gj);
    const int want = int(std::lround(w * std::max(1, published(r, 0, 100, 2.2)) +
                                     (1 - w) * std::max(1, published(stored(8, gi, gj) - stored(10, gi, gj), -25, 0))));
    EXPECT_NEAR(pixel(i, j)[0], want, 1) << "column " << i << " zenith " << z;
  }
  EXPECT_GT(day, 0);
  EXPECT_GT(night, 0);
}

TEST_F(Rgb, ReadoutPrintsTheChannelValues) {
  const std::string path = dir.file("OR_ABI-L2-MCMIPC-M6_G16_s20230011801173_e1_c1.nc");
  const fx::Layout s = layout(kAllBands);
  ASSERT_TRUE(fx::write(path, s));
  RGB_param().day = "airmass";
  ASSERT_EQ(read(path), 0) << err;
  MAP_domain(&image.domain);
  float x, y;
  ASSERT_GE(MAP_grid_tran(12, 9, &x, &y), 0);
  MESS_set(1, 0xffffffffu);
  testing::internal::CaptureStdout();
  ASSERT_EQ(RGB_print_value(x, y), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  MESS_set(0, MESS_WARN);
  const int gi = s.col0 + 12, gj = s.row0 + 9;
  char want[200];
  snprintf(want, sizeof want, "Red C08-C10: %.2f  Green C12-C13: %.2f  Blue C08: %.2f\n",
           stored(8, gi, gj) - stored(10, gi, gj), stored(12, gi, gj) - stored(13, gi, gj), stored(8, gi, gj));
  EXPECT_EQ(out, want);
}

TEST_F(Rgb, ProgramDrawsCompositesAndRefusesNativeOutput) {
  const std::string path = dir.file("OR_ABI-L2-MCMIPC-M6_G16_s20230011801173_e1_c1.nc");
  fx::Layout s = layout(kAllBands);
  s.nx = 60;
  s.ny = 40;
  ASSERT_TRUE(fx::write(path, s));
  const std::string png = dir.file("airmass.png");
  // On the scan's own grid: the picture's many colours make a 24-bit file.
  RunResult r = run_sat({"-ba", "-de", "g," + png, "-ge", "200x150", "-pp", "rgb=airmass", path});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string text = read_file(png);
  std::vector<uint8_t> bytes(text.begin(), text.end());
  ASSERT_GT(bytes.size(), 26u);
  EXPECT_EQ(bytes[25], 2) << "a colour composite is written as a 24-bit PNG";

  const std::string zor = dir.file("out.zor");
  r = run_sat({"-ba", "-pl", "none", "-pd", "us", "-of", "img:" + zor, "-pp", "rgb=airmass", path});
  EXPECT_NE(r.err.find("a colour composite cannot be written as a native image file"), std::string::npos) << r.err;
  EXPECT_FALSE(file_exists(zor));

  r = run_sat({"-ba", "-de", "g," + png, "-pd", "us", "-pp", "rgb=truecolor", dir.file("nothing.nc")});
  EXPECT_EQ(r.status, 10);
}

}  // namespace
