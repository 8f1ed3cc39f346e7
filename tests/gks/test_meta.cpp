// Text metafiles: the records written by the metafile workstation, their
// replay onto PostScript, and damaged files.
#include <gtest/gtest.h>

#include <algorithm>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>
#include <string>
#include <vector>

#include "base/mess.h"
#include "base/resrc.h"
#include "gks/gks.h"
#include "gks/gks_evnt.h"
#include "gks/gks_meta.h"
#include "gks/x11_test_util.h"
#include "gks/gph.h"
#include "support/test_support.h"

namespace {

class Meta : public ::testing::Test {
 protected:
  void SetUp() override {
    RES_reset();
    MESS_reset();
    MESS_set_str("warn");
    GPH_reset_state();
    gset_inverse(0);  // recorded as "INV 1" when an earlier test left it on
    for (const char* v : {"zorps_print", "PSPRINT", "zorps_param", "PSCOLOR", "zorprint",
                          "zormeta_out", "METAOUT", "zorredraw"})
      unsetenv(v);
    gopen_gks(nullptr, 0);
  }
  void TearDown() override {
    if (gchk_graphics()) gclose_ws(1);
    gclose_gks();
    GPH_reset_state();
  }
  TempDir dir;
};

// The same drawing for every workstation: transforms, lines, markers, fill,
// colours and text with its attributes.
void draw() {
  Glim win{0, 100, 0, 80};
  Glim vp{0.1f, 0.9f, 0.1f, 0.7f};
  gset_win(1, &win);
  gset_vp(1, &vp);
  gsel_norm_tran(1);
  Gcolr_rep red{1, 0, 0};
  gset_colr_rep(1, 2, &red);
  gset_line_colr_ind(2);
  gset_linewidth(2.5f);
  std::vector<Gpt> line;
  for (int i = 0; i < 9; ++i) line.push_back(Gpt{float(i) * 10.0f, float(i % 3) * 20.0f + 5.0f});
  gpolyline(int(line.size()), line.data());
  gset_marker_type(2);
  gset_marker_size(3.0f);
  std::vector<Gpt> marks;
  for (int i = 0; i < 8; ++i) marks.push_back(Gpt{float(i) * 12.0f + 4.0f, 70.0f});
  gpolymarker(int(marks.size()), marks.data());
  gset_fill_colr_ind(2);
  Gpt tri[3] = {{50, 10}, {90, 10}, {70, 40}};
  gfill_area(3, tri);
  gset_char_ht(6.0f);
  Gtext_align a;
  a.hor = GCENTER_HOR;
  a.vert = GHALF_VERT;
  gset_text_align(&a);
  Gpt at{50, 50};
  gtext(&at, "Metafile 1");
}

// The file without the lines carrying the time of writing.
std::string without_dates(const std::string& text) {
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    size_t end = nl == std::string::npos ? text.size() : nl + 1;
    std::string line = text.substr(start, end - start);
    if (line.find("CreationDate:") == std::string::npos) out += line;
    start = end;
  }
  return out;
}

TEST_F(Meta, RecordsOfEachCall) {
  const std::string mf = dir.file("a.meta");
  gset_win_title("test plot");
  ASSERT_EQ(gopen_ws(1, mf.c_str(), GWS_META), 0);
  draw();
  Gpt up{-2, 0};
  gset_char_up_vec(&up);
  Glim clr{1, 2, 3, 4};
  gclear_region(&clr);
  gmessage(1, "two\nlines");
  ASSERT_EQ(gclose_ws(1), 0);

  const std::string text = read_file(mf);
  const size_t date = text.find("#CreationDate: ");
  ASSERT_NE(date, std::string::npos);
  const size_t body = text.find('\n', date) + 1;
  EXPECT_EQ(text.substr(0, date),
            "ZORMETA\n#Title: ZOR Graphics Display: test plot\n"
            "#Creator: ZOR Metafile Processor-1.0\n");
  EXPECT_EQ(text.substr(body),
            "WIN 1 0.000000 0.000000 100.000000 80.000000\n"
            "VP 1 0.100000 0.100000 0.900000 0.700000\n"
            "TR 1\n"
            "CLR 1 2 1.000000 0.000000 0.000000\n"
            "PL_CLR 2\n"
            "PL_LW 2.500000\n"
            // Nine points: breaks after the 4th and 8th, one final newline.
            "PL 9 0.000000,5.000000 10.000000,25.000000 20.000000,45.000000 30.000000,5.000000 \n"
            "   40.000000,25.000000 50.000000,45.000000 60.000000,5.000000 70.000000,25.000000 \n"
            "   80.000000,45.000000 \n"
            "PM_TYPE 2\n"
            "PM_SIZE 3.000000\n"
            // Eight markers end with the break and no newline of their own.
            "PM 8 4.000000,70.000000 16.000000,70.000000 28.000000,70.000000 40.000000,70.000000 \n"
            "   52.000000,70.000000 64.000000,70.000000 76.000000,70.000000 88.000000,70.000000 \n"
            "   FA_CLR 2\n"
            "FA 3 50.000000,10.000000 90.000000,10.000000 70.000000,40.000000 \n"
            "TE_HGHT 6.000000\n"
            "TE_ALGN 2 3\n"
            "TE 50.000000,50.000000 Metafile 1\n"
            "TE_UP -2.000000,0.000000\n"
            "CLR_REG 1.000000 3.000000 2.000000 4.000000\n"
            "ME two lines\n");
}

