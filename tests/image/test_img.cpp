// Image record and native image file: round trips, header forms, growing
// and damaged files, format sniffing and the conversion of deep images.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/mess.h"
#include "base/string.h"
#include "geo/region.h"
#include "image/img_tool.h"
#include "imgfile/img_read.h"
#include "support/test_support.h"

namespace {

// Each test gets its own temporary directory for files and starts with reset messages.
class Img : public ::testing::Test {
 protected:
  void SetUp() override {
    MESS_reset();
    // A wait of zero makes a reader fail at once on a short file instead of waiting for more data,
    // so tests that cut files stay fast.
    IMG_set_zor_wait(0, 0.0f);
  }
  void TearDown() override {
    // Puts back the wait of 10 and 1.0 so that later tests in the process see those settings
    // again.
    IMG_set_zor_wait(10, 1.0f);
    MESS_reset();
  }
  TempDir dir;
};

// An 8-bit grey image with smooth areas and noise, so that the compressed
// pieces differ in size.
IMG_report grey(int w, int h, unsigned seed = 1) {
  IMG_report im;
  IMG_init(&im);
  im.width = w;
  im.height = h;
  im.depth = 8;
  im.bytes_line = w;
  str_copy(im.datim, "1800Z 12 MAY 04", sizeof im.datim);
  str_copy(im.info, "GOES-8 IR 10.7 um", sizeof im.info);
  im.data.resize(static_cast<size_t>(w) * h);
  std::mt19937 rng(seed);
  // Rows come in bands of 7. Bands where j / 7 is odd, such as rows 7..13, hold random bytes. The
  // other bands hold the gradient i + j truncated to a byte. This gives some pieces that compress
  // well and some that do not.
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i)
      im.data[static_cast<size_t>(j) * w + i] =
          (j / 7) % 2 ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>(i + j);
  return im;
}

