// File name conventions and file search: template expansion, typed names
// read back, the latest file, the time series of files, listing, opening,
// and the same paths end to end through the sat binary.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/date.h"
#include "base/files.h"
#include "base/flag.h"
#include "base/mess.h"
#include "base/resrc.h"
#include "support/test_support.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// Each line holds a label, a file-name template, a header template or "-", and a minimum file
// size. %S is the sat_path resource, and a digit before a field gives a step. sat_hdr is the only
// line with a header template and a nonzero minimum size.
const char* const kConv =
    "# test conventions\n"
    "sat_vis   %S/%y%m%d%h_vis.area   -  0\n"
    "sat_step  %S/%y%m%d%3h_vis.area  -  0\n"
    "sat_zero  %S/%y%m%d%0h.x         -  0\n"
    "sat_day   %S/%Y%j_%2d.x          -  0\n"
    "sat_mon   %S/%b%d%h%n.x          -  0\n"
    "sat_key   %S/%s_%y%m%d%h.x       -  0\n"
    "sat_gini  %S/g_%e_%y%m%d%h.gini  -  0\n"
    "sat_hdr   %S/%y%m%d%h.dat  %S/%y%m%d%h.hdr  500\n"
    "sat_misc  {%S/}a%%b%{label}_%q%2w.x  -  0\n"
    "sat_huge  %S/%y%999999d.x  -  0\n";

// Seconds stay at Date's own default and the minute defaults to missing, so templates without %n
// are not affected.
Date make(int y, int mo, int d, int h, int mi = -9999) {
  Date r;
  r.year = y;
  r.month = mo;
  r.day = d;
  r.hour = h;
  r.min = mi;
  return r;
}

class FilesTest : public ::testing::Test {
 protected:
  // File-name state, resources, messages and the zone are all global, so each test starts clean.
  // With sat_path set to "/data", %S expands to a fixed, predictable path.
  void SetUp() override {
    RES_reset();
    MESS_reset();
    FILE_reset();
    DATE_reset_TZ();
    write_file(dir.file("nc"), kConv);
    RES_put("name_conv", dir.file("nc").c_str());
    RES_put("sat_path", "/data");
  }
  void TearDown() override {
    RES_reset();
    MESS_reset();
    FILE_reset();
    // LatestTest sets zorcurtime as the reference time; removing it keeps that time out of later
    // tests.
    unsetenv("zorcurtime");
  }
  // FILE_set_name picks the convention, and FILE_set_date expands it for the date into name.
  std::string expand(const char* label, const Date& d) {
    FILE_set_name(label);
    char name[FILE_NAME_SIZE];
    FILE_set_date(&d, name);
    return name;
  }
  std::string typed(const char* text) {
    // The buffer starts as "unset", so a refusal that writes an empty name shows up as "" rather
    // than as old contents.
    char name[FILE_NAME_SIZE] = "unset";
    FILE_set_file(text, name);
    return name;
  }
  TempDir dir;
};

