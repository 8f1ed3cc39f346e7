// The drawing layer end to end: device choice from the device setting,
// the output connection, the device prompt, the colour table, formatted
// text, and the redraw records the kernel keeps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/flag.h"
#include "base/mess.h"
#include "base/resrc.h"
#include "driver/sat_tool.h"
#include "gks/gks.h"
#include "gks/gks_obj.h"
#include "gks/gph.h"
#include "support/test_support.h"

namespace {

// Fixture: each test runs in its own temporary directory, because default output files such as
// zor.ps go to the working directory. The variables that could choose a device, printer or
// geometry are unset and zordefault points nowhere, so only the arguments given to decode decide.
// TearDown closes any open workstation before resetting state and returning to the old directory.
class Gph : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    for (const char* v : {"zorps_print", "PSPRINT", "zorps_param", "PSCOLOR", "zorprint",
                          "zorps_geometry", "PSGEOMETRY", "zordevice", "zorbatch"})
      unsetenv(v);
    setenv("zordefault", "/nonexistent", 1);
    GPH_reset_state();
  }
  void TearDown() override {
    if (gchk_graphics()) GPH_end(1);
    GPH_reset_state();
    RES_reset();
    MESS_reset();
    if (chdir(old_cwd) != 0) ADD_FAILURE() << "cannot return to " << old_cwd;
  }
  void decode(std::vector<std::string> args) {
    // RES_init expects argv[0] to be a program name, so one is put in front; the keyed and
    // positional tables of the sat tool decide how the arguments are read.
    args.insert(args.begin(), "/usr/bin/sat");
    std::vector<char*> argv;
    // a.data() gives a writable char* into each string; args must stay alive while argv is used,
    // which holds within this call.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    RES_reset();
    MESS_reset();
    RES_init(int(args.size()), argv.data(), SAT_keyed, SAT_positional);
    MESS_set_str("warn");
  }
  int setup() {
    int ws = 0, type = 0;
    Glim view{0.05f, 0.05f, 0.1f, 0.1f};
    // Opens the graphics with a small viewport and returns the workstation type the device setting
    // chose.
    GPH_setup(&ws, &type, 0.0f, &view);
    return type;
  }
  TempDir dir;
  char old_cwd[4096];
};

TEST_F(Gph, DeviceWordAloneWritesTheDefaultFile) {
  // "-de p" with no file name writes zor.ps in the working directory, not a file named p; the
  // output starts with a PS-Adobe-1.0 header.
  decode({"-de", "p"});
  EXPECT_EQ(setup(), GWS_PS);
  EXPECT_EQ(GPH_end(1), 0);
  EXPECT_TRUE(file_exists(dir.file("zor.ps")));
  EXPECT_FALSE(file_exists(dir.file("p")));
  EXPECT_EQ(read_file(dir.file("zor.ps")).rfind("%!PS-Adobe-1.0\n", 0), 0u);
}

TEST_F(Gph, ConnectionAfterTheFirstCommaIsKeptWhole) {
  const std::string name = dir.file(std::string(150, 'n') + ".eps");
  // Everything after the first comma is used: the 150-character name arrives whole, eps gives an
  // EPSF-3.0 header, and port gives a window 576 wide.
  decode({"-de", "P," + name + ",eps,port"});
  EXPECT_EQ(setup(), GWS_PS);
  int w, h;
  gget_win_size(&w, &h);
  EXPECT_EQ(w, 576);  // portrait
  EXPECT_EQ(GPH_end(1), 0);
  ASSERT_TRUE(file_exists(name));
  EXPECT_EQ(read_file(name).rfind("%!PS-Adobe-3.0 EPSF-3.0\n", 0), 0u);
}

TEST_F(Gph, ExistingErrorFileIsLeftAlone) {
  // An existing zorgks.err must be neither truncated nor overwritten by a run.
  write_file(dir.file("zorgks.err"), "kept\n");
  decode({"-de", "p,out.ps"});
  setup();
  GPH_end(1);
  EXPECT_EQ(read_file(dir.file("zorgks.err")), "kept\n");
}

TEST_F(Gph, DeviceIsAskedForOnEveryOpeningOutsideBatch) {
  decode({});
  ASSERT_LT(FLAG_get(FLAG_DEVICE), 1);
  // With no -de and outside batch mode, the device is asked for on stdin. The answers file holds
  // two "p" lines because FLAG_DEVICE falls back to 0 at GPH_end, so the second setup asks again;
  // both prompts are counted in the captured stdout.
  write_file(dir.file("answers"), "p\np\n");
  ASSERT_NE(freopen(dir.file("answers").c_str(), "r", stdin), nullptr);
  testing::internal::CaptureStdout();
  EXPECT_EQ(setup(), GWS_PS);
  EXPECT_EQ(FLAG_get(FLAG_DEVICE), GWS_PS);
  GPH_end(1);
  EXPECT_EQ(FLAG_get(FLAG_DEVICE), 0);
  EXPECT_EQ(setup(), GWS_PS);
  GPH_end(1);
  std::string out = testing::internal::GetCapturedStdout();
  // stdin is pointed at /dev/null so that later reads do not consume what is left of the answers
  // file.
  EXPECT_TRUE(freopen("/dev/null", "r", stdin) != nullptr);
  size_t n = 0;
  for (size_t p = out.find("Display (D) or Postscript (P): "); p != std::string::npos;
       p = out.find("Display (D) or Postscript (P): ", p + 1))
    ++n;
  EXPECT_EQ(n, 2u);
  EXPECT_TRUE(file_exists(dir.file("zor.ps")));
}

