// Shared fixture of the plot-control, label and map tests: a temporary
// working directory, resources decoded from a command line, a PostScript
// plot opened through the plot layer, and readers of what the PostScript
// file holds (polylines, texts, markers) and of its rendering.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geo/region.h"
#include "support/test_support.h"

// One polyline of the PostScript output, in print units.
struct PsLine {
  std::vector<float> x, y;
};

struct PsContent {
  std::vector<PsLine> lines;       // polylines ("%%PL:" blocks)
  std::vector<std::string> texts;  // strings drawn (recorded text calls)
  std::vector<float> text_x, text_y;  // their positions in the transform of the call
  int markers = 0;                 // "%%PM:" blocks
};

PsContent parse_ps(const std::string& text);

class PlotTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Decodes a command line (without the program name) into resources.
  void decode(std::vector<std::string> args);
  // Opens a landscape PostScript plot of `domain` (file plot.ps in the
  // temporary directory) through the plot layer and sets the domain up.
  void open_plot(const Domain& domain, std::vector<std::string> extra = {});
  // Closes the plot and returns what the PostScript file holds.
  PsContent close_plot();
  // Page pixel (column, row) at `dpi` of a world point of transform 2 of
  // the open plot (landscape letter page).
  void page_pixel(float x, float y, int dpi, int* col, int* row) const;
  // Rasterises plot.ps on a letter page.
  bool render(int dpi, Raster* out);

  std::string ps_path() const { return dir.file("plot.ps"); }
  TempDir dir;
  char old_cwd[4096] = "";
};

Domain latlon_domain(float clat, float clon, int nx, int ny, float d);
Domain us_domain();
