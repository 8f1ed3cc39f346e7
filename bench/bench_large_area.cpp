// A large AREA image in bounded memory: a 20,000 x 10,000 one-byte GVAR
// AREA file, written here from the format's description (64-word
// big-endian directory, the GVAR navigation block of the sample, raw lines),
// read and remapped onto a 1280 x 1024 polar stereographic domain by a child
// process whose peak resident memory is taken from the system's accounting
// of the finished child. Rows: peak memory next to the raster's own size,
// and the read (one bulk read into the raster) next to `cat` of the file to
// /dev/null.
#include <sys/resource.h>
#include <sys/wait.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "base/mess.h"
#include "bench/bench_row.h"
#include "bench/bench_util.h"
#include "display/sat_image.h"
#include "geo/region.h"
#include "image/img_tool.h"
#include "sat/sat_read.h"
#include "sat/sat_tran.h"

namespace {

const std::string kSample = std::string(SAT_TEST_DATA) + "/cmx3g8_wv_1998.260_0745_mcidas.ara";
constexpr int kElems = 20000, kLines = 10000;
constexpr int kDirBytes = 256, kNavBytes = 2560;
constexpr int kDataOffset = kDirBytes + kNavBytes;

void put_be32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

uint32_t get_be32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// Writes the file row by row (never more than one row in memory).
bool write_area(const std::string& path) {
  std::ifstream in(kSample, std::ios::binary);
  std::vector<uint8_t> sample(kDirBytes + kNavBytes);
  if (!in.read(reinterpret_cast<char*>(sample.data()), std::streamsize(sample.size()))) return false;
  // Satellite lines and elements of the sample, at 0.55 of its resolution
  // so that the image covers the disk's middle.
  const uint32_t lcor = get_be32(sample, 20), ecor = get_be32(sample, 24);
  std::vector<uint8_t> head(kDataOffset, 0);
  put_be32(head, 4, 4);                        // type: big-endian AREA
  put_be32(head, 8, get_be32(sample, 8));      // sensor
  put_be32(head, 12, get_be32(sample, 12));    // date
  put_be32(head, 16, get_be32(sample, 16));    // time
  put_be32(head, 20, lcor > 6000 ? lcor - 6000 : 1);
  put_be32(head, 24, ecor > 3000 ? ecor - 3000 : 1);
  put_be32(head, 32, kLines);
  put_be32(head, 36, kElems);
  put_be32(head, 40, 1);                       // one byte per element
  put_be32(head, 44, 1);                       // line resolution
  put_be32(head, 48, 1);                       // element resolution
  put_be32(head, 52, 1);                       // one band
  put_be32(head, 132, kDataOffset);            // navkey: the line data
  memcpy(head.data() + 96, "LARGE BENCHMARK IMAGE           ", 32);
  std::copy(sample.begin() + kDirBytes, sample.end(), head.begin() + kDirBytes);  // GVAR block
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));
  std::vector<char> row(kElems);
  for (int r = 0; r < kLines; ++r) {
    for (int c = 0; c < kElems; ++c) row[size_t(c)] = char((r / 50 + c / 50) * 9 + (r ^ c) % 7);
    out.write(row.data(), kElems);
  }
  return bool(out);
}

// Child: read and remap; the parent reads its peak memory.
int child(const std::string& path) {
  MESS_set(0, MESS_WARN);
  IMG_report img;
  IMG_init(&img);
  const double t0 = bench::now();
  if (SAT_read_area_file(path.c_str(), &img) != 1) return 2;
  // Every byte read once, as cat reads them: a mapped file's pages come in
  // here.
  unsigned touch = 0;
  const uint8_t* px = IMG_pixels(&img);
  for (size_t i = 0, n = IMG_pixel_bytes(&img); i < n; i += 64) touch += px[i];
  benchmark::DoNotOptimize(touch);
  const double t1 = bench::now();
  Domain dom;
  DOM_decode("ps:60:-75,30,-75,1280,1024,0.05,0.05", &dom);
  SAT_remap_image(&img, &dom);
  const double t2 = bench::now();
  size_t nonzero = 0;
  for (uint8_t v : img.data) nonzero += v != 0;
  FILE* f = fopen((path + ".times").c_str(), "w");
  if (!f) return 3;
  fprintf(f, "%f %f %zu\n", t1 - t0, t2 - t1, nonzero);
  fclose(f);
  return 0;
}

// Runs argv; returns its exit status and fills the peak memory in KiB.
int run(std::vector<std::string> args, bool quiet, long* maxrss_kib) {
  fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (quiet && !freopen("/dev/null", "w", stdout)) _exit(126);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int st = 0;
  struct rusage ru {};
  wait4(pid, &st, 0, &ru);
  if (maxrss_kib) *maxrss_kib = ru.ru_maxrss;
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--child") return child(argv[2]);
  char tmpl[] = "/tmp/bench_largeXXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string dir = tmpl, path = dir + "/large.area";
  if (!write_area(path)) {
    fprintf(stderr, "bench_large_area: cannot write %s\n", path.c_str());
    return 1;
  }
  const double raster_mb = double(kElems) * kLines / 1e6;
  double best_read = 1e30, best_cat = 1e30, remap = 0;
  bool read_ok = true, cat_ok = bench::have("cat");
  long peak_kib = 0;
  for (int r = 0; r < 3; ++r) {
    long rss = 0;
    unlink((path + ".times").c_str());
    if (run({"/proc/self/exe", "--child", path}, false, &rss) != 0) {
      printf("the reading child failed\n");
      read_ok = false;
      break;
    }
    peak_kib = std::max(peak_kib, rss);
    double t_read = 0, t_remap = 0;
    size_t nonzero = 0;
    FILE* f = fopen((path + ".times").c_str(), "r");
    const bool got = f && fscanf(f, "%lf %lf %zu", &t_read, &t_remap, &nonzero) == 3;
    if (f) fclose(f);
    if (!got || nonzero == 0) {
      printf("the reading child left no times or an empty picture\n");
      read_ok = false;
      break;
    }
    best_read = std::min(best_read, t_read);
    remap = t_remap;
    printf("child: read %.1f ms, remap %.1f ms, %zu non-zero output pixels, peak %ld KiB\n", t_read * 1e3,
           t_remap * 1e3, nonzero, rss);
    if (cat_ok) {
      const double t0 = bench::now();
      if (run({"cat", path}, true, nullptr) != 0) {
        printf("cat failed\n");
        cat_ok = false;
      }
      best_cat = std::min(best_cat, bench::now() - t0);
    }
  }
  printf("20000x10000 remap onto 1280x1024: %.1f ms\n", remap * 1e3);
  const double cat_ms = cat_ok ? best_cat * 1e3 : bench::kFailed;
  bench::row("AREA 20000x10000 read", read_ok ? best_read * 1e3 : bench::kFailed, "cat file >/dev/null", cat_ms);
  bench::row("AREA 20000x10000 read+remap, peak RSS", read_ok ? double(peak_kib) * 1024 / 1e6 : bench::kFailed,
             "the raster itself", raster_mb, "MB");
  unlink((path + ".times").c_str());
  unlink(path.c_str());
  rmdir(dir.c_str());
  return 0;
}
