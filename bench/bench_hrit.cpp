// First frame of a SEVIRI disc as broadcast: eight HRIT segments of 3712 x
// 464 10-bit pixels and the prologue, made here from the format's records,
// assembled, calibrated to brightness temperature and remapped onto a 1280 x
// 1024 latitude/longitude domain over Africa and Europe; next to gdalwarp
// warping the same disc, already one geostationary raster, onto that grid.
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "base/mess.h"
#include "bench/bench_row.h"
#include "bench/bench_util.h"
#include "display/sat_image.h"
#include "geo/maptran.h"
#include "geo/region.h"
#include "image/img_tool.h"
#include "sat/hrit.h"
#include "sat/sat_tran.h"

namespace {

// The 3712-pixel-square disc is cut into 8 segments of 464 lines, since 8 x 464 = 3712.
constexpr int kDisc = 3712, kLines = 464, kSegs = 8;
// Target centre and degrees per pixel. At 0.06, the 1280 columns span 76.8 degrees of longitude.
constexpr double kClat = 20.0, kClon = 10.0, kStep = 0.06;
constexpr int kW = 1280, kH = 1024;
// The 12 channel pairs start at this offset, after a 2-byte value and kCalibration - 2 zero bytes.
constexpr size_t kCalibration = 387065;  // of the prologue's data

// The low n bytes of v, most significant first: be(0x0102, 2) gives bytes 01 02.
std::string be(uint64_t v, int n) {
  std::string s;
  for (int k = n - 1; k >= 0; --k) s += char(v >> (8 * k));
  return s;
}
// A header record is a type byte, then a 2-byte length that counts those 3 bytes plus the body,
// then the body. A 5-byte body gives a length of 8.
std::string rec(int type, const std::string& body) {
  std::string r(1, char(type));
  r += be(body.size() + 3, 2);
  r += body;
  return r;
}

// The primary record is first. Its header length of 16 + recs counts the record's own 3 + 1 + 4 +
// 8 bytes, and the data length is in bits.
std::string primary(int file_type, const std::string& recs, uint64_t data_bits) {
  return rec(0, std::string(1, char(file_type)) + be(16 + recs.size(), 4) + be(data_bits, 8)) + recs;
}

const char* kName = "H-000-MSG2__-MSG2________-IR_108___-00000%d___-201010111400-__";

// Builds segment s (1 to 8) as a whole file: headers, then 10-bit counts packed with the most
// significant bit first.
std::string segment(int s) {
  char name[80];
  snprintf(name, sizeof name, kName, s);
  std::string proj = "GEOS(+000.0)";
  proj.resize(32, ' ');
  // Image structure record: 10 bits per pixel, kDisc columns, kLines lines.
  std::string recs = rec(1, be(10, 1) + be(kDisc, 2) + be(kLines, 2) + be(0, 1));
  // The last value falls by kLines per segment: 1856 for s = 1 and 1856 - 7 x 464 = -1392 for s =
  // 8.
  recs += rec(2, proj + be(uint32_t(-13642337), 4) + be(uint32_t(-13642337), 4) + be(1856, 4) +
                     be(uint32_t(1856 - (s - 1) * kLines), 4));
  recs += rec(4, name);
  recs += rec(5, std::string(1, '\x40') + be(19276, 2) + be(51310623, 4));
  // Carries s as the segment number and kSegs as the count.
  recs += rec(128, be(322, 2) + be(9, 1) + be(uint64_t(s), 2) + be(1, 2) + be(kSegs, 2) + be(0, 1));
  // Counts: a warm disc with cold cells, 0 in space; lines run north.
  std::string data(size_t(kDisc) * kLines * 10 / 8, '\0');
  for (int r = 0; r < kLines; ++r) {
    // Pixel centres are scaled to about -1..1 across the disc, with rows counted over all
    // segments. Inside radius sqrt(0.66), about 0.81, counts range from 200 to 576 in 50 x 40
    // blocks; outside they stay 0.
    const double y = ((s - 1) * kLines + r + 1 - 1856.5) / 1856.0;
    for (int c = 0; c < kDisc; ++c) {
      const double x = (c + 1 - 1856.5) / 1856.0;
      unsigned v = 0;
      if (x * x + y * y < 0.66) v = 560 - unsigned((c / 50 + r / 40) % 5) * 90 + unsigned(c % 17);
      // Bit offset of pixel (r, c). Pixel c = 1 of row 0 starts at bit 10, which is byte 1 with
      // mask 0x80 >> 2.
      const size_t bit = (size_t(r) * kDisc + size_t(c)) * 10;
      for (int b = 0; b < 10; ++b)
        if (v >> (9 - b) & 1) data[(bit + size_t(b)) / 8] |= char(0x80 >> ((bit + size_t(b)) % 8));
    }
  }
  // 3712 x 464 x 10 = 17223680 bits of data.
  return primary(0, recs, uint64_t(kDisc) * kLines * 10) + data;
}

// The prologue file holds a 2-byte value and zeros up to kCalibration. For each of 12 channels it
// then holds slope 0.2 and offset -10.2, each double's bit pattern stored big-endian. 1000 zero
// bytes end it.
std::string prologue() {
  std::string recs = rec(4, "H-000-MSG2__-MSG2________-_________-PRO______-201010111400-__");
  recs += rec(5, std::string(1, '\x40') + be(19276, 2) + be(51310623, 4));
  std::string data = be(322, 2) + std::string(kCalibration - 2, '\0');
  for (int ch = 0; ch < 12; ++ch) {
    double slope = 0.2, offset = -10.2;
    uint64_t a, b;
    memcpy(&a, &slope, 8);
    memcpy(&b, &offset, 8);
    data += be(a, 8) + be(b, 8);
  }
  data += std::string(1000, '\0');
  // File type 128, with the data length in bits.
  return primary(128, recs, data.size() * 8) + data;
}

}  // namespace

