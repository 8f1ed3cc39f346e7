// Message levels, routing to log files and paging.
#include <gtest/gtest.h>

#include <string>

#include "base/mess.h"
#include "support/test_support.h"

namespace {

// Each test starts and ends with a reset, so levels and open log files set by one test never reach
// the next.
class Mess : public ::testing::Test {
 protected:
  void SetUp() override { MESS_reset(); }
  void TearDown() override { MESS_reset(); }
};

TEST_F(Mess, LevelWords) {
  struct Case {
    const char* before;
    const char* text;
    uint32_t level;
  };
  const Case cases[] = {
      {nullptr, "warn", 0xff},
      {"warn", "+mess", 0xfff},
      {nullptr, "-out2", 0xfffff & ~0xf0000u},
      {nullptr, "out1a", 0x1111},
      {nullptr, "debug", 0xffffffffu},
      {nullptr, "print,+out3", 0xf0000f},
      {nullptr, "nonsense", 0},
      {nullptr, "none", 0},
      {nullptr, "WARN", 0xff},
  };
  for (const Case& c : cases) {
    // Levels add up across calls, so every case starts from the reset state; "warn" then "+mess"
    // gives 0xff | 0xf00 = 0xfff.
    MESS_reset();
    if (c.before) MESS_set_str(c.before);
    MESS_set_str(c.text);
    EXPECT_EQ(MESS_get(), c.level) << c.text;
  }
}

TEST_F(Mess, SetModes) {
  // Mode 0 replaces the level, 1 adds bits and -1 clears them: 0xfff with 0xc0 cleared is 0xf3f.
  MESS_set(0, 255);
  EXPECT_EQ(MESS_get(), 255u);
  MESS_set(1, 0xf00);
  EXPECT_EQ(MESS_get(), 0xfffu);
  MESS_set(-1, 0xc0);
  EXPECT_EQ(MESS_get(), 0xf3fu);
  // Set explicitly once already: the weak modes above 15 are ignored.
  MESS_set(20, 0xf);
  EXPECT_EQ(MESS_get(), 0xf3fu);
  // 0x100 survived the clear; 0x40 was inside the cleared 0xc0.
  EXPECT_TRUE(MESS_check(0x100));
  EXPECT_FALSE(MESS_check(0x40));
}

TEST_F(Mess, FiltersAndLogsWithTimeStamp) {
  TempDir dir;
  std::string log = dir.file("log.txt");
  MESS_set_str(("warn,@fi=" + log).c_str());
  // A filtered message returns 0 and reaches neither the screen nor the log; a shown one returns
  // 1.
  EXPECT_EQ(MESS_print(MESS_MESS, "hidden\n"), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(MESS_print(MESS_WARN, "shown %d\n", 7), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "shown 7\n");
  MESS_reset();  // closes the log
  std::string text = read_file(log);
  ASSERT_GE(text.size(), 12u);
  EXPECT_NE(text.find(" -- shown 7\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("hidden"), std::string::npos);
  // In the log each line is prefixed by a stamp ending in 'Z', then " -- ", then the text.
  EXPECT_EQ(text[text.find(" -- ") - 1], 'Z');
}

TEST_F(Mess, LogOnlyRoutingKeepsTheScreenQuiet) {
  TempDir dir;
  std::string log = dir.file("only.txt");
  MESS_set_str(("out1,fi=" + log).c_str());
  testing::internal::CaptureStdout();
  // Without the '@' prefix the text goes only to the log, unstamped, and the call returns 0.
  EXPECT_EQ(MESS_print(MESS_PRINT, "to log\n"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  MESS_reset();
  EXPECT_EQ(read_file(log), "to log\n");
}

TEST(MessPaging, StopsAfterThePageLength) {
  // The help text is long: with paging every 22 lines the output stops for a
  // key, and reading stdin lets it go on.
  RunOptions opt;
  // Twenty return keys release every hold, so the help run can finish with status 0.
  opt.input = std::string(20, '\n');
  RunResult r = run_sat({"-h", "-me", "print,page"}, opt);
  EXPECT_EQ(r.status, 0);
  size_t hold = r.out.find("Press return to continue\n");
  ASSERT_NE(hold, std::string::npos) << r.out;
  int lines = 0;
  for (size_t i = 0; i < hold; ++i) lines += r.out[i] == '\n';
  EXPECT_EQ(lines, 23);
  // Batch mode never holds.
  EXPECT_EQ(run_sat({"-h", "-ba", "-me", "print,page"}, opt).out.find("Press return"), std::string::npos);
}

}  // namespace