// FILE_get_late_off gives the template's period in seconds. An hour field gives 3600, a step of 3
// hours 10800, day of year 86400 and minutes 60; a template with no date field gets 100000.
// "label:s=text" fills %s with blanks turned to underscores. A leading "@" makes the label itself
// the template, again with blanks turned to underscores.
TEST_F(FilesTest, ExpandsTemplatesAndTheirPeriod) {
  Date d = make(2004, 5, 12, 18, 30);
  struct Case {
    const char* label;
    const char* name;
    int late_off;
  } cases[] = {
      {"sat_vis", "/data/04051218_vis.area", 3600},
      {"sat_step", "/data/04051218_vis.area", 10800},
      {"sat_zero", "/data/04051218.x", 3600},  // a step of 0 counts as 1
      {"sat_day", "/data/2004133_12.x", 86400},
      {"sat_mon", "/data/may121830.x", 60},
      {"sat_key:s=goes east", "/data/goes_east_04051218.x", 3600},
      {"sat_gini_ir", "/data/g_ir_04051218.gini", 3600},  // prefix match: ext "ir"
      {"sat_misc", "/data/a%b_00.x", 100000},  // no date field: the fallback period
      // Four digits of a step count: 9999 days, no overflow (found by fuzzing).
      {"sat_huge", "/data/0400.x", 9999 * 86400},
      {"@lit eral.%h", "lit_eral.18", 3600},
      {"unknown_label", "unknown_label", 100000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(expand(c.label, d), c.name) << c.label;
    EXPECT_EQ(FILE_get_late_off(), c.late_off) << c.label;
  }
  // The label resource fills %{label}, and FILE_set_key fills %q and %w; "%2w" keeps only the
  // first two letters of "wxyz".
  RES_put("label", "L");
  FILE_set_key('q', "abc");
  FILE_set_key('w', "wxyz");
  EXPECT_EQ(expand("sat_misc", d), "/data/a%bL_abcwx.x");
  Date got;
  FILE_get_date(&got);
  // sat_misc has no date field, so no date can be read back from the name.
  EXPECT_EQ(got.year, -9999);

  // On a 3-hour step, hour 20 rounds down to 18, and FILE_get_date reports the rounded date rather
  // than the one passed in.
  EXPECT_EQ(expand("sat_step", make(2004, 5, 12, 20)), "/data/04051218_vis.area");
  FILE_get_date(&got);
  EXPECT_EQ(got.hour, 18);  // the date of the file, rounded to its step
  EXPECT_EQ(got.day, 12);

  // Header mode expands the header template; the minimum size comes along.
  FILE_set_name("sat_hdr");
  // The minimum size, 500, comes from the fourth column of sat_hdr; FILE_set_min_size overrides
  // it.
  EXPECT_EQ(FILE_get_min_size(), 500);
  FILE_set_min_size(7);
  EXPECT_EQ(FILE_get_min_size(), 7);
  FILE_set_header_mode(1);
  char name[FILE_NAME_SIZE];
  FILE_set_date(&d, name);
  EXPECT_STREQ(name, "/data/04051218.hdr");
  FILE_set_header_mode(0);
}

TEST_F(FilesTest, ForcedTimesReplaceTheDate) {
  // A forced hour that is not negative replaces the date's hour. -3 rounds down to every third
  // hour, so 17 gives 15, and the period becomes 10800. -103 shifts the three-hour grid by one, so
  // 17 gives 16. FILE_reset_time brings back the date's own hour.
  Date d = make(2004, 5, 12, 18, 30);
  Date forced;
  forced.hour = 15;
  FILE_set_time(&forced);
  EXPECT_EQ(expand("sat_vis", d), "/data/04051215_vis.area");
  forced.hour = -3;  // every third hour
  FILE_set_time(&forced);
  EXPECT_EQ(expand("sat_vis", make(2004, 5, 12, 17)), "/data/04051215_vis.area");
  EXPECT_EQ(FILE_get_late_off(), 10800);
  forced.hour = -103;  // every third hour, offset by one
  FILE_set_time(&forced);
  EXPECT_EQ(expand("sat_vis", make(2004, 5, 12, 17)), "/data/04051216_vis.area");
  forced.hour = -100;  // a step of 0 counts as 1
  FILE_set_time(&forced);
  EXPECT_EQ(expand("sat_vis", make(2004, 5, 12, 17)), "/data/04051218_vis.area");
  FILE_reset_time();
  EXPECT_EQ(expand("sat_vis", d), "/data/04051218_vis.area");
}

TEST_F(FilesTest, SpecialTemplatesAndNames) {
  char name[FILE_NAME_SIZE];
  Date d = make(2004, 5, 12, 18);
  // The "none" convention gives the name "filename", and "@-" gives the standard stream name "-".
  EXPECT_EQ(FILE_set_name("none"), 0);
  EXPECT_EQ(FILE_set_date(&d, name), 1);
  EXPECT_STREQ(name, "filename");
  FILE_set_name("@-");
  EXPECT_EQ(FILE_set_date(&d, name), 1);
  EXPECT_STREQ(name, "-");
  // A date without a year gives back the current file name.
  FILE_set_name("sat_vis");
  typed("@mine.area");
  // A null date returns the file name last set by FILE_set_file, unchanged.
  EXPECT_EQ(FILE_set_date(nullptr, name), 1);
  EXPECT_STREQ(name, "mine.area");
  // Saving and restoring around another convention.
  FILE_set_date(&d, name);
  // FILE_save_name_conv and FILE_restore_name_conv put back the whole convention and the last
  // expanded name. FILE_get_name_conv writes the convention as "period template header".
  FILE_save_name_conv();
  FILE_set_name("@out_%h.img");
  FILE_set_date(&d, name);
  EXPECT_STREQ(name, "out_18.img");
  FILE_restore_name_conv();
  EXPECT_EQ(FILE_get_name_conv(), "3600 %S/%y%m%d%h_vis.area -");
  EXPECT_STREQ(FILE_get_filename(), "/data/04051218_vis.area");
  FILE_set_name_conv("60 @x%n -");
  EXPECT_EQ(FILE_get_late_off(), 60);
}

TEST_F(FilesTest, MissingConventionFileUsesTheLabel) {
  // The conventions file does not exist: FILE_set_name still returns 0, reports the path once, and
  // uses the label itself as the name.
  RES_put("name_conv", dir.file("absent").c_str());
  CaptureStderr();
  EXPECT_EQ(FILE_set_name("plain.area"), 0);
  EXPECT_EQ(GetCapturedStderr(),
            "FILE_set_name: No file name convention file: " + dir.file("absent") + "\n");
  EXPECT_EQ(expand("plain.area", make(2004, 5, 12, 18)), "plain.area");
}

// A relative typed name gets sat_path in front, and an absolute one is kept. Date fields are read
// only where the name fits the template: "x.area" leaves all of them missing. Two-digit year 99
// becomes 1999, and day 060 of 2004 is February 29. A template without a year leaves the year at
// -9999. "@" keeps the text as written, and "std" becomes "-".
TEST_F(FilesTest, TypedNamesAreCompletedAndTheirDateRead) {
  struct Case {
    const char* label;
    const char* text;
    const char* name;
    int year, month, day, hour;
  } cases[] = {
      {"sat_vis", "04051218_vis.area", "/data/04051218_vis.area", 2004, 5, 12, 18},
      {"sat_vis", "x.area", "/data/x.area", -9999, -9999, -9999, -9999},
      {"sat_vis", "/other/04051218_vis.area", "/other/04051218_vis.area", 2004, 5, 12, 18},
      {"sat_vis", "99123123_vis.area", "/data/99123123_vis.area", 1999, 12, 31, 23},
      {"sat_day", "2004060_29.x", "/data/2004060_29.x", 2004, 2, 29, -9999},
      {"sat_mon", "jun011200.x", "/data/jun011200.x", -9999, 6, 1, 12},
      {"sat_key:s=goes", "goes_04051218.x", "/data/goes_04051218.x", 2004, 5, 12, 18},
      {"sat_gini", "g_east_04051218.gini", "/data/g_east_04051218.gini", 2004, 5, 12, 18},
      {"sat_vis", "@as is", "as is", -9999, -9999, -9999, -9999},
      {"sat_vis", "std", "-", -9999, -9999, -9999, -9999},
      {"sat_vis", "None", "None", -9999, -9999, -9999, -9999},
  };
  for (const auto& c : cases) {
    FILE_set_name(c.label);
    EXPECT_EQ(typed(c.text), c.name) << c.text;
    Date d;
    FILE_get_date(&d);
    EXPECT_EQ(d.year, c.year) << c.text;
    EXPECT_EQ(d.month, c.month) << c.text;
    EXPECT_EQ(d.day, c.day) << c.text;
    EXPECT_EQ(d.hour, c.hour) << c.text;
  }
  FILE_set_name("sat_gini");
  typed("g_east_04051218.gini");
  // %e in the template takes "east" from the typed name as the extension.
  EXPECT_STREQ(FILE_get_ext(), "east");
  EXPECT_EQ(FILE_get_filename_type(), 1);
}

TEST_F(FilesTest, OverlongNamesAreRefused) {
  // Both a 300-character typed name and a 201-character sat_path exceed the name buffer. Each
  // gives an empty name and the same message.
  FILE_set_name("sat_vis");
  CaptureStderr();
  EXPECT_EQ(typed(std::string(300, '7').c_str()), "");
  RES_put("sat_path", ("/" + std::string(200, 'd')).c_str());
  EXPECT_EQ(typed("04051218_vis.area"), "");
  std::string err = GetCapturedStderr();
  EXPECT_NE(err.find("File name too long"), std::string::npos) << err;
}

class LatestTest : public FilesTest {
 protected:
  // Hours 10, 11, 12, 14 and 15 have files with content. Hour 16 is empty and counts as absent, so
  // searches skip it.
  void SetUp() override {
    FilesTest::SetUp();
    RES_put("sat_path", dir.path().c_str());
    for (int h : {10, 11, 12, 14, 15}) {
      char n[64];
      snprintf(n, sizeof n, "040512%02d_vis.area", h);
      write_file(dir.file(n), "data");
    }
    write_file(dir.file("04051216_vis.area"), "");  // empty: not present
    FILE_set_name("sat_vis");
  }
  // FILE_set_current returns the file's time in seconds. The temporary directory prefix is cut off
  // so that the cases compare bare names.
  std::string current(const char* text, int64_t* secs = nullptr) {
    char name[FILE_NAME_SIZE];
    int64_t s = FILE_set_current(text, name);
    if (secs) *secs = s;
    std::string n = name;
    return n.substr(0, dir.path().size()) == dir.path() ? n.substr(dir.path().size() + 1) : n;
  }
};

// "#YYYYMMDDHHMM" sets the reference time and "la" searches back for the newest file that exists,
// here hour 15 from 18:00. "-2" only shifts the time, so it gives the empty hour 16. "-1:30la"
// starts at 16:30, skips the empty 16 and finds 15. "la+" searches forward from 09. "-1d1" goes
// back 25 hours, and "#3" stops after three tries at 02, 01 and 00.
TEST_F(LatestTest, FindsTheNewestFileAndShifts) {
  int64_t secs = 0;
  EXPECT_EQ(current("#200405121800la", &secs), "04051215_vis.area");
  Date d = make(2004, 5, 12, 15, 0);
  EXPECT_EQ(secs, DATE_num_sec(&d));
  struct Case {
    const char* text;
    const char* name;
  } cases[] = {
      {"#200405121330la", "04051212_vis.area"},
      {"#200405121800-2", "04051216_vis.area"},  // no search: just the shifted time
      {"#200405121800la-1", "04051214_vis.area"},
      {"#20040512183la", "04051215_vis.area"},     // partial minute digits
      {"#200405121800-1:30la", "04051215_vis.area"},
      {"#200405120900la+", "04051210_vis.area"},   // search forward
      {"#200405130300-1d1", "04051202_vis.area"},
      {"#200405120200la#3", "04051200_vis.area"},  // gives up: the last time tried
  };
  for (const auto& c : cases) EXPECT_EQ(current(c.text), c.name) << c.text;
  // Text without "#" takes its reference time from zorcurtime, and a null text behaves the same.
  setenv("zorcurtime", "#200405121130", 1);
  EXPECT_EQ(current("la"), "04051211_vis.area");
  EXPECT_EQ(current(nullptr), "04051211_vis.area");
  Date forced;
  forced.hour = 10;
  FILE_set_time(&forced);
  EXPECT_EQ(current(""), "04051210_vis.area");
  // A forced hour of 14 is later than the reference 11:30, so the search falls back to that hour
  // on the day before.
  forced.hour = 14;  // later than the reference hour: the day before
  FILE_set_time(&forced);
  EXPECT_EQ(current(""), "04051114_vis.area");
}

TEST_F(LatestTest, TypedShortCutsGoToTheLatestSearch) {
  // Typed "la" and "cu-4" both go through the latest search, and each one prints "Current
  // filename:". "cu-4" goes back from 18:00 to hour 14, which exists.
  setenv("zorcurtime", "200405121800", 1);
  CaptureStdout();
  EXPECT_EQ(typed("la"), dir.file("04051215_vis.area"));
  EXPECT_EQ(typed("cu-4"), dir.file("04051214_vis.area"));
  EXPECT_EQ(GetCapturedStdout(), "Current filename: " + dir.file("04051215_vis.area") +
                                     "\nCurrent filename: " + dir.file("04051214_vis.area") + "\n");
}

class SeriesTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    FILE_set_name("sat_vis");
  }
  // num_hour is set only when it is given, so a null argument keeps the current setting. The cap
  // of 100 names turns a series that never ends into a failed size check.
  std::vector<std::string> walk(const char* num_hour, const Date& base) {
    if (num_hour) RES_put("num_hour", num_hour);
    FILE_first(&base);
    std::vector<std::string> names;
    char name[FILE_NAME_SIZE];
    while (FILE_get_next(name) && names.size() < 100) names.push_back(name);
    return names;
  }
};