int main() {
  MESS_set(0, MESS_ERROR);
  char tmpl[] = "/tmp/bench_hritXXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string dir = tmpl;
  std::vector<std::string> files;
  for (int s = 1; s <= kSegs; ++s) {
    char name[80];
    snprintf(name, sizeof name, kName, s);
    files.push_back(dir + "/" + name);
    // Each segment file takes the name kName gives its number.
    std::ofstream(files.back(), std::ios::binary) << segment(s);
  }
  files.push_back(dir + "/H-000-MSG2__-MSG2________-_________-PRO______-201010111400-__");
  std::ofstream(files.back(), std::ios::binary) << prologue();

  char target[100];
  snprintf(target, sizeof target, "ll,%g,%g,%d,%d,%g,%g", kClat, kClon, kW, kH, kStep, kStep);
  Domain plot;
  DOM_decode(target, &plot);
  SAT_set_tran_sat(0);  // located through the image's domain, as the frame loop does
  std::vector<uint8_t> disc;
  const double ours = bench::best_of(3, [&] {
    IMG_report img;
    const double r0 = bench::now();
    // Reading starts from the fourth segment but must return the whole 3712 x 3712 disc. Anything
    // else ends the run with 1.
    if (SAT_read_HRIT(files[3].c_str(), &img, nullptr) != 0 || img.width != kDisc || img.height != kDisc) exit(1);
    const double r1 = bench::now();
    // The disc is copied before the remap, so the peer warps the same bytes that the remap starts
    // from.
    disc = img.data;
    Domain d = plot;
    SAT_remap_image(&img, &d);
    printf("8 segments read, assembled and calibrated: %.1f ms; remap %.1f ms\n", (r1 - r0) * 1e3,
           (bench::now() - r1) * 1e3);
    IMG_free(&img);
  });
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  // On Linux, ru_maxrss is in kilobytes, so dividing by 1024 gives MB.
  printf("read and remap: %.1f ms, peak resident %ld MB\n", ours * 1e3, ru.ru_maxrss / 1024);

  // The same disc, north up, as a geostationary GeoTIFF for gdalwarp.
  const std::string raw = dir + "/disc.raw", vrt = dir + "/disc.vrt", tif = dir + "/disc.tif", out = dir + "/out.tif";
  {
    std::ofstream f(raw, std::ios::binary);
    f.write(reinterpret_cast<const char*>(disc.data()), std::streamsize(disc.size()));
    std::ofstream v(vrt);
    // A north-up geotransform centred on the disc: the origin is at (-half, half) metres, with px
    // metres per pixel and y falling downward.
    const double px = 3000.403165817, half = px * kDisc / 2;
    v << "<VRTDataset rasterXSize=\"" << kDisc << "\" rasterYSize=\"" << kDisc << "\">\n"
      << "<SRS>+proj=geos +h=35785831 +a=6378169 +b=6356583.8 +lon_0=0 +units=m</SRS>\n"
      << "<GeoTransform>" << -half << "," << px << ",0," << half << ",0," << -px << "</GeoTransform>\n"
      << "<VRTRasterBand dataType=\"Byte\" band=\"1\" subClass=\"VRTRawRasterBand\">\n"
      << "<SourceFilename relativetoVRT=\"1\">disc.raw</SourceFilename>\n"
      << "<ImageOffset>0</ImageOffset><PixelOffset>1</PixelOffset><LineOffset>" << kDisc
      << "</LineOffset></VRTRasterBand></VRTDataset>\n";
  }
  double peer = -1;
  // If gdal_translate fails, GDAL is taken as absent and peer stays -1.
  if (bench::run_quiet({"gdal_translate", "-q", vrt, tif}) != 0) {
    printf("gdalwarp: not available (install gdal-bin)\n");
  } else {
    bool ok = true;
    const double best = bench::best_of(3, [&] {
      // After a failure, ok stays false and later runs are skipped. The extent is lon -28.4..48.4
      // and lat -10.72..50.72, since 640 x 0.06 = 38.4 and 512 x 0.06 = 30.72.
      ok = ok && bench::run_quiet({"gdalwarp", "-q", "-overwrite", "-r", "bilinear", "-t_srs", "EPSG:4326", "-te",
                                   std::to_string(kClon - kW / 2 * kStep), std::to_string(kClat - kH / 2 * kStep),
                                   std::to_string(kClon + kW / 2 * kStep), std::to_string(kClat + kH / 2 * kStep),
                                   "-ts", std::to_string(kW), std::to_string(kH), tif, out}) == 0;
    });
    // Any failed warp leaves peer at -1.
    if (ok) peer = best * 1e3;
  }
  bench::row("SEVIRI 8 HRIT segments assembled+calibrated -> 1280x1024", ours * 1e3, "gdalwarp, disc as one raster",
             peer);
  for (const std::string& f : files) unlink(f.c_str());
  for (const std::string& f : {raw, vrt, tif, out}) unlink(f.c_str());
  rmdir(dir.c_str());
  return 0;
}
