// Map overlays put back from the last drawing: a loop whose domain changes
// in the middle (a zoom) must give, frame by frame, the very pictures that
// drawing the map anew gives, on every workstation type.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gks/gks.h"
#include "gks/gks_img.h"
#include "gks/gks_loop.h"
#include "gks/gph.h"
#include "image/img_tool.h"
#include "plot/map.h"
#include "plot/map_test_util.h"
#include "plot/plt_labl.h"
#include "plot/plt_tool.h"
#include "support/xvfb.h"

namespace {

// The text without the line that names the time the file was made.
std::string undated(std::string s) {
  const size_t at = s.find("CreationDate: ");
  if (at != std::string::npos) s.erase(at, s.find('\n', at) - at);
  return s;
}

int count(const std::string& s, const std::string& what) {
  int n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

class OverlayReuse : public PlotTest {
 protected:
  // Draws a loop of eight frames as the frame loop does (an image, the map
  // list with lat/lon lines, the labels) whose domain changes after the
  // third and the sixth frame (a zoom, and back), and returns each frame's
  // picture (window types) or the plot file (others).
  std::vector<std::string> loop(const std::vector<std::string>& device, bool reuse, int* puts) {
    std::vector<std::string> args = {"-ba", "-ge", "320x240", "-ct", source_path("share/zor.clr")};
    args.insert(args.end(), device.begin(), device.end());
    decode(args);
    const Domain wide = latlon_domain(40, -95, 320, 240, 0.2f);
    const Domain zoomed = latlon_domain(42, -90, 320, 240, 0.05f);
    const Domain order[] = {wide, wide, wide, zoomed, zoomed, zoomed, wide, wide};
    EXPECT_EQ(PLT_open(DOM_aspect(&wide)), 0);
    gset_overlay_reuse(reuse ? 1 : 0);
    const int puts_before = gget_overlay_puts();
    MAP_set_name("cont.map,country.map");
    MAP_latlon(5, 5, 0, 0);
    std::vector<std::string> pictures;
    const bool window = gget_has_frames();
    for (int k = 0; k < 8; ++k) {
      if (window) gselect_frame(gcreate_frame(k));
      MAP_setup(&order[k]);
      IMG_report img;
      IMG_init(&img);
      img.width = 200;
      img.height = 150;
      img.depth = img.bits_pixel = 8;
      img.bytes_line = 200;
      img.data.resize(200 * 150);
      for (size_t i = 0; i < img.data.size(); ++i) img.data[i] = uint8_t(16 + (i / 7 + size_t(k) * 5) % 64);
      gsel_norm_tran(2);
      gload_image(&img, 0, 0);
      MAP_setup(&order[k]);
      MAP_draw(6);
      PLT_label_up_left("LOOP FRAME");
      PLT_labels();
      if (window) {
        IMG_report shot;
        IMG_init(&shot);
        EXPECT_EQ(gget_image(&shot), 1);
        pictures.emplace_back(shot.data.begin(), shot.data.end());
      }
    }
    *puts = gget_overlay_puts() - puts_before;
    GPH_end(1);
    gset_overlay_reuse(1);
    if (!window) pictures.push_back(read_file(dir.file("out")));
    return pictures;
  }
};

TEST_F(OverlayReuse, PictureLoopWithAZoomGivesThePicturesOfDrawingAnew) {
  // The raster workstation always; the window when a virtual X server runs.
  std::vector<std::string> devices = {"g"};
  if (XvfbServer::shared().ok()) devices.push_back("d");
  for (const std::string& dev : devices) {
    int puts_fresh = 0, puts_reused = 0;
    const std::vector<std::string> fresh = loop({"-de", dev}, false, &puts_fresh);
    const std::vector<std::string> reused = loop({"-de", dev}, true, &puts_reused);
    EXPECT_EQ(puts_fresh, 0) << dev;
    // The second frame of each domain starts from the state the first one
    // left (not the plot's initial one) and is drawn again; later ones reuse.
    EXPECT_GE(puts_reused, 2) << dev;
    ASSERT_EQ(fresh.size(), 8u) << dev;
    ASSERT_EQ(reused.size(), 8u) << dev;
    for (size_t k = 0; k < 8; ++k) EXPECT_TRUE(fresh[k] == reused[k]) << dev << ": frame " << k << " differs";
    EXPECT_FALSE(fresh[0] == fresh[3]) << dev << ": the zoom should change the picture";
    EXPECT_FALSE(fresh[0] == fresh[1]) << dev << ": the frames' images differ";
  }
  if (devices.size() == 1)
    GTEST_SKIP() << "no X server, the window was not checked: " << XvfbServer::shared().error();
}

TEST_F(OverlayReuse, FileWorkstationsDrawEveryFrame) {
  // The start of the wide domain's first map outline as each device writes
  // it: drawn again in each of the five wide frames (0 to 2, 6 and 7).
  struct Case {
    const char* dev;
    const char* first_outline;
  } cases[] = {{"p,out", "\n28.31 157.46 mv\n"},
               {"h,out", "PU406,2252;PD420,2251;"},
               {"m,out", "\nPL 14 -26.189133,61.864193 "}};
  for (const Case& c : cases) {
    int puts_fresh = 0, puts_reused = 0;
    const std::vector<std::string> fresh = loop({"-de", c.dev}, false, &puts_fresh);
    const std::vector<std::string> reused = loop({"-de", c.dev}, true, &puts_reused);
    EXPECT_EQ(puts_reused, 0) << c.dev;
    ASSERT_EQ(fresh.size(), 1u);
    ASSERT_EQ(reused.size(), 1u);
    EXPECT_EQ(count(fresh[0], c.first_outline), 5) << c.dev;
    // The files carry the time they were made: compare all but that line.
    EXPECT_TRUE(undated(fresh[0]) == undated(reused[0])) << c.dev << ": asking for reuse changed the file";
  }
}

}  // namespace

namespace {

// A series through the program: its frames (later ones replay the remap
// plan and put the map back) against each file drawn alone. The second
// file's navigation is moved by 30 lines, so nothing of the first frame may
// be reused for it; the third is the first again.
class SeriesReuse : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (std::string(GetParam()) == "d" && !XvfbServer::shared().ok())
      GTEST_SKIP() << "no X server: " << XvfbServer::shared().error();
    const std::string sample = read_file(test_data("cmx3g8_wv_1998.260_0745_mcidas.ara"));
    std::string moved = sample;
    uint32_t lcor = 0;
    for (int i = 0; i < 4; ++i) lcor = lcor << 8 | uint8_t(moved[size_t(20 + i)]);
    lcor += 30;
    for (int i = 0; i < 4; ++i) moved[size_t(20 + i)] = char(lcor >> (24 - 8 * i));
    write_file(dir.file("a.area"), sample);
    write_file(dir.file("b.area"), moved);
    write_file(dir.file("c.area"), sample);
  }
  RunResult run(std::vector<std::string> args) {
    RunOptions opt;
    opt.cwd = dir.path();
    if (std::string(GetParam()) == "d")
      opt.env["DISPLAY"] = XvfbServer::shared().display();
    else
      opt.unset_env.push_back("DISPLAY");
    return run_sat(args, opt);
  }
  TempDir dir;
};

