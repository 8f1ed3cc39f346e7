/*
 * Tests the XWD dump reader and writer. Written files are checked word by word against the 25-word
 * big-endian header, then the window name, colour entries and pixels that follow it, and then read
 * back. Hand-built dumps cover 12-byte and 16-byte colour entries, 15- and 16-bit TrueColor, and
 * both byte orders. Before XWD_read, the caller sets back.depth, and a file deeper than that is
 * refused. Bad files must fail with one exact stderr message and leave no data. Fuzzed reads must
 * return 0, 1 or -1, with a buffer at least as large as the header claims.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "base/tools.h"
#include "imgfile/xdump.h"
#include "img_fixture.h"
#include "imgfile/img_read.h"

namespace {

// Resetting MESS on both sides keeps the fuzz test's MESS_set from reaching other tests.
class Xwd : public ::testing::Test {
 protected:
  void SetUp() override { MESS_reset(); }
  void TearDown() override { MESS_reset(); }
  TempDir dir;
};

// Reads header word i as big-endian from byte 4*i. The caller must make sure that b holds at least
// 4*i+4 bytes.
uint32_t word(const std::string& b, int i) { return get_be32(reinterpret_cast<const uint8_t*>(b.data()) + 4 * i); }

TEST_F(Xwd, TrueColourWindowRoundTrips) {
  IMG_report im = make_image(Layout::True32Lsb, 7, 5, [](int x, int y) { return uint32_t(x * 0x102030 + y); }, {}, 4);
  str_copy(im.info, "sat window", sizeof im.info);
  const std::string path = dir.file("w.xwd");
  ASSERT_EQ(XWD_write(path.c_str(), &im), 1);
  const std::string b = read_file(path);
  // The header size 111 is 100 header bytes plus the 11 bytes of "sat window" and its NUL. Then
  // come version 7, format 2, depth 24, 7x5, byte order 0, bitmap unit 32, bit order 0, pad 32, 32
  // bits per pixel, the line length, and visual class 4. After those are the masks, 8 bits per
  // channel, no colour entries, the window size 7x5 and zeros.
  const uint32_t expect[25] = {100 + 11, 7, 2, 24, 7, 5, 0, 0, 32, 0, 32, 32, uint32_t(im.bytes_line), 4,
                               0xFF0000, 0xFF00, 0xFF, 8, 0, 0, 7, 5, 0, 0, 0};
  for (int i = 0; i < 25; ++i) EXPECT_EQ(word(b, i), expect[i]) << "word " << i;
  EXPECT_EQ(b.substr(100, 11), std::string("sat window\0", 11));
  // The pixel bytes start at byte 111, straight after the name, and are stored unchanged.
  ASSERT_EQ(b.size(), 111 + im.data.size());  // no colour entries
  EXPECT_EQ(b.substr(111), std::string(im.data.begin(), im.data.end()));

  IMG_report back;
  ASSERT_EQ(IMG_read(path.c_str(), &back, 0), 1);
  EXPECT_STREQ(back.info, "sat window");
  EXPECT_EQ(back.width, 7);
  EXPECT_EQ(back.height, 5);
  EXPECT_EQ(back.depth, 24);
  EXPECT_EQ(back.bits_pixel, 32);
  EXPECT_EQ(back.bytes_line, im.bytes_line);
  EXPECT_EQ(back.byte_order, 0);
  EXPECT_EQ(back.color_type, 0);
  EXPECT_EQ(back.red, 0xFF0000u);
  EXPECT_EQ(back.grn, 0xFF00u);
  EXPECT_EQ(back.blu, 0xFFu);
  EXPECT_EQ(back.num_colors, 0);
  EXPECT_EQ(back.data, im.data);
}

TEST_F(Xwd, ColourMappedWindowRoundTrips) {
  const std::vector<Rgb> table = {{0, 0, 0}, {255, 0, 0}, {0, 128, 255}, {255, 255, 255}};
  IMG_report im = make_image(Layout::Indexed8, 6, 3, [](int x, int y) { return uint32_t((x + y) % 4); }, table);
  str_copy(im.info, "abc", sizeof im.info);
  const std::string path = dir.file("c.xwd");
  ASSERT_EQ(XWD_write(path.c_str(), &im), 1);
  const std::string b = read_file(path);
  // 104 is 100 header bytes plus "abc" and its NUL.
  EXPECT_EQ(word(b, 0), 104u);  // a three-character name
  EXPECT_EQ(word(b, 13), 3u);   // PseudoColor
  // Words 18 and 19 both give the 4 entries of the table.
  EXPECT_EQ(word(b, 18), 4u);
  EXPECT_EQ(word(b, 19), 4u);
  // 12-byte entries, as the format has them. Entry 2: pixel 2, red 0, green
  // 128/255 x 65535, blue 65535, flags 7, pad.
  ASSERT_EQ(b.size(), 104 + 4 * 12 + 18u);
  // 0x8080 = 32896 = 128*257: an 8-bit channel is widened to 16 bits by repeating its byte.
  EXPECT_EQ(b.substr(104 + 24, 12), std::string("\0\0\0\x02\0\0\x80\x80\xFF\xFF\x07\0", 12));

  IMG_report back;
  // The preset depth 8 is the deepest picture this read accepts; the file's depth 8 passes.
  back.depth = 8;
  ASSERT_EQ(XWD_read(path.c_str(), &back, 0), 1);
  EXPECT_EQ(back.color_type, 1);
  EXPECT_EQ(back.num_colors, 4);
  EXPECT_EQ(back.data, im.data);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(color_at(back, x, y), table[(x + y) % 4]);

  IMG_report head;
  head.depth = 8;
  // A header-only read still loads the colour table, but no pixels.
  ASSERT_EQ(XWD_read(path.c_str(), &head, 1), 1);
  EXPECT_EQ(head.width, 6);
  EXPECT_EQ(head.num_colors, 4);
  EXPECT_EQ(head.colors.size(), 4u);
  EXPECT_TRUE(head.data.empty());
}

// A dump as the X Window System's own tools write it: 12-byte colour
// entries, entries listed out of order, one naming a pixel beyond the table.
TEST_F(Xwd, DumpWithTwelveByteEntries) {
  std::string f(100, '\0');
  // Header size 104 covers "xwd\0". The dump is depth 8, 3x2, byte order 1, 8 bits per pixel, 4
  // bytes per line, visual class 3 (PseudoColor), with 3 entries.
  const uint32_t hdr[25] = {104, 7, 2, 8, 3, 2, 0, 1, 32, 1, 32, 8, 4, 3, 0, 0, 0, 8, 3, 3, 3, 2, 0, 0, 0};
  for (int i = 0; i < 25; ++i) put_be32(reinterpret_cast<uint8_t*>(f.data()) + 4 * i, hdr[i]);
  f += std::string("xwd\0", 4);
  const auto entry = [](uint32_t pixel, uint16_t r, uint16_t g, uint16_t b) {
    uint8_t e[12] = {};
    put_be32(e, pixel);
    put_be16(e + 4, r);
    put_be16(e + 6, g);
    put_be16(e + 8, b);
    e[10] = 7;
    return std::string(reinterpret_cast<char*>(e), 12);
  };
  f += entry(2, 0, 0, 65535) + entry(9, 1, 1, 1) + entry(0, 65535, 0, 0);
  // Two rows of 4 bytes: three pixels, then a pad byte holding 7.
  f += std::string("\0\2\0\7\2\1\0\7", 8);
  write_file(dir.file("x.xwd"), f);
  IMG_report back;
  ASSERT_EQ(IMG_read(dir.file("x.xwd").c_str(), &back, 0), 1);
  EXPECT_STREQ(back.info, "xwd");
  EXPECT_EQ(back.bytes_line, 4);
  // The pad bytes are kept, because bytes_line stays 4.
  EXPECT_EQ(back.data, (std::vector<uint8_t>{0, 2, 0, 7, 2, 1, 0, 7}));
  // Colours are placed by the pixel value each entry names, not by file order: pixel 0 is listed
  // third.
  EXPECT_EQ(color_at(back, 0, 0), (Rgb{255, 0, 0}));
  EXPECT_EQ(color_at(back, 1, 0), (Rgb{0, 0, 255}));
  EXPECT_EQ(color_at(back, 1, 1), (Rgb{0, 0, 0}));  // pixel 1 was never listed
}

// Dumps of earlier versions of this program, with 16-byte colour entries
// (pixel, four zero bytes, red, green, blue, flags, pad), still read.
TEST_F(Xwd, DumpWithSixteenByteEntries) {
  std::string f(100, '\0');
  // Header size 102 covers "w\0". The dump is 2x1, depth 8, 2 bytes per line, with 2 entries.
  const uint32_t hdr[25] = {102, 7, 2, 8, 2, 1, 0, 1, 32, 1, 32, 8, 2, 3, 0, 0, 0, 8, 2, 2, 2, 1, 0, 0, 0};
  for (int i = 0; i < 25; ++i) put_be32(reinterpret_cast<uint8_t*>(f.data()) + 4 * i, hdr[i]);
  f += std::string("w\0", 2);
  for (uint32_t pixel : {0u, 1u}) {
    uint8_t e[16] = {};
    put_be32(e, pixel);
    // Red sits at offset 8 and blue at offset 12, so pixel 0 is red and pixel 1 is blue; the data
    // "\1\0" then reads blue, red.
    put_be16(e + 8, pixel ? 0 : 65535);
    put_be16(e + 12, pixel ? 65535 : 0);
    e[14] = 7;
    f += std::string(reinterpret_cast<char*>(e), 16);
  }
  f += std::string("\1\0", 2);
  write_file(dir.file("old.xwd"), f);
  IMG_report back;
  ASSERT_EQ(IMG_read(dir.file("old.xwd").c_str(), &back, 0), 1);
  EXPECT_EQ(color_at(back, 0, 0), (Rgb{0, 0, 255}));
  EXPECT_EQ(color_at(back, 1, 0), (Rgb{255, 0, 0}));
}

// A dump of a 16-bit (5-6-5) or 15-bit (5-5-5) TrueColor display: pixels
// become 24-bit colours through the header's masks, channels widened by
// repeating their bits (white stays white), in either byte order.
TEST_F(Xwd, FifteenAndSixteenBitTrueColour) {
  struct Case {
    int depth;
    uint32_t r, g, b;
    uint32_t order;
    uint32_t mid;  // red 11000, green 110000 (16 bits) or 11000 (15 bits), blue 0
  } cases[] = {{16, 0xF800, 0x07E0, 0x001F, 1, 0xC600},
               {16, 0xF800, 0x07E0, 0x001F, 0, 0xC600},
               {15, 0x7C00, 0x03E0, 0x001F, 1, 0x6300}};
  for (const Case& c : cases) {
    // The trace labels read 161, 160 and 150: depth times ten plus byte order.
    SCOPED_TRACE(c.depth * 10 + int(c.order));
    std::string f(100, '\0');
    // Word 11 gives 16 bits per pixel and word 12 gives 8 bytes per line. Word 13 is visual class
    // 4 with the case's masks, and words 7 and 9 carry the byte order.
    const uint32_t hdr[25] = {102, 7, 2, uint32_t(c.depth), 3, 1, 0, c.order, 32, c.order, 32, 16, 8, 4,
                              c.r, c.g, c.b, 8, 0, 0, 3, 1, 0, 0, 0};
    for (int i = 0; i < 25; ++i) put_be32(reinterpret_cast<uint8_t*>(f.data()) + 4 * i, hdr[i]);
    f += std::string("w\0", 2);
    // White, pure red, and a mid colour whose channels are half set.
    const uint32_t white = c.r | c.g | c.b;
    for (uint32_t v : {white, c.r, c.mid}) {
      const char hi = char(v >> 8), lo = char(v & 0xFF);
      // Byte order 1 writes the high byte first.
      f += c.order ? std::string{hi, lo} : std::string{lo, hi};
    }
    // Three 2-byte pixels fill 6 of the line's 8 bytes.
    f += std::string(2, '\0');  // row padding to 8 bytes
    write_file(dir.file("16.xwd"), f);
    IMG_report back;
    // Preset depth 24 allows the widened 24-bit result.
    back.depth = 24;
    ASSERT_EQ(XWD_read(dir.file("16.xwd").c_str(), &back, 0), 1);
    EXPECT_EQ(back.depth, 24);
    ASSERT_EQ(back.data.size(), 9u);
    // Repeating bits keeps white exact: the 5-bit 11111 becomes 11111111 (0xFF). In the mid
    // colour, 11000 becomes 11000110 (0xC6), and the 6-bit 110000 becomes 11000011 (0xC3).
    EXPECT_EQ(back.data[0], 0xFF);
    EXPECT_EQ(back.data[1], 0xFF);
    EXPECT_EQ(back.data[2], 0xFF);
    EXPECT_EQ(back.data[3], 0xFF);
    EXPECT_EQ(back.data[4], 0x00);
    EXPECT_EQ(back.data[5], 0x00);
    EXPECT_EQ(back.data[6], 0xC6);  // 11000 widened
    EXPECT_EQ(back.data[7], c.depth == 16 ? 0xC3 : 0xC6);  // 110000 or 11000
  }
}

TEST_F(Xwd, BadFilesFailWithAMessage) {
  IMG_report im = make_image(Layout::Indexed8, 4, 4, [](int x, int) { return uint32_t(x); }, {{1, 2, 3}, {4, 5, 6}});
  ASSERT_EQ(XWD_write(dir.file("good.xwd").c_str(), &im), 1);
  const std::string good = read_file(dir.file("good.xwd"));
  // Copies the good file with header word i replaced by v.
  const auto with = [&](int i, uint32_t v) {
    std::string b = good;
    put_be32(reinterpret_cast<uint8_t*>(b.data()) + 4 * i, v);
    return b;
  };
  // Each case breaks one thing. Word 1 set to 6 gives the wrong version. 60 bytes cannot hold the
  // 100-byte header. A header size of 99 is too small. A preset depth of 4 is below the file's 8.
  // A header size of 100000 runs past the file. 1000 colour entries cannot fit. Dropping one byte
  // cuts the pixels short. 7 bits per pixel is refused. A 3-byte line cannot hold four 8-bit
  // pixels. A height of 0xFFFFFFF is reported as a short pixmap.
  struct Case {
    const char* name;
    std::string content;
    int depth;
    const char* message;
  } cases[] = {
      {"version", with(1, 6), 32, "XWD file format version mismatch\n"},
      {"short", good.substr(0, 60), 32, "Unable to read dump file header\n"},
      {"small", with(0, 99), 32, "XWD header size is too small.\n"},
      {"deep", good, 4, "Incorrect depth: 8 > 4\n"},
      {"name", with(0, 100000), 32, "Unable to read window name from dump file.\n"},
      {"colors", with(19, 1000), 32, "Unable to read color map from dump file.\n"},
      {"pixmap", good.substr(0, good.size() - 1), 32, "Unable to read pixmap from dump file.\n"},
      {"layout", with(11, 7), 32,
       "XWD_read: Unsupported dump layout: format 2, 4x4, depth 8, 7 bits per pixel, 4 bytes per line\n"},
      {"narrow", with(12, 3), 32,
       "XWD_read: Unsupported dump layout: format 2, 4x4, depth 8, 8 bits per pixel, 3 bytes per line\n"},
      {"huge", with(5, 0xFFFFFFF), 32, "Unable to read pixmap from dump file.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(std::string(c.name) + ".xwd");
    write_file(path, c.content);
    IMG_report back;
    back.depth = c.depth;
    testing::internal::CaptureStderr();
    EXPECT_EQ(XWD_read(path.c_str(), &back, 0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    // A failed read must leave no pixel data behind.
    EXPECT_TRUE(back.data.empty());
  }
  IMG_report back;
  testing::internal::CaptureStderr();
  EXPECT_EQ(XWD_read(dir.file("absent").c_str(), &back, 0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to open dump file\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(XWD_write(dir.file("no/dir.xwd").c_str(), &im), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to open dump file\n");
  // Three bytes no longer cover the 4x4 picture, so the write is refused.
  im.data.resize(3);
  testing::internal::CaptureStderr();
  EXPECT_EQ(XWD_write(dir.file("bad.xwd").c_str(), &im), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "XWD_write: Image buffer does not match its size 4x4\n");
}

TEST_F(Xwd, FuzzedFilesAreHandled) {
  IMG_report im = make_image(Layout::Indexed8, 12, 9, [](int x, int y) { return uint32_t(x * y % 5); },
                             {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {13, 14, 15}});
  ASSERT_EQ(XWD_write(dir.file("seed.xwd").c_str(), &im), 1);
  MESS_set(0, 0);
  const std::string path = dir.file("fuzz.xwd");
  fuzz_file(read_file(dir.file("seed.xwd")), path, 400, 77, [&] {
    IMG_report back;
    const int r = IMG_read(path.c_str(), &back, 0);
    ASSERT_TRUE(r == 0 || r == 1 || r == -1) << r;
    if (r == 1) {
      // Unlike the PNG fuzz test, the data only has to be at least bytes_line * height bytes, and
      // num_colors must never exceed the stored colours.
      ASSERT_GE(back.data.size(), size_t(back.bytes_line) * back.height);
      ASSERT_LE(size_t(back.num_colors), back.colors.size());
    }
  });
}

}  // namespace