// Drawing directly on PostScript and replaying the metafile of the same
// calls on PostScript give the same file.
TEST_F(Meta, ReplayOnPostScriptMatchesDirectDrawing) {
  const std::string direct = dir.file("direct.ps"), replay = dir.file("replay.ps");
  const std::string mf = dir.file("b.meta");
  ASSERT_EQ(gopen_ws(1, direct.c_str(), GWS_PS), 0);
  draw();
  gclose_ws(1);
  ASSERT_EQ(gopen_ws(1, mf.c_str(), GWS_META), 0);
  draw();
  gclose_ws(1);
  ASSERT_EQ(gopen_ws(1, replay.c_str(), GWS_PS), 0);
  EXPECT_EQ(gread_metafile(mf.c_str()), 0);
  gclose_ws(1);
  const std::string a = without_dates(read_file(direct)), b = without_dates(read_file(replay));
  EXPECT_NE(a.find("Metafile 1"), std::string::npos);
  EXPECT_EQ(a, b);
}

// A drawing made with inverted colours (black labels on a white page) says
// so; replayed where colours are not inverted, its black lines and text
// come out white, other colours as they were.
TEST_F(Meta, InvertedDrawingReplayedOnABlackBackground) {
  const std::string mf = dir.file("inv.meta"), out = dir.file("inv.out");
  gset_inverse(1);
  ASSERT_EQ(gopen_ws(1, mf.c_str(), GWS_META), 0);
  const Gcolr_rep black{0, 0, 0}, white{1, 1, 1}, red{1, 0, 0};
  gset_colr_rep(1, 3, &black);
  gset_colr_rep(1, 4, &white);
  gset_colr_rep(1, 5, &red);
  Gpt pts[2] = {{0.1f, 0.1f}, {0.5f, 0.5f}};
  gset_line_colr_ind(3);
  gpolyline(2, pts);
  gset_text_colr_ind(5);
  gtext(&pts[0], "red");
  gclose_ws(1);
  gset_inverse(0);
  const std::string text = read_file(mf);
  EXPECT_NE(text.find("\nINV 1\n"), std::string::npos) << text;

  ASSERT_EQ(gopen_ws(1, out.c_str(), GWS_META), 0);
  EXPECT_EQ(gread_metafile(mf.c_str()), 0);
  gclose_ws(1);
  const std::string replayed = read_file(out);
  EXPECT_NE(replayed.find("PL_CLR 4\n"), std::string::npos) << replayed;
  EXPECT_NE(replayed.find("TE_CLR 5\n"), std::string::npos) << replayed;
  EXPECT_EQ(replayed.find("INV 1"), std::string::npos) << replayed;
}

// Hand-written records: long text is cut, a colour of another workstation
// lands on workstation 1, the first line is not lost when it is a record,
// and unknown words skip their line.
TEST_F(Meta, ReplayOfHandWrittenRecords) {
  const std::string mf = dir.file("c.meta"), out = dir.file("c.meta.out");
  const std::string long_text(130, 'x');
  write_file(mf,
             "WIN 1 0 0 10 10\n"
             "TR 1\r\n"
             "SEG_CR 4 whatever follows\n"
             "CLR 7 3 0.5 0.25 1\n"
             "PL_CLR 3\n"
             "PL 2 1,1 9,9\n"
             "TE 2,3   " + long_text + "\n");
  ASSERT_EQ(gopen_ws(1, out.c_str(), GWS_META), 0);
  EXPECT_EQ(gread_metafile(mf.c_str()), 0);
  gclose_ws(1);
  const std::string text = read_file(out);
  EXPECT_NE(text.find("WIN 1 0.000000 0.000000 10.000000 10.000000\nTR 1\n"
                      "CLR 1 3 0.500000 0.250000 1.000000\nPL_CLR 3\n"
                      "PL 2 1.000000,1.000000 9.000000,9.000000 \n"
                      "TE 2.000000,3.000000 " + std::string(100, 'x') + "\n"),
            std::string::npos)
      << text;
}

