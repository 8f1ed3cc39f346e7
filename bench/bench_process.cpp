// Whole processes against whole processes, start-up and files included.
// First frame: `sat` reading a 5424 x 5424 full-disk AREA file and writing a
// 1280 x 1024 GIF of it on a polar stereographic map, next to gdalwarp with
// its best settings on this machine (-multi, NUM_THREADS=ALL_CPUS, bilinear)
// reading the same disk as a GeoTIFF onto the same area at 1280 x 1024,
// followed by gdal_translate to GIF. The first frame is timed twice: as a
// forecaster gets it (map outlines, latitude/longitude lines and labels, the
// image on the plot area within the window's margins), and as the peer
// makes it (the remapped image alone, filling the 1280 x 1024). Loop: 24
// frames (six disks taken in turn) to one animated GIF, next to the same
// peer pipeline for every frame and gifsicle assembling the 24 GIFs. Every
// run is checked (exit status, output file); the figures are medians of runs
// taken in turn.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/mess.h"
#include "bench/bench_row.h"
#include "bench/bench_util.h"
#include "geo/maptran.h"
#include "geo/region.h"

namespace {

const std::string kSample = std::string(SAT_TEST_DATA) + "/cmx3g8_wv_1998.260_0745_mcidas.ara";
const char* kDomain = "ps:60:-75,30,-75,1280,1024,0.1,0.1";
constexpr int kDisk = 5424, kFiles = 6, kFrames = 24, kW = 1280, kH = 1024;

}  // namespace

