/*
 * Implements the plot test fixture. SetUp clears print environment variables and the state of the
 * plot, label and map layers, then moves into a temporary directory. open_plot decodes a command
 * line that sends PostScript to plot.ps and opens the plot there. close_plot collects the recorded
 * text calls before GPH_end, then parses the finished file with parse_ps. page_pixel maps world
 * points onto the rasterised page, and render produces that raster with Ghostscript. TearDown
 * repeats the resets and returns to the saved directory.
 */
#include "plot/map_test_util.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "base/flag.h"
#include "base/mess.h"
#include "base/resrc.h"
#include "driver/sat_tool.h"
#include "geo/maptran.h"
#include "gks/colors.h"
#include "gks/gks.h"
#include "gks/gks_obj.h"
#include "gks/gph.h"
#include "plot/map.h"
#include "plot/plt_labl.h"
#include "plot/plt_tool.h"
#include "plot/rawfile.h"

// Each "%%PL:" line opens a new polyline. Lines of the form "x y mv" or "x y ln" add points to it
// until "stroke", "%%TE:" or "%%PM:" closes it. Lines read while no polyline is open are ignored.
PsContent parse_ps(const std::string& text) {
  PsContent c;
  std::istringstream in(text);
  std::string line;
  PsLine* cur = nullptr;
  while (std::getline(in, line)) {
    if (line.rfind("%%PL:", 0) == 0) {
      c.lines.emplace_back();
      cur = &c.lines.back();
      continue;
    }
    if (line.rfind("%%TE:", 0) == 0) {
      cur = nullptr;
      continue;
    }
    if (line.rfind("%%PM:", 0) == 0) {
      ++c.markers;
      cur = nullptr;
      continue;
    }
    if (!cur) continue;
    float x, y;
    // %7s leaves room for the terminator in the 8-byte buffer, so a longer word is cut rather than
    // overflowing.
    char op[8];
    if (sscanf(line.c_str(), "%f %f %7s", &x, &y, op) == 3 &&
        (std::string(op) == "mv" || std::string(op) == "ln")) {
      cur->x.push_back(x);
      cur->y.push_back(y);
    } else if (line == "stroke") {
      cur = nullptr;
    }
  }
  return c;
}

void PlotTest::SetUp() {
  ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  // These variables are read by the print setup; clearing them keeps the host's settings out of
  // the output.
  for (const char* v : {"zorps_print", "PSPRINT", "zorps_param", "PSCOLOR", "zorprint",
                        "zorps_geometry", "PSGEOMETRY"})
    unsetenv(v);
  setenv("zordefault", "/nonexistent", 1);
  GPH_reset_state();
  PLT_reset_state();
  PLT_reset_labels();
  MAP_reset_overlays();
  MAP_latlon(0, 0, 0, 0);  // tests that want latitude/longitude lines ask for them
  CTY_clear_locs();
  MAP_reset();
  // An empty command line initialises the resources, so tests that never call decode still have
  // them.
  decode({});
}

void PlotTest::TearDown() {
  // Ends a plot that a test left open before the state below is reset.
  if (gchk_graphics()) GPH_end(1);
  GPH_reset_state();
  PLT_reset_state();
  PLT_reset_labels();
  MAP_reset_overlays();
  CTY_clear_locs();
  MAP_reset();
  RES_reset();
  MESS_reset();
  if (chdir(old_cwd) != 0) ADD_FAILURE() << "cannot return to " << old_cwd;
}

void PlotTest::decode(std::vector<std::string> args) {
  // RES_init expects argv[0] to be a program name and argv to end in a null pointer, as in main.
  args.insert(args.begin(), "/usr/bin/sat");
  std::vector<char*> argv;
  // The pointers refer into args, which stays alive through the RES_init call.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  RES_reset();
  MESS_reset();
  RES_init(int(args.size()), argv.data(), SAT_keyed, SAT_positional);
  MESS_set_str("warn");
}

void PlotTest::open_plot(const Domain& domain, std::vector<std::string> extra) {
  std::vector<std::string> args = {"-ba", "-de", "p," + ps_path(), "-ct",
                                   source_path("share/zor.clr")};
  args.insert(args.end(), extra.begin(), extra.end());
  decode(args);
  ASSERT_EQ(PLT_open(DOM_aspect(&domain)), 0);
  // Keep a record of the calls (print workstations keep none) so that the
  // texts can be read back whatever the font draws.
  gset_redraw(1);
  MAP_setup(&domain);
}

PsContent PlotTest::close_plot() {
  // Texts are taken from the kernel's record of text calls, which holds
  // them whatever the font in use draws.
  std::vector<std::string> texts;
  std::vector<float> tx, ty;
  for (const drawable& d : gget_objs()) {
    // The data of a text object is a Gpt position followed by the string. Records no longer than
    // the point hold no text and are skipped.
    if (d.type != GOBJ_TEXT || d.data.size() <= sizeof(Gpt)) continue;
    Gpt p;
    memcpy(&p, d.data.data(), sizeof p);
    texts.emplace_back(reinterpret_cast<const char*>(d.data.data() + sizeof(Gpt)));
    tx.push_back(p.x);
    ty.push_back(p.y);
  }
  // The file is parsed only after GPH_end, so its output is complete.
  GPH_end(1);
  PsContent c = parse_ps(read_file(ps_path()));
  c.texts = texts;
  c.text_x = tx;
  c.text_y = ty;
  return c;
}

// Converts to print units (72 per inch) and turns the landscape page onto the portrait raster. At
// 72 dpi, print point (100, 200) gives column 594-200 = 394 and row 792-(100+18) = 674.
void PlotTest::page_pixel(float x, float y, int dpi, int* col, int* row) const {
  const float px = xW_ps(x), py = yW_ps(y);
  const float s = float(dpi) / 72.0f;
  *col = int(std::lround((594.0f - py) * s));
  *row = int(std::lround((792.0f - (px + 18.0f)) * s));
}

bool PlotTest::render(int dpi, Raster* out) {
  const std::string png = dir.file("plot.png");
  RunResult r = run_program({"/usr/bin/gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE",
                             "-sDEVICE=png16m", "-r" + std::to_string(dpi), "-sPAPERSIZE=letter",
                             "-dFIXEDMEDIA", "-sOutputFile=" + png, ps_path()});
  if (r.status != 0) {
    ADD_FAILURE() << "gs failed: " << r.err << r.out;
    return false;
  }
  // A successful run must also leave nothing on stderr.
  EXPECT_EQ(r.err, "");
  return read_png(png, *out);
}

Domain latlon_domain(float clat, float clon, int nx, int ny, float d) {
  Domain dom;
  DOM_init(&dom);
  dom.proj = 2;
  dom.clat = clat;
  dom.clon = clon;
  dom.plat = clat;
  dom.plon = clon;
  dom.nx = nx;
  dom.ny = ny;
  dom.dx = dom.dy = d;
  return dom;
}

Domain us_domain() {
  Domain dom;
  DOM_get_def_region("us", &dom);
  return dom;
}
