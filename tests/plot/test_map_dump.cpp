// Frame dumps of the window on a virtual X server: the file named by the
// dump convention for the image's date, joined to image_path, written
// before the batch run ends; PNG dumps chosen through out_file.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"
#include "support/xvfb.h"

namespace {

const std::string kSample = test_data("cmx3g8_wv_1998.260_0745_mcidas.ara");

// On the window of a virtual X server, and on the raster workstation with
// no X server at all (DISPLAY unset: the dumps draw in memory).
class WindowDump : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (!GetParam() && !XvfbServer::shared().ok())
      GTEST_SKIP() << "no X server: " << XvfbServer::shared().error();
  }
  RunResult run(std::vector<std::string> args) {
    args.push_back(kSample);
    RunOptions opt;
    opt.cwd = dir.path();
    if (GetParam())
      opt.unset_env = {"DISPLAY"};
    else
      opt.env["DISPLAY"] = XvfbServer::shared().display();
    return run_sat(args, opt);
  }
  TempDir dir;
};

TEST_P(WindowDump, GifNamedByTheConvention) {
  // A single image is drawn straight into the window: key "i" is "win".
  const RunResult r = run({"-ba", "-pd", "us", "-ge", "400x300", "-pp", "gif=sat_%i.gif", "-ip", dir.path()});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string gif = read_file(dir.file("sat_win.gif"));
  EXPECT_EQ(gif.substr(0, 4), "GIF8") << r.out << r.err;
}

TEST_P(WindowDump, PngFromOutFile) {
  const RunResult r = run({"-ba", "-pd", "us", "-ge", "400x300", "-of", "png", "-ip", dir.path()});
  EXPECT_EQ(r.status, 0) << r.err;
  Raster png;
  ASSERT_TRUE(read_png(dir.file("zor.png"), png)) << r.out << r.err;
  EXPECT_GT(png.width, 100);
}

INSTANTIATE_TEST_SUITE_P(Devices, WindowDump, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Raster" : "Window"; });

}  // namespace