// -6 covers hours 12 to 18 inclusive, seven names, and FILE_get_num_file reports the span as
// -21600 seconds. "6" runs forward across midnight. ",2" keeps every second hour: 12, 14, 16 and
// 18. "-0:30" is -1800 seconds and still covers the two whole hourly periods, 17 and 18.
TEST_F(SeriesTest, WalksHoursBackAndForward) {
  Date base = make(2004, 5, 12, 18);
  std::vector<std::string> back = walk("-6", base);
  ASSERT_EQ(back.size(), 7u);
  EXPECT_EQ(back.front(), "/data/04051212_vis.area");
  EXPECT_EQ(back.back(), "/data/04051218_vis.area");
  EXPECT_EQ(FILE_get_num_file(), -21600);
  std::vector<std::string> fwd = walk("6", base);
  ASSERT_EQ(fwd.size(), 7u);
  EXPECT_EQ(fwd.back(), "/data/04051300_vis.area");  // across midnight
  EXPECT_EQ(walk("-6,2", base).size(), 4u);          // every second hour
  std::vector<std::string> mins = walk("-0:30", base);  // whole periods back: 17 and 18
  EXPECT_EQ(mins.size(), 2u);
  EXPECT_EQ(FILE_num_hour(), -1800);
}

TEST_F(SeriesTest, SingleFileAndListedFiles) {
  Date base = make(2004, 5, 12, 18);
  FILE_set_name("sat_vis");
  char name[FILE_NAME_SIZE];
  FILE_set_date(&base, name);
  // With no num_hour and no list, the series is just the current name, and the count is 0.
  std::vector<std::string> one = walk(nullptr, base);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0], "/data/04051218_vis.area");
  EXPECT_EQ(FILE_get_num_file(), 0);

  // A "filename" resource with several names is walked in its own order. Each name is completed
  // like a typed name, with "@" kept as written, and three names give a count of 2.
  RES_new(-9999, "filename", "04051203_vis.area\n@b.area\n04051201_vis.area", CV_strings);
  std::vector<std::string> listed = walk(nullptr, base);
  EXPECT_EQ(listed, (std::vector<std::string>{"/data/04051203_vis.area", "b.area",
                                              "/data/04051201_vis.area"}));
  EXPECT_EQ(FILE_get_num_file(), 2);

  // One listed file with num_hour: a series from that file's date.
  RES_new(-9999, "filename", "04051203_vis.area", CV_strings);
  FILE_set_file("04051203_vis.area", name);
  Date d;
  FILE_get_date(&d);
  std::vector<std::string> series = walk("2", d);
  ASSERT_EQ(series.size(), 3u);
  EXPECT_EQ(series.back(), "/data/04051205_vis.area");
}

