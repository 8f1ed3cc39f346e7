// Speed of remapping a synthetic 5424 x 5424 full-disk GVAR image (the
// sample's navigation with a full-disk directory) onto a 1280 x 1024 polar
// stereographic domain. A later frame replays the remap plan: it runs next
// to a plain gather of the same number of pixels through a precomputed
// index, the floor of any remap. The first frame (every 20th output pixel
// navigated) goes to the log, on one thread and on all; whole processes
// against gdalwarp are in bench_process.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "base/mess.h"
#include "base/workers.h"
#include "bench/bench_row.h"
#include "bench/bench_util.h"
#include "display/sat_image.h"
#include "geo/maptran.h"
#include "geo/region.h"
#include "image/img_tool.h"
#include "sat/sat_read.h"
#include "sat/sat_tran.h"

namespace {

const std::string kSample = std::string(SAT_TEST_DATA) + "/cmx3g8_wv_1998.260_0745_mcidas.ara";
const char* kTarget = "ps:60:-80,35,-80,1280,1024,0.06,0.06";
constexpr int kDisk = 5424;

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Seconds for one remap of `in` onto the target domain (best of `runs`).
// With `cached` the plan of the previous remap is replayed; without it the
// plan is dropped first, so every pixel is navigated.
double time_remap(const IMG_report& in, int runs, bool cached) {
  double best = 1e30;
  for (int r = 0; r < runs; ++r) {
    IMG_report img;
    IMG_copy(&img, &in);
    Domain dom;
    DOM_decode(kTarget, &dom);
    if (!cached) SAT_remap_cache(1);
    double t0 = now();
    SAT_remap_image(&img, &dom);
    best = std::min(best, now() - t0);
  }
  return best;
}

}  // namespace

int main() {
  MESS_set(0, MESS_WARN);
  IMG_report sample;
  IMG_init(&sample);
  if (SAT_read_area_file(kSample.c_str(), &sample) != 1) {
    fprintf(stderr, "bench_remap: cannot read the sample\n");
    return 1;
  }
  double t_sample = time_remap(sample, 5, false);
  printf("remap sample %dx%d -> 1280x1024 polar stereographic: %.1f ms\n", sample.width, sample.height,
         t_sample * 1e3);

  // Full disk: the sample's directory and GVAR block with the full disk's
  // lines and elements found by navigating the limb.
  std::vector<uint8_t> file = bench::slurp(kSample);
  std::vector<uint8_t> disk = bench::full_disk_header(file, kDisk);
  disk.resize(2816 + size_t(kDisk) * kDisk);
  for (int r = 0; r < kDisk; ++r)
    for (int c = 0; c < kDisk; ++c)
      disk[2816 + size_t(r) * kDisk + size_t(c)] = uint8_t((r / 16 + c / 16) * 7);
  char tmpl[] = "/tmp/bench_remapXXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  std::string dir = tmpl;
  std::string area = dir + "/disk.area";
  {
    std::ofstream f(area, std::ios::binary);
    f.write(reinterpret_cast<const char*>(disk.data()), std::streamsize(disk.size()));
  }
  IMG_report full;
  IMG_init(&full);
  if (SAT_read_area_file(area.c_str(), &full) != 1) {
    fprintf(stderr, "bench_remap: cannot read the synthetic full disk\n");
    return 1;
  }
  const int threads = WORK_threads();
  WORK_set_threads(1);
  const double t_disk1 = time_remap(full, 3, false), t_later1 = time_remap(full, 5, true);
  WORK_set_threads(threads);
  const double t_disk = time_remap(full, 3, false);
  printf("remap full disk %dx%d -> 1280x1024 polar stereographic, first frame: %.1f ms on 1 thread, %.1f ms on %d\n",
         full.width, full.height, t_disk1 * 1e3, t_disk * 1e3, threads);
  time_remap(full, 1, false);  // the plan of this image onto the target
  double t_later = time_remap(full, 10, true);
  printf("later frame: %.1f ms on 1 thread, %.1f ms on %d\n", t_later1 * 1e3, t_later * 1e3, threads);

  // The memory floor: one load per output pixel through a precomputed index.
  Domain target;
  DOM_decode(kTarget, &target);
  const std::vector<int64_t> index = bench::nearest_index(target, full.height, full.width, 0, full.bytes_line);
  // Like a remapped frame, each run gathers from a fresh copy of the image
  // into a new buffer.
  double t_gather = 1e30;
  std::vector<uint8_t> gathered;
  for (int r = 0; r < 10; ++r) {
    std::vector<uint8_t> src(IMG_pixels(&full), IMG_pixels(&full) + IMG_pixel_bytes(&full));
    const double t0 = now();
    std::vector<uint8_t> out(index.size(), 0);
    for (size_t i = 0; i < index.size(); ++i)
      if (index[i] >= 0) out[i] = src[size_t(index[i])];
    t_gather = std::min(t_gather, now() - t0);
    gathered = std::move(out);
  }
  unsigned sum = 0;
  for (uint8_t v : gathered) sum += v;
  printf("plain gather checksum %u\n", sum);

  bench::row("remap 5424^2 disk, later frame", t_later * 1e3, "plain gather, same index", t_gather * 1e3);
  unlink(area.c_str());
  rmdir(dir.c_str());
  return 0;
}
