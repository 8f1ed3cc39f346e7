// GINI reader: the real broadcast files (zlib streams and embedded PNG),
// uncompressed files made from them, the grid of each projection checked
// against the first grid point of the product block, bad input and a fuzz.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/mess.h"
#include "geo/maptran.h"
#include "image/img_tool.h"
#include "sat/gini.h"
#include "sat/reader_support.h"
#include "support/test_support.h"

using readers::read_bytes;
using readers::read_capture;

namespace {

std::string gini(const std::string& name) { return test_data("gini/" + name); }

// Every zlib stream of a broadcast file inflated and joined, independently
// of the reader: WMO line + block, then the image lines and the trailer.
std::string inflate_all(const std::string& file) {
  size_t pos = file.find('\n') + 1;
  std::string out;
  while (pos < file.size()) {
    z_stream zs{};
    inflateInit(&zs);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(file.data() + pos));
    zs.avail_in = uInt(file.size() - pos);
    char buf[65536];
    int r;
    do {
      zs.next_out = reinterpret_cast<Bytef*>(buf);
      zs.avail_out = sizeof buf;
      r = inflate(&zs, Z_NO_FLUSH);
      out.append(buf, sizeof buf - zs.avail_out);
    } while (r == Z_OK);
    pos += zs.total_in;
    inflateEnd(&zs);
    if (r != Z_STREAM_END) break;
  }
  return out;
}

// Signed 24-bit sign-and-magnitude degrees from a product block (1-based).
double s24(const std::string& block, int k) {
  const auto* p = reinterpret_cast<const uint8_t*>(block.data()) + k - 1;
  double v = double((p[0] & 0x7f) << 16 | p[1] << 8 | p[2]) / 10000.0;
  return (p[0] & 0x80) ? -v : v;
}

// Grid position (column, row) of a point in the image's own domain.
void grid_of(const Domain& d, double lat, double lon, float* i, float* j) {
  Domain saved;
  MAP_get_domain(&saved);
  MAP_domain(&d);
  float x, y;
  MAP_tran(float(lat), float(lon), &x, &y);
  MAP_grid_untran(x, y, i, j);
  MAP_domain(&saved);
}

class Gini : public testing::Test {
 protected:
  void SetUp() override {
    MESS_reset();
    unsetenv("SAT_FUDGE");
  }
  void TearDown() override {
    MESS_reset();
    unsetenv("SAT_FUDGE");
  }
  TempDir dir;
};

struct Sample {
  const char* file;
  int proj;
  int nx, ny;
  int year, month, day, hour, min;
  const char* info;
};

// Sizes, dates and projections as the samples' provenance notes give them.
const Sample kSamples[] = {
    {"EAST-CONUS_8km_13.3_20050912_2240.gini", 4, 640, 640, 2005, 9, 12, 22, 40,
     "GOES 12 Infrared 13um"},
    {"SUPER-NATIONAL_1km_PW_20050923_1400.gini", 1, 1536, 1008, 2005, 9, 23, 14, 0,
     "GOES NC Sounder precipitable water"},
    {"TIGH05", 3, 560, 520, 2015, 7, 16, 17, 45, "Water Vapor"},
    {"HI-NATIONAL_10km_SOUND-6.51_20050918_1824.gini", 3, 1472, 1073, 2005, 9, 18, 18, 24,
     "GOES 10 Sounder 6.51um"},
    {"ntp_20041206_2154", 4, 1184, 750, 2004, 12, 6, 21, 54, "Gempak 31"},
    {"pnggini", 1, 1024, 512, 2002, 4, 3, 23, 30, "GOES NH Visible"},
};

TEST_F(Gini, RealSamplesGiveSizeDateAndProjection) {
  for (const Sample& s : kSamples) {
    SCOPED_TRACE(s.file);
    IMG_report img;
    auto r = read_capture(SAT_read_AWIP, gini(s.file), &img);
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(img.source, 53);
    EXPECT_EQ(img.width, s.nx);
    EXPECT_EQ(img.height, s.ny);
    EXPECT_EQ(img.bytes_line, s.nx);
    EXPECT_EQ(img.depth, 8);
    EXPECT_EQ(img.data.size(), size_t(s.nx) * s.ny);
    EXPECT_EQ(img.domain.proj, s.proj);
    EXPECT_EQ(img.domain.nx, s.nx);
    EXPECT_EQ(img.domain.ny, s.ny);
    EXPECT_EQ(img.date.year, s.year);
    EXPECT_EQ(img.date.month, s.month);
    EXPECT_EQ(img.date.day, s.day);
    EXPECT_EQ(img.date.hour, s.hour);
    EXPECT_EQ(img.date.min, s.min);
    EXPECT_STREQ(img.info, s.info);
    EXPECT_NE(img.datim[0], '\0');
  }
}