// Returns the first `lines` lines with their newlines. If the file has fewer line breaks, it stops
// after the last one found; with no line break it returns an empty string.
std::string header_of(const std::string& path, int lines = 4) {
  std::string all = read_file(path), out;
  size_t pos = 0;
  for (int k = 0; k < lines; ++k) {
    size_t nl = all.find('\n', pos);
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  return all.substr(0, pos);
}

TEST_F(Img, NativeFilesReadBackByteForByte) {
  // Sizes below, at and above multiples of the 10000-byte pieces.
  const int sizes[][2] = {{50, 40}, {100, 100}, {200, 100}, {123, 457}, {1, 1}, {10001, 1}};
  for (const auto& s : sizes) {
    for (int compress : {0, 1}) {
      SCOPED_TRACE(std::to_string(s[0]) + "x" + std::to_string(s[1]) + " z" +
                   std::to_string(compress));
      IMG_report im = grey(s[0], s[1]);
      DOM_decode("ps:-105,40,-97,2,2,1.2,1.2", &im.domain);
      // The decoded domain gets its nx and ny set to the image size, because IMG_write refuses a
      // domain whose size differs from the image.
      im.domain.nx = s[0];
      im.domain.ny = s[1];
      const std::string path = dir.file("a.zor");
      ASSERT_EQ(IMG_write(path.c_str(), &im, compress), 1);
      // A compressed file begins with the 8-byte "ZORIMGZ\n" and a plain one with the 7-byte
      // "ZORIMG\n".
      EXPECT_EQ(read_file(path).substr(0, compress ? 8 : 7), compress ? "ZORIMGZ\n" : "ZORIMG\n");
      IMG_report back;
      ASSERT_EQ(IMG_read_zor(path.c_str(), &back, 0), 1);
      // The reader marks the record with source 50, whatever the written record held.
      EXPECT_EQ(back.source, 50);
      EXPECT_EQ(back.depth, 8);
      EXPECT_EQ(back.width, s[0]);
      EXPECT_EQ(back.height, s[1]);
      EXPECT_EQ(back.bytes_line, s[0]);
      EXPECT_STREQ(back.datim, im.datim);
      // The date fields are parsed from datim: "1800Z 12 MAY 04" gives hour 18, day 12, month 5
      // and year 2004.
      EXPECT_EQ(back.date.year, 2004);
      EXPECT_EQ(back.date.month, 5);
      EXPECT_EQ(back.date.day, 12);
      EXPECT_EQ(back.date.hour, 18);
      EXPECT_STREQ(back.info, im.info);
      EXPECT_EQ(DOM_comp(&back.domain, &im.domain), 1);
      EXPECT_TRUE(back.data == im.data);
    }
  }
}

// The fourth header line depends on the projection. Each case gives the exact line expected, and
// every image must read back with the same pixels and domain.
TEST_F(Img, GeometryLineForms) {
  struct Case {
    const char* domain;  // null: no domain
    const char* line4;
  } cases[] = {
      {nullptr, "30 20\n"},
      {"ll,40,-97,30,20,1,1", "LL 40.000000 -97.000000 1.000000 1.000000 30 20\n"},
      {"merc,40,-97,30,20,1,1", "ME 40.000000 -97.000000 1.000000 1.000000 30 20\n"},
      {"ps:-97,40,-97,30,20,1,1", "PS 40.000000 -97.000000 1.000000 1.000000 30 20\n"},
      {"ps:-105,40,-97,30,20,1,1", "PS:-105.000000 40.000000 -97.000000 1.000000 1.000000 30 20\n"},
      {"lamb:-100,40,-97,30,20,1,1", "LC:-100.000000 40.000000 -97.000000 1.000000 1.000000 30 20\n"},
      {"lamb:25:-95:25:25,40,-97,30,20,1,1",
       "LC:25.000000:-95.000000:25.000000:25.000000:-9999.000000 40.000000 -97.000000 1.000000 "
       "1.000000 30 20\n"},
      {"lamb,40,-97,30,20,1,1", "LC 40.000000 -97.000000 1.000000 1.000000 30 20\n"},
      {"sat:0:-75,0,-75,30,20,1,1",
       "SAT:0.000000:-75.000000 0.000000 -75.000000 1.000000 1.000000 30 20\n"},
      {"sat:0:-75:421.6,0,-75,30,20,1,1",
       "SAT:0.000000:-75.000000:421.600006 0.000000 -75.000000 1.000000 1.000000 30 20\n"},
      // The scan-angle form and the sweep axis of the fixed grid are kept.
      {"sat:0:-75:421.6:1,0,-75,30,20,1,1",
       "SAT:0.000000:-75.000000:421.600006:1.000000 0.000000 -75.000000 1.000000 1.000000 30 20\n"},
      {"sat:0:-75:421.6:1:1,0,-75,30,20,1,1",
       "SAT:0.000000:-75.000000:421.600006:1.000000:1.000000 0.000000 -75.000000 1.000000 1.000000 30 "
       "20\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.domain ? c.domain : "none");
    IMG_report im = grey(30, 20);
    if (c.domain) {
      ASSERT_EQ(DOM_decode(c.domain, &im.domain), 1);
    }
    const std::string path = dir.file("g.zor");
    ASSERT_EQ(IMG_write(path.c_str(), &im, 0), 1);
    // The header is the magic line, datim, info, and then the geometry line.
    EXPECT_EQ(header_of(path), std::string("ZORIMG\n1800Z 12 MAY 04\nGOES-8 IR 10.7 um\n") + c.line4);
    IMG_report back;
    ASSERT_EQ(IMG_read_zor(path.c_str(), &back, 0), 1);
    EXPECT_TRUE(back.data == im.data);
    EXPECT_EQ(back.domain.nx, 30);
    EXPECT_EQ(back.domain.ny, 20);
    if (!c.domain) {
      // A file written without a domain reads back with projection -9999.
      EXPECT_EQ(back.domain.proj, -9999);
      continue;
    }
    EXPECT_EQ(back.domain.proj, im.domain.proj);
    EXPECT_FLOAT_EQ(back.domain.clat, im.domain.clat);
    EXPECT_FLOAT_EQ(back.domain.dx, im.domain.dx);
    // Only the first three projection parameters are compared.
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(back.domain.param[i], im.domain.param[i]);
  }
  // "PS " reads back with plon unset; "LC:plon " leaves plat untouched.
  IMG_report im = grey(30, 20), back;
  DOM_decode("ps:-97,40,-97,30,20,1,1", &im.domain);
  IMG_write(dir.file("p.zor").c_str(), &im, 0);
  IMG_read_zor(dir.file("p.zor").c_str(), &back, 0);
  // Here plon equals clon (-97), so the line takes the short "PS " form, as in the case list, and
  // plon is unset when read back.
  EXPECT_FLOAT_EQ(back.domain.plon, -9999.0f);
  DOM_decode("lamb:-100,40,-97,30,20,1,1", &im.domain);
  IMG_write(dir.file("l.zor").c_str(), &im, 0);
  IMG_read_zor(dir.file("l.zor").c_str(), &back, 0);
  EXPECT_FLOAT_EQ(back.domain.plon, -100.0f);
  EXPECT_FLOAT_EQ(back.domain.plat, -9999.0f);
}

// Each refusal returns 0 and prints a message. The unstorable projection creates no file at all.
TEST_F(Img, DomainsThatCannotBeReadBackAreRefused) {
  IMG_report im = grey(30, 20);
  DOM_decode("ortho,40,-97,30,20,1,1", &im.domain);
  const std::string path = dir.file("o.zor");
  testing::internal::CaptureStderr();
  EXPECT_EQ(IMG_write(path.c_str(), &im, 0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "IMG_write: Projection 5 cannot be stored in an image file\n");
  EXPECT_FALSE(file_exists(path));
  // The width in the domain is 31 but the image is 30 pixels wide, so the write is refused.
  DOM_decode("ps,40,-97,31,20,1,1", &im.domain);
  testing::internal::CaptureStderr();
  EXPECT_EQ(IMG_write(path.c_str(), &im, 0), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("differs from the image size"),
            std::string::npos);
  IMG_report small = grey(3, 3);
  testing::internal::CaptureStderr();
  EXPECT_EQ(IMG_write(dir.file("no/such/dir.zor").c_str(), &small, 0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Unable to open: " + dir.file("no/such/dir.zor") + "\n");
}

TEST_F(Img, GrowingCompressedFileIsReadWhenItsDataArrives) {
  IMG_report im = grey(300, 200);
  const std::string full = dir.file("full.zor"), growing = dir.file("grow.zor");
  ASSERT_EQ(IMG_write(full.c_str(), &im, 1), 1);
  const std::string bytes = read_file(full);
  const size_t half = bytes.size() / 2;
  write_file(growing, bytes.substr(0, half));
  // The file starts with only half its bytes. The wait set here lets the reader keep retrying past
  // the writer's 300 ms delay, so it sees the rest of the data.
  IMG_set_zor_wait(50, 0.05f);
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::ofstream out(growing, std::ios::binary | std::ios::app);
    out << bytes.substr(half);
  });
  IMG_report back;
  const int r = IMG_read_zor(growing.c_str(), &back, 0);
  // The thread is joined before any assertion can return early, so it never outlives the strings
  // it captures.
  writer.join();
  ASSERT_EQ(r, 1);
  EXPECT_TRUE(back.data == im.data);
}

TEST_F(Img, TruncatedOrCorruptFilesGiveDecodablePixelsAndZeros) {
  IMG_report im = grey(200, 150);
  for (int compress : {0, 1}) {
    SCOPED_TRACE(compress);
    const std::string full = dir.file("f.zor"), cut = dir.file("c.zor");
    ASSERT_EQ(IMG_write(full.c_str(), &im, compress), 1);
    const std::string bytes = read_file(full);
    const size_t header = header_of(full).size();
    // Keeps the header and two thirds of the data. For a plain 200 x 150 image that is 20000 of
    // the 30000 pixel bytes.
    write_file(cut, bytes.substr(0, header + (bytes.size() - header) * 2 / 3));
    IMG_report back;
    ASSERT_EQ(IMG_read_zor(cut.c_str(), &back, 0), 1);
    ASSERT_EQ(back.data.size(), im.data.size());
    size_t good = 0;
    while (good < im.data.size() && back.data[good] == im.data[good]) ++good;
    // For a plain file, at least 19900 leading bytes (20000 - 100) must match. For a compressed
    // file, at least the first 10000-byte piece must match.
    EXPECT_GE(good, compress ? 10000u : im.data.size() * 2 / 3 - 100);
    // After the first mismatch, nonzero bytes may appear only within 12000 bytes of it. Everything
    // beyond that must stay zero.
    for (size_t k = good; k < back.data.size(); ++k)
      if (back.data[k] != 0) {
        // Only the piece being decoded when the data ran out may be partial.
        ASSERT_LT(k, good + 12000) << k;
      }
    EXPECT_EQ(back.data.back(), 0);
  }
  // A corrupt piece ends decoding; the earlier pieces are kept.
  const std::string full = dir.file("z.zor");
  IMG_write(full.c_str(), &im, 1);
  std::string bytes = read_file(full);
  const size_t header = header_of(full).size();
  // Flips bits in 40 bytes starting halfway through the compressed data, leaving the header and
  // the first pieces intact.
  for (size_t k = header + (bytes.size() - header) / 2; k < header + (bytes.size() - header) / 2 + 40; ++k)
    bytes[k] = static_cast<char>(bytes[k] ^ 0x5a);
  write_file(full, bytes);
  IMG_report back;
  ASSERT_EQ(IMG_read_zor(full.c_str(), &back, 0), 1);
  // The first 10000 bytes, one whole piece, still decode correctly.
  EXPECT_TRUE(std::equal(im.data.begin(), im.data.begin() + 10000, back.data.begin()));
  EXPECT_EQ(back.data.back(), 0);
}

// Each variant places the same 40 x 30 pixels after different header flags and blocks, and every
// one must read back identically.
TEST_F(Img, HeaderFlagsAndBlocks) {
  IMG_report im = grey(40, 30);
  const std::string pix(reinterpret_cast<const char*>(im.data.data()), im.data.size());
  struct Case {
    const char* name;
    std::string content;
  } cases[] = {
      {"v", "ZORIMGV\nd\ni\n40 30\n" + std::string(1024, 'x') + pix},
      {"c", "ZORIMGC\nd\ni\n40 30\n" + std::string("ab\x01\x03", 4) + std::string(6, 'y') + pix},
      {"vc4", "ZORIMG4VC\nd\ni\nll,10,20,40,30,1,1\n" + std::string(1024, 'x') +
                  std::string("ab\x00\x00", 4) + pix},
      {"ext", "ZORIMG*\nd\ni\n40 30\n  ext.raw\n"},
  };
  write_file(dir.file("ext.raw"), pix);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(std::string(c.name) + ".zor");
    write_file(path, c.content);
    IMG_report back;
    ASSERT_EQ(IMG_read_zor(path.c_str(), &back, 0), 1);
    EXPECT_EQ(back.width, 40);
    EXPECT_EQ(back.height, 30);
    EXPECT_TRUE(back.data == im.data);
  }
  IMG_report back;
  IMG_read_zor(dir.file("vc4.zor").c_str(), &back, 0);
  // In the "4" form the geometry line is a domain string. "ll,10,20,..." reads back with
  // projection 2 and clon 20.
  EXPECT_EQ(back.domain.proj, 2);
  EXPECT_FLOAT_EQ(back.domain.clon, 20);

  // An external pixel file that does not exist makes the read fail with -1, and the message names
  // the file exactly as written.
  write_file(dir.file("noext.zor"), "ZORIMG*\nd\ni\n40 30\nmissing.raw\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(IMG_read_zor(dir.file("noext.zor").c_str(), &back, 0), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to open: missing.raw\n");
}

// Every bad header must fail with -1, print its message and leave no pixel data.
TEST_F(Img, BadHeadersFailWithAMessage) {
  struct Case {
    const char* name;
    std::string content;
    const char* message;
  } cases[] = {
      {"magic", "ZORIMX\nd\ni\n4 4\n", "IMG_read_zor: Invalid image type\n"},
      {"empty", "", "IMG_read_zor: Invalid image type\n"},
      {"zero", "ZORIMG\nd\ni\n0 4\n", "IMG_read_zor: Invalid image size: 0x4\n"},
      {"negative", "ZORIMG\nd\ni\n-5 4\n", "IMG_read_zor: Invalid image size: -5x4\n"},
      {"huge", "ZORIMG\nd\ni\n99999 99999\n", "IMG_read_zor: Invalid image size: 99999x99999\n"},
      {"absurd", "ZORIMG\nd\ni\n2000000000 2\n", "IMG_read_zor: Invalid image size: 2000000000x2\n"},
      {"overflow", "ZORIMG\nd\ni\n99999999999 2\n",
       "IMG_read_zor: Invalid image geometry: 99999999999 2\n"},
      {"word", "ZORIMG\nd\ni\nXX 1 2 3 4 5 6\n", "IMG_read_zor: Invalid image geometry: XX 1 2 3 4 5 6\n"},
      {"short", "ZORIMG\nd\ni\nPS 1 2 3\n", "IMG_read_zor: Invalid image geometry: PS 1 2 3\n"},
      {"nolines", "ZORIMG\nd\n", "IMG_read_zor: Invalid image geometry: \n"},
      {"v4", "ZORIMG4\nd\ni\nps,abc\n", "IMG_read_zor: Invalid image geometry: ps,abc\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(std::string(c.name) + ".zor");
    write_file(path, c.content);
    IMG_report back;
    testing::internal::CaptureStderr();
    EXPECT_EQ(IMG_read_zor(path.c_str(), &back, 0), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_TRUE(back.data.empty());
  }
  IMG_report back;
  testing::internal::CaptureStderr();
  // A missing file fails with -1 and only the open message.
  EXPECT_EQ(IMG_read_zor(dir.file("absent").c_str(), &back, 0), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to open: " + dir.file("absent") + "\n");
}

TEST_F(Img, LongTextLinesAreCut) {
  const std::string path = dir.file("long.zor");
  write_file(path, "ZORIMG\n" + std::string(300, 'D') + "\n" + std::string(300, 'I') + "\n2 2\nabcd");
  IMG_report back;
  ASSERT_EQ(IMG_read_zor(path.c_str(), &back, 0), 1);
  // The texts are cut to 49 characters for datim and 74 for info. The pixels after them are still
  // found, so the rest of each long line is skipped.
  EXPECT_EQ(std::string(back.datim), std::string(49, 'D'));
  EXPECT_EQ(std::string(back.info), std::string(74, 'I'));
  EXPECT_EQ(std::string(back.data.begin(), back.data.end()), "abcd");
  // Line breaks inside the texts cannot split a written header line.
  IMG_report im = grey(2, 2);
  // IMG_write turns the newline into a space, so the info stays on one header line and reads back
  // as "two lines".
  str_copy(im.info, "two\nlines", sizeof im.info);
  IMG_write(path.c_str(), &im, 0);
  ASSERT_EQ(IMG_read_zor(path.c_str(), &back, 0), 1);
  EXPECT_STREQ(back.info, "two lines");
  EXPECT_TRUE(back.data == im.data);
}

TEST_F(Img, SnifferChoosesTheReader) {
  IMG_report im = grey(20, 10), back;
  const std::string zor = dir.file("x.zor");
  IMG_write(zor.c_str(), &im, 1);
  EXPECT_EQ(IMG_read(zor.c_str(), &back, 0), 1);
  EXPECT_TRUE(back.data == im.data);

  const std::string banner = dir.file("banner.zor");
  // A leading line beginning "** " is skipped before the magic is checked.
  write_file(banner, "** made by a test\n" + read_file(zor));
  EXPECT_EQ(IMG_read(banner.c_str(), &back, 0), 1);
  EXPECT_TRUE(back.data == im.data);

  // Any file starting with "ZOR" is given to the native reader. That reader refuses the rest with
  // -1.
  write_file(dir.file("zorx"), "ZORXYZ\nd\ni\n2 2\nabcd");
  testing::internal::CaptureStderr();
  EXPECT_EQ(IMG_read(dir.file("zorx").c_str(), &back, 0), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "IMG_read_zor: Invalid image type\n");

  // Broken files of the other formats reach their own readers.
  const struct {
    const char* name;
    std::string bytes;
    const char* message;
  } others[] = {{"a.gif", "GIF89a....", "GIF_read: Truncated GIF file\n"},
                {"a.png", "\x89PNG\r\n\x1a\n", "PNG_read: "},
                {"a.xwd", std::string("\0\0\0\x64\0\0\0\x07", 8), "Unable to read dump file header\n"},
                {"tiny", "Z", "Unable to read dump file header\n"}};
  // IMG_read returns 0 for files refused by the other readers. rfind(message, 0) == 0 checks that
  // stderr starts with the reader's message. A one-byte file ends up at the dump reader.
  for (const auto& c : others) {
    write_file(dir.file(c.name), c.bytes);
    testing::internal::CaptureStderr();
    EXPECT_EQ(IMG_read(dir.file(c.name).c_str(), &back, 0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind(c.message, 0), 0u) << c.name;
    EXPECT_TRUE(back.data.empty());
  }
  testing::internal::CaptureStderr();
  // A missing file gives 0 from IMG_read, where IMG_read_zor gives -1.
  EXPECT_EQ(IMG_read(dir.file("absent").c_str(), &back, 0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "IMG_read: Unable to open image file: " + dir.file("absent") + "\n");
}

// Every depth is stored as one byte per pixel and reads back as depth 8. For 32-bit pixels the
// byte is the mean of the value's three lower bytes, truncated: 10, 20, 30 give 20, and 255, 255,
// 254 give 254. For 24-bit pixels it is the value's lowest byte: bytes 1, 2, 3 give 3 when read
// most significant first and 1 when read least significant first. Row padding set by bytes_line is
// skipped.
TEST_F(Img, DeepImagesAreWrittenOneBytePerPixel) {
  struct Case {
    const char* name;
    int depth, bits_pixel, bytes_line, order;
    std::vector<uint8_t> data;  // 3 x 2 pixels
    std::vector<uint8_t> expect;
    uint32_t red = 0, grn = 0, blu = 0;  // TrueColor masks
  } cases[] = {
      {"32 msb", 24, 32, 12, 1,
       {9, 10, 20, 30, 9, 0, 0, 3, 9, 255, 255, 254, 9, 1, 2, 3, 9, 4, 5, 6, 9, 7, 8, 9},
       {20, 1, 254, 2, 5, 8}},
      {"32 lsb", 24, 32, 12, 0,
       {10, 20, 30, 9, 0, 0, 3, 9, 255, 255, 254, 9, 1, 2, 3, 9, 4, 5, 6, 9, 7, 8, 9, 9},
       {20, 1, 254, 2, 5, 8}},
      {"24 padded", 24, 24, 10, 1,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0},
       {3, 6, 9, 13, 16, 19}},
      {"24 lsb", 24, 24, 9, 0,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19},
       {1, 4, 7, 11, 14, 17}},
      // 15/16-bit displays: the colour index of a colour-mapped pixel, the
      // grey level (mean of the widened channels) of a TrueColor one.
      {"16 indexed msb", 16, 16, 6, 1, {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6}, {1, 2, 3, 4, 5, 6}},
      {"16 indexed lsb", 16, 16, 6, 0, {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0}, {1, 2, 3, 4, 5, 6}},
      {"16 565 msb", 16, 16, 6, 1, {0xFF, 0xFF, 0xF8, 0, 0, 0, 0x07, 0xE0, 0, 0x1F, 0x84, 0x10},
       {255, 85, 0, 85, 85, 131}, 0xF800, 0x07E0, 0x001F},
      {"15 555 lsb", 15, 16, 6, 0, {0xFF, 0x7F, 0, 0x7C, 0, 0, 0xE0, 0x03, 0x1F, 0, 0x10, 0x42},
       {255, 85, 0, 85, 85, 132}, 0x7C00, 0x03E0, 0x001F},
      {"4", 4, 4, 2, 1, {0x12, 0x30, 0x45, 0x60}, {1, 2, 3, 4, 5, 6}},
      {"1", 1, 1, 1, 1, {0x05, 0x02}, {1, 0, 1, 0, 1, 0}},
      {"8 with colours", 8, 8, 4, 1, {1, 2, 3, 0, 4, 5, 6, 0}, {1, 2, 3, 4, 5, 6}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    IMG_report im;
    IMG_init(&im);
    im.width = 3;
    im.height = 2;
    im.depth = c.depth;
    im.bits_pixel = c.bits_pixel;
    im.bytes_line = c.bytes_line;
    im.byte_order = c.order;
    im.data = c.data;
    im.colors.resize(2);
    im.num_colors = 2;
    // Indexed cases carry a two-entry colour table. The TrueColor cases, which have masks, have
    // their table cleared.
    im.color_type = c.red ? 0 : 1;
    im.red = c.red;
    im.grn = c.grn;
    im.blu = c.blu;
    if (c.red) {
      im.colors.clear();
      im.num_colors = 0;
    }
    for (int compress : {0, 1}) {
      const std::string path = dir.file("deep.zor");
      ASSERT_EQ(IMG_write(path.c_str(), &im, compress), 1);
      IMG_report back;
      ASSERT_EQ(IMG_read_zor(path.c_str(), &back, 0), 1);
      EXPECT_EQ(back.depth, 8);
      EXPECT_TRUE(back.data == c.expect);
    }
  }
  // A depth of 12 has no conversion, so the write is refused.
  IMG_report odd = grey(3, 2);
  odd.depth = 12;
  testing::internal::CaptureStderr();
  EXPECT_EQ(IMG_write(dir.file("odd.zor").c_str(), &odd, 0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "IMG_write: Unable to store images of depth 12\n");
  IMG_report small = grey(3, 2);
  // Five bytes are fewer than the 3 x 2 pixels, so the write is refused.
  small.data.resize(5);
  testing::internal::CaptureStderr();
  EXPECT_EQ(IMG_write(dir.file("small.zor").c_str(), &small, 0), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("does not match"), std::string::npos);
}

TEST_F(Img, RecordLifeCycle) {
  IMG_report a = grey(4, 3);
  a.colors = {{1, 0, 0}, {0, 1, 0}};
  a.num_colors = 2;
  IMG_report b;
  // Changing b's pixels and colours leaves a unchanged, so the copy holds its own data.
  IMG_copy(&b, &a);
  b.data[0] ^= 0xff;
  b.colors[0].r = 0.5f;
  EXPECT_NE(a.data[0], b.data[0]);
  EXPECT_FLOAT_EQ(a.colors[0].r, 1.0f);
  IMG_free(&b);
  // Freeing twice is allowed and leaves an empty record with no colours.
  IMG_free(&b);
  EXPECT_TRUE(b.data.empty());
  EXPECT_EQ(b.num_colors, 0);
  EXPECT_EQ(a.data.size(), 12u);

  a.xres = 4;
  a.yres = 8;
  a.source = 51;
  DOM_decode("ps:60:-105,40,-97,25,17,1.2,1.2", &a.domain);
  testing::internal::CaptureStdout();
  // The printed domain uses the long projection name, with every parameter written out.
  IMG_print(MESS_PRINT, &a);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Source: 51\nVersion: 0\nDate: 1800Z 12 MAY 04\nInfo: GOES-8 IR 10.7 um\nType: 0\n"
            "Size: 4x3\nResolution: 4.00x8.00\nOffset: 0.00x0.00\nDepth: 8\nBits per pixel: 0\n"
            "Bytes per line: 4\nBytes order: 1\nNumber of colors: 2\nTranparent colors: -1\n"
            "pstereo:60.000:-105.000:::,40.000,-97.000,25,17,1.2000,1.2000\n");
  // IMG_init clears the domain, the transparent colour and the colour table.
  IMG_init(&a);
  EXPECT_EQ(a.domain.proj, -9999);
  EXPECT_EQ(a.trans_color, -1);
  EXPECT_TRUE(a.colors.empty());
  EXPECT_FLOAT_EQ(a.xres, 4.0f);  // resolution is not touched
}

// Mutated native files never crash the reader and give a defined result.
TEST_F(Img, FuzzedFilesAreHandled) {
  IMG_report im = grey(120, 90);
  DOM_decode("lamb:25:-95:25:25,40,-97,120,90,1,1", &im.domain);
  std::vector<std::string> seeds;
  for (int compress : {0, 1}) {
    IMG_write(dir.file("seed.zor").c_str(), &im, compress);
    seeds.push_back(read_file(dir.file("seed.zor")));
  }
  // A fixed seed makes every run apply the same mutations.
  std::mt19937 rng(12345);
  const std::string path = dir.file("fuzz.zor");
  MESS_set(0, 0);  // quiet
  for (int iter = 0; iter < 400; ++iter) {
    std::string b = seeds[iter % 2];
    // Each file gets one to eight edits: overwrite a byte, erase up to 64 bytes, insert up to 8
    // copies of a byte, or truncate.
    const int edits = 1 + rng() % 8;
    for (int e = 0; e < edits; ++e) {
      const size_t pos = rng() % b.size();
      switch (rng() % 4) {
        case 0: b[pos] = static_cast<char>(rng()); break;
        case 1: b.erase(pos, 1 + rng() % 64); break;
        case 2: b.insert(pos, std::string(1 + rng() % 8, static_cast<char>(rng()))); break;
        default: b.resize(pos); break;
      }
      // An emptied buffer is replaced by "Z", so that rng() % b.size() never divides by zero.
      if (b.empty()) b = "Z";
    }
    write_file(path, b);
    IMG_report back;
    const int r = IMG_read(path.c_str(), &back, 0);
    // Any result other than 1, 0 or -1 fails. A success must also hold exactly width x height
    // bytes.
    ASSERT_TRUE(r == 1 || r == 0 || r == -1) << r;
    if (r == 1) {
      ASSERT_EQ(back.data.size(), static_cast<size_t>(back.width) * back.height);
    }
  }
}

}  // namespace
