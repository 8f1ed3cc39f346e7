// Station models over a polar stereographic map of the US: position, barb
// direction and texts checked on the rendered page; decluttering and zoom
// on the real bulletin sample; column tables, the words of "rf:" entries
// and bad station data files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/cty_read.h"
#include "base/cty_tool.h"
#include "base/date.h"
#include "base/mess.h"
#include "geo/maptran.h"
#include "gks/gks.h"
#include "plot/map.h"
#include "plot/map_test_util.h"
#include "plot/plt_labl.h"
#include "plot/rawfile.h"
#include "plot/stn_plot.h"

namespace {

const std::string kSample = std::string(SAT_TEST_DATA) + "/metar/2020010600_sao.wmo";

class StationModel : public PlotTest {
 protected:
  void SetUp() override {
    PlotTest::SetUp();
    gset_font_drop(0);  // other tests leave drop shadows on
    STN_set_hours(1.0f);
    STN_set_units('F');
  }
  void TearDown() override {
    STN_set_hours(1.0f);
    STN_set_units('F');
    PlotTest::TearDown();
  }

  // World position of a station of the station file.
  void station_xy(const char* id, float* x, float* y) {
    CTY_data s;
    ASSERT_EQ(RAW_find_station(id, &s), 1) << id;
    ASSERT_EQ(MAP_tran(s.lat, s.lon, x, y), 1);
  }

