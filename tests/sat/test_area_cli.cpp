// The AREA path seen from the command line: information modes, the
// directory printout and unreadable files, with the built program.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace {

const std::string kSample = "cmx3g8_wv_1998.260_0745_mcidas.ara";

TEST(AreaCli, DateModePrintsTheLabelAndEndsWith10) {
  RunResult r = run_sat({"-ba", "-ou", "date", test_data(kSample)});
  EXPECT_EQ(r.status, 10) << r.err;
  EXPECT_EQ(r.out.substr(r.out.size() > 16 ? r.out.size() - 16 : 0), "0745Z 17 SEP 98\n") << r.out;
  r = run_sat({"-ba", "-ou", "seq", test_data(kSample)});
  EXPECT_EQ(r.status, 10);
  EXPECT_NE(r.out.find("199809170745\n"), std::string::npos) << r.out;
}

TEST(AreaCli, DirectoryPrintoutAtOut3) {
  RunResult r = run_sat({"-ba", "-pl", "none", "-me", "out3", test_data(kSample)});
  EXPECT_EQ(r.status, 0) << r.err;
  for (const char* line : {"Date: 0745Z 17 SEP 98\n", "Size: 1800x400\n", "Resolution: 4x8\n",
                           "Correction: 10881x3797\n", "Bands: 4\n", "Source type: GVAR\n",
                           "Calibration type: RAW \n", "Navigation type: GVAR\n",
                           "Image domain: sat:e:0.000:-75.000:421.643:1.000:,24.963,-79.991,1800,400,"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << " in\n" << r.out;
}

TEST(AreaCli, UnreadableAreaFilesEndWith10) {
  TempDir dir;
  write_file(dir.file("bad.area"), std::string(300, 'x'));
  struct Case {
    std::string file, message;
  } cases[] = {{test_data("pngarea"), "SAT_read_AREA: Image lines are a PNG stream"},
               {dir.file("bad.area"), "SAT_read_AREA: Not an AREA file"}};
  for (const Case& c : cases) {
    RunResult r = run_sat({"-ba", "-pl", "none", c.file});
    EXPECT_EQ(r.status, 10) << c.file;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("SAT_read_file: Unable to read image file"), std::string::npos) << r.err;
  }
}

}  // namespace
