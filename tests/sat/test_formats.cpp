// The reader table: each format recognised from its first bytes, quietly;
// every readable file drawn without an input type exactly as with its own;
// formats not read yet and contradicting input types refused with one
// message that names what the file is.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "abi_fixture.h"
#include "base/mess.h"
#include "sat/sat_readers.h"
#include "support/test_support.h"

namespace {

// Both helpers write big-endian. be16 keeps the low 16 bits of v, and be32 joins two be16 halves.
std::string be16(int v) { return {char((v >> 8) & 0xff), char(v & 0xff)}; }
std::string be32(int64_t v) { return be16(int((v >> 16) & 0xffff)) + be16(int(v & 0xffff)); }

// One LRIT header record: type, big-endian length with the prefix, body.
std::string record(int type, const std::string& body) {
  // The length counts the 3 bytes of type and length too. For example, a 6-byte body gives a
  // length of 9.
  return char(type) + be16(int(body.size()) + 3) + body;
}

// An LRIT segment of `w` x `h` pixels (bits per pixel `bits`, compression
// `comp`), geostationary at 75 W, one segment covering about 18 degrees of
// scan angle; `file_type` 0 is image data.
std::string lrit_segment(int w, int h, int bits = 8, int comp = 0, int file_type = 0) {
  std::string structure = std::string(1, char(bits)) + be16(w) + be16(h) + char(comp);
  std::string proj = "GEOS(-075.0)";
  proj.resize(32, '\0');
  // With w = 64, 18.0 / 64 is 0.28125 and 65536 / 0.28125 truncates to 233016. The same factor is
  // used for both directions.
  const int cfac = int(65536.0 / (18.0 / w));
  // The projection name is padded with NUL bytes to 32, followed by the two factors and offsets at
  // the grid's centre.
  std::string nav = proj + be32(cfac) + be32(cfac) + be32(w / 2) + be32(h / 2);
  std::string stamp = std::string(1, '\x40') + be16(17000) + be32(3600000);
  std::string segment = std::string(1, '\1') + std::string(1, '\1') + be16(h);
  std::string rest = record(1, structure) + record(2, nav) + record(5, stamp) + record(128, segment);
  // The 16 added to the length is the primary record's own size: a 13-byte body plus 3. The last
  // word is the data length in bits, w * h * bits.
  std::string primary = std::string(1, char(file_type)) + be32(int64_t(16 + rest.size())) +
                        be32(0) + be32(int64_t(w) * h * bits);
  std::string data(size_t(w) * size_t(h) * size_t(bits / 8), '\0');
  // The pattern keeps the pixels between 40 and 219.
  for (size_t i = 0; i < data.size(); ++i) data[i] = char(40 + (i * 7 % 180));
  return record(0, primary) + rest + data;
}

// A Unisys image: the header text in the place of the first pixels.
std::string unisys_image(int w, int h) {
  // The text header sits where the first pixels would be. Resizing pads with NUL, and only bytes
  // from 60 onward are overwritten with pixels, so the header stays readable.
  std::string s = "idTEST x" + std::to_string(w) + " y" + std::to_string(h) + " pl lat40 lon-100 end\n";
  s.resize(size_t(w) * size_t(h));
  for (size_t i = 60; i < s.size(); ++i) s[i] = char(30 + (i * 13 % 200));
  return s;
}

// An uncompressed GINI image: the text header and product definition block
// of the PNG sample (both stored plain), then raw pixels for its 1024 x 512
// grid.
std::string raw_gini() {
  // The first 533 bytes of the PNG sample are its plain text header and product block; 1024 x 512
  // raw pixels follow in place of the PNG.
  std::string s = read_file(test_data("gini/pnggini")).substr(0, 533);
  std::string px(1024 * 512, '\0');
  for (size_t i = 0; i < px.size(); ++i) px[i] = char(i * 5 % 251);
  return s + px;
}

std::string first_line(const std::string& s) { return s.substr(0, s.find('\n')); }
size_t lines(const std::string& s) { return size_t(std::count(s.begin(), s.end(), '\n')); }

const SAT_reader* identify(const std::string& bytes, const char* name = "file") {
  // At most SAT_PROBE_BYTES bytes are handed over, so detection can depend only on the start of a
  // file.
  return SAT_identify(SAT_probe{name, reinterpret_cast<const uint8_t*>(bytes.data()),
                                std::min(bytes.size(), SAT_PROBE_BYTES)});
}

// Unrecognised bytes yield "none", the name the near-miss cases expect.
std::string name_of(const SAT_reader* r) { return r ? r->name : "none"; }

TEST(Formats, EachFormatIsRecognisedFromItsFirstBytesQuietly) {
  std::string area(256, '\0');
  auto put = [&](std::string& s, int word, uint32_t v, bool big) {
    // Writes 32-bit word number `word` at byte 4 * word, most significant byte first when big,
    // otherwise least significant first.
    for (int k = 0; k < 4; ++k) s[size_t(4 * word + k)] = char(big ? v >> (24 - 8 * k) : v >> (8 * k));
  };
  std::string area_be = area, area_le = area, area_no_size = area;
  for (bool big : {true, false}) {
    std::string& a = big ? area_be : area_le;
    put(a, 1, 4, big);
    put(a, 8, 400, big);
    put(a, 9, 1800, big);
  }
  // The same format word with no sizes is expected to give "none", which shows that a non-zero
  // line and element count are also needed.
  put(area_no_size, 1, 4, true);
  // The stream case places this 8-byte sync at offset 40, after filler bytes.
  const std::string sync = std::string("\x00\xff\x00\xff\x00\xff\x00\xff", 8);
  std::string lrit = lrit_segment(64, 32);
  const std::string gini_zlib = read_file(test_data("gini/EAST-CONUS_8km_13.3_20050912_2240.gini"));
  const std::string gini_plain = raw_gini();

  struct Case {
    const char* what;
    std::string bytes;
    const char* format;
  } cases[] = {
      {"native", "ZORIMG\n0000Z 1 JAN 00\n\n4 4\n", "native image"},
      {"native behind a banner", "** made here\nZORIMGZ\n", "native image"},
      {"TIFF little-endian", std::string("II*\0\x08\0\0\0", 8), "TIFF"},
      {"TIFF big-endian", std::string("MM\0*\0\0\0\x08", 8), "TIFF"},
      {"AREA big-endian", area_be, "AREA"},
      {"AREA little-endian", area_le, "AREA"},
      {"AREA broadcast stream", std::string(40, '\x11') + sync + std::string(300, '\0'), "AREA"},
      {"GINI zlib broadcast", gini_zlib, "GINI"},
      {"GINI with a PNG", read_file(test_data("gini/pnggini")), "GINI"},
      {"GINI uncompressed", gini_plain, "GINI"},
      {"GINI block at the start", gini_plain.substr(21), "GINI"},
      {"LRIT segment", lrit, "LRIT"},
      {"LRIT segment of 10-bit pixels", lrit_segment(64, 32, 10), "LRIT"},
      {"LRIT wavelet segment", lrit_segment(64, 32, 8, 1), "LRIT"},
      {"HRIT prologue", lrit_segment(64, 32, 8, 0, 128).substr(0, 60), "HRIT"},
      {"netCDF-4", std::string("\x89HDF\r\n\x1a\n", 8) + std::string(100, '\0'), "ABI"},
      {"Unisys", unisys_image(64, 48), "Unisys"},
      // Near misses.
      {"AREA format word with no size", area_no_size, "none"},
      {"Unisys tokens without end", "idX x8 y8 pl lat40", "none"},
      {"Unisys end without a size", "idX pl end\n", "none"},
      {"text", "Hello, this is not an image\n", "none"},
      {"empty", "", "none"},
      {"GINI header line alone", "TIGE01 KNES 121200\r\r\n", "none"},
  };
  MESS_set(0, 0xffffffffu);  // every level: the tests must print nothing
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  std::vector<std::string> got;
  for (const Case& c : cases) got.push_back(name_of(identify(c.bytes)));
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  // Output and levels are restored before the expectations run, so the capture holds only what
  // identification printed.
  MESS_reset();
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(got[i], cases[i].format) << cases[i].what;
  EXPECT_EQ(out + err, "");
}

TEST(Formats, HelpListsEveryInputWordOfTheTable) {
  RunResult r = run_sat({"-h"});
  std::istringstream in(r.out);
  std::string line, words;
  // The comma-separated input words are taken from the line that follows the one starting " -in
  // type".
  while (std::getline(in, line))
    if (line.find(" -in type") == 0 && std::getline(in, words)) break;
  std::set<std::string> help;
  // Leading spaces are dropped and the list is split at commas, then compared as a set with every
  // word of every reader in the table.
  std::stringstream list(words.substr(words.find_first_not_of(' ')));
  for (std::string w; std::getline(list, w, ',');) help.insert(w);
  std::set<std::string> table;
  for (const SAT_reader& reader : SAT_readers())
    for (const SAT_input_word& w : reader.words) table.insert(w.word);
  EXPECT_EQ(help, table) << words;
}

class FormatsCli : public testing::Test {
 protected:
  TempDir dir;