  // Non-white pixels of the page near the world points from the station
  // (x, y) in world direction (ux, uy), at distances d0..d1 and within
  // `half` of the line.
  int ink_along(const Raster& r, float x, float y, float ux, float uy, float d0, float d1, float half,
                int dpi) const {
    int n = 0;
    for (int i = 0; i <= 40; ++i) {
      const float d = d0 + (d1 - d0) * float(i) / 40.0f;
      for (float s : {-half, 0.0f, half}) {
        int c = 0, w = 0;
        page_pixel(x + ux * d - uy * s, y + uy * d + ux * s, dpi, &c, &w);
        bool ink = false;
        for (int dc = -1; dc <= 1; ++dc)
          for (int dr = -1; dr <= 1; ++dr)
            if (c + dc >= 0 && w + dr >= 0 && c + dc < r.width && w + dr < r.height &&
                !r.is_white(c + dc, w + dr))
              ink = true;
        n += ink;
      }
    }
    return n;
  }
};

// Distance in pixels from (col, row) along (dc, dr) to the first pixel
// that is not white, up to `limit`.
int first_ink(const Raster& r, int col, int row, int dc, int dr, int limit) {
  for (int k = 0; k <= limit; ++k) {
    const int c = col + k * dc, w = row + k * dr;
    if (c < 0 || w < 0 || c >= r.width || w >= r.height) return limit + 1;
    if (!r.is_white(c, w)) return k;
  }
  return limit + 1;
}

TEST_F(StationModel, ModelAtTheStationBarbTowardsTheWindTexts) {
  write_file(dir.file("obs.wmo"),
             "\x01\r\r\n001 \r\r\nSAUS70 KWBC 060000\r\r\nMETAR\r\r\n"
             "KDFW 060000Z 09020KT 10SM CLR 15/05 A3000 RMK SLP219=\r\r\n"
             "KDEN 060000Z 27035KT 10SM OVC050 M05/M10 A3000=\r\r\n"
             "KORD 060000Z 00000KT 10SM FEW050 20/10 A3000=\r\r\n"
             "KMSP 060000Z 18055KT 1SM -SN BR OVC010 M10/M12 A3000=\r\r\n\x03");
  const Domain d = us_domain();
  ASSERT_EQ(d.proj, 1) << "the US region is a polar stereographic map";
  open_plot(d, {"-fp", dir.path()});
  EXPECT_EQ(MAP_process("rf:obs.wmo"), 0);
  ASSERT_EQ(STN_last_drawn().size(), 4u);

  float xf = 0, yf = 0, xd = 0, yd = 0;
  station_xy("KDFW", &xf, &yf);
  station_xy("KDEN", &xd, &yd);
  // The text height of the models, the unit of their layout.
  const float h = 0.013f * MAP_get_vert();
  const int dpi = 150;
  int col = 0, row = 0, c1 = 0, r1 = 0;
  page_pixel(xf, yf, dpi, &col, &row);
  page_pixel(xf + 0.45f * h, yf, dpi, &c1, &r1);
  const int radius = int(std::lround(std::hypot(c1 - col, r1 - row)));
  ASSERT_GE(radius, 3) << "models too small to check";

  const PsContent c = close_plot();
  Raster r;
  ASSERT_TRUE(render(dpi, &r));

  // The sky circle of KDFW is centred on the station within a pixel: the
  // ring (the shaft starts on it) lies at the same distance either way.
  const int lim = 3 * radius;
  const int e = first_ink(r, col, row, 1, 0, lim), w = first_ink(r, col, row, -1, 0, lim);
  const int n = first_ink(r, col, row, 0, -1, lim), s = first_ink(r, col, row, 0, 1, lim);
  EXPECT_LE(std::abs(e - w), 2) << e << " " << w;
  EXPECT_LE(std::abs(n - s), 2) << n << " " << s;
  EXPECT_NEAR(e, radius, 2);
  EXPECT_NEAR(n, radius, 2);

  // Wind from the east at KDFW: the shaft runs out along the local east
  // (where the projection puts a point east of the station) and not west;
  // from the west at KDEN: along the local west only.
  auto east = [&](const char* id, float x, float y, float* ux, float* uy) {
    CTY_data st;
    ASSERT_EQ(RAW_find_station(id, &st), 1);
    float x2 = 0, y2 = 0;
    ASSERT_EQ(MAP_tran(st.lat, st.lon + 0.1f, &x2, &y2), 1);
    const float n = std::hypot(x2 - x, y2 - y);
    *ux = (x2 - x) / n;
    *uy = (y2 - y) / n;
  };
  float exf = 0, eyf = 0, exd = 0, eyd = 0;
  east("KDFW", xf, yf, &exf, &eyf);
  east("KDEN", xd, yd, &exd, &eyd);
  const float from = 0.45f * h + 0.5f * h, to = 0.45f * h + 2.4f * h, band = 0.1f * h;
  EXPECT_GT(ink_along(r, xf, yf, exf, eyf, from, to, band, dpi), 60);
  EXPECT_EQ(ink_along(r, xf, yf, -exf, -eyf, from, to, band, dpi), 0);
  EXPECT_GT(ink_along(r, xd, yd, -exd, -eyd, from, to, band, dpi), 60);
  EXPECT_EQ(ink_along(r, xd, yd, exd, eyd, from, to, band, dpi), 0);

  // Temperatures in F upper left, dew points lower left, pressure upper
  // right of the station.
  auto text_at = [&](const std::string& t, float* tx, float* ty) {
    for (size_t i = 0; i < c.texts.size(); ++i) {
      if (c.texts[i] == t) {
        *tx = c.text_x[i];
        *ty = c.text_y[i];
        return true;
      }
    }
    return false;
  };
  float tx = 0, ty = 0;
  ASSERT_TRUE(text_at("59", &tx, &ty));
  EXPECT_LT(tx, xf);
  EXPECT_GT(ty, yf);
  ASSERT_TRUE(text_at("41", &tx, &ty));
  EXPECT_LT(tx, xf);
  EXPECT_LT(ty, yf);
  ASSERT_TRUE(text_at("219", &tx, &ty));
  EXPECT_GT(tx, xf);
  EXPECT_GT(ty, yf);
  for (const char* t : {"23", "14", "68", "50", "10"}) EXPECT_TRUE(text_at(t, &tx, &ty)) << t;
  // Weather symbol of KMSP (snow over mist) from the symbol font: one
  // snow star for light snow.
  EXPECT_TRUE(text_at("#", &tx, &ty));

  // Every station drawn is in the table of the location printout.
  CTY_data found;
  ASSERT_EQ(CTY_search_loc(39.9f, -104.6f, &found), 1);
  EXPECT_STREQ(found.id, "KDEN");
}

TEST_F(StationModel, CelsiusByPlotParameter) {
  write_file(dir.file("obs.wmo"), "METAR KDFW 060000Z 09020KT 10SM CLR 15/05 A3000=\n");
  open_plot(us_domain(), {"-fp", dir.path(), "-pp", "obs_units=c"});
  EXPECT_EQ(MAP_process("rf:obs.wmo:temperature+dewpoint"), 0);
  const PsContent c = close_plot();
  std::vector<std::string> texts = c.texts;
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{"15", "5"}));
  EXPECT_EQ(c.markers, 1);  // no sky circle asked for: a marker at the station
}

