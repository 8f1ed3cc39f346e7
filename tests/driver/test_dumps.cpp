// Window dumps of the program on displays of 8, 16 and 24 bits, opened with
// independent readers (netpbm, giflib) where the machine has them: the
// colours of the picture survive, the X window dump is one the X tools
// read, and a native dump read back keeps the map where it was drawn.
#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "image/img_tool.h"
#include "imgfile/img_read.h"
#include "imgfile/png.h"
#include "support/test_support.h"
#include "support/xvfb.h"

namespace {

using Rgb = std::array<int, 3>;

const std::string area = test_data("cmx3g8_wv_1998.260_0745_mcidas.ara");

std::string tool(const std::string& name) {
  for (const char* dir : {"/usr/bin/", "/usr/local/bin/"})
    if (file_exists(dir + name)) return dir + name;
  return "";
}

// A binary PPM ("P6", one or two bytes per sample) as 8-bit colours.
bool parse_ppm(const std::string& b, int* w, int* h, std::vector<Rgb>* px) {
  int maxval = 0, used = 0;
  if (sscanf(b.c_str(), "P6 %d %d %d%n", w, h, &maxval, &used) != 3 || maxval <= 0 || maxval > 65535) return false;
  size_t at = size_t(used) + 1;
  const int bytes = maxval > 255 ? 2 : 1;
  const size_t n = size_t(*w) * size_t(*h);
  if (b.size() < at + n * 3 * size_t(bytes)) return false;
  px->resize(n);
  for (size_t i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c) {
      int v = uint8_t(b[at]);
      if (bytes == 2) v = v << 8 | uint8_t(b[at + 1]);
      at += size_t(bytes);
      (*px)[i][size_t(c)] = (v * 255 + maxval / 2) / maxval;
    }
  return true;
}

// Colour counts of a picture.
std::map<Rgb, int> histogram(const std::vector<Rgb>& px) {
  std::map<Rgb, int> h;
  for (const Rgb& p : px) ++h[p];
  return h;
}

std::vector<Rgb> from_raster(const Raster& r) {
  std::vector<Rgb> px;
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x) px.push_back({r.at(x, y)[0], r.at(x, y)[1], r.at(x, y)[2]});
  return px;
}

// Runs the program on `display` writing one dump of `kind`.
std::string dump(const XvfbServer& x, const TempDir& dir, const std::string& kind) {
  RunOptions opt;
  opt.env["DISPLAY"] = x.display();
  const std::string file = dir.file("win." + kind);
  const RunResult r = run_sat({"-ba", "-ge", "240x200", "-pd", "us", "-pp", kind + "=" + file, area}, opt);
  EXPECT_EQ(r.status, 0) << kind << "\n" << r.out << r.err;
  return file;
}

const Rgb kWhite = {255, 255, 255}, kRed = {255, 0, 0};

