// Pictures made on one thread and on several are the same bytes: remapping
// (first frames through navigation or the image's domain, later frames
// through the replayed plan), colouring, overlays and the picture files,
// through the program end to end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

// A PNG file without its text chunks (the creation time differs from run to
// run); any other file as it is.
std::string without_text(const std::string& f) {
  if (f.compare(0, 4, "\x89PNG") != 0) return f;
  std::string out = f.substr(0, 8);
  for (size_t at = 8; at + 12 <= f.size();) {
    const auto* b = reinterpret_cast<const unsigned char*>(f.data() + at);
    const size_t len = size_t(b[0]) << 24 | size_t(b[1]) << 16 | size_t(b[2]) << 8 | b[3];
    if (f.compare(at + 4, 4, "tEXt") != 0) out += f.substr(at, 12 + len);
    at += 12 + len;
  }
  return out;
}

struct Case {
  const char* name;
  std::vector<std::string> args;   // input, domain and plot options
  std::vector<const char*> files;  // pictures written
};

class SameBytesOnEveryThreadCount : public ::testing::TestWithParam<Case> {};

TEST_P(SameBytesOnEveryThreadCount, Pictures) {
  const Case& c = GetParam();
  std::vector<std::string> seen;
  for (const char* threads : {"1", "2", "3", "7"}) {
    TempDir dir;
    RunOptions opt;
    opt.cwd = dir.path();
    opt.unset_env = {"DISPLAY"};
    std::vector<std::string> args = {"-ba", "-th", threads};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = run_sat(args, opt);
    ASSERT_EQ(r.status, 0) << threads << " threads: " << r.out << r.err;
    std::string bytes;
    for (const char* f : c.files) {
      const std::string b = read_file(dir.file(f));
      ASSERT_GT(b.size(), 100u) << f << " with " << threads << " threads";
      bytes += without_text(b);
    }
    if (!seen.empty()) {
      EXPECT_TRUE(bytes == seen.front()) << threads << " threads differ from one";
    }
    seen.push_back(bytes);
  }
}

const std::string kArea = test_data("cmx3g8_wv_1998.260_0745_mcidas.ara");
const std::string kGini = test_data("gini/EAST-CONUS_8km_13.3_20050912_2240.gini");

INSTANTIATE_TEST_SUITE_P(Loops, SameBytesOnEveryThreadCount,
                         ::testing::Values(
                             // AREA through its satellite navigation; the second and third frames
                             // replay the first one's plan.
                             Case{"AreaLoop",
                                  {"-de", "g", "-ge", "640x512", "-pd", "us", "-pp",
                                   "bar,lalo=10,anigif=loop.gif,gif=f_%i.gif", kArea, kArea, kArea},
                                  {"loop.gif", "f_00.gif", "f_02.gif"}},
                             Case{"AreaPng",
                                  {"-de", "g", "-ge", "640x512", "-pd", "us", "-pp", "png=f_%i.png", kArea,
                                   kArea},
                                  {"f_00.png", "f_01.png"}},
                             // Every pixel located exactly (remap 0) through the image's domain.
                             Case{"GiniExact",
                                  {"-input", "awip", "-de", "g,g.png", "-ge", "500x300", "-pd", "us", "-pp",
                                   "remap=0,lalo=5", kGini},
                                  {"g.png"}},
                             // Remapped through the image's domain, onto a domain other than the
                             // image's own, as a loop.
                             Case{"GiniLoop",
                                  {"-input", "awip", "-de", "g", "-ge", "333x211", "-pd", "ps,45,-90", "-pp",
                                   "anigif=l.gif", kGini, kGini},
                                  {"l.gif"}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
