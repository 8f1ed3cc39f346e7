// A colour composite of an ABI full disk: true colour from the three
// channels of a 5424 x 5424 multi-band file (chunked, deflated), read and
// remapped onto a 1280 x 1024 polar stereographic domain and combined into
// one 24-bit picture, next to three single-channel frames of the same
// channels (read and remapped one after the other, as a loop of them is).
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/mess.h"
#include "bench/bench_row.h"
#include "bench/bench_util.h"
#include "display/sat_image.h"
#include "display/sat_rgb.h"
#include "geo/region.h"
#include "sat/abi.h"
#include "sat/sat_tran.h"
#include "image/img_tool.h"
#include "tests/sat/abi_fixture.h"

namespace {

const char* kTarget = "ps:60:-80,35,-80,1280,1024,0.06,0.06";
constexpr int kDisk = 5424;

}  // namespace

int main() {
  MESS_set(0, MESS_WARN);
  char tmpl[] = "/tmp/bench_rgbXXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string dir = tmpl, file = dir + "/OR_ABI-L2-MCMIPF-M6_G16_s20230011800205.nc";

  abi_fixture::Layout s = abi_fixture::full_disk(kDisk);
  s.level = 3;
  s.bands.clear();
  for (int c : {1, 2, 3}) {
    abi_fixture::Band b;
    b.channel = c;
    b.scale = 0.0001f;
    b.offset = 0.0f;
    b.raw = [&s, c](int i, int j) -> unsigned {
      if (abi_fixture::off_earth(s, i, j)) return 65535;
      return 500u * unsigned(c) + unsigned((i / 64 + j / 64) % 2) * 3000u + unsigned(i % 97) * 40u;
    };
    s.bands.push_back(b);
  }
  double t0 = bench::now();
  if (!abi_fixture::write(file, s)) return 1;
  printf("writing the %dx%d three-channel file: %.1f s\n", kDisk, kDisk, bench::now() - t0);

  Domain plot;
  DOM_decode(kTarget, &plot);
  SAT_set_tran_sat(0);  // located through the image's domain, as the frame loop does
  RGB_param().day = "truecolor";
  // The steps of the best frame, for the log.
  double t_read = 0, t_remap = 0, t_combine = 0;
  double best = 1e30;
  const double ours = bench::best_of(3, [&] {
    SAT_remap_cache(1);  // a first frame: no plan kept
    IMG_report img;
    Domain d = plot;
    const double a = bench::now();
    if (RGB_read(file.c_str(), &img, &d) != 0) exit(1);
    const double b = bench::now();
    RGB_for_planes(&img, [&](IMG_report* im) { SAT_remap_image(im, &d); });
    const double c = bench::now();
    RGB_combine(&img);
    const double e = bench::now();
    if (e - a < best) {
      best = e - a;
      t_read = b - a;
      t_remap = c - b;
      t_combine = e - c;
    }
    IMG_free(&img);
    RGB_clear();
  });
  printf("RGB frame: %.1f ms (channels read and combined by the recipe %.1f, three planes remapped %.1f, "
         "combined to 24 bits %.1f)\n",
         ours * 1e3, t_read * 1e3, t_remap * 1e3, t_combine * 1e3);

  const double peer = bench::best_of(3, [&] {
    SAT_remap_cache(1);
    for (int c : {1, 2, 3}) {
      IMG_report img;
      Domain d = plot;
      SAT_set_abi_channel(c);
      if (SAT_read_ABI(file.c_str(), &img, &d) != 0) exit(1);
      SAT_remap_image(&img, &d);
      IMG_free(&img);
    }
  });
  printf("three single-channel frames: %.1f ms\n", peer * 1e3);
  bench::row("RGB frame 1280x1024 from 3 full-disk channels", ours * 1e3, "3 single-channel frames", peer * 1e3,
             "ms");
  unlink(file.c_str());
  rmdir(dir.c_str());
  return 0;
}
