// AREA reader: the real GVAR sample against its TIFF twin, fixtures built
// from the format's description (both byte orders, element sizes, line
// prefixes, navigation types, the stream form), bad input and a short fuzz.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "base/mess.h"
#include "base/tools.h"
#include "sat/area_fixture.h"
#include "sat/sat_read.h"
#include "support/test_support.h"

namespace {

// The big-endian GVAR sample, used by the sample test and as a fuzz seed; its TIFF twin holds the
// same 1800 x 400 pixels at 16 bits each.
const char* kSample = "cmx3g8_wv_1998.260_0745_mcidas.ara";

struct ReadResult {
  // Starts at -2, which is neither of the reader's own results 0 and -1, so a result that was
  // never filled in cannot pass for one of them.
  int rc = -2;
  std::string err;
};

// Gives the reader an in-memory FILE built from the bytes and captures stderr only around the one
// call, so a test can match warnings and errors as text.
ReadResult read_bytes(const std::string& bytes, MC_area* area) {
  fixture::MemFile mf(bytes);
  testing::internal::CaptureStderr();
  ReadResult r;
  r.rc = SAT_read_AREA(mf.f, area);
  r.err = testing::internal::GetCapturedStderr();
  return r;
}

// SAT_set_bit_shift is called without an object, so the shift persists across tests; it is reset
// before each test and again after each one so that no shift leaks into the next test.
class AreaRead : public testing::Test {
 protected:
  void SetUp() override {
    MESS_reset();
    SAT_set_bit_shift(0);
  }
  void TearDown() override { SAT_set_bit_shift(0); }
};

// The 16-bit twin of the sample: a single uncompressed big-endian strip.
std::vector<uint16_t> tiff_twin() {
  // Reads the TIFF as big-endian, so this only works for a file stored in that order.
  std::string t = read_file(test_data("cmx3g8_wv_1998.260_0745_mcidas.tiff"));
  auto p = reinterpret_cast<const uint8_t*>(t.data());
  // Bytes 4 to 7 of a TIFF header hold the offset of the first image file directory, and that
  // directory starts with a 16-bit entry count.
  uint32_t ifd = get_be32(p + 4);
  uint16_t n = get_be16(p + ifd);
  uint32_t strip = 0;
  // Each directory entry is 12 bytes long, and its value field sits at byte 8. The entry with tag
  // 273 holds the strip offset, and if the tag appears twice the last one wins.
  for (int i = 0; i < n; ++i) {
    const uint8_t* e = p + ifd + 2 + 12 * i;
    if (get_be16(e) == 273) strip = get_be32(e + 8);
  }
  // The size is fixed to the sample's grid, and each pixel is read as two big-endian bytes
  // starting at the strip offset.
  std::vector<uint16_t> px(1800 * 400);
  for (size_t i = 0; i < px.size(); ++i) px[i] = get_be16(p + strip + 2 * i);
  return px;
}

TEST_F(AreaRead, SampleDirectoryNavigationAndPixels) {
  std::string bytes = read_file(test_data(kSample));
  std::vector<uint16_t> twin = tiff_twin();
  // Each 16-bit value is shifted left and then bits 8 to 15 are kept. For example, twin value 7744
  // gives 30 at shift 0, and at shift 2 it becomes 30976 >> 8 = 121.
  for (int shift : {0, 2, 6}) {
    SAT_set_bit_shift(shift);
    MC_area area;
    ReadResult r = read_bytes(bytes, &area);
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const MC_area_dir& d = *area.dir;
    EXPECT_EQ(d.esiz, 1800u);
    EXPECT_EQ(d.lsiz, 400u);
    EXPECT_EQ(d.zsiz, 2u);
    EXPECT_EQ(d.ndate, 98260u);
    EXPECT_EQ(d.ntime, 74500u);
    EXPECT_EQ(d.lcor, 3797);
    EXPECT_EQ(d.ecor, 10881);
    EXPECT_EQ(d.lres, 8u);
    EXPECT_EQ(d.eres, 4u);
    EXPECT_EQ(d.filtmap, 4u);
    EXPECT_EQ(std::string(d.stype, 4), "GVAR");
    EXPECT_EQ(std::string(d.ctype, 4), "RAW ");
    EXPECT_STREQ(area.type, "GVAR");
    ASSERT_TRUE(area.navgv);
    // Only the GVAR block may be set; each of the other navigation pointers must stay null.
    EXPECT_FALSE(area.navg || area.navps || area.nav || area.navtanc);
    EXPECT_EQ(area.navgv->imgday, 98260);
    EXPECT_EQ(area.navgv->imgsnd, 1);
    ASSERT_EQ(area.image.size(), twin.size());
    size_t bad = 0;
    for (size_t i = 0; i < twin.size(); ++i)
      if (area.image[i] != uint8_t(((uint32_t(twin[i]) << shift) >> 8) & 0xff)) ++bad;
    EXPECT_EQ(bad, 0u) << "shift " << shift;
  }
  SAT_set_bit_shift(0);
  MC_area area;
  ASSERT_EQ(read_bytes(bytes, &area).rc, 0);
  EXPECT_EQ(area.image[0], 7744 >> 8);
  EXPECT_EQ(area.image[200 * 1800 + 900], 6272 >> 8);
}

// The same image stored big- and little-endian reads identically, text
// words (comments, source and calibration types, memo) included.
TEST_F(AreaRead, BothByteOrdersGiveTheSameArea) {
  MC_area read[2];
  for (int k = 0; k < 2; ++k) {
    // The arguments are lines, elements, element size and line prefix bytes, so this image is 5
    // lines of 7 two-byte elements, each line behind a 3-byte prefix.
    fixture::Area a(5, 7, 2, 3);
    a.big = k == 0;
    a.dir[13] = 2;  // two bands, the first one is kept
    a.nav = fixture::Nav("PS");
    // Navigation word 3 comes back as stdlat and word 5 as nrmlon; word 1 is written but never
    // checked here.
    a.nav[1] = 1200;
    a.nav[3] = 600000;
    a.nav[5] = -1050000;
    a.fill([](int r, int c) { return 0x100 * (r * 7 + c) + 0x33; });
    ReadResult res = read_bytes(a.bytes(), &read[k]);
    ASSERT_EQ(res.rc, 0) << res.err;
  }
  // The structs are compared byte for byte, padding included, so the reader must fill them
  // identically whichever byte order the file uses.
  EXPECT_EQ(memcmp(read[0].dir.get(), read[1].dir.get(), sizeof(MC_area_dir)), 0);
  EXPECT_EQ(memcmp(read[0].navps.get(), read[1].navps.get(), sizeof(MC_nav_ps)), 0);
  EXPECT_EQ(read[0].image, read[1].image);
  EXPECT_EQ(std::string(read[1].dir->comments, 21), "FIXTURE AREA COMMENTS");
  EXPECT_EQ(std::string(read[1].dir->stype, 4), "VISR");
  EXPECT_EQ(std::string(read[1].navps->memo, 23), "FIXTURE NAVIGATION MEMO");
  EXPECT_STREQ(read[1].type, "PS");
  EXPECT_EQ(read[1].navps->stdlat, 600000);
  EXPECT_EQ(read[1].navps->nrmlon, -1050000);
  EXPECT_EQ(read[1].dir->esiz, 7u);
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 7; ++c) EXPECT_EQ(read[0].image[r * 7 + c], r * 7 + c);
}