TEST_F(Gph, ColourTableIsLoadedIntoTheWorkstation) {
  write_file(dir.file("t.clr"),
             "# test colours\nblack 0 0 0\nwhite #FFFFFF\n2 red 1.0 0.0 0.0\nEND\nblue 0 0 1\n");
  // "2 red" lands in slot 2 because slot numbers in the file are ignored; the -ct table is handed
  // to the workstation entry by entry.
  decode({"-de", "p,c.ps,color", "-ct", dir.file("t.clr")});
  setup();
  float r, g, b;
  ASSERT_EQ(gget_color_rgb(2, &r, &g, &b), 0);
  EXPECT_FLOAT_EQ(r, 1.0f);
  EXPECT_FLOAT_EQ(g, 0.0f);
  ASSERT_EQ(gget_color_rgb(1, &r, &g, &b), 0);
  EXPECT_FLOAT_EQ(b, 1.0f);
  // Comment and "END" lines take no slot: blue is entry 3.
  ASSERT_EQ(gget_color_rgb(3, &r, &g, &b), 0);
  EXPECT_FLOAT_EQ(b, 1.0f);
  // A line in colour 2 must emit the red setrgbcolor in the PostScript output.
  EXPECT_EQ(gset_line_colr_ind(2), 0);
  GPH_line(0.1f, 0.1f, 0.5f, 0.5f);
  GPH_end(1);
  EXPECT_NE(read_file(dir.file("c.ps")).find("1.00 0.00 0.00 setrgbcolor\n"), std::string::npos);
}

// Text held by the last text record.
std::string last_text() {
  // A text record's data hold a Gpt position followed by the NUL-terminated text, so the string
  // starts sizeof(Gpt) bytes in. The search runs backwards to find the newest record.
  const std::vector<drawable>& objs = gget_objs();
  for (auto it = objs.rbegin(); it != objs.rend(); ++it)
    if (it->type == GOBJ_TEXT) return reinterpret_cast<const char*>(it->data.data() + sizeof(Gpt));
  return "";
}

TEST_F(Gph, FormattedTextOfAnyLength) {
  decode({"-de", "p,t.ps"});
  setup();
  gset_redraw(1);
  const std::string long_text(3000, 'x');
  // Formatted text has no length limit: 3000 characters plus "-7" must come through whole.
  EXPECT_EQ(GPH_printf(0.5f, 0.5f, "%s-%d", long_text.c_str(), 7), 0);
  EXPECT_EQ(last_text(), long_text + "-7");
  Gpt p{0.2f, 0.3f};
  EXPECT_EQ(GPH_pprintf(&p, "%05.1f|%s", 2.5, "ok"), 0);
  EXPECT_EQ(last_text(), "002.5|ok");
}

TEST_F(Gph, CallsAreRecordedForRedraw) {
  decode({"-de", "p,r.ps"});
  setup();
  // This colour is set before recording is switched on and before the list is cleared, so it
  // leaves no record.
  GPH_set_color(5, 0.5f, 0.25f, 1.0f);
  gset_redraw(1);
  gclear_objs();
  Gpt pts[3] = {{0.1f, 0.1f}, {0.2f, 0.3f}, {0.4f, 0.1f}};
  Gpt far[2] = {{50, 50}, {60, 60}};
  Glim win{0, 2, 0, 2};
  gpolyline(3, pts);
  gpolyline(2, far);  // outside the window: nothing recorded
  gset_line_colr_ind(5);
  gset_linewidth(2.5f);
  gpolymarker(1, pts);
  gfill_area(3, pts);
  gset_win(2, &win);
  gsel_norm_tran(1);
  GPH_set_color(6, 1, 1, 0);

  const std::vector<drawable>& objs = gget_objs();
  struct Expect {
    int type, values;
    size_t size;
  } expect[] = {{GOBJ_PL, 3, 3 * sizeof(Gpt)}, {GOBJ_PL_COLR, 5, 0},
                {GOBJ_PL_WIDTH, 1, sizeof(float)}, {GOBJ_PM, 1, sizeof(Gpt)},
                {GOBJ_FA, 3, 3 * sizeof(Gpt)}, {GOBJ_WIN, 2, sizeof(Glim)},
                {GOBJ_TRAN, 1, 0}, {GOBJ_COLR_REP, 6, sizeof(Gcolr_rep)}};
  // Each recorded call is one drawable. values holds the point count, the colour index, the
  // transform number or the window number, and the data size matches what the call carries: a
  // colour index or transform carries no data.
  ASSERT_EQ(objs.size(), sizeof expect / sizeof expect[0]);
  for (size_t i = 0; i < objs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(objs[i].type, expect[i].type);
    EXPECT_EQ(objs[i].values, expect[i].values);
    EXPECT_EQ(objs[i].data.size(), expect[i].size);
  }
  // The recorded data are byte copies of the arguments: the points, the width 2.5, and the window,
  // whose x_max of 2 is read back.
  EXPECT_EQ(memcmp(objs[0].data.data(), pts, sizeof pts), 0);
  float w;
  memcpy(&w, objs[2].data.data(), sizeof w);
  EXPECT_FLOAT_EQ(w, 2.5f);
  Glim got;
  memcpy(&got, objs[5].data.data(), sizeof got);
  EXPECT_FLOAT_EQ(got.x_max, 2);
  // Recording off: nothing more is kept.
  gset_redraw(0);
  gpolyline(3, pts);
  // objs refers to the kernel's own list, so its unchanged size shows that nothing was added.
  EXPECT_EQ(objs.size(), sizeof expect / sizeof expect[0]);
}

}  // namespace