// The image time chooses the reports: the latest within the hour around it
// (01:00 for an image of 00:20, not 02:00), none when the image is of
// another day (a warning), the latest whatever its time with obs_hours=0.
TEST_F(StationModel, ReportsAroundTheImageTime) {
  write_file(dir.file("obs.wmo"),
             "KDFW 060000Z 09020KT 10SM CLR 15/05 A3000=\n"
             "KDFW 060100Z 09020KT 10SM CLR 16/05 A3000=\n"
             "KDFW 060200Z 09020KT 10SM CLR 17/05 A3000=\n");
  Date when;
  when.year = 2020;
  when.month = 1;
  when.day = 6;
  when.hour = 0;
  when.min = 20;
  open_plot(us_domain(), {"-fp", dir.path()});
  PLT_label_date(&when);
  EXPECT_EQ(MAP_process("rf:obs.wmo:tem"), 0);
  EXPECT_EQ(close_plot().texts, std::vector<std::string>{"61"});

  when.day = 7;
  open_plot(us_domain(), {"-fp", dir.path()});
  PLT_label_date(&when);
  testing::internal::CaptureStderr();
  // Nothing to draw is no failure of the entry.
  EXPECT_EQ(MAP_process("rf:obs.wmo:tem"), 1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("RAW_plot: No report within 1 h of the image time:"),
            std::string::npos);
  close_plot();

  open_plot(us_domain(), {"-fp", dir.path(), "-pp", "obs_hours=0"});
  PLT_label_date(&when);
  EXPECT_EQ(MAP_process("rf:obs.wmo:tem"), 0);
  EXPECT_EQ(close_plot().texts, std::vector<std::string>{"63"});
}

// Boxes of the drawn models, in PostScript units of the page.
struct PsBox {
  float x0, y0, x1, y1;
};

std::vector<PsBox> ps_boxes() {
  std::vector<PsBox> out;
  for (const STN_drawn& d : STN_last_drawn()) {
    float ax = xW_ps(d.x0), bx = xW_ps(d.x1), ay = yW_ps(d.y0), by = yW_ps(d.y1);
    out.push_back({std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)});
  }
  return out;
}

TEST_F(StationModel, NoOverlapsAndZoomingInShowsMore) {
  const Domain full = us_domain();
  open_plot(full, {"-fp", dir.path()});
  const int drawn_full = RAW_plot(kSample.c_str(), 0);
  ASSERT_GT(drawn_full, 100);
  const std::vector<STN_drawn> full_drawn = STN_last_drawn();
  const std::vector<PsBox> boxes = ps_boxes();
  close_plot();

  // No two boxes overlap...
  for (size_t i = 0; i < boxes.size(); ++i)
    for (size_t j = i + 1; j < boxes.size(); ++j)
      ASSERT_FALSE(boxes[i].x0 < boxes[j].x1 && boxes[j].x0 < boxes[i].x1 && boxes[i].y0 < boxes[j].y1 &&
                   boxes[j].y0 < boxes[i].y1)
          << full_drawn[i].id << " and " << full_drawn[j].id;
  // ...and everything drawn lies inside its station's box (within a
  // stroke's width), so boxes that do not overlap mean drawings that do not.
  std::istringstream ps(read_file(ps_path()));
  std::string line;
  int points = 0, outside = 0;
  size_t last = 0;
  bool clip = false;  // the viewport's clip path is no drawing
  while (std::getline(ps, line)) {
    if (line == "initclip") clip = true;
    if (line == "clip") clip = false;
    if (clip) continue;
    float x = 0, y = 0;
    char op[8] = "";
    if (sscanf(line.c_str(), "%f %f %7s", &x, &y, op) != 3) continue;
    if (std::string(op) != "mv" && std::string(op) != "ln") continue;
    ++points;
    // A station's drawing is written in one piece: its box is tried first.
    auto inside = [&](const PsBox& b) {
      return x >= b.x0 - 1 && x <= b.x1 + 1 && y >= b.y0 - 1 && y <= b.y1 + 1;
    };
    if (last < boxes.size() && inside(boxes[last])) continue;
    last = boxes.size();
    for (size_t k = 0; k < boxes.size() && last == boxes.size(); ++k)
      if (inside(boxes[k])) last = k;
    if (last == boxes.size()) ++outside;
  }
  EXPECT_GT(points, 1000);
  EXPECT_EQ(outside, 0);

  // Zoomed in twice on the centre: more stations in that area than the
  // full map showed there.
  Domain zoom = full;
  zoom.dx /= 2;
  zoom.dy /= 2;
  open_plot(zoom, {"-fp", dir.path()});
  MAP_limits lim;
  MAP_get_limits(&lim);
  const int drawn_zoom = RAW_plot(kSample.c_str(), 0);
  close_plot();
  int before = 0;
  for (const STN_drawn& d : full_drawn)
    if (d.x >= lim.x_min && d.x <= lim.x_max && d.y >= lim.y_min && d.y <= lim.y_max) ++before;
  EXPECT_GT(drawn_zoom, before * 3 / 2) << before;

  // The station priority limit keeps the major stations only.
  open_plot(full, {"-fp", dir.path(), "-pr", "3"});
  const int drawn_major = RAW_plot(kSample.c_str(), 0);
  for (const STN_drawn& d : STN_last_drawn()) {
    CTY_data s;
    ASSERT_EQ(RAW_find_station(d.id, &s), 1);
    EXPECT_LE(s.prior, 3) << d.id;
  }
  close_plot();
  EXPECT_GT(drawn_major, 20);
  EXPECT_LT(drawn_major, drawn_full);
}

