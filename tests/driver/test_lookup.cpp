// Files the user names (map list entries, enhancement files) are found in
// the current directory first, then along the data path; a name found
// nowhere is reported with every place looked at.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "image/img_tool.h"
#include "support/test_support.h"

namespace {

TEST(UserFiles, CurrentDirectoryFirstThenDataPath) {
  TempDir dir;
  const std::string work = dir.file("work"), data = dir.file("data");
  ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(data.c_str(), 0755), 0);
  IMG_report img;
  ASSERT_TRUE(latlon_test_image(20, 10, 2004, &img));
  ASSERT_EQ(IMG_write((work + "/in.img").c_str(), &img, 0), 1);
  IMG_free(&img);
  // In the current directory: station data, a metafile and an enhancement;
  // on the data path: a map file.
  write_file(work + "/obs.txt", "@marker square\n20,-100 5\n");
  write_file(work + "/over.meta", "ZORMETA\n");
  write_file(work + "/my_enh", "Mine\n0:black 255:white\n");
  write_file(data + "/line.map", "");
  RunOptions opt;
  opt.cwd = work;
  const std::vector<std::string> base = {"-ba", "-input", "img", "-de", "p,out.ps", "-pd",
                                         "ll,20,-100,30,20,0.5,0.5", "-fp", data, "-cof", "my_enh", "-mf"};
  std::vector<std::string> args = base;
  args.push_back("rf:obs.txt,mf:over.meta,line.map");
  args.push_back("in.img");
  RunResult r = run_sat(args, opt);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("not found"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Unable"), std::string::npos) << r.err;

  // Found nowhere: the message names the current directory's file, each
  // data directory and the shipped data directory.
  args = base;
  args.push_back("rf:nothere.txt");
  args.push_back("in.img");
  r = run_sat(args, opt);
  EXPECT_NE(r.err.find("Station data file not found: nothere.txt (looked in nothere.txt, " + data +
                       "/nothere.txt, " + source_path("share") + "/nothere.txt)"),
            std::string::npos)
      << r.err;
}

}  // namespace