// Results as the test fixes them. "-" and a name that does not exist give 1. Batch mode with an
// existing file gives 3. FLAG_FILE_PARAM 1 gives 1, and FLAG_FILE_PARAM 2 with argument 2 gives 2.
TEST_F(FilesTest, OverwriteDecisions) {
  write_file(dir.file("out.img"), "x");
  std::string out = dir.file("out.img");
  EXPECT_EQ(FILE_overwrite("-", 1), 1);
  EXPECT_EQ(FILE_overwrite(dir.file("new.img").c_str(), 1), 1);
  FLAG_set_batch(1);
  EXPECT_EQ(FILE_overwrite(out.c_str(), 1), 3);  // batch mode keeps the file
  FLAG_set(FLAG_FILE_PARAM, 1);
  EXPECT_EQ(FILE_overwrite(out.c_str(), 1), 1);
  FLAG_set(FLAG_FILE_PARAM, 2);
  EXPECT_EQ(FILE_overwrite(out.c_str(), 2), 2);
}

TEST_F(FilesTest, PathHelpers) {
  // An absolute path, or one starting with "./", ignores the directory. An empty or null directory
  // leaves the name alone, and a trailing "/" on the directory is not doubled.
  EXPECT_EQ(FILE_add_path("/a", "b"), "/a/b");
  EXPECT_EQ(FILE_add_path("/a/", "b"), "/a/b");
  EXPECT_EQ(FILE_add_path("/a", "/abs"), "/abs");
  EXPECT_EQ(FILE_add_path("/a", "./rel"), "./rel");
  EXPECT_EQ(FILE_add_path("", "b"), "b");
  EXPECT_EQ(FILE_add_path(nullptr, "b"), "b");
  EXPECT_EQ(FILE_add_path_delim("dir"), "dir/");
  setenv("HOME", "/home/tester", 1);
  EXPECT_EQ(FILE_add_user_path("~/x"), "/home/tester/x");
  EXPECT_EQ(FILE_add_user_path("~root/x").substr(0, 1), "/");
  // A user that cannot be found leaves the "~" text unchanged.
  EXPECT_EQ(FILE_add_user_path("~no_such_user_zz/x"), "~no_such_user_zz/x");
  // The empty name, "-", "STD" and "stdn" all count as standard streams, but "stdx" does not.
  for (const char* s : {"", "-", "STD", "stdn"}) EXPECT_TRUE(FILE_is_stdio(s)) << s;
  EXPECT_FALSE(FILE_is_stdio("stdx"));
  EXPECT_EQ(FILE_size(dir.file("nc").c_str()), int64_t(strlen(kConv)));
  EXPECT_EQ(FILE_size(dir.file("none").c_str()), -1);
  EXPECT_TRUE(FILE_is_dir(dir.path().c_str()));
  EXPECT_EQ(FILE_make_dir(dir.file("a/b/c").c_str()), 0);
  EXPECT_TRUE(FILE_is_dir(dir.file("a/b/c").c_str()));
  EXPECT_EQ(FILE_delete(dir.file("nc").c_str()), 0);
  EXPECT_FALSE(FILE_exist(dir.file("nc").c_str()));
  // Data files: file_path directories in order, then the shipped share/.
  RES_put("file_path", ("/nonexistent:" + dir.path()).c_str());
  write_file(dir.file("here.dat"), "x");
  EXPECT_EQ(FILE_data_file("here.dat"), dir.file("here.dat"));
  EXPECT_EQ(FILE_data_file("sao.cty"), source_path("share/sao.cty"));
  EXPECT_EQ(FILE_data_file("absent.dat"), "/nonexistent/absent.dat");
}

