// HPGL plots as written: preamble and trailer, pen moves, screening and
// shading, widths and line types, options, appending, spooling, text, and
// unwritable outputs; and one plot of a satellite image from the command line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/mess.h"
#include "base/resrc.h"
#include "gks/gks.h"
#include "gks/gks_font.h"
#include "gks/gks_hpgl.h"
#include "gks/gph.h"
#include "support/test_support.h"

namespace {

const std::string kPcl = "\033E\033%1B\033&l1O\n";
const std::string kPclEnd = "\033%0A\033E";

// Counts occurrences that may overlap, because each search restarts one character after the last
// match: "PDPD" holds "PD" twice and "aaa" holds "aa" twice.
size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// Each test gets fresh global graphics, resource and message state and its own temporary
// directory, so output depends only on what the test itself sets.
class Hpgl : public ::testing::Test {
 protected:
  void SetUp() override {
    RES_reset();
    MESS_reset();
    MESS_set_str("warn");
    GPH_reset_state();
    // These variables choose the HPGL output name, options, geometry and workstation type, so a
    // value left in the shell or by an earlier test would change the expected bytes.
    for (const char* v : {"zorhp_out", "zorhp_param", "zorhp_geometry", "zorprint", "PSCOLOR"})
      unsetenv(v);
    gopen_gks(nullptr, 0);
  }
  void TearDown() override {
    // A test that stopped early may still hold workstation 1 open, and closing it before closing
    // GKS also flushes the trailer.
    if (gchk_graphics()) gclose_ws(1);
    gclose_gks();
    GPH_reset_state();
    // The options test sets these two; they are cleared again so later tests in the process see
    // the defaults.
    for (const char* v : {"zorhp_param", "zorhp_geometry"}) unsetenv(v);
  }
  // Opens an HPGL workstation whose transform 2 maps world coordinates to
  // the plotter units of the drawing surface (less its offset).
  int open(const std::string& conn) {
    if (gopen_ws(1, conn.c_str(), GWS_HPGL) != 0) return -1;
    int w, h;
    gget_win_size(&w, &h);
    // Dividing by the larger side gives the workstation window a longest edge of 1. For the
    // default 10150 x 7612 surface, s is 10149 and the window is 0..1 by 0..7611/10149, so world x
    // maps to plotter unit x plus the offset of 10.
    const float s = float(std::max(w, h) - 1);
    Glim ws{0, float(w - 1) / s, 0, float(h - 1) / s};
    gset_ws_win(1, &ws);
    gset_vp(2, &ws);
    Glim world{0, float(w - 1), 0, float(h - 1)};
    gset_win(2, &world);
    gsel_norm_tran(2);
    // Index 0 is white, 1 black and 2 a gray of 0.25, which the tests expect as shading FT10,0,
    // FT10,100 and FT10,75.
    Gcolr_rep white{1, 1, 1}, black{0, 0, 0}, quarter{0.25f, 0.25f, 0.25f};
    gset_colr_rep(1, 0, &white);
    gset_colr_rep(1, 1, &black);
    gset_colr_rep(1, 2, &quarter);
    return 0;
  }
  std::string close_and_read(const std::string& file) {
    // EXPECT rather than ASSERT, so the file is still read and checked when closing reports an
    // error.
    EXPECT_EQ(gclose_ws(1), 0);
    return read_file(file);
  }
  void fill(int color, float x0, float y0, float x1, float y1) {
    gset_fill_colr_ind(color);
    // Four corners of an axis-aligned rectangle; the closing edge is left to the fill.
    Gpt p[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    gfill_area(4, p);
  }
  TempDir dir;
};

TEST_F(Hpgl, DefaultPlotPreamblePenMovesAndTrailer) {
  const std::string f = dir.file("a.hpgl");
  ASSERT_EQ(open(f), 0);
  int w, h, x, y;
  gget_win_size(&w, &h);
  gget_win_offset(&x, &y);
  // The default surface is 10150 x 7612 plotter units with an offset of 10 on each axis.
  EXPECT_EQ(w, 10150);
  EXPECT_EQ(h, 7612);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 10);
  gset_line_colr_ind(1);
  gset_linetype(2);
  std::vector<Gpt> pts;
  // Twelve points, from (0,50) to (1100,61), become PU10,60 and eleven PD moves, shifted by the
  // offset of 10.
  for (int i = 0; i < 12; ++i) pts.push_back({float(100 * i), float(50 + i)});
  gpolyline(int(pts.size()), pts.data());
  const std::string text = close_and_read(f);

