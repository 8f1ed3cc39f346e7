// A long loop in one process: 1,000 frames of a small AREA image drawn as
// the frame loop draws them (read, remap, colour, load, map overlay,
// labels, GIF of the frame). Memory reached after 100 frames must hold to
// the end: no frame may leave anything behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "display/sat_color.h"
#include "display/sat_image.h"
#include "gks/gks.h"
#include "gks/gks_img.h"
#include "gks/gks_loop.h"
#include "gks/gph.h"
#include "image/img_tool.h"
#include "imgfile/gif.h"
#include "plot/map.h"
#include "plot/map_test_util.h"
#include "plot/plt_labl.h"
#include "plot/plt_tool.h"
#include "sat/sat_read.h"
#include "support/xvfb.h"

#if defined(__SANITIZE_ADDRESS__)
#define SOAK_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SOAK_SANITIZED 1
#endif
#endif

namespace {

long resident_kib() {
  long pages = 0, resident = 0;
  FILE* f = fopen("/proc/self/statm", "r");
  if (!f) return -1;
  const int n = fscanf(f, "%ld %ld", &pages, &resident);
  fclose(f);
  return n == 2 ? resident * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

class Soak : public PlotTest {};

TEST_F(Soak, ThousandFramesKeepTheirMemory) {
  if (!XvfbServer::shared().ok()) GTEST_SKIP() << "no X server: " << XvfbServer::shared().error();
#ifdef SOAK_SANITIZED
  // The sanitizer keeps freed memory in quarantine: fewer frames, no bound.
  const int frames = 150;
#else
  const int frames = 1000;
#endif
  const std::string area = test_data("cmx3g8_wv_1998.260_0745_mcidas.ara");
  decode({"-ba", "-de", "d", "-ge", "160x120", "-ct", source_path("share/zor.clr")});
  Domain target = latlon_domain(32, -75, 160, 120, 0.2f);
  ASSERT_EQ(PLT_open(DOM_aspect(&target)), 0);
  MAP_set_name("cont.map,country.map");
  MAP_latlon(5, 5, 0, 0);
  const std::string gif = dir.file("frame.gif");
  [[maybe_unused]] long at_100 = 0;
  for (int k = 0; k < frames; ++k) {
    IMG_report img;
    IMG_init(&img);
    ASSERT_EQ(SAT_read_area_file(area.c_str(), &img), 1);
    Domain dom = target;
    SAT_domain_image(&dom);
    ASSERT_EQ(SAT_remap_image(&img, &dom), 1);
    Domain plot;
    SAT_image_setup(&img, &plot);
    SAT_color_setup();
    SAT_color_image(&img);
    gselect_frame(gcreate_frame(k % 24));
    gsel_norm_tran(2);
    gload_image(&img, 0, 0);
    IMG_free(&img);
    MAP_setup(&plot);
    MAP_draw(6);
    PLT_label_up_left("SOAK");
    PLT_labels();
    gdisplay_frame(k % 24);
    ASSERT_EQ(GIF_dump(gif.c_str()), 1) << "frame " << k;
    if (k == 99) at_100 = resident_kib();
  }
  [[maybe_unused]] const long at_end = resident_kib();
  EXPECT_GT(gget_overlay_puts(), 0);
#ifndef SOAK_SANITIZED
  ASSERT_GT(at_100, 0);
  EXPECT_LE(at_end, at_100 + at_100 / 25) << "resident KiB after frame 100: " << at_100 << ", at the end: " << at_end;
#endif
  GPH_end(1);
}

}  // namespace