// Damaged files: a clear message, no crash, and the good records around
// the bad one are still replayed.
TEST_F(Meta, BadFilesAreReported) {
  const std::string out = dir.file("d.meta");
  ASSERT_EQ(gopen_ws(1, out.c_str(), GWS_META), 0);

  testing::internal::CaptureStderr();
  EXPECT_EQ(gread_metafile(dir.file("missing.meta").c_str()), -1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("gread_metafile: Unable to open image file: " + dir.file("missing.meta")),
            std::string::npos)
      << err;
  testing::internal::CaptureStderr();
  EXPECT_EQ(gread_metafile(dir.path().c_str()), -1);
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("gread_metafile: Unable to open image file: " + dir.path()), std::string::npos)
      << err;

  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"ZORMETA\nPL 5 1,1 2,2", "bad PL record at line 2"},            // truncated points
      {"ZORMETA\nPM 2000000000 1,1\n", "bad PM record at line 2"},     // absurd count
      {"ZORMETA\nFA -3 1,1\n", "bad FA record at line 2"},             // negative count
      {"ZORMETA\nPL_CLR red\nTR 1\n", "bad PL_CLR record at line 2"},  // not a number
      {"ZORMETA\nWIN 1 0 0 nan 1\n", "bad WIN record at line 2"},      // not finite
      {"ZORMETA\nTE\n", "bad TE record"},                             // cut after the keyword
  };
  for (const Case& c : cases) {
    const std::string mf = dir.file("bad.meta");
    write_file(mf, c.text);
    testing::internal::CaptureStderr();
    EXPECT_EQ(gread_metafile(mf.c_str()), 0);
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(std::string("gread_metafile: ") + c.message), std::string::npos)
        << c.text << "\n" << err;
  }
  gclose_ws(1);
  // The valid record after the bad one was still replayed.
  EXPECT_NE(read_file(out).find("TR 1\n"), std::string::npos);
}

TEST_F(Meta, FuzzedFilesReplayWithoutCrash) {
  const std::string mf = dir.file("e.meta"), seed_file = dir.file("seed.meta");
  ASSERT_EQ(gopen_ws(1, seed_file.c_str(), GWS_META), 0);
  draw();
  gclose_ws(1);
  const std::string seed = read_file(seed_file);
  ASSERT_EQ(gopen_ws(1, dir.file("fuzz.ps").c_str(), GWS_PS), 0);
  MESS_set_str("none");
  std::mt19937 rng(1234);
  const char alphabet[] = "0123456789.,- \nPLMFATEX_e";
  for (int round = 0; round < 300; ++round) {
    std::string t = seed;
    const int edits = 1 + int(rng() % 8);
    for (int k = 0; k < edits && !t.empty(); ++k) {
      size_t pos = rng() % t.size();
      switch (rng() % 3) {
        case 0:
          t[pos] = alphabet[rng() % (sizeof alphabet - 1)];
          break;
        case 1:
          t.erase(pos, 1 + rng() % 20);
          break;
        default:
          t.resize(pos);
          break;
      }
    }
    write_file(mf, t);
    EXPECT_EQ(gread_metafile(mf.c_str()), 0);
  }
  gclose_ws(1);
}