TEST_F(FilesTest, OpensStreamsFilesAndUserCommands) {
  // "-" opens stdin for reading, and the empty name opens stdout for writing.
  EXPECT_EQ(FILE_open("-", "r"), stdin);
  EXPECT_EQ(FILE_open("", "w"), stdout);
  // Writing creates the missing directories.
  FILE* f = FILE_open(dir.file("new/sub/out.txt").c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs("hello", f);
  EXPECT_EQ(FILE_close(f), 0);
  EXPECT_EQ(read_file(dir.file("new/sub/out.txt")), "hello");

  // A command the user asked for runs; its output is read back.
  f = FILE_open_user("|printf 'a b;c'", "r");
  ASSERT_NE(f, nullptr);
  char buf[32] = "";
  ASSERT_NE(fgets(buf, sizeof buf, f), nullptr);
  EXPECT_STREQ(buf, "a b;c");
  EXPECT_EQ(FILE_close(f), 0);
  f = FILE_open_user(("|cat > " + dir.file("piped")).c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs("through the pipe", f);
  FILE_close(f);
  EXPECT_EQ(read_file(dir.file("piped")), "through the pipe");

  // A typed "@|cmd" is the user's: FILE_open runs it.
  FILE_set_name("sat_vis");
  // A typed "@|" name is the user's own, so FILE_open runs it.
  std::string cmd = "@|echo typed";
  char name[FILE_NAME_SIZE];
  FILE_set_file(cmd.c_str(), name);
  f = FILE_open(name, "r");
  ASSERT_NE(f, nullptr);
  ASSERT_NE(fgets(buf, sizeof buf, f), nullptr);
  EXPECT_STREQ(buf, "typed\n");
  FILE_close(f);

  // Names built from templates or found in data never run.
  std::string marker = dir.file("ran");
  CaptureStderr();
  // The same command syntax arriving through a template or through FILE_open_data is refused with
  // nullptr. Only the template case is checked for the message, and neither may create the marker.
  FILE_set_name(("@|touch " + marker).c_str());
  Date d = make(2004, 5, 12, 18);
  FILE_set_date(&d, name);
  EXPECT_EQ(FILE_open(name, "r"), nullptr);
  EXPECT_EQ(FILE_open_data(("|touch " + marker).c_str(), "r"), nullptr);
  std::string err = GetCapturedStderr();
  EXPECT_FALSE(file_exists(marker));
  EXPECT_NE(err.find("FILE_open: Not running a command named by data"), std::string::npos);
}

// Listing builds the pattern in-process: names and templates holding shell
// syntax are matched as text and nothing runs.
TEST_F(FilesTest, ListsFilesInColumnsWithoutAShell) {
  // The directory name holds ";", "$()", backticks and quotes. Listing and matching must treat it
  // as text, and the marker file must never appear.
  std::string marker = dir.file("ran");
  std::string sub = dir.file("a;b $(touch " + marker + ") `touch " + marker + "` 'q\"");
  ASSERT_EQ(FILE_make_dir(sub.c_str()), 0);
  RES_put("sat_path", sub.c_str());
  for (int h = 0; h < 12; h++) {
    char n[64];
    snprintf(n, sizeof n, "/040512%02d_vis.area", h);
    write_file(sub + n, "x");
  }
  // Only names whose date fields fit the template are listed, so the names starting with "x" or
  // ";" are left out and the count is 12.
  write_file(sub + "/x4051210_vis.area", "x");  // not a date: not listed
  write_file(sub + "/;touch " + "x_vis.area", "x");
  FILE_set_name("sat_vis");
  CaptureStdout();
  EXPECT_EQ(FILE_list_file(), 12);
  std::string out = GetCapturedStdout();
  EXPECT_FALSE(file_exists(marker));
  // Twelve names of equal length across rows, as many columns as fit 80.
  size_t len = (sub + "/04051200_vis.area").size();
  // Columns fit in 80 characters with two blanks between names: (80 + 2) / (len + 2), and at least
  // 1. For len 30 that gives 2 columns and 6 lines for twelve names.
  size_t cols = std::max<size_t>(1, (80 + 2) / (len + 2));
  size_t lines = (12 + cols - 1) / cols;
  EXPECT_EQ(size_t(std::count(out.begin(), out.end(), '\n')), lines) << out;
  EXPECT_EQ(out.find(sub + "/04051200_vis.area"), 0u) << out;
  EXPECT_EQ(out.find("x4051210"), std::string::npos);

  // Short names: several columns, filled across.
  RES_put("sat_path", ".");
  // %F is the file_path directory, and sat_path is "." here. Five short names lay out across rows:
  // a row ends after every ncol names or at the last name.
  FILE_set_name("@%F/%h.x");
  RES_put("file_path", dir.path().c_str());
  for (int h = 0; h < 5; h++) write_file(dir.file(std::to_string(10 + h) + ".x"), "");
  CaptureStdout();
  EXPECT_EQ(FILE_list_file(), 5);
  out = GetCapturedStdout();
  std::string p = dir.path() + "/";
  std::string expect;
  size_t w = (p + "10.x").size();
  size_t ncol = std::min<size_t>(5, (80 + 2) / (w + 2));
  for (int i = 0; i < 5; i++) {
    expect += p + std::to_string(10 + i) + ".x";
    bool end = (size_t(i) + 1) % ncol == 0 || i == 4;
    expect += end ? "\n" : "  ";
  }
  EXPECT_EQ(out, expect);
}

// Random templates and typed names: names stay bounded, nothing crashes.
TEST_F(FilesTest, RandomTemplatesAndNamesAreSafe) {
  // The "error" level hides messages from the many bad templates. num_hour -3 means a series has
  // at most four names, which the frame check below relies on.
  MESS_set_str("error");
  RES_put("sat_path", dir.path().c_str());
  RES_put("num_hour", "-3");
  FILE_set_key('k', "key");
  const std::string alphabet = "%%%%0123YymbdjhneSFIk{}*/_.x ab#@|;";
  std::mt19937 rng(42);
  auto random_text = [&](size_t max) {
    std::string t;
    size_t n = rng() % max;
    for (size_t i = 0; i < n; i++) t += alphabet[rng() % alphabet.size()];
    return t;
  };
  char name[FILE_NAME_SIZE];
  for (int iter = 0; iter < 2000; iter++) {
    std::string tpl = "@" + random_text(40);
    FILE_set_name(tpl.c_str());
    Date d = make(2004, 5, 12, int(rng() % 30) - 3, int(rng() % 70) - 5);
    FILE_set_date(&d, name);
    ASSERT_LT(strlen(name), size_t(FILE_NAME_SIZE));
    std::string text = random_text(60);
    // Typed text that starts with "@" or "la" has its first character replaced, so the random text
    // never takes the literal or latest-search forms.
    if (!text.empty() && (text[0] == '@' || text.rfind("la", 0) == 0)) text[0] = 'z';
    FILE_set_file(text.c_str(), name);
    ASSERT_LT(strlen(name), size_t(FILE_NAME_SIZE));
    if (iter % 100 == 0) {
      FILE_first(&d);
      int frames = 0;
      while (FILE_get_next(name) && frames < 10) frames++;
      ASSERT_LE(frames, 4);
      CaptureStdout();
      FILE_list_file();
      GetCapturedStdout();
    }
  }
  FILE_reset_time();
}

// ---------------------------------------------------------------------------
// End to end through the binary.

class SatFilesTest : public ::testing::Test {
 protected:
  // The template puts files under vis/, and the five hour files contain no image. zorcurtime fixes
  // the reference at 18:00 and the working directory is the temporary one; args() adds -nc and -sp
  // to every run.
  void SetUp() override {
    write_file(dir.file("nc"), "sat_vis %S/vis/%y%m%d%h_vis.area - 0\n");
    FILE_make_dir(dir.file("vis").c_str());
    for (int h : {10, 11, 12, 14, 15}) {
      char n[64];
      snprintf(n, sizeof n, "vis/040512%02d_vis.area", h);
      write_file(dir.file(n), "not an image");
    }
    opt.env["zorcurtime"] = "#200405121800";
    opt.cwd = dir.path();
  }
  std::vector<std::string> args(std::vector<std::string> extra) {
    std::vector<std::string> a = {"-nc", dir.file("nc"), "-sp", dir.path()};
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
  }
  TempDir dir;
  RunOptions opt;
};

TEST_F(SatFilesTest, BatchCurrentLatestPicksTheNewestFile) {
  RunResult r = run_sat(args({"-ba", "-me", "warn,+mess", "-cu", "la"}), opt);
  EXPECT_NE(r.out.find("Current filename: " + dir.file("vis/04051215_vis.area") + "\n"),
            std::string::npos)
      << r.out << r.err;
  // Batch mode without any name searches for the latest file as well.
  r = run_sat(args({"-ba", "-me", "warn,+mess"}), opt);
  EXPECT_NE(r.out.find("Current filename: " + dir.file("vis/04051215_vis.area")),
            std::string::npos)
      << r.out;
  // The hour forced with -ho.
  r = run_sat(args({"-ba", "-me", "warn,+mess", "-ho", "11", "-cu"}), opt);
  EXPECT_NE(r.out.find("Current filename: " + dir.file("vis/04051211_vis.area")),
            std::string::npos)
      << r.out;
  // The current hour's file does not exist: status 10.
  r = run_sat(args({"-ba", "-cu"}), opt);
  EXPECT_EQ(r.status, 10);
  EXPECT_NE(r.err.find("File not found: " + dir.file("vis/04051218_vis.area")),
            std::string::npos)
      << r.err;
}

// -nh -6 walks seven hours back from the newest file, in order; the missing
// hours are reported by the reader and skipped, the others become frames.
TEST_F(SatFilesTest, NumHourWalksTheSeriesInOrderSkippingMissingHours) {
  // Each hour file becomes a link to a real image, so the reader succeeds and prints "Date:" for
  // it.
  for (int h : {10, 11, 12, 14, 15}) {
    char n[64];
    snprintf(n, sizeof n, "vis/040512%02d_vis.area", h);
    std::string target = dir.file(n);
    unlink(target.c_str());
    ASSERT_EQ(symlink(test_data("cmx3g8_wv_1998.260_0745_mcidas.ara").c_str(), target.c_str()), 0);
  }
  RunResult r = run_sat(args({"-ba", "-me", "warn,+out2,+debuga", "-pl", "none", "-cu", "la",
                              "-nh", "-6"}),
                        opt);
  EXPECT_EQ(r.status, 0) << r.err;
  // Each "Next file:" line, and whether the file was read ("Date:" follows).
  std::vector<std::pair<std::string, bool>> frames;
  std::istringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line)) {
    // "Next file: " is 11 characters long, so the rest of the line is the path. A following
    // "Date:" line marks that frame as read.
    if (size_t at = line.find("Next file: "); at != std::string::npos)
      frames.push_back({line.substr(at + 11), false});
    else if (line.rfind("Date: ", 0) == 0 && !frames.empty())
      frames.back().second = true;
  }
  ASSERT_EQ(frames.size(), 7u) << r.out << r.err;
  // -6 from the newest file, hour 15, gives hours 9 to 15 in order. Hours 9 and 13 have no file,
  // so each produces exactly one open error and is not read.
  for (int i = 0; i < 7; i++) {
    int hour = 9 + i;
    char n[64];
    snprintf(n, sizeof n, "vis/040512%02d_vis.area", hour);
    EXPECT_EQ(frames[size_t(i)].first, dir.file(n));
    EXPECT_EQ(frames[size_t(i)].second, hour != 9 && hour != 13) << hour;
  }
  EXPECT_EQ(r.err, "SAT_read_file: Unable to open file:" + dir.file("vis/04051209_vis.area") +
                       "\nSAT_read_file: Unable to open file:" +
                       dir.file("vis/04051213_vis.area") + "\n");
}

