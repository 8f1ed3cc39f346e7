// Helpers of the benchmark programs that make input files and time peers:
// whole-file reads, AREA directory words, a full-disk directory built from
// the sample's, full-disk files and their GeoTIFF twins, and running and
// timing programs without a shell.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/bench_row.h"
#include "geo/maptran.h"
#include "geo/region.h"
#include "sat/sat_read.h"
#include "sat/sat_tran.h"

namespace bench {

inline std::vector<uint8_t> slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// Sets directory word `word` (big-endian, as in the sample).
inline void put_word(std::vector<uint8_t>& b, int word, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[size_t(word) * 4 + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

// The sample's directory and GVAR block (its first 2816 bytes) turned into
// those of a `size` x `size` full disk: the lines and elements of the limb
// found through the sample's navigation, which must be set up already.
inline std::vector<uint8_t> full_disk_header(const std::vector<uint8_t>& sample, int size) {
  float lat = 0, lon = -75 - 80, ln, el, l0, e0, l1, e1;
  AREA_tran(2, &lat, &lon, &ln, &e0);
  lat = 0, lon = -75 + 80;
  AREA_tran(2, &lat, &lon, &ln, &e1);
  lat = 80, lon = -75;
  AREA_tran(2, &lat, &lon, &l0, &el);
  lat = -80, lon = -75;
  AREA_tran(2, &lat, &lon, &l1, &el);
  const float lres = std::max(1.0f, (l1 - l0) / float(size)), eres = std::max(1.0f, (e1 - e0) / float(size));
  std::vector<uint8_t> disk(sample.begin(), sample.begin() + 2816);
  put_word(disk, 5, uint32_t(l0));
  put_word(disk, 6, uint32_t(e0));
  put_word(disk, 8, uint32_t(size));
  put_word(disk, 9, uint32_t(size));
  put_word(disk, 10, 1);
  put_word(disk, 11, uint32_t(lres + 0.5f));
  put_word(disk, 12, uint32_t(eres + 0.5f));
  put_word(disk, 14, 0);
  put_word(disk, 48, 0);
  return disk;
}

// Runs a program (argv[0] found along PATH) with its standard output (and
// with `quiet_errors` its error output) thrown away; its exit status, or -1.
inline int run_quiet(const std::vector<std::string>& args, bool quiet_errors = false) {
  fflush(stdout);
  fflush(stderr);
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (!freopen("/dev/null", "w", stdout)) _exit(127);
    if (quiet_errors && !freopen("/dev/null", "w", stderr)) _exit(127);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  if (pid < 0) return -1;
  int st = 0;
  if (waitpid(pid, &st, 0) != pid) return -1;
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Whether `tool` is an executable along PATH.
inline bool have(const std::string& tool) {
  const char* path = getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t at = 0;
  while (at <= dirs.size()) {
    const size_t colon = std::min(dirs.find(':', at), dirs.size());
    const std::string p = dirs.substr(at, colon - at) + "/" + tool;
    if (access(p.c_str(), X_OK) == 0) return true;
    at = colon + 1;
  }
  return false;
}

inline long file_size(const std::string& name) {
  struct stat st;
  return stat(name.c_str(), &st) == 0 ? long(st.st_size) : -1;
}

// Wall seconds of the commands run one after the other, each checked: the
// time, or kFailed as soon as one does not end with status 0 or `output`
// (when given) is missing or empty afterwards.
inline double time_steps(const std::vector<std::vector<std::string>>& steps, const std::string& output = "") {
  if (!output.empty()) unlink(output.c_str());
  const double t0 = now();
  for (const auto& step : steps) {
    const int st = run_quiet(step, true);
    if (st != 0) {
      printf("failed (status %d): %s\n", st, step.front().c_str());
      return kFailed;
    }
  }
  const double t = now() - t0;
  if (!output.empty() && file_size(output) <= 0) {
    printf("failed: no %s\n", output.c_str());
    return kFailed;
  }
  return t;
}

// The median of the runs; kFailed when any of them failed.
inline double median(std::vector<double> v) {
  if (v.empty()) return kFailed;
  for (double x : v)
    if (x < 0) return kFailed;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Full-disk AREA files of `size` x `size` GVAR elements: the sample's
// directory and navigation block with the lines and elements of the limb,
// clouds moving from file to file. Returns their names (empty on failure).
inline std::vector<std::string> write_disks(const std::string& sample, const std::string& dir, int size,
                                            int files) {
  std::vector<std::string> names;
  std::vector<uint8_t> file = slurp(sample);
  if (file.size() < 2816) return names;
  MC_area area;
  {
    FILE* f = fopen(sample.c_str(), "rb");
    if (!f) return names;
    const int rc = SAT_read_AREA(f, &area);
    fclose(f);
    if (rc != 0) return names;
  }
  AREA_init(&area);
  std::vector<uint8_t> disk = full_disk_header(file, size);
  std::vector<uint8_t> row(size_t(size), 0);
  for (int k = 0; k < files; ++k) {
    const std::string name = dir + "/disk" + std::to_string(k) + ".area";
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(disk.data()), std::streamsize(disk.size()));
    for (int r = 0; r < size; ++r) {
      for (int c = 0; c < size; ++c) {
        const int x = c + 40 * k, y = r;
        row[size_t(c)] = uint8_t(60 + ((x / 37 + y / 29) % 7) * 20 + ((x * 7 + y * 3) >> 6) % 13);
      }
      out.write(reinterpret_cast<const char*>(row.data()), size);
    }
    if (!out) return {};
    names.push_back(name);
  }
  return names;
}

// The raster of a full-disk AREA file as a geostationary GeoTIFF (through a
// raw-file VRT and gdal_translate): what GDAL reads for the same disk.
inline bool geotiff_of_disk(const std::string& area, int size, const std::string& tif) {
  const std::string raw = tif + ".raw", vrt = tif + ".vrt";
  {
    std::vector<uint8_t> file = slurp(area);
    if (file.size() < 2816 + size_t(size) * size_t(size)) return false;
    std::ofstream f(raw, std::ios::binary);
    f.write(reinterpret_cast<const char*>(file.data()) + 2816, std::streamsize(size_t(size) * size_t(size)));
    std::ofstream v(vrt);
    const double px = 2004.017, half = px * size / 2;
    v << "<VRTDataset rasterXSize=\"" << size << "\" rasterYSize=\"" << size << "\">\n"
      << "<SRS>+proj=geos +h=35786023 +lon_0=-75 +sweep=x +R=6371220 +units=m</SRS>\n"
      << "<GeoTransform>" << -half << "," << px << ",0," << half << ",0," << -px << "</GeoTransform>\n"
      << "<VRTRasterBand dataType=\"Byte\" band=\"1\" subClass=\"VRTRawRasterBand\">\n"
      << "<SourceFilename relativetoVRT=\"0\">" << raw << "</SourceFilename>\n"
      << "<ImageOffset>0</ImageOffset><PixelOffset>1</PixelOffset><LineOffset>" << size
      << "</LineOffset></VRTRasterBand></VRTDataset>\n";
  }
  const bool ok = run_quiet({"gdal_translate", "-q", vrt, tif}, true) == 0 && file_size(tif) > 0;
  unlink(raw.c_str());
  unlink(vrt.c_str());
  return ok;
}

// gdalwarp with its best settings on this machine (all cores for the warp
// and for the transform), bilinear, onto the polar stereographic grid of
// `limits` (x_min, y_min, x_max, y_max in 100 km) at w x h pixels.
inline std::vector<std::string> gdalwarp_args(const std::string& in, const std::string& out,
                                              const float limits[4], int w, int h, const std::string& lon0) {
  return {"gdalwarp", "-q", "-overwrite", "-multi", "-wo", "NUM_THREADS=ALL_CPUS", "-r", "bilinear", "-t_srs",
          "+proj=stere +lat_0=90 +lat_ts=60 +lon_0=" + lon0 + " +R=6371220 +units=m", "-te",
          std::to_string(limits[0] * 1e5), std::to_string(limits[1] * 1e5), std::to_string(limits[2] * 1e5),
          std::to_string(limits[3] * 1e5), "-ts", std::to_string(w), std::to_string(h), in, out};
}

// Stored pixel nearest to each output pixel of `dom` (through the current
// AREA navigation) as `base + line * bytes_line + elem`, or -1 off an image
// of `lines` x `elems`: the index of a plain gather.
inline std::vector<int64_t> nearest_index(const Domain& dom, int lines, int elems, int64_t base,
                                          int64_t bytes_line) {
  Domain d = dom;
  MAP_domain(&d);
  MAP_limits lim;
  MAP_get_limits(&lim);
  std::vector<int64_t> index(size_t(dom.nx) * size_t(dom.ny), -1);
  for (int r = 0; r < dom.ny; ++r) {
    for (int c = 0; c < dom.nx; ++c) {
      float lat, lon, line, elem, l, e;
      if (!MAP_untran(lim.x_min + float(c) * dom.dx, lim.y_max - float(r) * dom.dy, &lat, &lon)) continue;
      if (AREA_tran(2, &lat, &lon, &line, &elem) < 0) continue;
      AREA_line_elem(2, line, elem, &l, &e);
      if (l < 0 || e < 0 || l > float(lines - 1) || e > float(elems - 1)) continue;
      index[size_t(r) * size_t(dom.nx) + size_t(c)] = base + int64_t(l + 0.5f) * bytes_line + int64_t(e + 0.5f);
    }
  }
  return index;
}

}  // namespace bench