// The first grid point of the block lands on the lower-left pixel and (for
// Mercator) the last point on the upper-right one: the domain's centre,
// spacing and projection agree with the product block.
TEST_F(Gini, DomainPutsTheBlockCornersOnTheGridCorners) {
  struct Case {
    const char* file;
    bool mercator;
  } cases[] = {{"EAST-CONUS_8km_13.3_20050912_2240.gini", false},
               {"SUPER-NATIONAL_1km_PW_20050923_1400.gini", false},
               {"TIGH05", true},
               {"HI-NATIONAL_10km_SOUND-6.51_20050918_1824.gini", true},
               {"pnggini", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    IMG_report img;
    ASSERT_EQ(read_capture(SAT_read_AWIP, gini(c.file), &img).rc, 0);
    std::string file = read_file(gini(c.file));
    std::string head = file[21] == 'x' ? inflate_all(file) : file;
    std::string block = head.substr(21, 512);
    float i, j;
    grid_of(img.domain, s24(block, 21), s24(block, 24), &i, &j);
    EXPECT_NEAR(i, 0.0, 0.05);
    EXPECT_NEAR(j, img.height - 1, 0.05);
    if (c.mercator) {
      grid_of(img.domain, s24(block, 28), s24(block, 31), &i, &j);
      EXPECT_NEAR(i, img.width - 1, 0.05);
      EXPECT_NEAR(j, 0.0, 0.05);
    }
  }
}

TEST_F(Gini, MercatorAcrossTheDateLineIsCentredBetweenItsEdges) {
  IMG_report img;
  ASSERT_EQ(read_capture(SAT_read_AWIP, gini("HI-NATIONAL_10km_SOUND-6.51_20050918_1824.gini"),
                         &img).rc, 0);
  // Edges at 110E and 109.13W: the middle is near 179.6W, not 0.
  EXPECT_NEAR(img.domain.plon, -179.56, 0.01);
  EXPECT_GE(img.domain.plon, -180.0);
  EXPECT_LE(img.domain.plon, 180.0);
  EXPECT_NEAR(std::fabs(img.domain.clon), 179.56, 0.05);
}

TEST_F(Gini, ZlibStreamsGiveTheImageLinesWithoutTheTrailer) {
  std::string file = read_file(gini("EAST-CONUS_8km_13.3_20050912_2240.gini"));
  std::string all = inflate_all(file);
  const size_t n = 640 * 640;
  ASSERT_EQ(all.size(), 533 + n + 640);  // header, image, one trailer line
  EXPECT_EQ(all.substr(533 + n, 4), std::string("\xff\x00\xff\x00", 4));
  IMG_report img;
  ASSERT_EQ(read_capture(SAT_read_AWIP, gini("EAST-CONUS_8km_13.3_20050912_2240.gini"), &img).rc,
            0);
  ASSERT_EQ(img.data.size(), n);
  EXPECT_EQ(memcmp(img.data.data(), all.data() + 533, n), 0);
}

TEST_F(Gini, EmbeddedPngRowsBeyondTheGridAreDropped) {
  // pnggini's PNG has 513 rows for a 512-row grid.
  std::string file = read_file(gini("pnggini"));
  write_file(dir.file("p.png"), file.substr(533));
  Raster png;
  ASSERT_TRUE(read_png(dir.file("p.png"), png));
  ASSERT_EQ(png.width, 1024);
  ASSERT_EQ(png.height, 513);
  IMG_report img;
  auto r = read_capture(SAT_read_AWIP, gini("pnggini"), &img);
  ASSERT_EQ(r.rc, 0) << r.err;
  ASSERT_EQ(img.data.size(), 1024u * 512);
  size_t diff = 0;
  for (int y = 0; y < 512; y++)
    for (int x = 0; x < 1024; x++) diff += img.data[size_t(y) * 1024 + x] != png.at(x, y)[0];
  EXPECT_EQ(diff, 0u);
}

// Uncompressed files made from a broadcast sample: text header, "** TI"
// header or no header at all all give the same image and domain.
TEST_F(Gini, UncompressedFilesReadLikeTheCompressedOne) {
  const std::string name = "EAST-CONUS_8km_13.3_20050912_2240.gini";
  IMG_report ref;
  ASSERT_EQ(read_capture(SAT_read_AWIP, gini(name), &ref).rc, 0);
  std::string all = inflate_all(read_file(gini(name)));
  std::string block = all.substr(21, 512), pixels = all.substr(533, 640 * 640);
  const std::string heads[] = {all.substr(0, 21), "", "** TIGE06 KNES 122240\r\r\n",
                               "\n\nTIGE06 KNES 122240\r\r\n"};
  for (const std::string& head : heads) {
    SCOPED_TRACE(head);
    IMG_report img;
    auto r = read_bytes(SAT_read_AWIP, dir, head + block + pixels, &img);
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(img.data, ref.data);
    EXPECT_EQ(img.domain.proj, ref.domain.proj);
    EXPECT_FLOAT_EQ(img.domain.clat, ref.domain.clat);
    EXPECT_FLOAT_EQ(img.domain.clon, ref.domain.clon);
    EXPECT_FLOAT_EQ(img.domain.dx, ref.domain.dx);
    EXPECT_STREQ(img.datim, ref.datim);
  }
}

TEST_F(Gini, FudgeMovesTheCentre) {
  const std::string f = gini("TIGH05");
  IMG_report a, b;
  ASSERT_EQ(read_capture(SAT_read_AWIP, f, &a).rc, 0);
  setenv("SAT_FUDGE", "0.5,-1", 1);
  ASSERT_EQ(read_capture(SAT_read_AWIP, f, &b).rc, 0);
  EXPECT_NEAR(b.domain.clat - a.domain.clat, 0.5, 1e-4);
  EXPECT_NEAR(b.domain.clon - a.domain.clon, -1.0, 1e-4);
}

TEST_F(Gini, ProductBlockFieldsMakeDateTypeAndInfo) {
  // A raw file built from the block of a sample with chosen fields.
  std::string all = inflate_all(read_file(gini("TIGH05")));
  std::string block = all.substr(21, 512);
  struct Case {
    int entity, sector, channel, year;
    int want_year;
    const char* info;
  } cases[] = {
      {99, 1, 27, 99, 1999, "Gempak Base reflectivity (Dbz)Gridded cloud top height"},
      {15, 1, 1, 5, 2005, "GOES 12 Visible"},
      {16, 0, 2, 79, 2079, "GOES NH Infrared 3.9um"},
      {42, 1, 200, 80, 1980, "200"},
  };
  for (const Case& c : cases) {
    std::string b = block;
    b[1] = char(c.entity);
    b[2] = char(c.sector);
    b[3] = char(c.channel);
    b[8] = char(c.year);
    IMG_report img;
    auto r = read_bytes(SAT_read_AWIP, dir, b + all.substr(533, 560 * 520), &img);
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(img.date.year, c.want_year);
    EXPECT_EQ(img.type, c.entity * 100 + c.channel);
    EXPECT_STREQ(img.info, c.info);
  }
}

TEST_F(Gini, BadInputGivesOneClearMessage) {
  std::string file = read_file(gini("TIGH05"));
  std::string all = inflate_all(file);
  std::string raw = all.substr(0, 533 + 560 * 520);
  auto with_size = [&](int nx) {
    std::string s = raw;
    s[21 + 16] = char(nx >> 8);
    s[21 + 17] = char(nx);
    return s;
  };
  auto with_bytes = [&](std::initializer_list<std::pair<int, int>> set) {
    std::string s = raw;
    for (auto [k, v] : set) s[20 + k] = char(v);  // product definition byte k (from 1)
    return s;
  };
  // The start of an uncompressed LRIT segment: primary header, image
  // structure (8 bits, 2200 x 220) and navigation records, then pixels.
  std::string lrit("\x00\x00\x10\x00\x00\x00\x42\x00\x00\x00\x00\x00\x00\x00\x00\x00"
                   "\x01\x00\x09\x08\x08\x98\x00\xdc\x00"
                   "\x02\x00\x33GEOS(128.2)",
                   39);
  lrit += std::string(21, '\0') + "\x00\x7c\xaa\x97\xff\x83\x55\x69\x00\x00\x04\x4b\x00\x00\x04\x4b";
  lrit += std::string(2200 * 220, '\x55');
  std::string bad_png = read_file(gini("ntp_20041206_2154"));
  std::string colour_png = bad_png;
  colour_png[533 + 25] = 2;  // IHDR colour type: RGB
  for (size_t i = 533 + 200; i < bad_png.size() - 100; i += 7) bad_png[i] = char(i);
  struct Case {
    const char* what;
    std::string bytes;
    int rc;
    const char* message;
  } cases[] = {
      {"empty", "", -1, "SAT_read_AWIP: No product definition block"},
      {"header cut", raw.substr(0, 300), -1, "SAT_read_AWIP: No product definition block"},
      {"text line never ends", std::string(200, 'T'), -1,
       "SAT_read_AWIP: No product definition block"},
      {"zero width", with_size(0), -1, "SAT_read_AWIP: Invalid image parameters"},
      {"width above 10000", with_size(10001), -1, "SAT_read_AWIP: Invalid image parameters"},
      {"LRIT segment", lrit, -1, "not a GINI file"},
      {"unknown projection", with_bytes({{16, 2}}), -1, "not a GINI file"},
      {"month 13", with_bytes({{10, 13}}), -1, "not a GINI file"},
      {"30 February", with_bytes({{10, 2}, {11, 30}}), -1, "not a GINI file"},
      {"hour 24", with_bytes({{12, 24}}), -1, "not a GINI file"},
      {"raw data short", raw.substr(0, 533 + 1000), 0, "SAT_read_AWIP: Image data short"},
      {"zlib data cut", file.substr(0, file.size() / 2), 0, "SAT_read_AWIP: Image data short"},
      {"PNG not grey", colour_png, -1, "SAT_read_AWIP: PNG image is not grey-scale"},
      {"PNG data corrupt", bad_png, -1, "SAT_read_AWIP: PNG error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IMG_report img;
    auto r = read_bytes(SAT_read_AWIP, dir, c.bytes, &img);
    EXPECT_EQ(r.rc, c.rc);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  // From the command line: the read-failure status, and the format the
  // file has named.
  write_file(dir.file("segment.lrit"), lrit);
  for (const char* input : {"awip", "awipz"}) {
    RunResult run = run_sat({"-ba", "-input", input, "-pl", "none", dir.file("segment.lrit")});
    EXPECT_EQ(run.status, 10) << input;
    EXPECT_EQ(run.err, "SAT_read_file: " + dir.file("segment.lrit") +
                           " looks like an LRIT file; read it with -input lrit or without -input\n");
  }
  IMG_report img;
  auto r = read_capture(SAT_read_AWIP, dir.file("missing.gini"), &img);
  EXPECT_EQ(r.rc, -1);
  EXPECT_NE(r.err.find("SAT_read_AWIP: Unable to open file:" + dir.file("missing.gini")),
            std::string::npos);
  r = read_capture(SAT_read_AWIP, dir.path(), &img);
  EXPECT_EQ(r.rc, -1);
}

TEST_F(Gini, CorruptZlibKeepsWhatWasInflatedAndZeroesTheRest) {
  std::string file = read_file(gini("TIGH05"));
  std::string all = inflate_all(file);
  // Damage the stream that starts half-way through the file.
  std::string bad = file;
  size_t at = bad.size() / 2;
  for (size_t i = at; i < at + 400; i++) bad[i] = char(0xA5 ^ i);
  IMG_report img;
  auto r = read_bytes(SAT_read_AWIP, dir, bad, &img);
  ASSERT_EQ(r.rc, 0);
  EXPECT_NE(r.err.find("SAT_read_AWIP: Corrupt compressed data"), std::string::npos) << r.err;
  // The first lines are intact, the end is zero.
  EXPECT_EQ(memcmp(img.data.data(), all.data() + 533, 560 * 100), 0);
  EXPECT_EQ(img.data.back(), 0);
}

TEST_F(Gini, FuzzedFilesNeverCrash) {
  std::string zfile = read_file(gini("TIGH05"));
  std::string all = inflate_all(zfile);
  // A small raw file: the block with a 64 x 48 grid.
  std::string raw = all.substr(0, 533);
  raw[21 + 16] = 0;
  raw[21 + 17] = 64;
  raw[21 + 18] = 0;
  raw[21 + 19] = 48;
  raw += all.substr(533, 64 * 48);
  std::string png = read_file(gini("ntp_20041206_2154"));
  readers::fuzz_reader(SAT_read_AWIP, {raw, zfile.substr(0, 20000), png}, 120, 20261213, 640);
}

}  // namespace
