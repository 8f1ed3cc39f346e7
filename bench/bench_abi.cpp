// First frame of an ABI full disk: a 5424 x 5424 CMI file (2 km, chunked
// and deflated as the products are) read and remapped onto a 1280 x 1024
// polar stereographic domain, next to gdalwarp reading the same file
// through GDAL's netCDF driver (NETCDF:"file":CMI) onto the same grid.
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
  abi_fixture::Layout s;
  s.nx = s.ny = kDisk;
  s.col0 = s.row0 = 0;
  s.x_offset = -0.151844f;
  s.y_offset = 0.151844f;
  s.chunk = 226;
  s.title = "ABI L2 Cloud and Moisture Imagery";
  s.bands[0].raw = [&](int i, int j) -> unsigned {
    const double x = abi_fixture::scan_x(s, i), y = abi_fixture::scan_y(s, j);
    if (x * x + y * y > 0.1517 * 0.1517) return 65535;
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
  const std::string out = dir + "/out.tif";
  double peer = -1;
  const double best = bench::best_of(3, [&] {
    const int st = bench::run_quiet({"gdalwarp", "-q", "-overwrite", "-r", "bilinear", "-t_srs",
                                     "+proj=stere +lat_0=90 +lat_ts=60 +lon_0=-80 +R=6371220 +units=m", "-te",
                                     std::to_string(lim.x_min * 1e5), std::to_string(lim.y_min * 1e5),
                                     std::to_string(lim.x_max * 1e5), std::to_string(lim.y_max * 1e5), "-ts",
                                     "1280", "1024", "NETCDF:\"" + file + "\":CMI", out});
    if (st != 0) peer = -2;
  });
  if (peer != -2)
    peer = best * 1e3;
  else
    printf("gdalwarp: not available or failed (install gdal-bin)\n");
  bench::row("ABI full disk 5424x5424 CMI -> 1280x1024 first frame", ours * 1e3, "gdalwarp NETCDF:CMI",
             peer < 0 ? -1 : peer);
  unlink(out.c_str());
  unlink(file.c_str());
  rmdir(dir.c_str());
  return 0;
}