// A 16-bit (5-6-5) display: white labels stay FFFFFF in GIF and PNG dumps
// (channels widened by repeating their bits), its X window dump reads back
// here and in netpbm, and a native dump stores grey levels of the colours.
TEST(WindowDumps, SixteenBitDisplay) {
  XvfbServer x("640x480x16");
  if (!x.ok()) GTEST_SKIP() << "no X server: " << x.error();
  TempDir dir;
  Raster png;
  ASSERT_TRUE(read_png(dump(x, dir, "png"), png));
  std::map<Rgb, int> h = histogram(from_raster(png));
  EXPECT_GT(h[kWhite], 50);
  EXPECT_GT(h[kRed], 50);
  EXPECT_EQ(h.count({248, 252, 248}), 0u);

  const std::string gif = dump(x, dir, "gif");
  IMG_report g;
  ASSERT_EQ(IMG_read(gif.c_str(), &g, 0), 1);
  if (const std::string giftopnm = tool("giftopnm"); !giftopnm.empty()) {
    const RunResult r = run_program({giftopnm, gif});
    int w = 0, ht = 0;
    std::vector<Rgb> px;
    ASSERT_TRUE(parse_ppm(r.out, &w, &ht, &px)) << r.err;
    EXPECT_EQ(histogram(px), h);  // the same picture as the PNG dump
  }

  const std::string xwd = dump(x, dir, "xwd");
  IMG_report back;
  ASSERT_EQ(IMG_read(xwd.c_str(), &back, 0), 1) << "our own dump of a 16-bit display";
  EXPECT_EQ(back.depth, 24);
  const std::string again = dir.file("again.png");
  ASSERT_EQ(PNG_write(again.c_str(), &back), 1);
  Raster ras;
  ASSERT_TRUE(read_png(again, ras));
  EXPECT_EQ(histogram(from_raster(ras)), h);
  if (const std::string xwdtopnm = tool("xwdtopnm"); !xwdtopnm.empty()) {
    const RunResult r = run_program({xwdtopnm, xwd});
    int w = 0, ht = 0;
    std::vector<Rgb> px;
    ASSERT_TRUE(parse_ppm(r.out, &w, &ht, &px)) << r.err;
    EXPECT_EQ(w, 240);
    std::map<Rgb, int> hx = histogram(px);
    EXPECT_EQ(hx[kWhite], h[kWhite]);
    EXPECT_EQ(hx[kRed], h[kRed]);
  }

  IMG_report native;
  ASSERT_EQ(IMG_read(dump(x, dir, "img").c_str(), &native, 0), 1);
  std::map<int, int> grey;
  for (uint8_t v : native.data) ++grey[v];
  EXPECT_EQ(grey[255], h[kWhite]);  // labels: white
  EXPECT_EQ(grey[85], h[kRed]);     // coastlines: the mean of FF, 00, 00
}

// An 8-bit colour-mapped display: the X window dump has 12-byte colour
// entries, and the X tools' reader sees the picture's colours.
TEST(WindowDumps, EightBitDisplayXwdReadsInNetpbm) {
  XvfbServer x("640x480x8");
  if (!x.ok()) GTEST_SKIP() << "no X server: " << x.error();
  TempDir dir;
  Raster png;
  ASSERT_TRUE(read_png(dump(x, dir, "png"), png));
  const std::map<Rgb, int> h = histogram(from_raster(png));
  const std::string xwd = dump(x, dir, "xwd");
  const std::string bytes = read_file(xwd);
  ASSERT_GT(bytes.size(), 100u);
  auto word = [&](int i) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data()) + 4 * i;
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
  };
  EXPECT_EQ(word(13), 3u);  // PseudoColor
  const size_t colours = word(19);
  ASSERT_GT(colours, 0u);
  EXPECT_EQ(bytes.size(), word(0) + 12 * colours + size_t(word(5)) * word(12));
  IMG_report back;
  ASSERT_EQ(IMG_read(xwd.c_str(), &back, 0), 1);
  const std::string xwdtopnm = tool("xwdtopnm");
  if (xwdtopnm.empty()) GTEST_SKIP() << "no xwdtopnm";
  const RunResult r = run_program({xwdtopnm, xwd});
  int w = 0, ht = 0;
  std::vector<Rgb> px;
  ASSERT_TRUE(parse_ppm(r.out, &w, &ht, &px)) << r.err;
  EXPECT_EQ(histogram(px), h);
}