// Element values brought to 8 bits: shifted left, then the top byte kept.
TEST_F(AreaRead, ElementSizesAndBitShift) {
  // Each case stores one value in every element and expects one byte out, for both byte orders.
  struct Case {
    int zsiz, prefix, shift;
    uint32_t value;
    int expect;
  } cases[] = {
      {2, 0, 6, 0x0155, 0x55}, {1, 4, 2, 0x21, 0x84},         {2, 0, 0, 0x0155, 0x01},
      {1, 0, 2, 0x21, 0x84},   {1, 0, 0, 0xa7, 0xa7},         {4, 0, 0, 0x12345678, 0x12},
      {4, 2, 12, 0x00abcdef, 0xbc}, {2, 1, 9, 0xffff, 0xfe},   {1, 0, 31, 0xff, 0x00},
      {4, 0, 31, 0xffffffff, 0x80},
  };
  // The value is shifted within the element's own width, bits pushed past the top are lost, and
  // the top byte is kept. For example, 0xabcdef << 12 in 32 bits is 0xbcdef000, giving 0xbc; and
  // 0xffff << 9 in 16 bits is 0xfe00, giving 0xfe.
  for (const Case& c : cases) {
    for (bool big : {true, false}) {
      SAT_set_bit_shift(c.shift);
      fixture::Area a(3, 4, c.zsiz, c.prefix);
      a.big = big;
      a.fill([&](int, int) { return c.value; });
      MC_area area;
      ReadResult r = read_bytes(a.bytes(), &area);
      ASSERT_EQ(r.rc, 0) << r.err;
      EXPECT_EQ(area.image, std::vector<uint8_t>(12, uint8_t(c.expect)))
          << "zsiz " << c.zsiz << " prefix " << c.prefix << " shift " << c.shift << " big " << big;
    }
  }
}