TEST_P(SeriesReuse, FramesEqualEachFileDrawnAlone) {
  const std::vector<std::string> common = {"-ba", "-de", GetParam(), "-ge", "320x240", "-pd", "us"};
  std::vector<std::string> args = common;
  args.insert(args.end(), {"-pp", "png=f_%i.png", "-me", "debug", "a.area", "b.area", "c.area"});
  RunResult r = run(args);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // The outlines drawn under the image and those drawn over it are two
  // overlays: both are kept, and the frames after the first put them back.
  int puts = 0;
  for (size_t at = r.err.find("Overlay put again"); at != std::string::npos; at = r.err.find("Overlay put again", at + 1))
    ++puts;
  for (size_t at = r.out.find("Overlay put again"); at != std::string::npos; at = r.out.find("Overlay put again", at + 1))
    ++puts;
  EXPECT_GE(puts, 2);
  const char* names[] = {"a", "b", "c"};
  std::vector<Raster> alone(3);
  for (int k = 0; k < 3; ++k) {
    args = common;
    args.insert(args.end(), {"-pp", std::string("png=") + names[k] + ".png", std::string(names[k]) + ".area"});
    r = run(args);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_TRUE(read_png(dir.file(std::string(names[k]) + ".png"), alone[size_t(k)])) << r.out << r.err;
    Raster frame;
    ASSERT_TRUE(read_png(dir.file("f_0" + std::to_string(k) + ".png"), frame));
    ASSERT_EQ(frame.width, alone[size_t(k)].width);
    EXPECT_TRUE(frame.rgb == alone[size_t(k)].rgb) << "frame " << k << " differs from its file drawn alone";
  }
  EXPECT_FALSE(alone[0].rgb == alone[1].rgb) << "the moved navigation should move the picture";
}

INSTANTIATE_TEST_SUITE_P(Workstations, SeriesReuse, ::testing::Values("g", "d"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           return std::string(i.param) == "g" ? std::string("Raster") : std::string("Window");
                         });

}  // namespace
