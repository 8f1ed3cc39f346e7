// A 24-frame loop of full-disk GVAR images (5424 x 5424, six different
// files taken in turn) drawn on 1280 x 1024 frames of the raster
// workstation (pictures in memory, no X server), step by step as the
// frame loop does: read, remap, colour, load, map overlay (coastlines,
// borders, lat/lon lines and labels), labels, GIF of the frame. The first
// frame navigates and draws everything; later frames replay the remap plan
// and put the map overlay back. Rows: the map overlay of a later frame next
// to a memcpy of the frame's pixels, the first frame's overlay next to a
// later one's, and the whole later frame next to the whole first frame.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "base/mess.h"
#include "base/resrc.h"
#include "bench/bench_row.h"
#include "bench/bench_util.h"
#include "display/sat_color.h"
#include "display/sat_image.h"
#include "driver/sat_tool.h"
#include "geo/maptran.h"
#include "geo/region.h"
#include "gks/gks.h"
#include "gks/gks_img.h"
#include "gks/gks_loop.h"
#include "gks/gph.h"
#include "image/img_tool.h"
#include "imgfile/gif.h"
#include "plot/map.h"
#include "plot/plt_labl.h"
#include "plot/plt_tool.h"
#include "sat/sat_read.h"
#include "sat/sat_tran.h"

namespace {

const std::string kSample = std::string(SAT_TEST_DATA) + "/cmx3g8_wv_1998.260_0745_mcidas.ara";
constexpr int kDisk = 5424, kFiles = 6, kFrames = 24;

// Full-disk AREA files: the sample's directory and GVAR block with the
// lines and elements of the limb, clouds moving from file to file.
bool write_disks(const std::string& dir) {
  std::vector<uint8_t> file = bench::slurp(kSample);
  if (file.size() < 2816) return false;
  MC_area area;
  {
    FILE* f = fopen(kSample.c_str(), "rb");
    if (!f) return false;
    const int rc = SAT_read_AREA(f, &area);
    fclose(f);
    if (rc != 0) return false;
  }
  AREA_init(&area);
  std::vector<uint8_t> disk = bench::full_disk_header(file, kDisk);
  std::vector<uint8_t> row(kDisk);
  for (int k = 0; k < kFiles; ++k) {
    std::ofstream out(dir + "/disk" + std::to_string(k) + ".area", std::ios::binary);
    out.write(reinterpret_cast<const char*>(disk.data()), std::streamsize(disk.size()));
    for (int r = 0; r < kDisk; ++r) {
      for (int c = 0; c < kDisk; ++c) {
        const int x = c + 40 * k, y = r;
        row[size_t(c)] = uint8_t(60 + ((x / 37 + y / 29) % 7) * 20 + ((x * 7 + y * 3) >> 6) % 13);
      }
      out.write(reinterpret_cast<const char*>(row.data()), kDisk);
    }
    if (!out) return false;
  }
  return true;
}

struct Phases {
  double read = 0, remap = 0, load = 0, overlay = 0, labels = 0, encode = 0;
  double total() const { return read + remap + load + overlay + labels + encode; }
};

}  // namespace

int main() {
  char tmpl[] = "/tmp/bench_frameXXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string dir = tmpl;
  if (!write_disks(dir)) {
    fprintf(stderr, "bench_frame: cannot write the loop's files\n");
    return 1;
  }
  std::vector<std::string> args = {
      "bench_frame", "-ba",       "-de", "g",
      "-ge",         "1280x1024", "-ct", std::string(SAT_SOURCE_DIR) + "/share/zor.clr"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  RES_init(int(args.size()), argv.data(), SAT_keyed, SAT_positional);
  MESS_set_str("warn");
  Domain target;
  DOM_decode("ps:60:-75,30,-75,1280,1024,0.1,0.1", &target);
  if (PLT_open(DOM_aspect(&target)) != 0) {
    fprintf(stderr, "bench_frame: cannot open the raster workstation\n");
    return 1;
  }
  MAP_set_name("cont.map,country.map");
  MAP_latlon(10, 10, 0, 0);

  std::vector<Phases> frames;
  std::vector<uint8_t> frame_copy;
  double t_memcpy = 1e30;
  for (int k = 0; k < kFrames; ++k) {
    Phases p;
    const std::string file = dir + "/disk" + std::to_string(k % kFiles) + ".area";
    IMG_report img;
    IMG_init(&img);
    double t = bench::now();
    if (SAT_read_area_file(file.c_str(), &img) != 1) return 1;
    p.read = bench::now() - t;
    t = bench::now();
    Domain dom = target;
    SAT_domain_image(&dom);
    SAT_remap_image(&img, &dom);
    p.remap = bench::now() - t;
    t = bench::now();
    Domain plot;
    SAT_image_setup(&img, &plot);
    SAT_color_setup();
    SAT_color_image(&img);
    gselect_frame(gcreate_frame(k));
    gsel_norm_tran(2);
    gload_image(&img, 0, 0);
    IMG_free(&img);
    p.load = bench::now() - t;
    t = bench::now();
    MAP_setup(&plot);
    MAP_draw(6);
    p.overlay = bench::now() - t;
    t = bench::now();
    PLT_label_up_left("FULL DISK LOOP");
    PLT_labels();
    p.labels = bench::now() - t;
    t = bench::now();
    const std::string gif = dir + "/frame" + std::to_string(k) + ".gif";
    GIF_dump(gif.c_str());
    p.encode = bench::now() - t;
    unlink(gif.c_str());
    frames.push_back(p);
    // The floor of putting an overlay back: copying the frame's pixels.
    if (frame_copy.empty()) frame_copy.assign(size_t(1280) * 1024 * 4, uint8_t(k));
    std::vector<uint8_t> dst(frame_copy.size());
    t = bench::now();
    memcpy(dst.data(), frame_copy.data(), frame_copy.size());
    t_memcpy = std::min(t_memcpy, bench::now() - t);
    printf(
        "frame %2d: read %6.1f remap %6.1f colour+load %6.1f overlay %6.1f labels %5.1f gif %6.1f = %6.1f "
        "ms\n",
        k, p.read * 1e3, p.remap * 1e3, p.load * 1e3, p.overlay * 1e3, p.labels * 1e3, p.encode * 1e3,
        p.total() * 1e3);
  }
  GPH_end(1);
  // Later frames: the median of frames 2 to 23 (the second frame starts
  // from the state the first one left and may draw again).
  auto median = [&](double Phases::*field, bool whole) {
    std::vector<double> v;
    for (int k = 2; k < kFrames; ++k)
      v.push_back(whole ? frames[size_t(k)].total() : frames[size_t(k)].*field);
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const double later_overlay = median(&Phases::overlay, false), later_total = median(nullptr, true);
  bench::row("map overlay 1280x1024, later frame", later_overlay * 1e3, "memcpy of the frame (32 bit)",
             t_memcpy * 1e3);
  bench::row("map overlay 1280x1024, first frame", frames[0].overlay * 1e3, "later frame (put back)",
             later_overlay * 1e3);
  bench::row("whole frame to GIF, later of 24", later_total * 1e3, "whole first frame",
             frames[0].total() * 1e3);
  for (int k = 0; k < kFiles; ++k) unlink((dir + "/disk" + std::to_string(k) + ".area").c_str());
  rmdir(dir.c_str());
  return 0;
}
