// A 24-frame loop of full-disk GVAR images (5424 x 5424, six different
// files taken in turn) drawn on 1280 x 1024 frames of the raster
// workstation (pictures in memory, no X server), step by step as the
// frame loop does: read, remap, colour, load, map overlay (coastlines,
// borders, lat/lon lines and labels), labels, GIF of the frame. The first
// frame navigates and draws everything; later frames replay the remap plan
// and put the map overlay back. Rows: the map overlay of a later frame next
// to a memcpy of the frame's pixels, and the whole later frame next to its
// floor measured in the same run: the file read from the page cache into a
// buffer used again and again, a gather of the output pixels through a
// precomputed index, and giflib encoding the frame.
#include <fcntl.h>
#include <gif_lib.h>
#include <sys/stat.h>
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

// The floor of one later frame: the file read from the page cache into
// `file` (kept from frame to frame), the output pixels gathered through
// `index` into the frame, and the frame encoded by giflib. Seconds, or
// bench::kFailed.
double floor_frame(const std::string& name, std::vector<uint8_t>& file, const std::vector<int64_t>& index,
                   int nx, std::vector<uint8_t>& frame, const std::string& gif) {
  if (nx < 1 || nx > 1280 || index.size() / size_t(nx) > 1024) return bench::kFailed;
  const double t0 = bench::now();
  const int fd = open(name.c_str(), O_RDONLY);
  if (fd < 0) return bench::kFailed;
  size_t got = 0;
  while (got < file.size()) {
    const ssize_t n = read(fd, file.data() + got, file.size() - got);
    if (n <= 0) break;
    got += size_t(n);
  }
  close(fd);
  if (got != file.size()) return bench::kFailed;
  for (size_t i = 0; i < index.size(); ++i)
    frame[(i / size_t(nx)) * 1280 + i % size_t(nx)] = index[i] >= 0 ? file[size_t(index[i])] : 0;
  int err = 0;
  GifFileType* g = EGifOpenFileName(gif.c_str(), false, &err);
  if (!g) return bench::kFailed;
  std::vector<GifColorType> colors(256);
  for (int i = 0; i < 256; ++i) colors[size_t(i)] = GifColorType{uint8_t(i), uint8_t(i), uint8_t(255 - i)};
  ColorMapObject* map = GifMakeMapObject(256, colors.data());
  bool ok = map && EGifPutScreenDesc(g, 1280, 1024, 8, 0, map) == GIF_OK &&
            EGifPutImageDesc(g, 0, 0, 1280, 1024, false, nullptr) == GIF_OK;
  for (int r = 0; r < 1024 && ok; ++r) ok = EGifPutLine(g, frame.data() + size_t(r) * 1280, 1280) == GIF_OK;
  ok = EGifCloseFile(g, &err) == GIF_OK && ok;
  GifFreeMapObject(map);
  const double t = bench::now() - t0;
  return ok ? t : bench::kFailed;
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
  const std::vector<std::string> disks = bench::write_disks(kSample, dir, kDisk, kFiles);
  if (disks.empty()) {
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
  std::vector<double> floor_times;
  std::vector<int64_t> floor_index;
  int floor_nx = 1;
  std::vector<uint8_t> floor_file(size_t(bench::file_size(disks[0]))), floor_picture(size_t(1280) * 1024, 0);
  std::vector<uint8_t> frame_copy;
  double t_memcpy = 1e30;
  for (int k = 0; k < kFrames; ++k) {
    Phases p;
    const std::string& file = disks[size_t(k % kFiles)];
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
    if (!GIF_dump(gif.c_str())) {
      fprintf(stderr, "bench_frame: cannot write frame %d\n", k);
      return 1;
    }
    p.encode = bench::now() - t;
    unlink(gif.c_str());
    frames.push_back(p);
    if (k == 0) {
      // The floor's gather index: the output pixels of the remapped image
      // (its domain sized to the image area of the frame).
      Domain d = target;
      SAT_domain_image(&d);
      floor_nx = d.nx;
      floor_index = bench::nearest_index(d, kDisk, kDisk, 2816, kDisk);
      MAP_setup(&plot);
    }
    floor_times.push_back(floor_frame(file, floor_file, floor_index, floor_nx, floor_picture,
                                      dir + "/floor.gif"));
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
  const double floor_time =
      bench::median(std::vector<double>(floor_times.begin() + std::min<size_t>(2, floor_times.size()), floor_times.end()));
  printf("first frame: overlay %.1f ms, whole %.1f ms; later frame: whole %.1f ms, floor %.1f ms\n",
         frames[0].overlay * 1e3, frames[0].total() * 1e3, later_total * 1e3, floor_time * 1e3);
  bench::row("map overlay 1280x1024, later frame", later_overlay * 1e3, "memcpy of the frame (32 bit)",
             t_memcpy * 1e3);
  bench::row("whole later frame of 24 to GIF (in process)", later_total * 1e3, "floor: read+gather+giflib",
             floor_time < 0 ? floor_time : floor_time * 1e3);
  unlink((dir + "/floor.gif").c_str());
  for (const std::string& f : disks) unlink(f.c_str());
  rmdir(dir.c_str());
  return 0;
}
