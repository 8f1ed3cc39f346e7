// Resource system: command line, environment and defaults files, end to end
// through the binary (the prompt's "set" command lists the resources) and in
// process for the option grammar.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/flag.h"
#include "base/mess.h"
#include "base/resrc.h"
#include "driver/sat_tool.h"
#include "support/test_support.h"

namespace {

// Runs sat interactively, types "set" then "exit" at the file prompt and
// returns the run (the resource list is in its standard output).
RunResult list_resources(const std::vector<std::string>& args, RunOptions opt = {}) {
  // The options are taken by value, so setting the input here leaves the caller's copy alone.
  // "set" lists the resources at the file prompt and "exit" then ends the run instead of prompting
  // again.
  opt.input = "set\nexit\n";
  return run_sat(args, opt);
}

// A newline is put in front of the text so the first line matches like any other. A newline on
// both sides of the search makes this a whole-line match: with text "a\nlabel: xy\n", "label: x"
// is not found but "label: xy" is. A last line without a trailing newline never matches.
bool has_line(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

TEST(ResourceCli, HelpPrintsTheExactTextAndExitsZero) {
  RunResult r = run_sat({"-h"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, read_file(test_data("help.txt")));
  // rfind with a start position of 0 can only match at offset 0, so comparing its result with 0
  // checks that the output begins with these two lines.
  EXPECT_EQ(r.out.rfind("sat: This program plots satellite data\nsat syntax (version:5.60.3-LINUX-X11)\n", 0), 0u);
}

TEST(ResourceCli, CommandLineBeatsEnvironmentBeatsDefaultsFiles) {
  TempDir dir;
  // This file has a comment line, "*" keys for any program, a "sat." key for this program only, an
  // "other." key meant for another program, and a quoted value that holds a space.
  write_file(dir.file("first.cfg"),
             "# comment line\n"
             "*plot_param from_first\n"
             "*label first_label\n"
             "sat.geometry 300x200\n"
             "other.title not_for_us\n"
             "*title \"two words\"\n");
  write_file(dir.file("second.cfg"), "*label second_label\n*color_map red\n*color_grid file_grid\n");
  RunOptions opt;
  // zordefault lists files separated by ":" and they are read in that order, so second.cfg's label
  // replaces first.cfg's.
  opt.env["zordefault"] = dir.file("first.cfg") + ":" + dir.file("second.cfg");
  opt.env["zorclrgrid"] = "env_grid";
  opt.env["zorclrmap"] = "env_map";
  // "-com" and "-pp" are short option names. Here the command line beats zorclrmap, and zorclrgrid
  // beats second.cfg's color_grid.
  RunResult r = list_resources({"-com", "cmd_map", "-pp", "cmd_param"}, opt);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has_line(r.out, "plot_param: cmd_param")) << r.out;
  EXPECT_TRUE(has_line(r.out, "label: second_label")) << r.out;   // later file wins
  EXPECT_TRUE(has_line(r.out, "color_map: cmd_map")) << r.out;    // command line wins
  EXPECT_TRUE(has_line(r.out, "color_grid: env_grid")) << r.out;  // environment beats file
  EXPECT_TRUE(has_line(r.out, "geometry: 300x200")) << r.out;     // program-specific key
  EXPECT_TRUE(has_line(r.out, "title: two words")) << r.out;      // quoted value
  // The "other." line must not reach any resource.
  EXPECT_EQ(r.out.find("not_for_us"), std::string::npos);
}

TEST(ResourceCli, ConditionalSectionsFollowTags) {
  TempDir dir;
  // The first block chooses exactly one label. The second defines the tag "extra" only under day.
  // The third shows that a DEF'd tag turns on later IF sections.
  write_file(dir.file("zor.cfg"),
             "IF night\n*label night\nELIF day\n*label day\nELSE\n*label neither\nEND\n"
             "IF day\nDEF extra\nEND\n"
             "IF extra\n*title tagged\nEND\n");
  struct Case {
    std::string path;
    std::string label;
    bool title;
  };
  // A "+tag" entry in zordefault sets a tag, and the directory entry makes zor.cfg in it be read.
  // With both tags set, the IF night branch wins the first block, but day still defines extra, so
  // title is set.
  for (const Case& c : {Case{dir.path(), "neither", false}, Case{"+night:" + dir.path(), "night", false},
                        Case{"+day:" + dir.path(), "day", true},
                        Case{"+day:+night:" + dir.path(), "night", true}}) {
    RunOptions opt;
    opt.env["zordefault"] = c.path;
    RunResult r = list_resources({}, opt);
    EXPECT_TRUE(has_line(r.out, "label: " + c.label)) << c.path << "\n" << r.out;
    EXPECT_EQ(has_line(r.out, "title: tagged"), c.title) << c.path;
  }
}

TEST(ResourceCli, NameOptionSelectsItsOwnSection) {
  TempDir dir;
  // "sat." keys are the defaults. A "-name" value replaces the prefix, and a value starting with
  // "+" reads as a subsection under "sat.".
  write_file(dir.file("zor.cfg"), "sat.label plain\nloop.label named\nsat.east.title plus\n");
  RunOptions opt;
  opt.env["zordefault"] = dir.path();
  EXPECT_TRUE(has_line(list_resources({"-na", "loop"}, opt).out, "label: named"));
  EXPECT_TRUE(has_line(list_resources({}, opt).out, "label: plain"));
  EXPECT_TRUE(has_line(list_resources({"-name", "+east"}, opt).out, "title: plus"));
}

TEST(ResourceCli, BatchModeWithoutFileEndsWithTen) {
  // Each spelling, including "-ba=no" and the double dash, ends the run with status 10 and no
  // banner when no file is given.
  for (const char* opt : {"-ba", "-ba=no", "--ba"}) {
    RunResult r = run_sat({opt});
    EXPECT_EQ(r.status, 10) << opt << r.err;
    EXPECT_EQ(r.out.find("SATELLITE IMAGE DISPLAY"), std::string::npos);
  }
}

TEST(ResourceCli, MessageLevelControlsTheBanner) {
  RunOptions opt;
  opt.input = "exit\n";
  EXPECT_NE(run_sat({}, opt).out.find("      SATELLITE IMAGE DISPLAY (Ver 5.60.3-LINUX-X11)\n\n"), std::string::npos);
  // At "warn" level the banner is not printed.
  EXPECT_EQ(run_sat({"-me", "warn"}, opt).out.find("SATELLITE"), std::string::npos);
  // "-me" followed by another option has no value: the level stays.
  EXPECT_NE(run_sat({"-me", "-ic"}, opt).out.find("SATELLITE"), std::string::npos);
}

TEST(ResourceCli, PromptSetStoresAndExitEndsWithZero) {
  RunOptions opt;
  // "set key value" stores a resource that the bare "set" which follows then lists.
  opt.input = "set plot_param zoom=2\nset\nexit\n";
  RunResult r = run_sat({}, opt);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(has_line(r.out, "plot_param: zoom=2")) << r.out;
  // The file prompt came back after the set command.
  size_t first = r.out.find("Enter the satellite filename: ");
  ASSERT_NE(first, std::string::npos);
  // Searching from first + 1 finds a second prompt only if the prompt was printed again after the
  // set command.
  EXPECT_NE(r.out.find("Enter the satellite filename: ", first + 1), std::string::npos);
}

TEST(ResourceCli, BadInputNeverCrashes) {
  TempDir dir;
  // A 10000-character string is used as a file key, a file value, an option name and an option
  // value.
  std::string huge(10000, 'x');
  write_file(dir.file("bad.cfg"),
             "*label\n" +                       // key without value: skipped
                 std::string("*") + huge + " " + huge + "\n" +
                 "END\nELSE\nELIF x\n" +        // directives without an IF
                 "IF a\nIF b\n*title never\n" + // unbalanced: never closed
                 "*color_map also_never\n");
  RunOptions opt;
  // The list also holds a file and a directory that do not exist; the run must still end with
  // status 0.
  opt.env["zordefault"] = dir.file("bad.cfg") + ":" + dir.file("missing.cfg") + ":" + dir.path() + "/nodir/";
  // "-la" comes last, so it has no value.
  RunResult r = list_resources({"-" + huge, huge, "-la"}, opt);
  EXPECT_EQ(r.status, 0) << r.err;
  // Each stray directive is reported on standard error, and reading carries on.
  EXPECT_NE(r.err.find("DEF_get: end without an if\n"), std::string::npos);
  EXPECT_NE(r.err.find("DEF_get: else without an if\n"), std::string::npos);
  EXPECT_NE(r.err.find("DEF_get: elif without an if\n"), std::string::npos);
  // Tag a is never set and its IF is never closed, so every line after it is skipped. The search
  // for "never" also catches "also_never".
  EXPECT_EQ(r.out.find("never"), std::string::npos);
  EXPECT_TRUE(has_line(r.out, "label:")) << r.out;  // option without value
}

// In-process checks of the option grammar.
class ResourceDecode : public ::testing::Test {
 protected:
  void decode(std::vector<std::string> args) {
    // The program name is inserted as argv[0]. args is a by-value copy, so the pointers taken
    // below stay valid until RES_init returns.
    args.insert(args.begin(), "/usr/bin/sat");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    // argv ends with a null pointer, as a C argv does.
    argv.push_back(nullptr);
    // Resetting here lets a test call decode several times, each time from the defaults, as
    // KeyLookupOrder does.
    RES_reset();
    MESS_reset();
    // Pointing zordefault at a path that does not exist keeps any defaults file on the machine
    // from adding resources.
    setenv("zordefault", "/nonexistent", 1);
    RES_init(int(args.size()), argv.data(), SAT_keyed, SAT_positional);
  }
  void TearDown() override {
    RES_reset();
    MESS_reset();
  }
};

TEST_F(ResourceDecode, PositionalAndKeyedArguments) {
  // "-ba" takes no value, so "f3" after it stays positional, like "f1" and "f2".
  decode({"-pd", "us", "-nh", "6", "f1", "f2", "-ba", "f3"});
  EXPECT_STREQ(RES_get("plot_domain"), "us");
  EXPECT_STREQ(RES_get("num_hour"), "6");
  // The positional values build up in one resource, joined by newlines.
  EXPECT_STREQ(RES_get("filename"), "f1\nf2\nf3");  // -ba gives f3 back
  EXPECT_TRUE(FLAG_batch());
  EXPECT_EQ(MESS_get(), 255u);
  std::vector<std::string> files;
  // RES_getvals returns the number of separate values. Here that is three file names; "ll,1,2"
  // below also gives three, split at the commas.
  EXPECT_EQ(RES_getvals("filename", files), 3);
  EXPECT_EQ(files[2], "f3");
  // An option that was never given reads as nullptr, not as an empty string.
  EXPECT_EQ(RES_get("region"), nullptr);
}

TEST_F(ResourceDecode, KeyLookupOrder) {
  // "-in" is the input type as the help shows it; the contour interval
  // takes the longer "-int".
  decode({"-plot_p", "zoom=2", "-int", "5", "-in", "awipz", "-me", "-5", "-pd=ll,1,2", "-ic", "-zzz"});
  EXPECT_STREQ(RES_get("plot_param"), "zoom=2");
  EXPECT_STREQ(RES_get("con_interval"), "5");
  EXPECT_STREQ(RES_get("input"), "awipz");
  // Each decode starts again from the defaults, so con_interval from the list before is gone.
  for (const char* key : {"-inp", "-input"}) {
    decode({key, "lrit"});
    EXPECT_STREQ(RES_get("input"), "lrit") << key;
    EXPECT_EQ(RES_get("con_interval"), nullptr) << key;
  }
  // The loop's decodes replaced the resources, so the first list is decoded again before its
  // remaining values are checked.
  decode({"-plot_p", "zoom=2", "-int", "5", "-in", "awipz", "-me", "-5", "-pd=ll,1,2", "-ic", "-zzz"});
  EXPECT_STREQ(RES_get("message"), "-5");
  EXPECT_STREQ(RES_get("plot_domain"), "ll,1,2");
  EXPECT_STREQ(RES_get("icon"), "");
  EXPECT_STREQ(RES_get("zzz"), "");
  std::vector<std::string> v;
  EXPECT_EQ(RES_getvals("plot_domain", v), 3);
}

TEST_F(ResourceDecode, FlagOptionsAreOnWhenBare) {
  const struct {
    std::vector<std::string> args;
    int on;
  } cases[] = {
      {{"-ic"}, 1},         {{"-ic", "f1"}, 1},  // the next argument stays positional
      {{"-ic=on"}, 1},      {{"-ic=yes"}, 1},    {{"-ic=OFF"}, 0},
      {{"-ic=no"}, 0},      {{"-ic=false"}, 0},  {{"f1"}, 0},
  };
  // "-ic" does not take "f1" as its value. "on" and "yes" read as 1; "OFF" (any case), "no",
  // "false" and an absent option read as 0.
  for (const auto& c : cases) {
    decode(c.args);
    EXPECT_EQ(RES_getflag("icon"), c.on) << c.args[0];
  }
}

TEST_F(ResourceDecode, ConversionsWithSideEffects) {
  // Each of these options also sets flags as it is decoded. "out file,x.ps" keeps a space and a
  // comma inside the device value.
  decode({"-de", "p,out file,x.ps", "-pl", "none", "-pf", "over", "-dr", "map,data"});
  EXPECT_EQ(FLAG_get(FLAG_DEVICE), 4);
  EXPECT_EQ(FLAG_get(FLAG_PLOT_TYPE), 99);
  EXPECT_EQ(FLAG_get(FLAG_FILE_PARAM), 1);
  EXPECT_EQ(FLAG_getplot(8), 1);
  EXPECT_EQ(FLAG_getplot(7), 1);
  EXPECT_EQ(FLAG_getplot(1), 0);
  EXPECT_EQ(FLAG_getplot(0), 0);
  EXPECT_EQ(FLAG_getplot(12), 2);
  std::string conn;
  // CV_device returns 1 and gives back the text after the first comma, with its space and its
  // later comma kept.
  EXPECT_EQ(RES_getval("device", &conn, CV_device), 1);
  EXPECT_EQ(conn, "out file,x.ps");

  int v = 0;
  // CV_int accepts a hexadecimal prefix: "0x1f" gives 31.
  RES_put("n", "0x1f");
  RES_getval("n", &v, CV_int);
  EXPECT_EQ(v, 31);
  std::string path;
  // CV_path adds a trailing slash ("/data" becomes "/data/") and turns "none" into an empty path.
  RES_put("p", "/data");
  RES_getval("p", &path, CV_path);
  EXPECT_EQ(path, "/data/");
  RES_put("p", "none");
  RES_getval("p", &path, CV_path);
  EXPECT_EQ(path, "");
  int b = 5;
  // "off" converts to 0 and overwrites the 5.
  RES_put("b", "off");
  RES_getval("b", &b, CV_bool);
  EXPECT_EQ(b, 0);
  // A key that is not stored makes RES_getval return 0.
  EXPECT_EQ(RES_getval("missing", &b, CV_int), 0);
}

TEST_F(ResourceDecode, DrawItemsSwitchComponents) {
  // A leading "-" on an item switches that component off and "+" switches it on.
  decode({"-dr=-text,+map"});  // "-text" alone would be an option
  EXPECT_EQ(FLAG_getplot(0), 0);
  EXPECT_EQ(FLAG_getplot(11), 0);
  EXPECT_EQ(FLAG_getplot(7), 1);
  // "none" clears both the component that map,data set to 2 and the one "+map" turned on.
  decode({"-dr", "none"});
  EXPECT_EQ(FLAG_getplot(12), 0);
  EXPECT_EQ(FLAG_getplot(7), 0);
}

}  // namespace