TEST_F(Meta, MetafileOptionsAndOpenFailure) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(gopen_ws(1, (dir.path() + "/no/such/dir.meta").c_str(), GWS_META), -1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("unable to open metafile"), std::string::npos) << err;
  EXPECT_FALSE(gchk_graphics());

  // The name from the environment, and the drawing surface of 10 x 8 inches.
  const std::string named = dir.file("env.meta");
  setenv("zormeta_out", named.c_str(), 1);
  ASSERT_EQ(gopen_ws(1, "", GWS_META), 0);
  int w = 0, h = 0;
  gget_win_size(&w, &h);
  EXPECT_EQ(w, 1000);
  EXPECT_EQ(h, 800);
  gclose_ws(1);
  unsetenv("zormeta_out");
  EXPECT_EQ(read_file(named).substr(0, 8), "ZORMETA\n");

  // The geometry setting in whole inches, or a panel.
  struct Geo {
    const char* g;
    int w, h, x, y;
  };
  for (const Geo& c : {Geo{"8x6+1+2", 800, 600, 100, 200}, Geo{"3x4", 300, 400, 0, 0},
                       Geo{"+2+1", 1000, 800, 200, 100}, Geo{"0x0", 1000, 800, 0, 0}}) {
    RES_put("geometry", c.g);
    ASSERT_EQ(gopen_ws(1, dir.file("geo.meta").c_str(), GWS_META), 0);
    int gx = -1, gy = -1;
    gget_win_size(&w, &h);
    gget_win_offset(&gx, &gy);
    EXPECT_EQ(w, c.w) << c.g;
    EXPECT_EQ(h, c.h) << c.g;
    EXPECT_EQ(gx, c.x) << c.g;
    EXPECT_EQ(gy, c.y) << c.g;
    gclose_ws(1);
  }
}

// One element of a binary CGM file as ISO 8632-3 frames it: a header word
// of class, id and parameter length (31 = the length follows in the next
// word), the parameters, and a pad byte after an odd length.
struct CgmElement {
  int cls, id;
  std::string param;
};

std::vector<CgmElement> cgm_elements(const std::string& bytes) {
  std::vector<CgmElement> out;
  auto word = [&](size_t at) { return (uint8_t(bytes[at]) << 8) | uint8_t(bytes[at + 1]); };
  size_t at = 0;
  while (at + 2 <= bytes.size()) {
    const int head = word(at);
    at += 2;
    size_t len = size_t(head & 31);
    if (len == 31) {
      if (at + 2 > bytes.size()) break;
      len = size_t(word(at) & 0x7fff);
      at += 2;
    }
    if (at + len > bytes.size()) {
      ADD_FAILURE() << "element runs past the end at byte " << at;
      break;
    }
    out.push_back({head >> 12, (head >> 5) & 127, bytes.substr(at, len)});
    at += len + (len % 2);
  }
  EXPECT_EQ(at, bytes.size());
  return out;
}

int cgm_word(const std::string& p, size_t i) {
  return int(int16_t(uint16_t((uint8_t(p[2 * i]) << 8) | uint8_t(p[2 * i + 1]))));
}

