// First frame of an ABI full disk, whole process against whole process: a
// 5424 x 5424 CMI file (2 km, chunked and deflated as the products are)
// read by `sat` and written as a 1280 x 1024 polar stereographic GIF, next to
// gdalwarp with its best settings on this machine (-multi,
// NUM_THREADS=ALL_CPUS, bilinear) reading the same file through GDAL's
// netCDF driver (NETCDF:"file":CMI) onto the same area at 1280 x 1024,
// followed by gdal_translate to an 8-bit GIF. The in-process read and
// remap go to the log.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/mess.h"
#include "bench/bench_row.h"
#include "bench/bench_util.h"
#include "display/sat_image.h"
#include "geo/maptran.h"
#include "geo/region.h"
#include "image/img_tool.h"
#include "sat/abi.h"
#include "sat/sat_tran.h"
#include "tests/sat/abi_fixture.h"

namespace {

const char* kTarget = "ps:60:-80,35,-80,1280,1024,0.06,0.06";
constexpr int kDisk = 5424;

}  // namespace

int main() {
  MESS_set(0, MESS_WARN);
  char tmpl[] = "/tmp/bench_abiXXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string dir = tmpl, file = dir + "/OR_ABI-L2-CMIPF-M6C13_G16_s20230011800205.nc";

  // The full disk's packing of x and y; fill off the earth.
  abi_fixture::Layout s = abi_fixture::full_disk(kDisk);
  s.title = "ABI L2 Cloud and Moisture Imagery";
  s.bands[0].raw = [&](int i, int j) -> unsigned {
    if (abi_fixture::off_earth(s, i, j)) return 65535;
    return 20000u + unsigned((i / 64 + j / 64) % 2) * 20000u + unsigned(i % 97) * 50u;
  };
  double t0 = bench::now();
  if (!abi_fixture::write(file, s)) return 1;
  printf("writing the %dx%d file: %.1f s\n", kDisk, kDisk, bench::now() - t0);

  Domain plot;
  DOM_decode(kTarget, &plot);
  SAT_set_tran_sat(0);  // located through the image's domain, as the frame loop does
  const double ours = bench::best_of(3, [&] {
    IMG_report img;
    Domain d = plot;
    const double r0 = bench::now();
    if (SAT_read_ABI(file.c_str(), &img, &d) != 0) exit(1);
    const double r1 = bench::now();
    const int w = img.width, h = img.height;
    const float stride = img.xres;
    SAT_remap_image(&img, &d);
    printf("read %dx%d of the grid, every %.0f pixels: %.1f ms; remap %.1f ms\n", w, h, double(stride),
           (r1 - r0) * 1e3, (bench::now() - r1) * 1e3);
    IMG_free(&img);
  });
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  printf("read and remap: %.1f ms, peak resident %ld MB\n", ours * 1e3, ru.ru_maxrss / 1024);

  MAP_domain(&plot);
  MAP_limits lim;
  MAP_get_limits(&lim);
  const float limits[4] = {lim.x_min, lim.y_min, lim.x_max, lim.y_max};
  const std::string ours_gif = dir + "/ours.gif", out = dir + "/out.tif", peer_gif = dir + "/peer.gif";
  const std::vector<std::string> ours_cmd = {SAT_BIN, "-ba", "-de", "g," + ours_gif, "-ge", "1280x1024", "-pd",
                                             kTarget, file};
  const std::vector<std::vector<std::string>> peer_cmd = {
      bench::gdalwarp_args("NETCDF:\"" + file + "\":CMI", out, limits, 1280, 1024, "-80"),
      {"gdal_translate", "-q", "-of", "GIF", "-ot", "Byte", "-scale", out, peer_gif}};
  const bool gdal = bench::have("gdalwarp") && bench::have("gdal_translate");
  if (!gdal) printf("gdalwarp or gdal_translate: not installed (gdal-bin)\n");
  std::vector<double> ours_t, peer_t;
  bench::time_steps({ours_cmd}, ours_gif);
  if (gdal) bench::time_steps(peer_cmd, peer_gif);
  for (int r = 0; r < 3; ++r) {
    ours_t.push_back(bench::time_steps({ours_cmd}, ours_gif));
    if (gdal) peer_t.push_back(bench::time_steps(peer_cmd, peer_gif));
  }
  const double t_ours = bench::median(ours_t), t_peer = gdal ? bench::median(peer_t) : bench::kMissing;
  bench::row("whole process: ABI 5424^2 CMI -> 1280x1024 GIF", t_ours < 0 ? t_ours : t_ours * 1e3,
             "gdalwarp -multi + gdal_translate", t_peer < 0 ? t_peer : t_peer * 1e3);
  for (const std::string& f : {ours_gif, peer_gif, peer_gif + ".aux.xml"}) unlink(f.c_str());
  unlink(out.c_str());
  unlink(file.c_str());
  rmdir(dir.c_str());
  return 0;
}
