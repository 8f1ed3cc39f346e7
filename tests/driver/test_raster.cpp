// The raster workstation end to end: pictures made with no X server at all
// (DISPLAY unset), the same bytes as the dump of the window on a virtual X
// server for the same command, the loop as one animated GIF, the device
// word and its failures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "image/img_tool.h"
#include "support/test_support.h"
#include "support/xvfb.h"

namespace {

// giflib's giftext, "" when not installed.
std::string giftext_tool() {
  for (const char* p : {"/usr/bin/giftext", "/usr/local/bin/giftext"})
    if (access(p, X_OK) == 0) return p;
  return "";
}

// ImageMagick's identify, "" when not installed.
std::string identify_tool() {
  for (const char* p : {"/usr/bin/identify", "/usr/bin/identify-im6.q16"})
    if (access(p, X_OK) == 0) return p;
  return "";
}

// At the end of a test whose other checks ran: the test is reported as
// skipped, naming the decoder that was missing, when one of them was.
void skip_unless_tools(const std::string& giftext, const std::string& identify) {
  if (giftext.empty()) GTEST_SKIP() << "giftext (giflib tools) not installed: its decoding was not checked";
  if (identify.empty()) GTEST_SKIP() << "ImageMagick identify not installed: its decoding was not checked";
}

RunOptions headless(const TempDir& dir) {
  RunOptions opt;
  opt.cwd = dir.path();
  opt.unset_env = {"DISPLAY"};
  return opt;
}

struct Sample {
  const char* name;
  std::vector<std::string> args;  // input and plot options
};

class SameAsWindow : public ::testing::TestWithParam<Sample> {};

// Maps, latitude/longitude lines, labels and the colour bar over an AREA and
// a GINI image: the file of the raster workstation equals the window dump.
TEST_P(SameAsWindow, GifBytes) {
  if (!XvfbServer::shared().ok()) GTEST_SKIP() << "no X server: " << XvfbServer::shared().error();
  TempDir dir;
  std::vector<std::string> raster = {"-ba", "-de", "g,raster.gif"};
  raster.insert(raster.end(), GetParam().args.begin(), GetParam().args.end());
  RunResult r = run_sat(raster, headless(dir));
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  RunOptions window;
  window.cwd = dir.path();
  window.env["DISPLAY"] = XvfbServer::shared().display();
  std::vector<std::string> args = {"-ba"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  // The plot parameters of the sample come last: the dump word joins them.
  args[args.size() - 2] += ",gif=window.gif";
  r = run_sat(args, window);
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  const std::string a = read_file(dir.file("raster.gif")), b = read_file(dir.file("window.gif"));
  ASSERT_GT(a.size(), 1000u);
  EXPECT_TRUE(a == b) << "raster " << a.size() << " bytes, window " << b.size() << " bytes";

  // giflib decodes it.
  const std::string giftext = giftext_tool();
  if (!giftext.empty()) {
    const RunResult t = run_program({giftext, dir.file("raster.gif")});
    EXPECT_EQ(t.status, 0) << t.err;
    EXPECT_NE(t.out.find("Width = 640, Height = 512"), std::string::npos) << t.out;
  }
  // ImageMagick decodes it.
  const std::string identify = identify_tool();
  if (!identify.empty()) {
    const RunResult t = run_program({identify, "-format", "%m %wx%h\n", dir.file("raster.gif")});
    EXPECT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(t.out, "GIF 640x512\n") << t.err;
  }
  skip_unless_tools(giftext, identify);
}

INSTANTIATE_TEST_SUITE_P(Samples, SameAsWindow,
                         ::testing::Values(Sample{"Area",
                                                  {"-pd", "us", "-pp", "bar,lalo=10",
                                                   test_data("cmx3g8_wv_1998.260_0745_mcidas.ara")}},
                                           Sample{
                                               "Gini",
                                               {"-input", "awip", "-pd", "us", "-pp", "bar,lalo=5",
                                                test_data("gini/EAST-CONUS_8km_13.3_20050912_2240.gini")}}),
                         [](const auto& info) { return std::string(info.param.name); });

// What an animated GIF holds: the looping extension, the frames and their
// delays (hundredths of a second), read from the blocks of the file.
struct GifBlocks {
  bool looping = false;
  int loops = -1;
  int images = 0;
  int local_tables = 0;
  std::vector<int> delays;
};

GifBlocks gif_blocks(const std::string& f) {
  GifBlocks g;
  const auto* b = reinterpret_cast<const uint8_t*>(f.data());
  if (f.size() < 13 || f.compare(0, 6, "GIF89a") != 0) return g;
  size_t at = 13;
  if (b[10] & 0x80) at += 3u << ((b[10] & 7) + 1);
  auto skip_blocks = [&]() {
    while (at < f.size() && b[at] != 0) at += size_t(b[at]) + 1;
    ++at;
  };
  while (at < f.size()) {
    if (b[at] == 0x3B) break;
    if (b[at] == 0x21 && at + 2 < f.size()) {
      const uint8_t label = b[at + 1];
      if (label == 0xFF && f.compare(at + 3, 11, "NETSCAPE2.0") == 0) {
        g.looping = true;
        g.loops = b[at + 16] | b[at + 17] << 8;
      }
      if (label == 0xF9) g.delays.push_back(b[at + 4] | b[at + 5] << 8);
      at += 2;
      skip_blocks();
    } else if (b[at] == 0x2C && at + 10 < f.size()) {
      ++g.images;
      const uint8_t packed = b[at + 9];
      at += 10;
      if (packed & 0x80) {
        ++g.local_tables;
        at += 3u << ((packed & 7) + 1);
      }
      ++at;  // LZW minimum code size
      skip_blocks();
    } else {
      break;
    }
  }
  return g;
}

// Six GINI files (three of them twice) as a loop: one animated GIF of six
// frames sharing one colour table, frames half a second apart and the last
// one held for a second, besides the file of each frame.
TEST(RasterLoop, SixFilesAsOneAnimatedGif) {
  TempDir dir;
  const std::string a = test_data("gini/EAST-CONUS_8km_13.3_20050912_2240.gini");
  const std::string b = test_data("gini/HI-NATIONAL_10km_SOUND-6.51_20050918_1824.gini");
  const std::string c = test_data("gini/TIGH05");
  const RunResult r = run_sat({"-ba", "-de", "g", "-input", "awip", "-ge", "320x240", "-pd", "us", "-pp",
                               "anigif=loop.gif,gif=frame_%i.gif", a, b, c, a, b, c},
                              headless(dir));
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const GifBlocks g = gif_blocks(read_file(dir.file("loop.gif")));
  EXPECT_TRUE(g.looping);
  EXPECT_EQ(g.loops, 0);
  EXPECT_EQ(g.images, 6);
  EXPECT_EQ(g.local_tables, 0);
  EXPECT_EQ(g.delays, (std::vector<int>{50, 50, 50, 50, 50, 100}));
  for (const char* f : {"frame_00.gif", "frame_05.gif"}) EXPECT_TRUE(file_exists(dir.file(f))) << f;

  // giflib sees the six images and the looping extension.
  const std::string giftext = giftext_tool();
  const std::string identify = identify_tool();
  if (!giftext.empty()) {
    const RunResult t = run_program({giftext, dir.file("loop.gif")});
    EXPECT_EQ(t.status, 0) << t.err;
    EXPECT_NE(t.out.find("Image #6"), std::string::npos);
    EXPECT_EQ(t.out.find("Image #7"), std::string::npos);
    EXPECT_NE(t.out.find("DelayTime: 100"), std::string::npos);
  }
  // ImageMagick sees the six frames, their delays and the looping count.
  if (!identify.empty()) {
    const RunResult t = run_program({identify, "-format", "%T ", dir.file("loop.gif")});
    EXPECT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(t.out, "50 50 50 50 50 100 ") << t.err;
    const RunResult v = run_program({identify, "-verbose", dir.file("loop.gif") + "[0]"});
    EXPECT_NE(v.out.find("Iterations: 0"), std::string::npos) << v.out.substr(0, 2000);
  }

  // The loop speed and the pause of the last frame from "delay".
  const RunResult d = run_sat({"-ba", "-de", "g", "-input", "awip", "-ge", "160x120", "-pd", "us", "-pp",
                               "anigif=slow.gif,delay=0.2:3", a, b, c},
                              headless(dir));
  ASSERT_EQ(d.status, 0) << d.out << d.err;
  EXPECT_EQ(gif_blocks(read_file(dir.file("slow.gif"))).delays, (std::vector<int>{20, 20, 300}));
  // Only the animation was asked for: no frame files.
  EXPECT_FALSE(file_exists(dir.file("zor.gif")));
  skip_unless_tools(giftext, identify);
}

// Loops longer than nine files: the tenth file name on the command line
// once replaced the ones before it. 24 small native images give 24 frames,
// 24 frame files numbered 00 to 23 and an animation of 24 images; past the
// frame table's 128 entries the rest are dropped with a warning naming them.
TEST(RasterLoop, EveryFileIsAFrameUpToTheLimit) {
  TempDir dir;
  IMG_report img;
  ASSERT_TRUE(latlon_test_image(20, 10, 2004, &img));
  for (int i = 0; i < 200; ++i) img.data[size_t(i)] = uint8_t(i);
  ASSERT_EQ(IMG_write(dir.file("in.img").c_str(), &img, 0), 1);
  IMG_free(&img);
  const std::vector<std::string> base = {"-ba", "-de", "g", "-input", "img", "-ge", "40x30",
                                         "-pd", "ll,20,-100,30,20,0.5,0.5", "-pp"};
  std::vector<std::string> args = base;
  args.push_back("anigif=loop.gif,gif=fr%i.gif");
  for (int i = 0; i < 24; ++i) args.push_back("in.img");
  RunResult r = run_sat(args, headless(dir));
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(gif_blocks(read_file(dir.file("loop.gif"))).images, 24);
  for (int i = 0; i < 24; ++i) {
    char name[16];
    snprintf(name, sizeof name, "fr%02d.gif", i);
    EXPECT_TRUE(file_exists(dir.file(name))) << name;
  }
  EXPECT_FALSE(file_exists(dir.file("fr24.gif")));
  EXPECT_EQ(r.err.find("dropped"), std::string::npos) << r.err;

  args = base;
  args.push_back("anigif=long.gif");
  for (int i = 0; i < 130; ++i) args.push_back(i < 129 ? "in.img" : "./in.img");
  r = run_sat(args, headless(dir));
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(gif_blocks(read_file(dir.file("long.gif"))).images, 128);
  EXPECT_NE(r.err.find("at most 128 frames: frames 129 to 130 dropped (files in.img to ./in.img)"),
            std::string::npos)
      << r.err;
}

// The device word: the picture type from the name's extension, every dump
// word without "-de g" when no display is named, and the failures.
TEST(RasterDevice, NamesTypesAndFailures) {
  TempDir dir;
  const std::string in = test_data("gini/TIGH05");
  struct Case {
    std::vector<std::string> args;
    const char* file;
    std::string magic;
    size_t at;  // where the magic stands in the file
  };
  const std::vector<Case> cases = {
      {{"-de", "g,p.png"}, "p.png", "\x89PNG", 0},
      // An X window dump has no magic text: its second big-endian word is
      // the dump format version, 7 (X11's XWDFile.h).
      {{"-de", "g,x.xwd"}, "x.xwd", std::string("\0\0\0\x07", 4), 4},
      {{"-de", "g,n.img"}, "n.img", "ZORIMG", 0},
      {{"-de", "g"}, "zor.gif", "GIF89a", 0},
      // No display named: the picture is drawn in memory.
      {{"-pp", "png=auto.png"}, "auto.png", "\x89PNG", 0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-ba", "-input", "awip", "-ge", "200x150"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(in);
    const RunResult r = run_sat(args, headless(dir));
    EXPECT_EQ(r.status, 0) << c.file << r.out << r.err;
    const std::string bytes = read_file(dir.file(c.file));
    ASSERT_FALSE(bytes.empty()) << c.file << r.out << r.err;
    ASSERT_GT(bytes.size(), c.at + c.magic.size()) << c.file;
    EXPECT_EQ(bytes.substr(c.at, c.magic.size()), c.magic) << c.file;
  }
  // An unknown extension writes a GIF and says so.
  RunResult r = run_sat({"-ba", "-input", "awip", "-de", "g,odd.pic", in}, headless(dir));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("no picture type for the name odd.pic: writing GIF"), std::string::npos) << r.err;
  EXPECT_EQ(read_file(dir.file("odd.pic")).substr(0, 6), "GIF89a");
  // A picture that cannot be written is a failed batch run.
  r = run_sat({"-ba", "-input", "awip", "-de", "g," + dir.path() + "/none/x.gif", in}, headless(dir));
  EXPECT_EQ(r.status, 3) << r.out << r.err;
  EXPECT_NE(r.err.find("Unable to write GIF file"), std::string::npos) << r.err;
}

}  // namespace
