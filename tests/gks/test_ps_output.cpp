// PostScript files as written: Encapsulated bounding boxes, appended pages,
// spooling to a command, options, operator caching, image sample layout,
// and unwritable outputs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/mess.h"
#include "base/resrc.h"
#include "gks/gks.h"
#include "gks/gks_dev.h"
#include "gks/gks_ps.h"
#include "gks/gks_test_util.h"
#include "gks/gph.h"
#include "image/img_tool.h"
#include "support/test_support.h"

namespace {

// Splits text at each newline and keeps only newline-terminated pieces, so text after the last
// newline is dropped and an empty string gives no lines; "a\nb" gives just {"a"}.
std::vector<std::string> parse_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', start)) {
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

// Counts overlapping matches too, since each search restarts one character past the last hit: "aa"
// occurs twice in "aaa".
size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

class PsOutput : public ::testing::Test {
 protected:
  // Each test starts from reset resources, messages and drawing-layer state, and with the listed
  // environment variables unset, so page options come only from the connection text each test
  // passes.
  void SetUp() override {
    RES_reset();
    MESS_reset();
    MESS_set_str("warn");
    GPH_reset_state();
    for (const char* v : {"zorps_print", "PSPRINT", "zorps_param", "PSCOLOR", "zorprint",
                          "zorps_geometry", "PSGEOMETRY"})
      unsetenv(v);
    // The graphics system must be open before any workstation; TearDown closes it again.
    gopen_gks(nullptr, 0);
  }
  void TearDown() override {
    // Closes workstation 1 only if it is still open, so a test that stops at a failed assertion
    // leaves nothing open for the next one.
    if (gchk_graphics()) gclose_ws(1);
    gclose_gks();
    GPH_reset_state();
  }
  // Opens a PostScript workstation whose transform 2 maps world coordinates
  // to the points of the drawing surface.
  int open(const std::string& conn) {
    // Returns -1 without setting transforms or colours when the workstation cannot be opened.
    if (gopen_ws(1, conn.c_str(), GWS_PS) != 0) return -1;
    int w, h;
    gget_win_size(&w, &h);
    // Scaling by the longer side minus one makes world units equal surface points: on the default
    // 756 x 576 page s is 755, the workstation window is 0..1 by 0..575/755, and the world is
    // 0..755 by 0..575.
    const float s = float(std::max(w, h) - 1);
    Glim ws{0, float(w - 1) / s, 0, float(h - 1) / s};
    gset_ws_win(1, &ws);
    gset_vp(2, &ws);
    Glim world{0, float(w - 1), 0, float(h - 1)};
    gset_win(2, &world);
    gsel_norm_tran(2);
    // Colour indices 0 to 3 are white, black, red and blue; the tests draw with 1, 2 and 3.
    Gcolr_rep white{1, 1, 1}, black{0, 0, 0}, red{1, 0, 0}, blue{0, 0, 1};
    gset_colr_rep(1, 0, &white);
    gset_colr_rep(1, 1, &black);
    gset_colr_rep(1, 2, &red);
    gset_colr_rep(1, 3, &blue);
    return 0;
  }
  void fill(int color, float x0, float y0, float x1, float y1) {
    gset_fill_colr_ind(color);
    Gpt p[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    gfill_area(4, p);
  }
  TempDir dir;
};

// One Encapsulated case: the options added to the file name, the expected bounding box, and the
// size of the picture when cropped to that box.
struct EpsCase {
  const char* options;
  int bbox[4];  // expected llx lly urx ury
  int png_w, png_h;
};

TEST_F(PsOutput, EpsBoundingBoxHoldsWhatIsDrawn) {
  // A 100 x 30 point fill at (100, 50): upright in portrait; turned a
  // quarter on the page in landscape (page x = 612 - y, page y = x).
  const EpsCase cases[] = {
      {",eps,port", {100, 50, 200, 80}, 100, 30},
      {",eps", {532, 100, 562, 200}, 30, 100},
      {",eps,port,scale=0.5", {50, 25, 100, 40}, 50, 15},
  };
  for (const EpsCase& c : cases) {
    SCOPED_TRACE(c.options);
    const std::string ps = dir.file("pic.eps");
    ASSERT_EQ(open(ps + c.options), 0);
    fill(2, 100, 50, 200, 80);
    ASSERT_EQ(gclose_ws(1), 0);
    std::string text = read_file(ps);
    EXPECT_EQ(text.rfind("%!PS-Adobe-3.0 EPSF-3.0\n", 0), 0u);
    int b[4] = {0, 0, 0, 0};
    size_t at = text.find("%%BoundingBox:");
    ASSERT_NE(at, std::string::npos);
    // The doubled percent signs in the format match the literal "%%" that begins the comment line.
    ASSERT_EQ(sscanf(text.c_str() + at, "%%%%BoundingBox: %d %d %d %d", &b[0], &b[1], &b[2], &b[3]), 4);
    // Allows one point of rounding on each edge.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(b[i], c.bbox[i], 1) << i;
    EXPECT_EQ(count(text, "%%BoundingBox"), 1u);
    // Encapsulated output leaves out the dictionary and save object that a full page file writes.
    EXPECT_EQ(text.find("30 dict begin"), std::string::npos);
    EXPECT_EQ(text.find("saveobj"), std::string::npos);

    // Cropped to its box the picture is the fill and nothing else.
    std::string err;
    const std::string png = dir.file("pic.png");
    // The cropped render's size must equal the box's size: 100 x 30 upright, 30 x 100 turned, 50 x
    // 15 at half scale.
    ASSERT_EQ(render_ps(ps, png, true, "png16m", &err), 0) << err;
    Raster r;
    ASSERT_TRUE(read_png(png, r));
    EXPECT_NEAR(r.width, c.png_w, 2);
    EXPECT_NEAR(r.height, c.png_h, 2);
    // Grey PostScript: red prints at its grey level.
    EXPECT_NEAR(grey_at(r, r.width / 2, r.height / 2), 85, 10);
    // Corner samples one pixel in show the crop holds no border of paper.
    EXPECT_NEAR(grey_at(r, 1, 1), 85, 10);
    EXPECT_NEAR(grey_at(r, r.width - 2, r.height - 2), 85, 10);
  }
}

TEST_F(PsOutput, EmptyEpsHasAnEmptyBox) {
  const std::string ps = dir.file("empty.eps");
  ASSERT_EQ(open(ps + ",eps"), 0);
  ASSERT_EQ(gclose_ws(1), 0);
  // With nothing drawn the box is all zeros.
  EXPECT_NE(read_file(ps).find("%%BoundingBox: 0 0 0 0\n"), std::string::npos);
}

TEST_F(PsOutput, AppendedPlotsMakeAValidMultiPageFile) {
  const std::string ps = dir.file("pages.ps");
  ASSERT_EQ(open(ps + ",color"), 0);
  fill(2, 100, 100, 200, 200);
  ASSERT_EQ(gclose_ws(1), 0);
  // The leading "+" appends a page to the existing file instead of starting a new one.
  ASSERT_EQ(open("+" + ps + ",color"), 0);
  fill(3, 300, 300, 400, 400);
  ASSERT_EQ(gclose_ws(1), 0);
  // Even a page with nothing drawn adds a page of its own.
  ASSERT_EQ(open("+" + ps + ",color"), 0);
  ASSERT_EQ(gclose_ws(1), 0);

  const std::string text = read_file(ps);
  // Three plots but one header and three page ends, so the appended pages join the first into one
  // document.
  EXPECT_EQ(count(text, "%!PS-Adobe"), 1u);
  EXPECT_EQ(count(text, "showpage"), 3u);

  std::string err;
  // The %d in the output name makes the renderer write one picture per page.
  ASSERT_EQ(render_ps(ps, dir.file("page%d.png"), false, "png16m", &err), 0) << err;
  EXPECT_EQ(err.find("Error"), std::string::npos) << err;
  Raster p1, p2, p3;
  ASSERT_TRUE(read_png(dir.file("page1.png"), p1));
  ASSERT_TRUE(read_png(dir.file("page2.png"), p2));
  ASSERT_TRUE(read_png(dir.file("page3.png"), p3));
  // Landscape page pixel of surface point (x, y): column 594 - y, row 774 - x.
  auto px = [](const Raster& r, float x, float y, int* red, int* g, int* b) {
    // For surface point (150, 150) this reads column 444, row 624.
    rgb_at(r, int(594 - y), int(774 - x), red, g, b);
  };
  int r, g, b;
  px(p1, 150, 150, &r, &g, &b);
  EXPECT_TRUE(r > 200 && g < 50 && b < 50);
  px(p1, 350, 350, &r, &g, &b);
  // Each page shows only its own fill: the first page is white where the second page's fill lies,
  // and the reverse.
  EXPECT_TRUE(r > 240 && g > 240 && b > 240);
  px(p2, 350, 350, &r, &g, &b);
  EXPECT_TRUE(r < 50 && g < 50 && b > 200);
  px(p2, 150, 150, &r, &g, &b);
  EXPECT_TRUE(r > 240 && g > 240 && b > 240);
  px(p3, 150, 150, &r, &g, &b);
  EXPECT_TRUE(r > 240 && g > 240 && b > 240);
}

TEST_F(PsOutput, AppendingToAMissingFileStartsANewOne) {
  const std::string ps = dir.file("new.ps");
  // Appending to a file that does not yet exist writes a full header, the same as a new file.
  ASSERT_EQ(open("+" + ps), 0);
  ASSERT_EQ(gclose_ws(1), 0);
  EXPECT_EQ(read_file(ps).rfind("%!PS-Adobe-1.0\n", 0), 0u);
}

TEST_F(PsOutput, PipeOutputReachesTheCommand) {
  const std::string out = dir.file("spooled.ps");
  // A leading "|" sends the output to a shell command; the path is quoted for the shell.
  ASSERT_EQ(open("|cat > '" + out + "'"), 0);
  fill(1, 10, 10, 20, 20);
  ASSERT_EQ(gclose_ws(1), 0);
  const std::string text = read_file(out);
  EXPECT_EQ(text.rfind("%!PS-Adobe-1.0\n", 0), 0u);
  EXPECT_NE(text.find("%%FA:4\n"), std::string::npos);
  EXPECT_NE(text.find("showpage\n"), std::string::npos);

  // A command that fails is reported at close.
  ASSERT_EQ(open("|exit 3"), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(gclose_ws(1), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("gps_close_file: "), std::string::npos);
}

TEST_F(PsOutput, UnwritableOutputFailsWithAMessage) {
  testing::internal::CaptureStderr();
  // A file in a missing directory fails at open, with a message naming both the failure and the
  // system error for the path.
  EXPECT_EQ(gopen_ws(1, "/nonexistent-dir/sub/plot.ps", GWS_PS), -1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("gopen_ws: unable to open postscript file\n"), std::string::npos) << err;
  EXPECT_NE(err.find("/nonexistent-dir/sub/plot.ps: No such file or directory"), std::string::npos) << err;
  // No workstation stays open after the failure, so closing it again also fails.
  EXPECT_EQ(gchk_graphics(), 0);
  EXPECT_EQ(gclose_ws(1), -1);
}

TEST_F(PsOutput, DrawingLayerEndsTheProgramWhenTheOutputCannotBeOpened) {
  auto begin = [] {
    int ws = 1, type = GWS_PS;
    GPH_begin(&ws, "/nonexistent-dir/plot.ps", &type);
  };
  // The drawing layer does not return on this failure: the death test expects the process to exit
  // with status 4 and the message on its error output.
  EXPECT_EXIT(begin(), ::testing::ExitedWithCode(4), "GPH_begin: Error opening workstation");
}

TEST_F(PsOutput, DefaultPageIsLandscapeLetter) {
  const std::string ps = dir.file("d.ps");
  ASSERT_EQ(open(ps), 0);
  int w, h, x, y;
  gget_win_size(&w, &h);
  gget_win_offset(&x, &y);
  // Landscape letter gives a 756 x 576 point surface at offset 0, 0.
  EXPECT_EQ(w, 756);
  EXPECT_EQ(h, 576);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  ASSERT_EQ(gclose_ws(1), 0);
  const std::string text = read_file(ps);
  // A full page wraps the plot in its own dictionary and a save object, restored before the page
  // is shown.
  EXPECT_NE(text.find("30 dict begin\n/saveobj save def\n"), std::string::npos);
  EXPECT_NE(text.find("90 rotate\n.25 inch -8.25 inch translate\n0 setgray\n2 setlinejoin\n"
                      "1 dot lw\n[] 0 setdash\n%%Begin plot\n%%ZOR Plot: "),
            std::string::npos);
  EXPECT_NE(text.find("%%End of plot\nsaveobj restore\nshowpage\nend\n%%EOF\n"), std::string::npos);
}

// One option case: the surface size it gives and a piece of text the file must hold.
struct SizeCase {
  const char* options;
  int w, h;
  const char* expect;  // text expected in the file, or ""
};

TEST_F(PsOutput, OptionsSetPageAndScale) {
  const SizeCase cases[] = {
      {",a4", 805, 558, ".25 inch -8.01 inch translate\n"},
      {",sz=8.5x11", 756, 576, ".25 inch -8.25 inch translate\n"},
      {",legal,port", 576, 972, ".25 inch .25 inch translate\n"},
      {",scale=0.5", 756, 576, "0.50 0.50 scale\n"},
      {",gray,color", 756, 576, "0 0 0 setrgbcolor\n"},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.options);
    const std::string ps = dir.file("o.ps");
    ASSERT_EQ(open(ps + c.options), 0);
    int w, h;
    gget_win_size(&w, &h);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    ASSERT_EQ(gclose_ws(1), 0);
    EXPECT_NE(read_file(ps).find(c.expect), std::string::npos);
  }
  // An unknown option and a negative scale are each reported, yet the open still succeeds.
  testing::internal::CaptureStderr();
  ASSERT_EQ(open(dir.file("o.ps") + ",bogus,scale=-1"), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("unknown postscript option: bogus"), std::string::npos) << err;
  EXPECT_NE(err.find("invalid postscript scale: scale=-1"), std::string::npos) << err;
}

TEST_F(PsOutput, GeometrySelectsPartOfThePage) {
  // Each geometry resource is read at open; its cases show the size and offset the surface gets on
  // the default page.
  struct {
    const char* geometry;
    int w, h, x, y;
  } cases[] = {
      {"P2x2+1+0", 378, 288, 378, 288},
      {"1000x500+100+50", 720, 360, 72, 36},
      {"+100+50", 756, 576, 72, 36},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.geometry);
    RES_put("geometry", c.geometry);
    ASSERT_EQ(open(dir.file("g.ps")), 0);
    int w, h, x, y;
    gget_win_size(&w, &h);
    gget_win_offset(&x, &y);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
    // Closing without a check: only the surface size and offset are tested here.
    gclose_ws(1);
  }
}

TEST_F(PsOutput, OperatorsAreWrittenOnlyWhenTheyChange) {
  const std::string ps = dir.file("c.ps");
  ASSERT_EQ(open(ps + ",color"), 0);
  gset_line_colr_ind(2);
  gset_linewidth(3);
  Gpt a[2] = {{10, 10}, {100, 10}};
  // Drawing the same line twice with no change in between must not write its width, colour or dash
  // again.
  gpolyline(2, a);
  gpolyline(2, a);
  gset_linetype(3);
  gpolyline(2, a);
  // Print-only colours: white, and black drawn four times as wide.
  gset_line_colr_ind(503);
  gpolyline(2, a);
  gset_line_colr_ind(502);
  gpolyline(2, a);
  ASSERT_EQ(gclose_ws(1), 0);
  const std::string text = read_file(ps);
  // Each of width, colour and dash is written once however many lines use it, while each of the
  // five lines writes its own marker comment.
  EXPECT_EQ(count(text, "3.0 dot lw\n"), 1u);
  EXPECT_EQ(count(text, "1.00 0.00 0.00 setrgbcolor\n"), 1u);
  EXPECT_EQ(count(text, "[3 6] 0 setdash\n"), 1u);
  EXPECT_EQ(count(text, "%%PL:2\n"), 5u);
  EXPECT_NE(text.find("1 setgray\n"), std::string::npos);
  // Index 502 draws black at four times the set width, 3 becoming 12.
  EXPECT_NE(text.find("12 dot lw\n0 setgray\n"), std::string::npos);
}

TEST_F(PsOutput, PrimitivesOutsideTheWindowWriteNothing) {
  const std::string ps = dir.file("n.ps");
  ASSERT_EQ(open(ps), 0);
  Gpt out[2] = {{-500, -500}, {-400, -400}};
  // A line or fill wholly outside the window succeeds but writes nothing, so the file holds no
  // line or fill marker.
  EXPECT_EQ(gpolyline(2, out), 0);
  EXPECT_EQ(gfill_area(2, out), 0);
  testing::internal::CaptureStderr();
  // Bad calls each return -1 with a message: too few points, an index beyond the colour range, an
  // index never given a colour, and a transform number out of range.
  EXPECT_EQ(gpolyline(1, out), -1);
  EXPECT_EQ(gset_line_colr_ind(600), -1);
  EXPECT_EQ(gset_line_colr_ind(77), -1);
  EXPECT_EQ(gsel_norm_tran(6), -1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("gpolyline: invalid number of points: 1\n"), std::string::npos) << err;
  EXPECT_NE(err.find("gset_line_colr_ind: invalid color index: 600\n"), std::string::npos);
  EXPECT_NE(err.find("gset_line_colr_ind: color index not initialized\n"), std::string::npos);
  EXPECT_NE(err.find("gsel_norm_tran: invalid transformation number: 6\n"), std::string::npos);
  // Selecting the current transform again installs no clip.
  gsel_norm_tran(2);
  ASSERT_EQ(gclose_ws(1), 0);
  const std::string text = read_file(ps);
  EXPECT_EQ(text.find("%%PL"), std::string::npos);
  EXPECT_EQ(text.find("%%FA"), std::string::npos);
  // Clips: at open, for the workstation window and for selecting transform 2.
  EXPECT_EQ(count(text, "initclip\n"), 3u);
}

TEST_F(PsOutput, ImageRowsArePaddedAndWrapped) {
  const std::string ps = dir.file("i.ps");
  ASSERT_EQ(open(ps), 0);
  // A 300 x 2 point viewport holding a 100-pixel-wide image.
  Glim vp{0, 299.0f / 755.0f, 0, 1.0f / 755.0f};
  gset_vp(3, &vp);
  gsel_norm_tran(3);
  // Three rows of 100 bytes, all 0xAB; the viewport has room for only two of them.
  std::vector<uint8_t> pix(100 * 3, 0xAB);
  GksImage img;
  img.width = 100;
  img.height = 3;
  img.bytes_line = 100;
  img.data = pix.data();
  ASSERT_EQ(gps_image(img, 0, 0), 0);
  ASSERT_EQ(gclose_ws(1), 0);
  const std::string text = read_file(ps);
  size_t start = text.find("image\n");
  ASSERT_NE(start, std::string::npos);
  // Rows are as wide as the viewport, 300 samples, not the 100-sample image.
  EXPECT_NE(text.find("/picstr 300 string def\n300 2 8 [ 300 0 0 -2 0 2 ]\n"), std::string::npos);
  // Two rows of 300 samples: 100 image samples then padding, a line break
  // after samples 80, 160 and 240 and at the end of the row.
  size_t end = text.find("grestore\n", start);
  // Skips the six characters of "image\n" and stops before the grestore.
  std::vector<std::string> lines = parse_lines(text.substr(start + 6, end - start - 6));
  std::string ab;
  for (int i = 0; i < 80; ++i) ab += "AB";
  // Each row is four lines of at most 80 samples, two hex digits each: 80 image samples; 20 image
  // samples and 60 white padding; 80 padding; the last 60 padding.
  const std::vector<std::string> row = {ab, ab.substr(0, 40) + std::string(120, 'F'),
                                        std::string(160, 'F'), std::string(120, 'F')};
  // Only two of the three image rows are written, four lines each.
  ASSERT_EQ(lines.size(), 8u);
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(lines[i], row[i % 4]) << i;
}

TEST_F(PsOutput, MarkerShadowsAreDrawnOncePerMarker) {
  const std::string ps = dir.file("m.ps");
  ASSERT_EQ(open(ps + ",color"), 0);
  gset_marker_colr_ind(2);
  gset_marker_type(8);
  // A drop of 2 draws two black shadows under each marker before the marker itself.
  gset_font_drop(2);
  Gpt pts[3] = {{100, 100}, {200, 100}, {300, 100}};
  gpolymarker(3, pts);
  // Resetting the drop keeps it out of later drawing in the same state.
  gset_font_drop(0);
  ASSERT_EQ(gclose_ws(1), 0);
  const std::string text = read_file(ps);
  size_t start = text.find("%%PM:3\n");
  ASSERT_NE(start, std::string::npos);
  // Limits the search to the marker output, from its marker comment to the plot's end.
  const std::string marks = text.substr(start, text.find("%%End of plot") - start);
  // Three markers, each after two black shadows offset by 0 and 1 point.
  EXPECT_EQ(count(marks, "stroke\n"), 9u);
  EXPECT_EQ(count(marks, "0 setgray\n"), 3u);
  EXPECT_EQ(count(marks, "1.00 0.00 0.00 setrgbcolor\n"), 4u);
  // One point up and right of the second marker, (200, 100), shows the offset shadow.
  EXPECT_NE(marks.find("201.00 101.00 mv\n"), std::string::npos);
}

TEST_F(PsOutput, ImageRecordsPrintThroughTheirColourTable) {
  const std::string ps = dir.file("rec.ps");
  ASSERT_EQ(open(ps + ",color"), 0);
  // A 3 x 2 point viewport on the 755-point scale.
  Glim vp{0, 2.0f / 755.0f, 0, 0.5f / 755.0f};
  gset_vp(3, &vp);
  gsel_norm_tran(3);
  IMG_report img;
  IMG_init(&img);
  img.width = 3;
  img.height = 1;
  img.depth = 8;
  img.bytes_line = 3;
  // With a two-entry table the samples print red, blue and, for 7, red again: FF0000 0000FF
  // FF0000.
  img.data = {0, 1, 7};  // 7 is beyond the table: entry 0
  img.num_colors = 2;
  img.colors = {{1, 0, 0}, {0, 0, 1}};
  EXPECT_EQ(gps_image(&img, 0, 0), 0);
  // A record whose buffer is shorter than its size is refused.
  img.height = 5;
  testing::internal::CaptureStderr();
  EXPECT_EQ(gps_image(&img, 0, 0), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("gps_image: image data shorter"),
            std::string::npos);
  ASSERT_EQ(gclose_ws(1), 0);
  const std::string text = read_file(ps);
  // Three samples in a viewport of 3 x 2 points: the second row is padding.
  EXPECT_NE(text.find("false 3 colorimage\nFF00000000FFFF0000\nFFFFFFFFFFFFFFFFFF\ngrestore\n"),
            std::string::npos);
}

TEST_F(PsOutput, DirectColourImagesPrintInColourOrAsLuminance) {
  // A colour composite (3 bytes a pixel): colour pages take the bytes,
  // grey pages 0.30 red + 0.59 green + 0.11 blue.
  IMG_report img;
  IMG_init(&img);
  img.width = 2;
  img.height = 1;
  img.depth = 24;
  img.bits_pixel = 24;
  img.bytes_line = 6;
  img.red = 0xff0000;
  img.grn = 0xff00;
  img.blu = 0xff;
  img.data = {0xff, 0x00, 0x80, 0x20, 0x40, 0x60};
  for (const char* opt : {",color", ""}) {
    const std::string ps = dir.file(*opt ? "rgb_colour.ps" : "rgb_grey.ps");
    ASSERT_EQ(open(ps + opt), 0);
    Glim vp{0, 2.0f / 755.0f, 0, 0.5f / 755.0f};
    gset_vp(3, &vp);
    gsel_norm_tran(3);
    EXPECT_EQ(gps_image(&img, 0, 0), 0);
    ASSERT_EQ(gclose_ws(1), 0);
    const std::string text = read_file(ps);
    if (*opt) {
      // The two pixels' bytes go out as they are, then white padding for the viewport's third
      // sample.
      EXPECT_NE(text.find("false 3 colorimage\nFF0080204060FFFFFF\n"), std::string::npos) << opt;
    } else {
      // 0.30*255 + 0.11*128 = 90.6 -> 5B; 0.30*32 + 0.59*64 + 0.11*96 = 57.92
      // -> 3A; the viewport's third sample is padding.
      EXPECT_NE(text.find("image\n5B3AFF\n"), std::string::npos) << opt;
    }
  }
}

// Connection options and geometry settings from users: any text gives a
// usable page or a clear refusal, never a crash.
TEST_F(PsOutput, ArbitraryOptionsNeverBreakTheOpening) {
  // Words for connection options and geometry, including empty, malformed and huge values.
  const char* words[] = {"port", "land", "eps", "noeps", "color", "gray", "scale", "scale=",
                         "scale=1e30", "lwidth", "lwidth=99999999999", "sz", "sz=", "szx",
                         "sz=0x0", "sz=1e9x1e9", "a4", "b1", "ansid", "", ",", "P", "P9x9+9+9",
                         "Px", "-1x-1-1-1", "99999999999x1"};
  const int n = int(sizeof words / sizeof words[0]);
  unsigned seed = 12345;
  // A fixed-seed linear congruential generator keeps every run the same, so a failing round can be
  // repeated.
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7fff;
  };
  MESS_set_str("print");
  for (int round = 0; round < 200; ++round) {
    std::string conn = dir.file("f.ps");
    // Zero to three options, each with a comma before it.
    for (int k = int(next() % 4); k > 0; --k) conn += std::string(",") + words[next() % n];
    RES_put("geometry", words[next() % n]);
    ASSERT_EQ(open(conn), 0) << conn;
    int w, h;
    gget_win_size(&w, &h);
    // Whatever the words, the surface must have a positive size and still take a fill and close.
    EXPECT_GT(w, 0) << conn;
    EXPECT_GT(h, 0) << conn;
    fill(1, 10, 10, 50, 50);
    EXPECT_EQ(gclose_ws(1), 0) << conn;
  }
}

}  // namespace