  // The PCL prefix comes first, then the plotter setup and the default width, screening and line
  // type, then an input window whose numbers are not checked.
  EXPECT_EQ(text.rfind(kPcl + "IN;SP1;PA;\nPW0.2;SV;LT;\nIW ", 0), 0u) << text;
  // A line break follows every ten pen commands: the pen-up and nine pen-downs, then the remaining
  // two.
  EXPECT_NE(text.find("LT2,5,1;\nPU10,60;PD110,61;PD210,62;PD310,63;PD410,64;PD510,65;"
                      "PD610,66;PD710,67;PD810,68;PD910,69;\nPD1010,70;PD1110,71;\n"),
            std::string::npos)
      << text;
  const std::string tail = "SP;PG;\n" + kPclEnd;
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  EXPECT_EQ(count(text, "PW"), 1u);  // width factor 1 is already in effect
}

TEST_F(Hpgl, ScreeningShadingWidthsAndTypesAreWrittenOnChange) {
  const std::string f = dir.file("c.hpgl");
  // With nopcl, neither PCL prefix nor PCL suffix is written.
  ASSERT_EQ(open(f + ",nopcl"), 0);
  // A marker written straight into the stream, so the final check compares only what the calls
  // below add after the preamble.
  ghpgl_printf("#\n");
  gset_line_print_bold(1);
  struct Step {
    void (*call)();
    const char* out;
  } steps[] = {
      {[] { ghpgl_set_color(1); }, ""},  // black is in effect
      {[] { ghpgl_set_color(504); }, "SV1,0;\n"},
      {[] { ghpgl_set_color(505); }, ""},
      {[] { ghpgl_set_color(507); }, "SV1,30;\n"},
      {[] { ghpgl_set_color(500); }, "SV;\n"},
      {[] { ghpgl_set_color(3); }, ""},
      {[] { ghpgl_set_width(501, 1); }, "PW0.4;\n"},
      {[] { ghpgl_set_width(504, 1); }, ""},
      {[] { ghpgl_set_width(508, 0); }, "PW0.8;\n"},  // 0 counts as 1
      {[] { ghpgl_set_width(1, 3); }, "PW0.6;\n"},
      {[] { ghpgl_set_type(3); }, "LT5,8,1;\n"},
      {[] { ghpgl_set_type(4); }, "LT6,10,1;\n"},
      {[] { ghpgl_set_type(5); }, "LT2,1,1;\n"},
      {[] { ghpgl_set_type(5); }, ""},
      {[] { ghpgl_set_type(9); }, ""},
      {[] { ghpgl_set_type(1); }, "LT;\n"},
      {[] { ghpgl_set_fill_color(2); }, "FT10,75;\n"},  // gray 0.25
      {[] { ghpgl_set_fill_color(2); }, ""},
      {[] { ghpgl_set_fill_color(-1); }, "FT10,0;\n"},
      {[] { ghpgl_set_fill_color(1); }, "FT10,100;\n"},
      {[] { ghpgl_set_fill_color(504); }, "FT10,0;\n"},  // print white
      {[] { ghpgl_set_fill_color(506); }, "FT10,30;\n"},
      {[] { ghpgl_set_fill_color(0); }, "FT10,0;\n"},
      {[] { ghpgl_set_fill_color(0); }, ""},
  };
  // Steps run in order, and each expected output depends on the state the step before it left: an
  // empty string means the requested value is already in effect.
  std::string expected;
  for (const Step& s : steps) {
    s.call();
    expected += s.out;
  }
  // With solid print fill on, every fill-colour call writes FT1, even a repeated one.
  gset_fill_print_solid(1);
  ghpgl_set_fill_color(2);
  ghpgl_set_fill_color(2);
  expected += "FT1;\nFT1;\n";
  // Switched back off before closing.
  gset_fill_print_solid(0);
  const std::string text = close_and_read(f);
  ASSERT_NE(text.find("#\n"), std::string::npos);
  // After the marker come exactly the step outputs and the trailer, without the PCL suffix.
  EXPECT_EQ(text.substr(text.find("#\n") + 2), expected + "SP;PG;\n");
}

TEST_F(Hpgl, SolidFillIsAPolygonAndOtherStylesDrawNothing) {
  const std::string f = dir.file("f.hpgl");
  ASSERT_EQ(open(f), 0);
  // A solid fill becomes a polygon: pen up to the first corner, PM0, pen-down edges, PM1;PM2, then
  // FP. The second rectangle has the same colour, so no second FT is written.
  gset_fill_int_style(GSOLID);
  fill(2, 0, 0, 100, 200);
  fill(2, 0, 0, 10, 20);
  // A hollow style writes nothing, so only two FP commands appear.
  gset_fill_int_style(GHOLLOW);
  fill(1, 0, 0, 300, 300);
  const std::string text = close_and_read(f);
  EXPECT_NE(text.find("FT10,75;\nPU10,10;PM0;PD110,10;PD110,210;PD10,210;PM1;PM2;FP;\n"
                      "PU10,10;PM0;PD20,10;PD20,30;PD10,30;PM1;PM2;FP;\nSP;PG;\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(count(text, "FP;"), 2u);
}

TEST_F(Hpgl, OptionsSetPclRotationWidthAndPage) {
  // opts is appended to the file name, env goes into zorhp_param, geometry into zorhp_geometry,
  // head is the expected text before "IW ", and w, h, x and y are the expected surface size and
  // offset.
  struct Case {
    const char* opts;
    const char* env;
    const char* geometry;
    std::string head;
    int w, h, x, y;
  } cases[] = {
      {"", nullptr, nullptr, kPcl + "IN;SP1;PA;\nPW0.2;SV;LT;\n", 10150, 7612, 10, 10},
      {",lj", nullptr, nullptr, kPcl + "IN;SP1;PA;\nRO90;\nPW0.2;SV;LT;\n", 10150, 7612, 10, 10},
      {",LJ,port", nullptr, nullptr, kPcl + "IN;SP1;PA;\nRO90;\nRO90;\nPW0.2;SV;LT;\n", 10150, 7612,
       10, 10},
      {",nopcl,rot=180,lwidth=0.5", nullptr, nullptr, "IN;SP1;PA;\nRO180;\nPW0.5;SV;LT;\n", 10150,
       7612, 10, 10},
      {",nopcl,port,land,a4", nullptr, nullptr, "IN;SP1;PA;\nPW0.2;SV;LT;\n", 11357, 7876, 10, 10},
      {",nopcl,sz=20x10", nullptr, nullptr, "IN;SP1;PA;\nPW0.2;SV;LT;\n", 19792, 9642, 10, 10},
      // The command line comes after the environment.
      {",pcl", "nopcl,roll=36,rot=270", nullptr, kPcl + "IN;SP1;PA;\nRO270;\nPW0.2;SV;LT;\n", 36032,
       23345, 10, 10},
      // Roll paper only from the environment; bad values leave the defaults.
      {",nopcl,roll=36,rot=45,lwidth=0,sz=0x0,scale=-1,bogus", nullptr, nullptr,
       "IN;SP1;PA;\nPW0.2;SV;LT;\n", 10150, 7612, 10, 10},
      {",nopcl", nullptr, "500x400+100+200", "IN;SP1;PA;\nPW0.2;SV;LT;\n", 5075, 4060, 1025, 2040},
      {",nopcl", nullptr, "500x400", "IN;SP1;PA;\nPW0.2;SV;LT;\n", 5075, 4060, 10, 10},
      {",nopcl", nullptr, "P2x2+1+0", "IN;SP1;PA;\nPW0.2;SV;LT;\n", 5075, 3806, 5075, 3806},
      {",nopcl", nullptr, "+100+200", "IN;SP1;PA;\nPW0.2;SV;LT;\n", 10150, 7612, 1025, 2040},
  };
  for (const Case& c : cases) {
    // Labels any failure with its case, since every case shares one assertion site.
    SCOPED_TRACE(std::string(c.opts) + " " + (c.env ? c.env : "") + " " +
                 (c.geometry ? c.geometry : ""));
    // Each case sets or clears both variables, so no value carries over from the case before.
    if (c.env)
      setenv("zorhp_param", c.env, 1);
    else
      unsetenv("zorhp_param");
    if (c.geometry)
      setenv("zorhp_geometry", c.geometry, 1);
    else
      unsetenv("zorhp_geometry");
    const std::string f = dir.file("o.hpgl");
    // Some cases hold bad options that print messages; they are captured and dropped here, and
    // checked in BadOptionsAreReported.
    testing::internal::CaptureStderr();
    ASSERT_EQ(gopen_ws(1, (f + c.opts).c_str(), GWS_HPGL), 0);
    testing::internal::GetCapturedStderr();
    int w, h, x, y;
    gget_win_size(&w, &h);
    gget_win_offset(&x, &y);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
    const std::string text = close_and_read(f);
    EXPECT_EQ(text.rfind(c.head + "IW ", 0), 0u) << text;
  }
}

TEST_F(Hpgl, BadOptionsAreReported) {
  const std::string f = dir.file("b.hpgl");
  testing::internal::CaptureStderr();
  // Every bad option gets its own message, and the workstation still opens.
  ASSERT_EQ(gopen_ws(1, (f + ",rot=45,lwidth=x,bogus").c_str(), GWS_HPGL), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("gopen_ws: invalid HPGL rotation: rot=45\n"), std::string::npos) << err;
  EXPECT_NE(err.find("gopen_ws: invalid HPGL line width: lwidth=x\n"), std::string::npos) << err;
  EXPECT_NE(err.find("gopen_ws: unknown HPGL option: bogus\n"), std::string::npos) << err;
}

TEST_F(Hpgl, AppendingWritesNoPreambleOrTrailer) {
  const std::string f = dir.file("ap.hpgl");
  write_file(f, "IN;old plot\n");
  // A leading "+" appends to the existing file.
  ASSERT_EQ(open("+" + f), 0);
  gset_line_colr_ind(1);
  Gpt p[2] = {{0, 0}, {5, 5}};
  gpolyline(2, p);
  const std::string text = close_and_read(f);
  // The old contents stay first, with no PCL prefix and no plotter setup, but the width,
  // screening, line type and input window are still written.
  EXPECT_EQ(text.rfind("IN;old plot\nPW0.2;SV;LT;\nIW ", 0), 0u) << text;
  // The last 17 characters are exactly the one polyline: 8 for PU10,10; plus 8 for PD15,15; plus
  // the newline.
  EXPECT_EQ(text.substr(text.size() - 17), "PU10,10;PD15,15;\n");
  EXPECT_EQ(text.find("SP;PG;"), std::string::npos);
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
}

TEST_F(Hpgl, SpoolsToACommandAndNamesFromTheEnvironment) {
  const std::string f = dir.file("sp.hpgl");
  // A leading "|" sends the plot to a shell command; cat writes it to a file, so the bytes can be
  // compared.
  ASSERT_EQ(gopen_ws(1, ("|cat > '" + f + "'").c_str(), GWS_HPGL), 0);
  EXPECT_EQ(gclose_ws(1), 0);
  EXPECT_EQ(read_file(f),
            kPcl + "IN;SP1;PA;\nPW0.2;SV;LT;\nIW 10,10,7621,7621;\nSP;PG;\n" + kPclEnd);

  const std::string g = dir.file("env.hpgl");
  setenv("zorhp_out", g.c_str(), 1);
  // An empty name falls back to zorhp_out.
  ASSERT_EQ(gopen_ws(1, "", GWS_HPGL), 0);
  EXPECT_EQ(gclose_ws(1), 0);
  unsetenv("zorhp_out");
  EXPECT_TRUE(file_exists(g));

  // A print request becomes HPGL on demand.
  const std::string h = dir.file("req.hpgl");
  // zorprint set to HPGL turns a PostScript open into an HPGL workstation.
  setenv("zorprint", "HPGL", 1);
  ASSERT_EQ(gopen_ws(1, h.c_str(), GWS_PS), 0);
  EXPECT_EQ(gget_win_type(), GWS_HPGL);
  EXPECT_EQ(gclose_ws(1), 0);
  unsetenv("zorprint");
  EXPECT_EQ(read_file(h).rfind(kPcl + "IN;", 0), 0u);
}

TEST_F(Hpgl, UnwritableOutputFailsWithAMessage) {
  testing::internal::CaptureStderr();
  // Open fails with -1, and the message carries the path and the system error text.
  EXPECT_EQ(gopen_ws(1, "/nonexistent-dir/sub/plot.hpgl", GWS_HPGL), -1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("gopen_ws: unable to open HPGL file\n"), std::string::npos) << err;
  EXPECT_NE(err.find("/nonexistent-dir/sub/plot.hpgl: No such file or directory"),
            std::string::npos)
      << err;
  // Nothing was left open, so both closing calls report -1.
  EXPECT_EQ(gchk_graphics(), 0);
  EXPECT_EQ(gclose_ws(1), -1);
  EXPECT_EQ(ghpgl_close_file(), -1);

  // A spooling command that fails is reported at close.
  ASSERT_EQ(gopen_ws(1, "|exit 3", GWS_HPGL), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(gclose_ws(1), -1);
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("ghpgl_close_file: print command failed"), std::string::npos) << err;
}

TEST_F(Hpgl, TextThroughTheDrawingLayerIsPenStrokes) {
  // The font state is reset before and after, so the glyph outlines don't depend on other tests.
  gfont_reset();
  const std::string f = dir.file("t.hpgl");
  int ws = 1, type = GWS_HPGL;
  GPH_begin(&ws, (f + ",nopcl").c_str(), &type);
  ASSERT_EQ(gget_win_type(), GWS_HPGL);
  Glim view;
  GPH_reset(&ws, &type, 0.0f, &view);
  GPH_set_color(1, 0, 0, 0);
  // Index 504 writes SV1,0;, as in the screening table, which marks where the text strokes begin.
  gset_text_colr_ind(504);
  Gpt p{0.5f, 0.5f};
  ASSERT_EQ(gtext(&p, "HI"), 0);
  GPH_end(1);
  gfont_reset();
  const std::string text = read_file(f);
  const size_t at = text.find("SV1,0;\n");
  ASSERT_NE(at, std::string::npos) << text;
  // Each glyph: pen up to a stroke start, pen down along it, a line break.
  const std::string glyphs = text.substr(at + 7, text.find("SP;PG;") - at - 7);
  EXPECT_EQ(glyphs.rfind("PU", 0), 0u) << glyphs;
  EXPECT_GE(count(glyphs, "PU"), 3u);  // H has three strokes, I one
  EXPECT_GE(count(glyphs, "PD"), 4u);
  EXPECT_EQ(glyphs.back(), '\n');
  // Only pen moves, digits and separators appear, so the text is drawn as strokes and no HPGL
  // label command is written.
  EXPECT_EQ(glyphs.find_first_not_of("PUD0123456789,;\n"), std::string::npos) << glyphs;
}

TEST(HpglCommandLine, SatelliteImagePlotsAsHpgl) {
  TempDir dir;
  const std::string out = dir.file("out.hpgl");
  RunOptions opt;
  opt.cwd = dir.path();
  // A 3 x 2 inch panel: the image is remapped at plotter resolution, which
  // on a whole page is some 70 million pixels of work for nothing HPGL shows.
  RunResult r = run_sat({"-ba", "-de", "h," + out, "-ge", "300x200", "-pd", "us",
                         test_data("cmx3g8_wv_1998.260_0745_mcidas.ara")},
                        opt);
  // The run must succeed, and its stderr is shown if it does not.
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string text = read_file(out);
  ASSERT_FALSE(text.empty()) << r.err;
  EXPECT_EQ(text.rfind(kPcl + "IN;SP1;PA;\n", 0), 0u);
  EXPECT_GT(count(text, "PD"), 100u);  // map outlines
  const std::string tail = "SP;PG;\n" + kPclEnd;
  // The plot ends with the trailer and the PCL suffix, as a default plot does.
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

}  // namespace