// A CGM metafile in the element order of ISO 8632: BEGIN METAFILE, the
// metafile descriptor, BEGIN PICTURE, VDC EXTENT in the picture descriptor,
// BEGIN PICTURE BODY, clip rectangles and polylines in print units, END
// PICTURE, END METAFILE last. The declared extent holds every point drawn
// and is the page the drawing uses.
TEST_F(Meta, CgmMetafile) {
  const std::string cgm = dir.file("x.cgm");
  ASSERT_EQ(gopen_ws(1, (cgm + ",cgm").c_str(), GWS_META), 0);
  Glim win{0, 100, 0, 80};
  Glim vp{0.0f, 1.0f, 0.0f, 0.8f};
  gset_ws_win(1, &vp);  // the whole page, as the drawing layer sets it
  gset_win(1, &win);
  gset_vp(1, &vp);
  gsel_norm_tran(1);
  const Glim c = gget_print_clip();
  // The corners of the whole surface and a point inside.
  Gpt pts[4] = {{0, 0}, {100, 80}, {50, 60}, {90, 5}};
  std::vector<int> coords;
  for (const Gpt& p : pts) {
    coords.push_back(int(xW_ps(p.x)));
    coords.push_back(int(yW_ps(p.y)));
  }
  gset_line_colr_ind(1);
  gset_linetype(2);
  gpolyline(4, pts);
  gpolymarker(3, pts);
  gfill_area(3, pts);
  Gpt at{5, 5};
  gtext(&at, "no text in CGM");
  ASSERT_EQ(gclose_ws(1), 0);

  const std::vector<CgmElement> e = cgm_elements(read_file(cgm));
  std::vector<std::pair<int, int>> kinds;
  for (const CgmElement& x : e) kinds.emplace_back(x.cls, x.id);
  const std::vector<std::pair<int, int>> expected = {
      {0, 1},                          // BEGIN METAFILE
      {1, 1}, {1, 2}, {1, 11}, {1, 9},  // VERSION, DESCRIPTION, ELEMENT LIST, MAX COLOUR INDEX
      {0, 3},                          // BEGIN PICTURE
      {2, 6},                          // VDC EXTENT
      {0, 4},                          // BEGIN PICTURE BODY
      {3, 5}, {3, 5}, {3, 5},          // clips: at opening, new page window, transform 1
      {4, 1},                          // the polyline, nothing for markers, fills, text
      {0, 5},                          // END PICTURE
      {0, 2}};                         // END METAFILE
  ASSERT_EQ(kinds, expected);
  EXPECT_EQ(e[0].param, std::string(1, '\0'));  // an empty metafile name
  EXPECT_EQ(e[1].param, std::string("\x00\x01", 2));
  EXPECT_EQ(e[2].param, "\x0aZORCGM-1.0");
  EXPECT_EQ(e[3].param, std::string("\x00\x01\xff\xff\x00\x01", 6));
  EXPECT_EQ(e[4].param, "\xff");
  // The 10 x 8 inch surface in hundredths.
  ASSERT_EQ(e[6].param.size(), 8u);
  const int x0 = cgm_word(e[6].param, 0), y0 = cgm_word(e[6].param, 1);
  const int x1 = cgm_word(e[6].param, 2), y1 = cgm_word(e[6].param, 3);
  EXPECT_EQ(x0, 0);
  EXPECT_EQ(y0, 0);
  EXPECT_EQ(x1, 1000);
  EXPECT_EQ(y1, 800);
  const std::string& clip = e[10].param;
  EXPECT_EQ(cgm_word(clip, 0), int(c.x_min));
  EXPECT_EQ(cgm_word(clip, 1), int(c.y_min));
  EXPECT_EQ(cgm_word(clip, 2), int(c.x_max));
  EXPECT_EQ(cgm_word(clip, 3), int(c.y_max));
  const std::string& pl = e[11].param;
  ASSERT_EQ(pl.size(), coords.size() * 2);
  for (size_t i = 0; i < coords.size(); ++i) {
    EXPECT_EQ(cgm_word(pl, i), coords[i]) << i;
    const bool is_x = i % 2 == 0;
    EXPECT_GE(cgm_word(pl, i), is_x ? x0 : y0) << i;
    EXPECT_LE(cgm_word(pl, i), is_x ? x1 : y1) << i;
  }
  // The far corner of the surface is the far corner of the extent.
  EXPECT_GE(coords[2], x1 - 2);
  EXPECT_GE(coords[3], y1 - 2);

  // A polyline too long for one element is cut into two sharing a point.
  const std::string big = dir.file("big.cgm");
  ASSERT_EQ(gopen_ws(1, (big + ",cgm").c_str(), GWS_META), 0);
  std::vector<Gpt> many(10000);
  for (size_t i = 0; i < many.size(); ++i) many[i] = Gpt{float(i % 100) / 100.0f, 0.5f};
  gpolyline(int(many.size()), many.data());
  gclose_ws(1);
  const std::vector<CgmElement> b = cgm_elements(read_file(big));
  ASSERT_EQ(b.size(), 13u);
  EXPECT_EQ(b[9].param.size(), 8191u * 4);
  EXPECT_EQ(b[10].param.size(), 1810u * 4);
  EXPECT_EQ(b[9].param.substr(8190 * 4), b[10].param.substr(0, 4));
}

// Appending ("+name") to a binary metafile: the new picture joins the
// existing one inside a single BEGIN/END METAFILE; a missing file starts a
// new metafile; a file that is no complete metafile of this kind is refused
// and left as it was.
TEST_F(Meta, CgmAppendKeepsOneMetafile) {
  const std::string cgm = dir.file("two.cgm");
  Gpt pts[2] = {{0.1f, 0.1f}, {0.9f, 0.9f}};
  for (const std::string& name : {"+" + cgm, "+" + cgm}) {
    ASSERT_EQ(gopen_ws(1, (name + ",cgm").c_str(), GWS_META), 0);
    gpolyline(2, pts);
    ASSERT_EQ(gclose_ws(1), 0);
  }
  std::vector<std::pair<int, int>> kinds;
  for (const CgmElement& x : cgm_elements(read_file(cgm))) kinds.emplace_back(x.cls, x.id);
  auto count = [&](int cls, int id) { return std::count(kinds.begin(), kinds.end(), std::make_pair(cls, id)); };
  ASSERT_GE(kinds.size(), 4u);
  EXPECT_EQ(kinds.front(), std::make_pair(0, 1));
  EXPECT_EQ(kinds.back(), std::make_pair(0, 2));
  EXPECT_EQ(count(0, 1), 1);  // BEGIN METAFILE
  EXPECT_EQ(count(0, 2), 1);  // END METAFILE
  EXPECT_EQ(count(1, 2), 1);  // one metafile description
  EXPECT_EQ(count(0, 3), 2);  // BEGIN PICTURE
  EXPECT_EQ(count(0, 4), 2);  // BEGIN PICTURE BODY
  EXPECT_EQ(count(0, 5), 2);  // END PICTURE
  EXPECT_EQ(count(4, 1), 2);  // the two polylines
  // Every picture opens after the previous one closed.
  int open = 0;
  for (const auto& k : kinds) {
    if (k == std::make_pair(0, 3)) {
      EXPECT_EQ(open++, 0);
    } else if (k == std::make_pair(0, 5)) {
      EXPECT_EQ(--open, 0);
    }
  }

  const std::string other = dir.file("other.cgm");
  write_file(other, "not a metafile");
  testing::internal::CaptureStderr();
  EXPECT_NE(gopen_ws(1, ("+" + other + ",cgm").c_str(), GWS_META), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("is not a complete binary metafile: not appended"), std::string::npos) << err;
  EXPECT_EQ(read_file(other), "not a metafile");
}