// Each stored type must be reported under its expected name, and its block must hold the words
// written. A stored "PSXX" is reported as "PS", and MSAT shares the polar stereographic block.
TEST_F(AreaRead, NavigationTypesAndTheirBlocks) {
  struct Case {
    const char* stored;
    const char* type;
  } cases[] = {{"GOES", "GOES"}, {"GVAR", "GVAR"}, {"PS", "PS"},     {"PSXX", "PS"},  {"MOLL", "MOLL"},
               {"MSAT", "MSAT"}, {"RECT", "RECT"}, {"MERC", "MERC"}, {"LAMB", "LAMB"}, {"TANC", "TANC"}};
  for (const Case& c : cases) {
    for (bool big : {true, false}) {
      fixture::Area a(2, 3);
      a.big = big;
      a.nav = fixture::Nav(c.stored);
      a.nav[1] = 123456;
      a.nav[5] = -7;
      a.fill([](int r, int c2) { return r + c2; });
      MC_area area;
      ReadResult r = read_bytes(a.bytes(), &area);
      ASSERT_EQ(r.rc, 0) << c.stored << r.err;
      EXPECT_STREQ(area.type, c.type);
      // The block is chosen by the reported type and read as 32-bit words, so words 1 and 5 must
      // come back in the same places they were written.
      const int32_t* words = nullptr;
      std::string t = c.type;
      if (t == "GOES") words = reinterpret_cast<const int32_t*>(area.navg.get());
      else if (t == "GVAR") words = reinterpret_cast<const int32_t*>(area.navgv.get());
      else if (t == "PS" || t == "MSAT") words = reinterpret_cast<const int32_t*>(area.navps.get());
      else if (t == "TANC") words = reinterpret_cast<const int32_t*>(area.navtanc.get());
      else words = reinterpret_cast<const int32_t*>(area.nav.get());
      ASSERT_NE(words, nullptr) << c.stored;
      EXPECT_EQ(words[1], 123456);
      EXPECT_EQ(words[5], -7);
      // Exactly one navigation pointer may be non-null after a read.
      int set = !!area.navg + !!area.navgv + !!area.navps + !!area.navtanc + !!area.nav;
      EXPECT_EQ(set, 1);
      EXPECT_EQ(area.image, (std::vector<uint8_t>{0, 1, 2, 1, 2, 3}));
    }
  }
}

// An unknown type does not fail the read: the warning shows the non-printable byte as '?', the
// type is left empty and the pixels are still read.
TEST_F(AreaRead, UnknownNavigationTypeReadsWithAWarning) {
  fixture::Area a(2, 2);
  a.nav = fixture::Nav("ZZ\x01Q");
  a.fill([](int, int) { return 9; });
  MC_area area;
  ReadResult r = read_bytes(a.bytes(), &area);
  EXPECT_EQ(r.rc, 0);
  EXPECT_NE(r.err.find("Unknown navigation type \"ZZ?Q\""), std::string::npos) << r.err;
  EXPECT_STREQ(area.type, "");
  EXPECT_EQ(area.image, std::vector<uint8_t>(4, 9));
}