// An RGB image overlay of thousands of colours pushes the window past the
// 256 entries of a GIF palette: the dump is quantised, the overlay keeps
// its colours closely and no part of it turns black.
TEST(WindowDumps, ManyColoursAreQuantisedNotDropped) {
  if (!XvfbServer::shared().ok()) GTEST_SKIP() << "no X server: " << XvfbServer::shared().error();
  TempDir dir;
  const int w = 100, h = 80;
  auto source = [&](int x, int y) { return Rgb{x * 255 / (w - 1), y * 255 / (h - 1), 128}; };
  std::vector<uint8_t> rgb;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c : source(x, y)) rgb.push_back(uint8_t(c));
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = PNG_FORMAT_RGB;
  ASSERT_TRUE(png_image_write_to_file(&image, dir.file("grad.png").c_str(), 0, rgb.data(), 0, nullptr));
  RunOptions opt;
  opt.env["DISPLAY"] = XvfbServer::shared().display();
  const std::string gif = dir.file("win.gif");
  const RunResult r = run_sat({"-ba", "-ge", "240x200", "-pd", "us", "-ip", dir.path(), "-mf", "im:grad.png",
                               "-pp", "gif=" + gif, area},
                              opt);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::vector<Rgb> px;
  int pw = 0, ph = 0;
  if (const std::string giftopnm = tool("giftopnm"); !giftopnm.empty()) {
    const RunResult g = run_program({giftopnm, gif});
    ASSERT_TRUE(parse_ppm(g.out, &pw, &ph, &px)) << g.err;
  } else {
    IMG_report back;
    ASSERT_EQ(IMG_read(gif.c_str(), &back, 0), 1);
    pw = back.width;
    ph = back.height;
    for (int y = 0; y < ph; ++y)
      for (int x = 0; x < pw; ++x) {
        const IMG_color& c = back.colors[back.data[size_t(y) * size_t(back.bytes_line) + size_t(x)]];
        px.push_back({int(c.r * 255 + 0.5f), int(c.g * 255 + 0.5f), int(c.b * 255 + 0.5f)});
      }
  }
  ASSERT_EQ(pw, 240);
  // The overlay sits at the top left of the map panel, below the label
  // strip: the offset where the picture matches it best (found on a sparse
  // sample, then measured on every pixel). The edges of the overlay may lie
  // under the plot frame; latitude/longitude lines are drawn over it.
  const auto measure = [&](int ox, int oy, int step, double* err, int* dark) {
    int n = 0;
    *err = 0;
    *dark = 0;
    for (int y = 2; y < h - 2; y += step)
      for (int x = 2; x < w - 2; x += step) {
        const Rgb& p = px[size_t(oy + y) * size_t(pw) + size_t(ox + x)];
        if (p == Rgb{255, 0, 255}) continue;
        const Rgb want = source(x, y);
        for (int c = 0; c < 3; ++c) *err += std::abs(p[size_t(c)] - want[size_t(c)]);
        *dark += p == Rgb{0, 0, 0};
        ++n;
      }
    if (n > 0) *err /= n;
    return n;
  };
  double best = 1e9;
  int bx = 0, by = 0;
  for (int oy = 0; oy < 40; ++oy)
    for (int ox = 0; ox < 40; ++ox) {
      double err = 0;
      int dark = 0;
      if (measure(ox, oy, 5, &err, &dark) > 0 && err < best) {
        best = err;
        bx = ox;
        by = oy;
      }
    }
  int black = 0;
  const int counted = measure(bx, by, 1, &best, &black);
  EXPECT_GT(counted, (w - 4) * (h - 4) * 9 / 10);
  EXPECT_LT(best / 3.0, 8.0);
  EXPECT_EQ(black, 0);
}

// A native dump of the window (labels above and below the map) read back
// and drawn on its own domain: the new coastlines cover the old ones baked
// into the picture.
TEST(WindowDumps, NativeDumpReadBackKeepsTheMapInPlace) {
  if (!XvfbServer::shared().ok()) GTEST_SKIP() << "no X server: " << XvfbServer::shared().error();
  TempDir dir;
  const std::string img = dump(XvfbServer::shared(), dir, "img");
  RunOptions opt;
  opt.env["DISPLAY"] = XvfbServer::shared().display();
  const RunResult r =
      run_sat({"-ba", "-ge", "240x200", "-inp", "img", "-pp", "png=" + dir.file("back.png"), img}, opt);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  Raster back;
  ASSERT_TRUE(read_png(dir.file("back.png"), back));
  // The old coastlines are grey 85 (the mean of red) in the dump.
  int red = 0, old_visible = 0;
  for (const Rgb& p : from_raster(back)) {
    red += p == kRed;
    old_visible += p[0] == p[1] && p[1] == p[2] && p[0] >= 60 && p[0] <= 110;
  }
  ASSERT_GT(red, 500);
  EXPECT_LT(old_visible, red / 10) << "coastlines of the dump and of its domain differ";
}

}  // namespace