// The redraw list written on request has no header; an empty list is
// reported and writes nothing.
TEST_F(Meta, RedrawListAsMetafile) {
  const std::string out = dir.file("redraw.meta");
  setenv("METAOUT", out.c_str(), 1);
  const int old_redraw = gset_redraw(1);
  gclear_objs();
  testing::internal::CaptureStderr();
  EXPECT_EQ(gobj_print_meta(), -1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("gobj_print_meta: No redraw data to make metafile from"), std::string::npos)
      << err;
  EXPECT_FALSE(file_exists(out));

  Glim win{0, 10, 0, 10};
  gnew_obj(GOBJ_WIN, 1, sizeof win, &win);
  gnew_obj(GOBJ_TRAN, 1, 0, nullptr);
  Gpt pts[2] = {{1, 2}, {3, 4}};
  gnew_obj(GOBJ_PL, 2, sizeof pts, pts);
  float h = 0.5f;
  gnew_obj(GOBJ_TE_HEIGHT, 1, sizeof h, &h);
  Gfontprec f;
  f.font = 3;
  gnew_obj(GOBJ_TE_FONT, 1, sizeof f, &f);
  EXPECT_EQ(gobj_print_meta(), 0);
  gclear_objs();
  gset_redraw(old_redraw);
  unsetenv("METAOUT");
  EXPECT_EQ(read_file(out),
            "WIN 1 0.000000 0.000000 10.000000 10.000000\nTR 1\n"
            "PL 2 1.000000,2.000000 3.000000,4.000000 \n"
            "TE_HGHT 0.500000\nTE_FNT 3 2\n");
}

// Alt+m on the window writes what was drawn there as a metafile.
TEST_F(X11Test, AltMWritesTheWindowAsAMetafile) {
  XT_REQUIRE_X();
  TempDir dir;
  const std::string out = dir.file("window.meta");
  setenv("METAOUT", out.c_str(), 1);
  // A print workstation opened earlier in this process switched recording off.
  const int old_redraw = gset_redraw(1);
  xt_open();
  gcheck_event();
  Gpt pts[2] = {{10, 10}, {60, 40}};
  gset_line_colr_ind(XT_RED);
  gpolyline(2, pts);
  gset_input_mode(1);

  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  XEvent ev = {};
  ev.xkey.type = KeyPress;
  ev.xkey.display = d;
  ev.xkey.send_event = True;
  ev.xkey.window = gget_root_window();
  ev.xkey.root = DefaultRootWindow(d);
  ev.xkey.state = Mod1Mask;
  ev.xkey.keycode = XKeysymToKeycode(d, XK_m);
  ev.xkey.same_screen = True;
  XSendEvent(d, gget_root_window(), True, KeyPressMask, &ev);
  XSync(d, False);
  XCloseDisplay(d);
  for (int i = 0; i < 300 && !file_exists(out); ++i) {
    XSync(gget_display(), False);
    gcheck_event();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  gset_input_mode(0);
  xt_close();
  gset_redraw(old_redraw);
  unsetenv("METAOUT");
  const std::string text = read_file(out);
  EXPECT_NE(text.find("PL_CLR 2\nPL 2 10.000000,10.000000 60.000000,40.000000 \n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("ZORMETA"), std::string::npos);
}

}  // namespace