TEST_F(SatFilesTest, PromptCompletesTypedNames) {
  // A partial name is completed from the template (the missing hour 13 shows
  // the completed name); "list" lists the files; four misses end with 10.
  opt.input = "04051213_vis.area\nlist\nnope\nx\ny\n";
  RunResult r = run_sat(args({"-me", "warn,+print"}), opt);
  EXPECT_EQ(r.status, 10);
  EXPECT_NE(r.err.find("File not found: " + dir.file("vis/04051213_vis.area") + "\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.out.find("List of available files:\n" + dir.file("vis/04051210_vis.area")),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Enter the satellite filename: "), std::string::npos);
  // An existing typed name is accepted: the frame loop then runs on it.
  opt.input = "04051214_vis.area\n";
  r = run_sat(args({"-me", "warn,+debug", "-pl", "none"}), opt);
  EXPECT_NE(r.out.find("Next file: " + dir.file("vis/04051214_vis.area")), std::string::npos)
      << r.out;
}

TEST_F(SatFilesTest, NamesWithShellSyntaxRunNothing) {
  // A template and file names holding command syntax are listed, searched
  // and opened as plain text.
  const std::string evil = ";touch$IFS'ran';$(touch$IFS'ran')`touch$IFS\"ran\"`|";
  // The template and the file names carry command syntax. Listing, the batch search and opening by
  // "@" or "|" must all treat them as text, so no "ran" file may appear.
  write_file(dir.file("nc"), "sat_vis %S/vis/" + evil + "%h - 0\n");
  write_file(dir.file("vis/" + evil + "15"), "x");
  write_file(dir.file("vis/a b;c 'd\" $(touch ran)"), "x");
  opt.input = "exit\n";
  RunResult r = run_sat(args({"-me", "warn,+print", "list"}), opt);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find(dir.file("vis/" + evil + "15")), std::string::npos) << r.out;
  r = run_sat(args({"-ba", "-me", "warn,+mess"}), opt);
  EXPECT_NE(r.out.find("Current filename: " + dir.file("vis/" + evil + "15")), std::string::npos)
      << r.out << r.err;
  r = run_sat(args({"-ba", "@" + dir.file("vis/a b;c 'd\" $(touch ran)")}), opt);
  r = run_sat(args({"-ba", "|touch ran"}), opt);
  EXPECT_FALSE(file_exists(dir.file("ran")));
}

}  // namespace