TEST_F(AreaRead, TruncatedRasterGivesZeroRowsAndAWarning) {
  for (int zsiz : {1, 2}) {
    // For 2-byte elements a 2-byte prefix is added and the values are moved into the top byte, so
    // both sizes read back as 10 + r*5 + c.
    fixture::Area a(6, 5, zsiz, zsiz == 2 ? 2 : 0);
    a.fill([&](int r, int c) { return zsiz == 1 ? 10 + r * 5 + c : (10 + r * 5 + c) << 8; });
    std::string bytes = a.bytes();
    size_t line = a.data.size() / 6;
    // For 1-byte elements a line is 5 bytes and 12 are kept; for 2-byte elements a line is 12
    // bytes (prefix included) and 30 are kept. Either way only two whole lines are present.
    bytes.resize(bytes.size() - a.data.size() + 2 * line + line / 2);  // two and a half lines
    MC_area area;
    ReadResult r = read_bytes(bytes, &area);
    ASSERT_EQ(r.rc, 0);
    EXPECT_NE(r.err.find("SAT_read_AREA: File ends early: 2 of 6 lines read"), std::string::npos) << r.err;
    ASSERT_EQ(area.image.size(), 30u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(area.image[i], 10 + i);
    // Only the lines that are wholly absent are checked for zero; the half line, pixels 10 to 14,
    // is left unchecked.
    for (int i = 15; i < 30; ++i) EXPECT_EQ(area.image[i], 0) << i;
  }
}

// In the stream form, lines are placed by their line numbers: a gap leaves zero rows, and lines
// missing at the end are zeroed and reported as an early end.
TEST_F(AreaRead, StreamFormLinesGapsJumpsAndEarlyEnd) {
  const int esiz = 9;
  auto row = [&](int k) {
    std::vector<uint8_t> v(esiz);
    // Values wrap to 8 bits. For example, row(1) is 20,21,22,23,23,23,23,23,220, while row(5) ends
    // in 300, which is stored as 44.
    for (int i = 0; i < esiz; ++i) v[i] = uint8_t(k * 20 + (i < 4 ? i : i == 8 ? 200 : 3));
    return v;
  };
  fixture::Stream s(30, esiz);
  s.line(1, row(1));
  s.line(2, row(2));
  s.line(5, row(5));                  // lines 3 and 4 missing: zero rows
  s.line(40, row(6));                 // a jump of more than 10 keeps the line number
  s.line(6, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 6);  // 6-bit data brought to 8 bits
  s.line(30, row(8));                 // beyond 10 lines ahead: stays as the next line
  MC_area area;
  ReadResult r = read_bytes(s.out, &area);
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(area.dir->esiz, 9u);
  // Copies image row rr, counted from 0, which is the slot for stream line rr + 1.
  auto at = [&](int rr) { return std::vector<uint8_t>(area.image.begin() + rr * esiz, area.image.begin() + (rr + 1) * esiz); };
  EXPECT_EQ(at(0), row(1));
  EXPECT_EQ(at(1), row(2));
  EXPECT_EQ(at(2), std::vector<uint8_t>(esiz, 0));
  EXPECT_EQ(at(3), std::vector<uint8_t>(esiz, 0));
  EXPECT_EQ(at(4), row(5));
  EXPECT_EQ(at(5), row(6));
  // The 6-bit values 1 to 9 are multiplied by 4 (shifted left 2) to reach 8 bits.
  EXPECT_EQ(at(6), (std::vector<uint8_t>{4, 8, 12, 16, 20, 24, 28, 32, 36}));
  EXPECT_EQ(at(7), row(8));
  for (int rr = 8; rr < 30; ++rr) EXPECT_EQ(at(rr), std::vector<uint8_t>(esiz, 0)) << rr;
  EXPECT_NE(r.err.find("File ends early: 8 of 30 lines read"), std::string::npos) << r.err;
}

// A final line numbered exactly like the line count is accepted with no warning at all.
TEST_F(AreaRead, StreamLastLineAndRepeatsAtTheLineEnd) {
  fixture::Stream s(3, 5);
  s.line(1, {7, 7, 7, 7, 7});
  s.line(2, {1, 2, 3, 4, 5});
  s.line(3, {9, 9, 9, 9, 9});  // the last line is numbered like the line count
  // A hand-made line whose repeat codes would run past the line's end.
  MC_area area;
  ReadResult r = read_bytes(s.out, &area);
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(area.image, (std::vector<uint8_t>{7, 7, 7, 7, 7, 1, 2, 3, 4, 5, 9, 9, 9, 9, 9}));

  fixture::Stream t(2, 4);
  std::string line = fixture::kSync + std::string("\0\0\0\1", 4) + std::string("\0\0\0\4", 4) +
                     std::string("\x0f\xff\xff\xff", 4);  // literal 0xff then repeats far past 4 elements
  t.out += line;
  t.line(2, {1, 1, 1, 1});
  MC_area b;
  r = read_bytes(t.out, &b);
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(b.image, (std::vector<uint8_t>{0xff, 0xff, 0xff, 0xff, 1, 1, 1, 1}));
}

// Bad directories and offsets: each fails with its own message, never a
// crash or a huge allocation.
TEST_F(AreaRead, BadInputIsRefusedWithAMessage) {
  // Builds a valid 4 x 4 image of 1-byte elements, all 1, which each case then spoils in one way.
  auto base = [] {
    fixture::Area a(4, 4, 1);
    a.fill([](int, int) { return 1; });
    return a;
  };
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", "", "File too short for an AREA directory"});
  cases.push_back({"truncated directory", base().bytes().substr(0, 100), "Truncated directory"});
  cases.push_back({"not an AREA file", std::string(2000, 'x'), "Not an AREA file"});
  // Changes one directory word. Word 8 is the line count, 9 the element count, 10 the element
  // size, 13 the band count, 33 the data offset and 34 the navigation offset.
  auto with = [&](const char* name, int word, uint32_t value, const char* message) {
    fixture::Area a = base();
    a.dir[word] = value;
    cases.push_back({name, a.bytes(), message});
  };
  with("no elements", 9, 0, "Invalid image parameters");
  with("2^31 lines", 8, 0x80000000u, "Invalid image parameters");
  // Elements are capped at 100000, which is why 100001 is refused while the next case passes each
  // size on its own.
  with("100001 elements", 9, 100001, "Invalid image parameters");
  {
    fixture::Area a = base();
    a.dir[8] = 100000;
    a.dir[9] = 30000;
    // The product 30000 x 100000 = 3e9 exceeds 2^31 = 2147483648, even though each size is within
    // range.
    cases.push_back({"product over 31 bits", a.bytes(), "Image of 30000 x 100000 elements is too large"});
  }
  with("element size 3", 10, 3, "Unsupported element size 3");
  with("absurd band count", 13, 100000, "Invalid number of bands");
  with("data offset in directory", 33, 100, "Data offset 100 lies inside the directory");
  with("data offset past the end", 33, 0x7fffffff, "lies outside the file");
  with("navigation offset in directory", 34, 12, "Navigation offset 12 lies inside the directory");
  with("navigation offset past the end", 34, 1u << 30, "lies outside the file");
  {
    fixture::Area a = base();
    a.dir[8] = 100000;
    a.dir[9] = 1000;  // 100 MB promised by a file of a few hundred bytes
    cases.push_back({"huge image in a tiny file", a.bytes(), "far too short"});
  }
  {
    fixture::Area a = base();
    a.nav = fixture::Nav("GVAR");
    // The GVAR navigation block is cut short by keeping only the first 1000 bytes of the file.
    cases.push_back({"truncated navigation block", a.bytes().substr(0, 1000), "Truncated GVAR navigation block"});
  }
  {
    fixture::Stream s(2, 6000);
    cases.push_back({"stream line too long", s.out, "Stream lines of 6000 elements"});
  }
  {
    fixture::Stream s(2, 4);
    std::string b = s.out;
    b.replace(8 + 256, 8, 8, 'z');  // second sync broken
    cases.push_back({"stream without second sync", b, "No sync before the navigation block"});
  }
  cases.push_back({"PNG lines", read_file(test_data("pngarea")), "PNG stream"});

  for (const Case& c : cases) {
    MC_area area;
    ReadResult r = read_bytes(c.bytes, &area);
    EXPECT_EQ(r.rc, -1) << c.name;
    // rfind with position 0 only matches at the start, so every message must begin with the
    // reader's prefix.
    EXPECT_EQ(r.err.rfind("SAT_read_AREA: ", 0), 0u) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
    // A refused file must leave no partial raster behind.
    EXPECT_TRUE(area.image.empty()) << c.name;
  }
  // Null file and area pointers must give -1, not a crash.
  EXPECT_EQ(SAT_read_AREA(nullptr, nullptr), -1);
}

// The directory and the polar stereographic block of the broadcast sample
// are sound even though its raster is refused.
TEST_F(AreaRead, PngAreaDirectoryIsLittleEndianPs) {
  std::string bytes = read_file(test_data("pngarea"));
  // Without its PNG stream the sample only warns of an early end and reads as a success, unlike
  // the whole file, which is refused.
  bytes.resize(1088);  // up to the PNG stream
  MC_area area;
  ReadResult r = read_bytes(bytes, &area);
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(area.dir->esiz, 640u);
  EXPECT_EQ(area.dir->lsiz, 350u);
  EXPECT_STREQ(area.type, "PS");
  ASSERT_TRUE(area.navps);
  EXPECT_EQ(std::string(area.dir->stype, 4), "VISR");
  EXPECT_NE(r.err.find("File ends early"), std::string::npos);
}

// Seeded mutations of valid files of every form: the reader returns 0 or -1
// and a successful read always holds a whole raster.
TEST_F(AreaRead, FuzzedFilesNeverCrash) {
  // Four seeds: big-endian with a line prefix and GOES navigation, little-endian with 1-byte
  // elements, the stream form, and the real sample cut to its first 2816 bytes plus three
  // 3600-byte lines.
  std::vector<std::string> seeds;
  {
    fixture::Area a(12, 10, 2, 2);
    a.nav = fixture::Nav("GOES");
    a.fill([](int r, int c) { return r * 300 + c; });
    seeds.push_back(a.bytes());
    fixture::Area b(8, 16, 1);
    b.big = false;
    b.fill([](int r, int c) { return r ^ c; });
    seeds.push_back(b.bytes());
    fixture::Stream s(6, 12);
    for (int l = 1; l <= 6; ++l) s.line(uint32_t(l), std::vector<uint8_t>(12, uint8_t(l * 9)));
    seeds.push_back(s.out);
    std::string sample = read_file(test_data(kSample));
    seeds.push_back(sample.substr(0, 2816 + 1800 * 2 * 3));
  }
  // A fixed seed makes every run mutate the files in the same way, so a failure can be reproduced.
  std::mt19937 rng(20260113);
  // Message output is set for the length of the loop and restored by MESS_reset after it.
  MESS_set_str("none");
  int ok = 0;
  for (int iter = 0; iter < 5000; ++iter) {
    std::string b = seeds[iter % seeds.size()];
    int edits = 1 + int(rng() % 8);
    for (int e = 0; e < edits; ++e) {
      size_t pos = rng() % b.size();
      // The four mutations are: a random byte; the first byte of a 4-byte word set to 0xff or
      // 0x7f, which in big-endian is a word's top byte and makes huge values; truncation; or a
      // single flipped bit.
      switch (rng() % 4) {
        case 0: b[pos] = char(rng()); break;
        case 1: b[pos & ~size_t(3)] = char(rng() % 2 ? 0xff : 0x7f); break;
        case 2: b.resize(pos); break;
        default: b[pos] ^= char(1 << (rng() % 8)); break;
      }
      // Keeps the string non-empty, since the next position is taken modulo its size and a size of
      // zero would divide by zero.
      if (b.empty()) b = "x";
    }
    MC_area area;
    fixture::MemFile mf(b);
    int rc = SAT_read_AREA(mf.f, &area);
    ASSERT_TRUE(rc == 0 || rc == -1);
    if (rc == 0) {
      ++ok;
      // A success must hold exactly esiz x lsiz pixels, with no short or oversized raster.
      ASSERT_EQ(area.image.size(), size_t(area.dir->esiz) * area.dir->lsiz);
    }
  }
  MESS_reset();
  // At least 100 of the 5000 reads must succeed, so the fuzz also exercises the decoding paths and
  // not only the refusals.
  EXPECT_GT(ok, 100);
}

}  // namespace