  RunResult draw(const std::string& file, const std::string& input, const std::string& png) {
    std::vector<std::string> args{"-ba", "-de", "g," + png, "-pd", "us", file};
    // An input type, when given, is placed before the other arguments; an empty one leaves the
    // file to be recognised.
    if (!input.empty()) args.insert(args.begin(), {"-in", input});
    return run_sat(args);
  }

  // Native files, plain and compressed, written from the AREA sample.
  std::string native(bool compressed) {
    const std::string name = dir.file(compressed ? "packed.img" : "plain.img");
    // This helper returns a value, so it checks with EXPECT_EQ; gtest's ASSERT macros can only be
    // used in functions returning void.
    RunResult r = run_sat({"-ba", "-de", "g," + dir.file("n.png"), "-pd", "us", "-of",
                           std::string(compressed ? "imgz:" : "img:") + name, test_data("VIS_910819_1801")});
    EXPECT_EQ(r.status, 0) << r.err;
    return name;
  }
};

TEST_F(FormatsCli, EveryReadableFileIsDrawnWithoutAnInputTypeAsWithItsOwn) {
  write_file(dir.file("segment.lrit"), lrit_segment(200, 200));
  write_file(dir.file("image.unisys"), unisys_image(320, 240));
  write_file(dir.file("raw.gini"), raw_gini());
  abi_fixture::Layout abi;
  abi.bands[0].raw = [](int i, int j) { return unsigned(50000 + (i * 3 + j * 5) % 4000); };
  ASSERT_TRUE(abi_fixture::write(dir.file("abi.nc"), abi));
  struct Case {
    std::string file, input;
  } cases[] = {
      {test_data("cmx3g8_wv_1998.260_0745_mcidas.ara"), "area"},  // big-endian
      {test_data("VIS_910819_1801"), "area"},                       // little-endian
      {test_data("gini/EAST-CONUS_8km_13.3_20050912_2240.gini"), "awipz"},
      {test_data("gini/TIGH05"), "awip"},
      {test_data("gini/pnggini"), "awip"},
      {test_data("gini/ntp_20041206_2154"), "awip"},
      {dir.file("raw.gini"), "awip"},
      {test_data("geotiff/shade.tif"), "tiff"},
      {native(false), "img"},
      {native(true), "img"},
      {dir.file("segment.lrit"), "lrit"},
      {dir.file("image.unisys"), "unisat"},
      {dir.file("abi.nc"), "abi"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The same two PNG names are rewritten for every case, so each comparison sees only that
    // file's output.
    RunResult found = draw(c.file, "", dir.file("found.png"));
    ASSERT_EQ(found.status, 0) << found.err;
    RunResult given = draw(c.file, c.input, dir.file("given.png"));
    ASSERT_EQ(given.status, 0) << given.err;
    // The same pixels (the files differ in their time stamp).
    Raster a, b;
    ASSERT_TRUE(read_png(dir.file("found.png"), a));
    ASSERT_TRUE(read_png(dir.file("given.png"), b));
    EXPECT_EQ(a.width, b.width);
    // Only the width and the pixels are compared, never the file bytes.
    EXPECT_TRUE(a.rgb == b.rgb);
  }
}

TEST_F(FormatsCli, StandardInputIsReadAsTheInputTypeSays) {
  RunOptions opt;
  opt.input = read_file(test_data("VIS_910819_1801"));
  // Standard input, named "-", is recognised as AREA when no input type is given.
  RunResult r = run_sat({"-ba", "-de", "g," + dir.file("x.png"), "-pd", "us", "-"}, opt);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(file_exists(dir.file("x.png")));
  r = run_sat({"-ba", "-in", "awip", "-de", "g," + dir.file("y.png"), "-pd", "us", "-"}, opt);
  // Status 10 is the read failure: the AWIP reader is forced onto AREA bytes and names itself in
  // the error.
  EXPECT_EQ(r.status, 10);
  EXPECT_NE(r.err.find("SAT_read_AWIP"), std::string::npos) << r.err;
}

TEST_F(FormatsCli, FormatsNotReadYetAreNamedAndRefused) {
  write_file(dir.file("text"), "Not an image at all\n");
  write_file(dir.file("big.tif"), std::string("II+\0\x08\0\0\0\x10\0\0\0\0\0\0\0", 16));
  struct Case {
    std::string file, message;
  } cases[] = {
      {test_data("hrit/L-000-MSG2__-MTSAT1R_____-10_8_140E-PRO______-200912210900-__"),
       "HRIT/LRIT prologue: holds no image; name one of the image's segments"},
      // A BigTIFF header and nothing else: GDAL's complaint, as one line.
      {dir.file("big.tif"), "SAT_read_TIFF: " + dir.file("big.tif") + ": "},
      {dir.file("text"), "SAT_read_file: " + dir.file("text") + ": not an image file of a known format"},
      // The file search looks for a missing name under the convention too.
      {dir.file("missing"), "SAT_read_file: Unable to open file:"},
  };
  for (const Case& c : cases) {
    RunResult r = draw(c.file, "", dir.file("x.png"));
    EXPECT_EQ(r.status, 10) << c.file;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Each refusal must be a single line of stderr, and no PNG may be left behind.
    EXPECT_EQ(lines(r.err), 1u) << r.err;
    EXPECT_FALSE(file_exists(dir.file("x.png")));
  }
}

TEST_F(FormatsCli, AnInputTypeTheFileContradictsNamesWhatItLooksLike) {
  struct Case {
    std::string file, input, looks, word;
  } cases[] = {
      {test_data("gini/EAST-CONUS_8km_13.3_20050912_2240.gini"), "area", "a GINI file", "awip"},
      {test_data("VIS_910819_1801"), "tiff", "an AREA file", "area"},
      {test_data("geotiff/shade.tif"), "lrit", "a TIFF file", "tiff"},
      {native(false), "awipz", "a native image file", "img"},
  };
  for (const Case& c : cases) {
    RunResult r = draw(c.file, c.input, dir.file("x.png"));
    EXPECT_EQ(r.status, 10) << c.file;
    // The whole stderr must be exactly this one line, naming both the file's apparent format and
    // its input word.
    EXPECT_EQ(r.err, "SAT_read_file: " + c.file + " looks like " + c.looks + "; read it with -input " + c.word +
                         " or without -input\n");
  }
  // "-in" is the input type, also in its long forms.
  for (const char* key : {"-in", "-inp", "-input"}) {
    RunResult r = run_sat({"-ba", key, "awipz", "-de", "g," + dir.file("x.png"), "-pd", "us",
                           test_data("gini/EAST-CONUS_8km_13.3_20050912_2240.gini")});
    // Only the first error line is shown on failure, which keeps the report short.
    EXPECT_EQ(r.status, 0) << key << ": " << first_line(r.err);
  }
}

}  // namespace