int main() {
  MESS_set(0, MESS_WARN);
  char tmpl[] = "/tmp/bench_processXXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string dir = tmpl;
  const std::vector<std::string> disks = bench::write_disks(kSample, dir, kDisk, kFiles);
  if (disks.empty()) {
    fprintf(stderr, "bench_process: cannot write the full-disk files\n");
    return 1;
  }
  Domain dom;
  DOM_decode(kDomain, &dom);
  MAP_domain(&dom);
  MAP_limits lim;
  MAP_get_limits(&lim);
  const float limits[4] = {lim.x_min, lim.y_min, lim.x_max, lim.y_max};

  const bool gdal = bench::have("gdalwarp") && bench::have("gdal_translate");
  std::vector<std::string> tifs;
  for (const std::string& d : disks) {
    if (!gdal) break;
    tifs.push_back(d + ".tif");
    if (!bench::geotiff_of_disk(d, kDisk, tifs.back())) {
      printf("gdal_translate could not make %s\n", tifs.back().c_str());
      tifs.clear();
      break;
    }
  }
  const bool peer_ok = gdal && tifs.size() == disks.size();
  if (!gdal) printf("gdalwarp or gdal_translate: not installed (gdal-bin)\n");

  // First frame.
  const std::string ours_gif = dir + "/ours.gif", warped = dir + "/warped.tif", peer_gif = dir + "/peer.gif";
  const std::vector<std::string> ours_cmd = {SAT_BIN, "-ba", "-de", "g," + ours_gif, "-ge", "1280x1024", "-pd",
                                             kDomain, disks[0]};
  const std::vector<std::vector<std::string>> peer_cmd = {
      bench::gdalwarp_args(tifs.empty() ? "" : tifs[0], warped, limits, kW, kH, "-75"),
      {"gdal_translate", "-q", "-of", "GIF", warped, peer_gif}};
  // The same picture as the peer's: the remapped image alone on the whole
  // 1280 x 1024 (no margins, map outlines, lines or labels).
  const std::string bare_gif = dir + "/ours_bare.gif";
  const std::vector<std::string> bare_cmd = {SAT_BIN, "-ba", "-dr", "data", "-pp", "full", "-de", "g," + bare_gif,
                                             "-ge", "1280x1024", "-pd", kDomain, disks[0]};
  std::vector<double> ours, bare, peer;
  bench::time_steps({ours_cmd}, ours_gif);  // warm-up: files in the page cache
  bench::time_steps({bare_cmd}, bare_gif);
  if (peer_ok) bench::time_steps(peer_cmd, peer_gif);
  for (int r = 0; r < 7; ++r) {
    ours.push_back(bench::time_steps({ours_cmd}, ours_gif));
    bare.push_back(bench::time_steps({bare_cmd}, bare_gif));
    if (peer_ok) peer.push_back(bench::time_steps(peer_cmd, peer_gif));
  }
  const auto runs = [](const char* who, const std::vector<double>& v) {
    printf("first frame, %s, each run (ms):", who);
    for (double t : v) printf(" %.1f", t * 1e3);
    printf("\n");
  };
  runs("sat with map outlines, lines and labels", ours);
  runs("sat, the image alone", bare);
  if (peer_ok) runs("gdalwarp + gdal_translate", peer);
  const double t_ours = bench::median(ours), t_bare = bench::median(bare);
  const double t_peer = peer_ok ? bench::median(peer) : bench::kMissing;
  printf("first frame: sat %.1f ms (GIF %ld bytes), the image alone %.1f ms (GIF %ld bytes); gdalwarp + "
         "gdal_translate %.1f ms (GIF %ld bytes)\n",
         t_ours * 1e3, bench::file_size(ours_gif), t_bare * 1e3, bench::file_size(bare_gif), t_peer * 1e3,
         bench::file_size(peer_gif));
  const double peer_ms = t_peer < 0 ? t_peer : t_peer * 1e3;
  bench::row("whole process: 5424^2 disk -> 1280x1024 GIF, with maps", t_ours < 0 ? t_ours : t_ours * 1e3,
             "gdalwarp -multi + gdal_translate", peer_ms);
  bench::row("whole process: 5424^2 disk -> 1280x1024 GIF, image alone", t_bare < 0 ? t_bare : t_bare * 1e3,
             "gdalwarp -multi + gdal_translate", peer_ms);

  // The loop.
  const std::string ours_loop = dir + "/loop.gif", peer_loop = dir + "/peer_loop.gif";
  std::vector<std::string> loop_cmd = {SAT_BIN, "-ba", "-de", "g", "-ge", "1280x1024", "-pd", kDomain,
                                       "-pp", "anigif=" + ours_loop};
  for (int k = 0; k < kFrames; ++k) loop_cmd.push_back(disks[size_t(k % kFiles)]);
  std::vector<std::vector<std::string>> peer_loop_cmd;
  std::vector<std::string> assemble = {"gifsicle", "--loopcount=forever", "--delay=50"};
  const bool gifsicle = bench::have("gifsicle");
  if (!gifsicle) printf("gifsicle: not installed\n");
  for (int k = 0; k < kFrames && peer_ok; ++k) {
    const std::string frame = dir + "/peer_" + std::to_string(k) + ".gif";
    peer_loop_cmd.push_back(bench::gdalwarp_args(tifs[size_t(k % kFiles)], warped, limits, kW, kH, "-75"));
    peer_loop_cmd.push_back({"gdal_translate", "-q", "-of", "GIF", warped, frame});
    assemble.push_back(frame);
  }
  assemble.insert(assemble.end(), {"-o", peer_loop});
  peer_loop_cmd.push_back(assemble);
  const bool loop_peer_ok = peer_ok && gifsicle;
  std::vector<double> ours_l, peer_l;
  for (int r = 0; r < 3; ++r) {
    ours_l.push_back(bench::time_steps({loop_cmd}, ours_loop));
    if (loop_peer_ok) peer_l.push_back(bench::time_steps(peer_loop_cmd, peer_loop));
  }
  const double l_ours = bench::median(ours_l), l_peer = loop_peer_ok ? bench::median(peer_l) : bench::kMissing;
  printf("24-frame loop: sat %.1f ms (%ld bytes); peer pipeline %.1f ms (%ld bytes)\n", l_ours * 1e3,
         bench::file_size(ours_loop), l_peer * 1e3, bench::file_size(peer_loop));
  bench::row("whole process: 24-frame disk loop -> animated GIF", l_ours < 0 ? l_ours : l_ours * 1e3,
             "24 x (gdalwarp+translate)+gifsicle", l_peer < 0 ? l_peer : l_peer * 1e3);

  // Everything the runs left; BENCH_KEEP keeps the input files (to time the
  // same commands from outside).
  if (getenv("BENCH_KEEP")) {
    printf("files kept in %s\n", dir.c_str());
    return 0;
  }
  for (const std::string& f : {ours_gif, warped, peer_gif, ours_loop, peer_loop, warped + ".aux.xml",
                               peer_gif + ".aux.xml"})
    unlink(f.c_str());
  for (int k = 0; k < kFrames; ++k) {
    const std::string frame = dir + "/peer_" + std::to_string(k) + ".gif";
    unlink(frame.c_str());
    unlink((frame + ".aux.xml").c_str());
  }
  for (const std::string& f : disks) unlink(f.c_str());
  for (const std::string& f : tifs) unlink(f.c_str());
  rmdir(dir.c_str());
  return 0;
}
