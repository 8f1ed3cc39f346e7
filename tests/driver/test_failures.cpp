// Failures reach the exit status, and a device that cannot draw the
// satellite image says so once instead of leaving it out in silence.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace {

const std::string area = test_data("cmx3g8_wv_1998.260_0745_mcidas.ara");

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(Failures, MapListEntryThatCannotBeDrawnEndsWithStatusThree) {
  TempDir dir;
  const std::string ps = dir.file("out.ps");
  RunResult r = run_sat({"-ba", "-de", "p," + ps, "-pd", "us", "-mf", "nothere.map", area});
  EXPECT_EQ(r.status, 3) << r.out << r.err;
  EXPECT_NE(r.err.find("MAP_process: Map file not found: nothere.map"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("PLT_close: an entry of the map list could not be drawn"), std::string::npos) << r.err;
  // The page itself is whole.
  const std::string page = read_file(ps);
  EXPECT_NE(page.find("%%EOF"), std::string::npos);
}

TEST(Failures, DevicesWithoutImagesSaySoOnceAndDoNotRemap) {
  TempDir dir;
  struct Case {
    std::string device, message;
  };
  const Case cases[] = {
      {"h," + dir.file("out.hpgl"), "HPGL: satellite images are not drawn\n"},
      {"m," + dir.file("out.meta"), "metafile: satellite images are not drawn\n"},
      {"p," + dir.file("out.ps"), ""},
  };
  for (const Case& c : cases) {
    // Two frames on one page: the message comes once.
    RunResult r = run_sat({"-ba", "-me", "+mess", "-de", c.device, "-pd", "us", area, area});
    EXPECT_EQ(r.status, 0) << c.device << "\n" << r.out << r.err;
    const bool draws = c.message.empty();
    EXPECT_EQ(count(r.err, "satellite images are not drawn"), draws ? 0u : 1u) << c.device << "\n" << r.err;
    if (!draws) {
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // The image is remapped only where it is drawn.
    EXPECT_EQ(count(r.out, "Remapping image"), draws ? 2u : 0u) << c.device << "\n" << r.out;
  }
}

}  // namespace