TEST_F(StationModel, ColumnTablesAndTheirWords) {
  write_file(dir.file("obs.csv"),
             "station,lat,lon,temperature,dewpoint,wind_dir,wind_speed,pressure,colour\n"
             "KDEN,,,20,5,270,15,1013.2,red\n"
             "\"PT1\",40.0,-90.0,-5,-10,,,,\n"
             "NOWHERE,,,1,1,,,,\n"
             "KORD,,,200,M,,,,\n");
  open_plot(us_domain(), {"-fp", dir.path()});
  MESS_set_str("out3");
  testing::internal::CaptureStdout();
  EXPECT_EQ(MAP_process("rf:obs.csv"), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("STN_read_table: column not used: colour"), std::string::npos) << out;
  EXPECT_NE(out.find("station without a position: NOWHERE"), std::string::npos) << out;
  EXPECT_NE(out.find("value ignored: 200"), std::string::npos) << out;
  PsContent c = close_plot();
  std::vector<std::string> texts = c.texts;
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{"132", "14", "23", "41", "68"}));
  CTY_data s;
  ASSERT_EQ(CTY_search_loc(40.0f, -90.0f, &s), 1);
  EXPECT_STREQ(s.id, "PT1");

  open_plot(us_domain(), {"-fp", dir.path()});
  EXPECT_EQ(MAP_process("rf:obs.csv:tem"), 0);
  c = close_plot();
  texts = c.texts;
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{"23", "68"}));

  // A last part that is not a word stays part of the file name.
  open_plot(us_domain(), {"-fp", dir.path()});
  testing::internal::CaptureStderr();
  EXPECT_EQ(MAP_process("rf:obs.csv:colour"), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("obs.csv:colour"), std::string::npos);
  close_plot();

  EXPECT_EQ(STN_parse_what("model"), unsigned(STN_MODEL));
  EXPECT_EQ(STN_parse_what("WIND+temp"), unsigned(STN_WIND | STN_TEMP));
  EXPECT_EQ(STN_parse_what("wind+"), 0u);
  EXPECT_EQ(STN_parse_what("te"), 0u);
}

TEST_F(StationModel, BadStationDataFiles) {
  std::string binary(5000, '\0');
  for (size_t i = 0; i < binary.size(); ++i) binary[i] = char(i * 7919 % 251);
  write_file(dir.file("bin.dat"), binary);
  write_file(dir.file("absurd.wmo"), "KDFW 060000Z 090999KT 10SM CLR 99/95 A9999 RMK T09991999=\n");
  open_plot(us_domain(), {"-fp", dir.path()});
  testing::internal::CaptureStderr();
  EXPECT_EQ(MAP_process("rf:bin.dat"), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("RAW_plot: Not a station data file (binary data):"),
            std::string::npos);
  // Absurd values are left out: the sky circle alone.
  EXPECT_EQ(MAP_process("rf:absurd.wmo"), 0);
  const PsContent c = close_plot();
  EXPECT_TRUE(c.texts.empty()) << c.texts.front();
  ASSERT_EQ(STN_last_drawn().size(), 1u);

  open_plot(us_domain(), {"-fp", dir.path()});
  // Damaged tables and bulletins through the same entry: messages or
  // skipped rows, never a crash.
  const std::string table =
      "station,lat,lon,temperature,dewpoint,wind_dir,wind_speed,pressure,sky,weather\n"
      "KDEN,,,20,5,270,15,1013.2,4,-SHRA\n\"PT1\",40.0,-90.0,-5,-10,90,55,990,8,FG\n";
  const std::string wmo =
      "\x01\r\r\n001 \r\r\nSAUS70 KWBC 060000\r\r\nMETAR\r\r\n"
      "KDFW 060000Z 09020KT 10SM CLR 15/05 A3000 RMK SLP219=\r\r\n\x03";
  std::mt19937 rng(18);
  testing::internal::CaptureStderr();
  for (int i = 0; i < 200; ++i) {
    std::string t = i % 2 ? table : wmo;
    for (int e = 0; e < 6; ++e) t[rng() % t.size()] = char(rng());
    write_file(dir.file("damaged.txt"), t);
    EXPECT_GE(RAW_plot_what(dir.file("damaged.txt").c_str(), STN_MODEL | STN_VIS | STN_ID, 0), -1);
  }
  testing::internal::GetCapturedStderr();
  close_plot();
}

}  // namespace
