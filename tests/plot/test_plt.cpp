// Plot control: plot-parameter words, panel sizes, opening rules, dumps and
// the exit status of an unwritable output, the zoom and location handlers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/cty_read.h"
#include "base/files.h"
#include "base/flag.h"
#include "base/mess.h"
#include "base/resrc.h"
#include "geo/maptran.h"
#include "gks/gks.h"
#include "gks/gks_x11.h"
#include "gks/gph.h"
#include "imgfile/gif.h"
#include "plot/map.h"
#include "plot/map_test_util.h"
#include "plot/plt_labl.h"
#include "plot/plt_tool.h"
#include "plot/rawfile.h"

namespace {

// An empty subclass, so every test below runs in PlotTest's fixture under the Plt suite name.
class Plt : public PlotTest {};

TEST_F(Plt, DumpWords) {
  // A plain dump word names the file zor.<type>, "=" gives the name as written, "img:" takes the
  // name after the colon, and words that only set GIF options choose no dump. In the last case
  // both img and gif=a.gif appear and GIF with a.gif is expected.
  struct Case {
    std::vector<std::string> args;
    int type;
    const char* name;
  } cases[] = {
      {{"-pp", "gif"}, PLT_DUMP_GIF, "zor.gif"},
      {{"-pp", "gif=sat_%y%m%d%h"}, PLT_DUMP_GIF, "sat_%y%m%d%h"},
      {{"-pp", "png"}, PLT_DUMP_PNG, "zor.png"},
      {{"-pp", "xwd"}, PLT_DUMP_XWD, "zor.xwd"},
      {{"-pp", "img:frame"}, PLT_DUMP_IMG, "frame"},
      {{"-pp", "gif_inter,gif_trans"}, PLT_DUMP_NONE, ""},
      {{"-of", "png"}, PLT_DUMP_PNG, "zor.png"},
      {{"-of", "img,gif=a.gif"}, PLT_DUMP_GIF, "a.gif"},
  };
  for (const Case& c : cases) {
    // Clears the dump chosen by the previous case; without it the gif_inter case could not expect
    // PLT_DUMP_NONE.
    PLT_reset_state();
    decode(c.args);
    PLT_param_decode();
    EXPECT_EQ(PLT_get_dump(), c.type) << c.args[1];
    EXPECT_STREQ(PLT_get_dump_file(), c.name) << c.args[1];
  }
  // GIF_reset before and after, so the interlace and transparency flags start unset here and do
  // not carry into later tests.
  GIF_reset();
  decode({"-pp", "gif_inter,gif_trans"});
  PLT_param_decode();
  EXPECT_EQ(GIF_interlace(0), 1);
  EXPECT_EQ(GIF_transparent(0), 1);
  GIF_reset();
}

TEST_F(Plt, GeneralWords) {
  // lalo=10:20:5:15 is checked only for its first two fields, which come back as the latitude and
  // longitude spacings; over=2:3 gives overlay base 2 and overlay count 3.
  decode({"-pp", "fullab,lalo=10:20:5:15,shadow=2,min_size=300,over=2:3,loc_pr=7,zoom=2"});
  PLT_param_decode();
  float lat, lon;
  MAP_get_latlon(&lat, &lon);
  EXPECT_EQ(lat, 10.0f);
  EXPECT_EQ(lon, 20.0f);
  EXPECT_EQ(PLT_get_full_lab(), 1);
  EXPECT_EQ(PLT_get_view_offset(), 0.0f);
  EXPECT_EQ(FILE_get_min_size(), 300);
  EXPECT_EQ(PLT_get_overlay_base(), 2);
  EXPECT_EQ(PLT_get_num_over(), 3);
  EXPECT_EQ(DOM_get_loc_prior(), 7);

  // A single lalo value sets both spacings: 7.5 gives lat 7.5 and lon 7.5.
  decode({"-pp", "lalo=7.5"});
  PLT_param_decode();
  MAP_get_latlon(&lat, &lon);
  EXPECT_EQ(lat, 7.5f);
  EXPECT_EQ(lon, 7.5f);
}

TEST_F(Plt, WordsWithoutTheirValueReadNothingBeyond) {
  // Each word alone, and with a bare separator: nothing past the word is
  // read, and the settings keep their defaults.
  for (const char* w : {"tz", "over", "lalo", "loc_pr", "vp_size", "font", "shadow", "min_size",
                        "plt_grid", "tz=", "over=", "lalo=", "vp_size=", "font=", "gif", "png="}) {
    // Resets the overlays so each word is measured against the default spacing of 10, not the one
    // left by an earlier word.
    MAP_reset_overlays();
    decode({"-pp", w});
    // A missing value does not make decoding fail: the result stays 0.
    EXPECT_EQ(PLT_param_decode(), 0) << w;
    float lat = -1, lon = -1;
    MAP_get_latlon(&lat, &lon);
    EXPECT_EQ(lat, 10.0f) << w;  // the default spacing
  }
  // min_size with no value leaves the minimum file size at 0.
  decode({"-pp", "min_size"});
  PLT_param_decode();
  EXPECT_EQ(FILE_get_min_size(), 0);
}

TEST_F(Plt, PanelSize) {
  Glim v;
  // Two columns by two rows, panel at column 0, row 0: x runs 0 to 0.5 and y runs 0.5 to 1, so row
  // 0 is the top row.
  EXPECT_EQ(PLT_panel_decode("2x2+0+0"), 0);
  GPH_get_view_size(&v);
  EXPECT_FLOAT_EQ(v.x_min, 0.0f);
  EXPECT_FLOAT_EQ(v.x_max, 0.5f);
  EXPECT_FLOAT_EQ(v.y_min, 0.5f);
  EXPECT_FLOAT_EQ(v.y_max, 1.0f);
  // Resets the view so the rejected "2x2" can be seen to leave the full width, x_max 1.
  GPH_reset_state();
  EXPECT_EQ(PLT_panel_decode("2x2"), -1);  // only with all four numbers
  GPH_get_view_size(&v);
  EXPECT_FLOAT_EQ(v.x_max, 1.0f);
  // Columns 20 clamp to 8, giving width 1/8 = 0.125; rows 0 clamp to 1, giving height 1.0.
  EXPECT_EQ(PLT_panel_decode("20x0+1+1"), 0);  // factors clamped to 1..8
  GPH_get_view_size(&v);
  EXPECT_FLOAT_EQ(v.x_max - v.x_min, 0.125f);
  EXPECT_FLOAT_EQ(v.y_max - v.y_min, 1.0f);
}

TEST_F(Plt, OpenNeedsGraphics) {
  Domain d = us_domain();
  // With -pl none, opening and resetting both fail and no graphics are left open.
  decode({"-ba", "-pl", "none", "-de", "p," + ps_path()});
  EXPECT_EQ(PLT_open(1.5f), -1);
  EXPECT_EQ(PLT_reset(1.5f), -1);
  EXPECT_FALSE(gchk_graphics());
  // With -dr none opening also fails, and the PostScript file is never created.
  decode({"-ba", "-dr", "none", "-de", "p," + ps_path()});
  EXPECT_EQ(PLT_open(1.5f), -1);
  EXPECT_FALSE(file_exists(ps_path()));

  open_plot(d);
  Glim v;
  PLT_get_view(&v);
  // The open view keeps the domain's width-to-height ratio, to within 1e-3.
  EXPECT_NEAR((v.x_max - v.x_min) / (v.y_max - v.y_min), DOM_aspect(&d), 1e-3);
  EXPECT_EQ(PLT_close(), 0);
  EXPECT_FALSE(gchk_graphics());
  EXPECT_NE(read_file(ps_path()).find("showpage"), std::string::npos);
}

TEST_F(Plt, DumpThatCannotBeWrittenWarnsAndEndsTheRunWithItsStatus) {
  // The pattern's %y%m%d%h comes from the label date set below: 1998, 9, 17, 7 give 98091707, and
  // the 45 minutes do not appear.
  decode({"-ba", "-pl", "none", "-pp", "gif=out_%i_%y%m%d%h", "-ip", dir.path()});
  PLT_param_decode();
  // No date from the file search: the image's date names the file.
  Date date;
  date.year = 1998;
  date.month = 9;
  date.day = 17;
  date.hour = 7;
  date.min = 45;
  PLT_label_date(&date);
  testing::internal::CaptureStderr();
  // PLT_dump still returns 0; the failed write is only recorded, and PLT_output_failed reports it.
  EXPECT_EQ(PLT_dump(3), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("PLT_dump: Unable to write GIF file: " + dir.path() + "/out_win_98091707"),
            std::string::npos)
      << err;
  EXPECT_EQ(PLT_output_failed(), 1);
  // A death test runs PLT_close in a child process, so the exit with PLT_EXIT_OUTPUT does not end
  // this test run.
  EXPECT_EXIT(PLT_close(), testing::ExitedWithCode(PLT_EXIT_OUTPUT), "");
}

TEST_F(Plt, NoDumpNoFailure) {
  // With no dump chosen, PLT_dump returns -1, but that is not counted as an output failure.
  EXPECT_EQ(PLT_dump(0), -1);
  EXPECT_EQ(PLT_output_failed(), 0);
}

// Records the domains the zoom function is called with.
std::vector<Domain> zoomed;
// Stores a copy of each domain passed in. zoomed is shared by two tests, so each of them clears it
// first.
int record_zoom(Domain* d) {
  zoomed.push_back(*d);
  return 0;
}

TEST_F(Plt, RubberBandZoomAndBack) {
  zoomed.clear();
  Domain d = us_domain();
  open_plot(d);
  PLT_set_zoom_func(record_zoom);
  float x0, y0;
  MAP_tran(35.0f, -100.0f, &x0, &y0);
  // A drag of zero width does nothing.
  PLT_plot_zoom("B1-P-Shft", x0, y0);
  // The press and release share x0, so the band has zero width and no zoom happens.
  EXPECT_EQ(PLT_plot_zoom("B1-R", x0, y0 + 5), -1);
  // A release without a press does nothing either.
  EXPECT_EQ(PLT_plot_zoom("B1-R", x0 + 5, y0 + 5), -1);
  EXPECT_TRUE(zoomed.empty());

  PLT_plot_zoom("B1-P-Shft", x0, y0);
  // An 8-by-4 drag centres the zoom on (x0+4, y0+2). The spacing is 8/(nx-1) from the larger side,
  // with square cells.
  PLT_plot_zoom("B1-R-Shft", x0 + 8, y0 + 4);
  ASSERT_EQ(zoomed.size(), 1u);
  float lat, lon;
  MAP_untran(x0 + 4, y0 + 2, &lat, &lon);
  EXPECT_NEAR(zoomed[0].clat, lat, 1e-3);
  EXPECT_NEAR(zoomed[0].clon, lon, 1e-3);
  EXPECT_NEAR(zoomed[0].dx, 8.0f / float(d.nx - 1), 1e-4);  // the larger of the two
  EXPECT_EQ(zoomed[0].dy, zoomed[0].dx);

  // A second zoom, then Alt-u goes back to the very first domain.
  MAP_domain(&zoomed[0]);
  PLT_plot_zoom("B1-P-Shft", 0, 0);
  PLT_plot_zoom("B1-R", 1, 1);
  ASSERT_EQ(zoomed.size(), 2u);
  // Alt-u calls the zoom function with the original domain d, giving the third entry.
  PLT_plot_zoom("u-Alt", 0, 0);
  ASSERT_EQ(zoomed.size(), 3u);
  EXPECT_EQ(DOM_comp(&zoomed[2], &d), 1);
  EXPECT_EQ(PLT_plot_zoom("u-Alt", 0, 0), -1);  // nothing left to go back to
  // Alt-r redraws the current domain; other events cancel a pending band.
  PLT_plot_zoom("r-Alt", 0, 0);
  ASSERT_EQ(zoomed.size(), 4u);
  PLT_plot_zoom("B1-P-Shft", 0, 0);
  // A button-2 press cancels the pending band, so the following release returns -1 and adds no
  // domain.
  PLT_plot_zoom("B2-P", 0, 0);
  EXPECT_EQ(PLT_plot_zoom("B1-R", 3, 3), -1);
  EXPECT_EQ(zoomed.size(), 4u);
  PLT_close();
}

int refreshes = 0;
int record_refresh() {
  ++refreshes;
  return 0;
}

TEST_F(Plt, ResizeAndRefreshCallTheirFunctions) {
  zoomed.clear();
  Domain d = us_domain();
  MAP_domain(&d);
  PLT_set_resize_func(record_zoom);
  refreshes = 0;
  // With no refresh function set, a refresh returns -1.
  EXPECT_EQ(PLT_plot_refresh(), -1);
  PLT_set_refresh_func(60, record_refresh);
  EXPECT_EQ(PLT_get_refresh_period(), 60);
  Grefresh_CB timer = nullptr;  // the window's timer calls the plot layer
  EXPECT_EQ(gget_refresh(&timer), 60);
  EXPECT_EQ(timer, &PLT_plot_refresh);
  // Only the "size" event resizes; a button press returns -1.
  EXPECT_EQ(PLT_plot_resize("B1-P", 0, 0), -1);
  PLT_plot_resize("size", 0, 0);
  timer();
  EXPECT_EQ(refreshes, 1);
  ASSERT_EQ(zoomed.size(), 1u);
  // A null function clears the refresh timer, so the reported period becomes 0.
  PLT_set_refresh_func(60, nullptr);
  EXPECT_EQ(gget_refresh(&timer), 0);
  EXPECT_EQ(DOM_comp(&zoomed[0], &d), 1);
}

TEST_F(Plt, LocationPrintout) {
  Domain d = latlon_domain(40, -100, 81, 41, 1.0f);
  MAP_domain(&d);
  CTY_data s;
  CTY_data_init(&s);
  snprintf(s.id, sizeof s.id, "KDEN");
  s.lat = 39.87f;
  s.lon = -104.67f;
  CTY_add_loc(&s);
  MESS_set_str("print");
  float x, y;
  MAP_tran(40.0f, -104.5f, &x, &y);
  testing::internal::CaptureStdout();
  EXPECT_EQ(PLT_print_values("v-Alt", x, y), 0);
  // Without Alt the same key prints nothing and returns -1.
  EXPECT_EQ(PLT_print_values("v", x, y), -1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Lat:  40.00 Lon: -104.50 XY:"), std::string::npos) << out;
  EXPECT_NE(out.find("Id: KDEN Lat:  39.87 Lon: -104.67"), std::string::npos) << out;

  CTY_data found;
  EXPECT_EQ(CTY_search_loc(39.87f, -104.67f, &found), 1);  // the very cell
  // The search reaches 39.87 − 35.0 = 4.87 degrees south of KDEN, but not 39.87 − 34.9 = 4.97.
  EXPECT_EQ(CTY_search_loc(35.0f, -104.67f, &found), 1);   // 4.9 degrees away
  EXPECT_EQ(CTY_search_loc(34.9f, -104.67f, &found), 0);   // beyond the rings
}

}  // namespace
