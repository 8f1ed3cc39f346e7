/*
 * Tests the PNG reader and writer. Pictures built by make_image in every layout are written with
 * PNG_write, then read back with IMG_read, PNG_read or libpng itself and compared pixel by pixel
 * with expected_color. Other inputs come from libpng's simplified and full writers and from
 * gdal_translate, covering RGBA, grey with alpha, 16-bit, interlaced and 2-bit files. Error tests
 * capture stderr and check for one exact line. The fuzz test accepts only the return codes 0, 1 or
 * -1. The fixture resets the MESS state around every test, and each test writes into its own
 * TempDir.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "base/tools.h"
#include "imgfile/png.h"
#include "img_fixture.h"
#include "imgfile/img_read.h"

namespace {

// Resetting MESS in both SetUp and TearDown keeps a MESS_set made in one test, such as the fuzz
// test's, from reaching the next test.
class Png : public ::testing::Test {
 protected:
  void SetUp() override { MESS_reset(); }
  void TearDown() override { MESS_reset(); }
  TempDir dir;
};

// A PNG made with libpng's simplified writer, for the reader's inputs.
void write_simple_png(const std::string& path, int w, int h, png_uint_32 format,
                      const std::vector<uint8_t>& pixels) {
  // libpng's simplified API expects the structure to be zeroed apart from the version, size and
  // format fields set below.
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = format;
  // Row stride 0 lets libpng work out the stride from the width and format, so `pixels` must be
  // packed tightly, w*h*channels bytes. A failing ASSERT here only returns from this helper, and
  // the caller carries on.
  ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr)) << image.message;
}

// Each of the nine layouts is written, then read back both by IMG_read and by read_png. Every
// layout, true colour included, comes back as an 8-bit colour-mapped picture with 256 entries.
TEST_F(Png, EveryLayoutRoundTrips) {
  const Layout layouts[] = {Layout::Indexed8, Layout::Grey8,     Layout::True24Msb,
                            Layout::True24Lsb, Layout::True32Msb, Layout::True32Lsb,
                            Layout::True16,   Layout::Indexed4,  Layout::Indexed1};
  const int w = 41, h = 19;
  std::vector<Rgb> table;
  // Channels wrap modulo 256 through uint8_t: for i = 29, green is 200-145 = 55 and blue is 29*97
  // = 2813, which becomes 253.
  for (int i = 0; i < 30; ++i) table.push_back({uint8_t(i * 8), uint8_t(200 - i * 5), uint8_t(i * 97)});
  for (Layout layout : layouts) {
    SCOPED_TRACE(layout_name(layout));
    // The number of usable indices per layout: 1-bit holds 2, 4-bit holds 16, and the others use
    // all 30 table entries.
    const int ncol = layout == Layout::Indexed1 ? 2 : layout == Layout::Indexed4 ? 16 : 30;
    const auto value = [&](int x, int y) -> uint32_t {
      // With ncol 30, pixel (5,3) gets k = (35+9)%30 = 14.
      const int k = (x * 7 + y * 3) % ncol;
      if (layout == Layout::Grey8) return uint32_t(k * 8);
      // Indexed layouts store the index itself. True-colour layouts pack the table colour as
      // 0xRRGGBB.
      if (layout == Layout::Indexed8 || layout == Layout::Indexed4 || layout == Layout::Indexed1) return uint32_t(k);
      return uint32_t(table[k][0]) << 16 | uint32_t(table[k][1]) << 8 | table[k][2];
    };
    const IMG_report im = make_image(layout, w, h, value, table, 2);
    const std::string path = dir.file("pic.png");
    ASSERT_EQ(PNG_write(path.c_str(), &im), 1);
    IMG_report back;
    ASSERT_EQ(IMG_read(path.c_str(), &back, 0), 1);
    EXPECT_STREQ(back.info, "PNG");
    ASSERT_EQ(back.width, w);
    ASSERT_EQ(back.height, h);
    EXPECT_EQ(back.depth, 8);
    EXPECT_EQ(back.color_type, 1);
    EXPECT_EQ(back.num_colors, 256);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        ASSERT_EQ(color_at(back, x, y), expected_color(layout, value(x, y), table)) << x << "," << y;
    // An independent reader sees the same picture.
    Raster ras;
    ASSERT_TRUE(read_png(path, ras));
    // The second reader is only checked at the single pixel (5,3), on its first three channels.
    EXPECT_EQ(Rgb({ras.at(5, 3)[0], ras.at(5, 3)[1], ras.at(5, 3)[2]}), expected_color(layout, value(5, 3), table));
  }
}

// A palette picture's image data is compressed in pieces on all threads:
// libpng reads every pixel back, and the bytes do not depend on the number
// of threads.
TEST_F(Png, LargePalettePictureCompressedInPiecesReadsBack) {
  // 900*700 = 630000 index bytes.
  const int w = 900, h = 700;  // several pieces
  std::mt19937 rng{5};
  std::vector<uint8_t> pix(size_t(w) * h);
  // Every other 20000-pixel stretch holds random indices below 200. The stretches between them
  // step through the index every 300 pixels, so the data mixes stretches that compress poorly with
  // stretches that compress well.
  for (size_t i = 0; i < pix.size(); ++i) pix[i] = uint8_t((i / 20000) % 2 ? rng() % 200 : (i / 300) % 200);
  std::vector<Rgb> table;
  for (int i = 0; i < 200; ++i) table.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
  const IMG_report im = make_image(
      Layout::Indexed8, w, h, [&](int x, int y) { return pix[size_t(y) * w + x]; }, table);
  setenv("SOURCE_DATE_EPOCH", "1700000000", 1);  // the same creation time in both files
  const auto write = [&](const char* path) { return PNG_write(path, &im); };
  // The file is written with one thread and then with three. The two results are compared as whole
  // strings, so the output bytes must not depend on the thread count.
  const std::string one = written_with_threads(1, dir.file("big1.png"), write);
  const std::string three = written_with_threads(3, dir.file("big3.png"), write);
  // The variable is cleared before the assertions, so a failing assertion cannot leave it set for
  // later tests.
  unsetenv("SOURCE_DATE_EPOCH");
  ASSERT_FALSE(one.empty());
  EXPECT_TRUE(three == one);
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&img, dir.file("big1.png").c_str())) << img.message;
  // Setting the format after begin_read makes libpng expand the palette into 8-bit RGB, three
  // bytes per pixel, so each pixel can be compared with table[pix[i]].
  img.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(img));
  ASSERT_TRUE(png_image_finish_read(&img, nullptr, rgb.data(), 0, nullptr)) << img.message;
  ASSERT_EQ(int(img.width), w);
  ASSERT_EQ(int(img.height), h);
  int wrong = 0;
  // Mismatches are counted instead of asserted per pixel, so a bad file gives a single failure.
  for (size_t i = 0; i < pix.size(); ++i)
    wrong += rgb[3 * i] != table[pix[i]][0] || rgb[3 * i + 1] != table[pix[i]][1] || rgb[3 * i + 2] != table[pix[i]][2];
  EXPECT_EQ(wrong, 0);
}

TEST_F(Png, ManyColoursAre24BitAndTextChunks) {
  // 600 distinct colours (a smooth ramp, as a colour composite has): more
  // than a palette holds, so the file is 24-bit and every colour exact.
  const auto ramp = [](int x, int y) { return uint32_t((x * 255 / 299) << 16 | (y * 255) << 8 | 40); };
  const IMG_report im = make_image(Layout::True32Msb, 300, 2, ramp);
  ASSERT_EQ(PNG_write(dir.file("300.png").c_str(), &im), 1);
  Raster back;
  ASSERT_TRUE(read_png(dir.file("300.png"), back));
  // Byte 25 is the colour-type byte of IHDR. It follows the 8-byte signature, the chunk's length
  // and type, width, height and bit depth. 2 means RGB and 3 means palette.
  EXPECT_EQ(read_file(dir.file("300.png"))[25], 2) << "colour type RGB";
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 300; ++x) {
      const Rgb want = expected_color(Layout::True32Msb, ramp(x, y), {});
      for (int c = 0; c < 3; ++c) EXPECT_EQ(int(back.at(x, y)[c]), int(want[c])) << x << "," << y;
    }
  const std::string bytes = read_file(dir.file("300.png"));
  // The chunks are found in the raw bytes by type, keyword and NUL, so they must be stored as
  // uncompressed tEXt. The explicit length 31 keeps the embedded NUL, which the plain char*
  // constructor would cut off.
  EXPECT_NE(bytes.find(std::string("tEXtSoftware\0ZOR - Skyloom v5.0", 31)), std::string::npos);
  EXPECT_NE(bytes.find(std::string("tEXtTitle\0", 10)), std::string::npos);
  const size_t t = bytes.find(std::string("tEXtCreation Time\0", 18));
  ASSERT_NE(t, std::string::npos);
  // t+18 skips the matched type, keyword and NUL. The value is taken as the next 24 characters.
  const std::string when = bytes.substr(t + 18, 24);
  EXPECT_TRUE(when.find(" GMT") == 20) << when;  // "13 Dec 2026 01:30:00 GMT"

  // 256 colours still fit a palette, 257 do not, in every true-colour
  // layout; the colours are exact either way.
  for (const Layout layout : {Layout::True24Msb, Layout::True24Lsb, Layout::True32Msb, Layout::True32Lsb})
    for (const int colours : {256, 257}) {
      const auto value = [&](int x, int y) {
        // x+29y runs from 0 to 880 without gaps, so k takes every value below `colours`. Each k
        // gives a distinct colour: red k*7 mod 256 differs for every k below 256, and k = 256
        // differs from k = 0 in green (85). The picture therefore has exactly 256 or 257 colours.
        const int k = (x + 29 * y) % colours;
        return uint32_t(k * 7 % 256) << 16 | uint32_t(k / 3) << 8 | uint32_t(255 - k % 200);
      };
      const IMG_report pic = make_image(layout, 40, 30, value);
      const std::string what = std::string(layout_name(layout)) + ", " + std::to_string(colours) + " colours";
      ASSERT_EQ(PNG_write(dir.file("count.png").c_str(), &pic), 1) << what;
      // 257 colours force colour type 2 (RGB); 256 still give type 3 (palette).
      EXPECT_EQ(read_file(dir.file("count.png"))[25], colours > 256 ? 2 : 3) << what;
      Raster got;
      ASSERT_TRUE(read_png(dir.file("count.png"), got)) << what;
      for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
          const Rgb want = expected_color(layout, value(x, y), {});
          for (int c = 0; c < 3; ++c) ASSERT_EQ(int(got.at(x, y)[c]), int(want[c])) << what << " " << x << "," << y;
        }
    }

  // A small picture still gets a palette of 256 entries.
  const IMG_report two = make_image(Layout::Grey8, 3, 3, [](int x, int) { return uint32_t(x ? 255 : 0); });
  ASSERT_EQ(PNG_write(dir.file("two.png").c_str(), &two), 1);
  const std::string b = read_file(dir.file("two.png"));
  const size_t plte = b.find("PLTE");
  ASSERT_NE(plte, std::string::npos);
  // A chunk's length is the 4 big-endian bytes just before its type. 768 = 256 entries * 3 bytes,
  // even though only two colours are used.
  EXPECT_EQ(get_be32(reinterpret_cast<const uint8_t*>(b.data()) + plte - 4), 768u);
}

TEST_F(Png, ColourTypesRead) {
  // RGBA: each pixel becomes R, R, G, B; alpha is dropped.
  write_simple_png(dir.file("rgba.png"), 2, 1, PNG_FORMAT_RGBA, {10, 20, 30, 255, 1, 2, 3, 0});
  IMG_report im;
  ASSERT_EQ(PNG_read(dir.file("rgba.png").c_str(), &im, 0), 1);
  // Each 4-byte pixel reads as R, R, G, B. The 32-bit word's masks pick red, green and blue from
  // the low three bytes, and the fully transparent second pixel keeps its colour.
  EXPECT_EQ(im.data, (std::vector<uint8_t>{10, 10, 20, 30, 1, 1, 2, 3}));
  EXPECT_EQ(im.depth, 24);
  EXPECT_EQ(im.bits_pixel, 32);
  EXPECT_EQ(im.bytes_line, 8);
  EXPECT_EQ(im.byte_order, 1);
  EXPECT_EQ(im.color_type, 0);
  EXPECT_EQ(im.red, 0xFF0000u);
  EXPECT_EQ(im.grn, 0xFF00u);
  EXPECT_EQ(im.blu, 0xFFu);

  // `im` is reused. The checks show that this read replaces the RGBA read's data and sizes instead
  // of adding to them.
  write_simple_png(dir.file("rgb.png"), 2, 1, PNG_FORMAT_RGB, {10, 20, 30, 1, 2, 3});
  ASSERT_EQ(PNG_read(dir.file("rgb.png").c_str(), &im, 0), 1);
  EXPECT_EQ(im.data, (std::vector<uint8_t>{10, 20, 30, 1, 2, 3}));
  EXPECT_EQ(im.depth, 24);
  EXPECT_EQ(im.bits_pixel, 24);

  // Grey with alpha reads as plain grey.
  write_simple_png(dir.file("ga.png"), 3, 1, PNG_FORMAT_GA, {7, 255, 8, 0, 9, 128});
  ASSERT_EQ(PNG_read(dir.file("ga.png").c_str(), &im, 0), 1);
  EXPECT_EQ(im.data, (std::vector<uint8_t>{7, 8, 9}));
  EXPECT_EQ(im.depth, 8);
  EXPECT_EQ(im.bytes_line, 3);
  // Grey is read without a colour table.
  EXPECT_EQ(im.num_colors, 0);

  // 16-bit grey keeps its two bytes, most significant first.
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = 2;
  image.height = 1;
  image.format = PNG_FORMAT_LINEAR_Y;
  const uint16_t grey16[2] = {0x1234, 0xFFFF};
  ASSERT_TRUE(png_image_write_to_file(&image, dir.file("g16.png").c_str(), 0, grey16, 0, nullptr));
  ASSERT_EQ(PNG_read(dir.file("g16.png").c_str(), &im, 0), 1);
  EXPECT_EQ(im.depth, 16);
  // Two pixels at 2 bytes each make a line of 4 bytes.
  EXPECT_EQ(im.bytes_line, 4);
  ASSERT_EQ(im.data.size(), 4u);
  // Only the full-scale sample 0xFFFF is checked; it must come back as the bytes FF FF.
  EXPECT_EQ(im.data[2], 0xFF);
  EXPECT_EQ(im.data[3], 0xFF);

  // Header only.
  IMG_report h;
  // Flag 1 reads only the header. The sizes, including the 8-byte line of a full RGBA read, are
  // filled in, and no pixel data is loaded.
  ASSERT_EQ(PNG_read(dir.file("rgba.png").c_str(), &h, 1), 1);
  EXPECT_EQ(h.width, 2);
  EXPECT_EQ(h.bytes_line, 8);
  EXPECT_TRUE(h.data.empty());
}

TEST_F(Png, FileFromGdal) {
  const std::string gdal = find_tool("gdal_translate");
  if (gdal.empty()) GTEST_SKIP() << "no gdal_translate";
  // GDAL writes grey PNGs; its GIF of our picture is the independent source.
  const IMG_report im = make_image(Layout::Grey8, 33, 21, [](int x, int y) { return uint32_t(x * 7 + y * 5); });
  ASSERT_EQ(PNG_write(dir.file("ours.png").c_str(), &im), 1);
  // gdal_translate re-encodes our file at the highest zlib level. Reading its output checks both
  // that another decoder accepts our file and that IMG_read accepts its grey PNG.
  const RunResult r = run_program({gdal, "-q", "-of", "PNG", "-co", "ZLEVEL=9", dir.file("ours.png"), dir.file("gdal.png")});
  ASSERT_EQ(r.status, 0) << r.err;
  IMG_report back;
  ASSERT_EQ(IMG_read(dir.file("gdal.png").c_str(), &back, 0), 1);
  for (int y = 0; y < 21; ++y)
    for (int x = 0; x < 33; ++x) {
      const uint8_t v = uint8_t(x * 7 + y * 5);
      ASSERT_EQ(color_at(back, x, y), (Rgb{v, v, v})) << x << "," << y;
    }
}

// A PNG written through libpng's full writer: `rows` of packed samples.
void write_full_png(const std::string& path, int w, int h, int depth, int type, int interlace,
                    std::vector<std::vector<uint8_t>> rows, const std::vector<png_color>& palette = {}) {
  // A failed ASSERT returns from this helper, leaving no file for the caller.
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, w, h, depth, type, interlace, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The palette is set only when one is given, which the palette colour type needs and grey does
  // not.
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), int(palette.size()));
  png_write_info(png, info);
  std::vector<png_bytep> ptrs;
  // The row pointers point into `rows`, a by-value copy that lives until png_write_image and
  // png_write_end are done.
  for (auto& r : rows) ptrs.push_back(r.data());
  png_write_image(png, ptrs.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  fclose(f);
}

TEST_F(Png, InterlacedAndTwoBitFilesRead) {
  const int w = 13, h = 11;
  std::vector<std::vector<uint8_t>> rows(h, std::vector<uint8_t>(w));
  std::vector<uint8_t> pix;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pix.push_back(rows[y][x] = uint8_t((y * w + x) * 3));
  write_full_png(dir.file("adam7.png"), w, h, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_ADAM7, rows);
  IMG_report back;
  ASSERT_EQ(PNG_read(dir.file("adam7.png").c_str(), &back, 0), 1);
  // The Adam7 file must come back de-interlaced, in plain raster order.
  EXPECT_EQ(back.data, pix);
  EXPECT_EQ(back.depth, 8);

  // 2-bit samples come out as bytes: palette indices as they are, grey
  // levels scaled.
  const std::vector<std::vector<uint8_t>> packed = {{0x1B, 0x40}};  // 0 1 2 3 | 1
  write_full_png(dir.file("p2.png"), 5, 1, 2, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, packed,
                 {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}});
  ASSERT_EQ(IMG_read(dir.file("p2.png").c_str(), &back, 0), 1);
  EXPECT_EQ(back.depth, 8);
  EXPECT_EQ(back.data, (std::vector<uint8_t>{0, 1, 2, 3, 1}));
  EXPECT_EQ(color_at(back, 3, 0), (Rgb{0, 0, 255}));
  write_full_png(dir.file("g2.png"), 5, 1, 2, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, packed);
  ASSERT_EQ(IMG_read(dir.file("g2.png").c_str(), &back, 0), 1);
  EXPECT_EQ(back.depth, 8);
  // 2-bit grey levels are scaled by 85: 0, 1, 2, 3 become 0, 85, 170, 255.
  EXPECT_EQ(back.data, (std::vector<uint8_t>{0, 85, 170, 255, 85}));
}

TEST_F(Png, BadFilesFailWithAMessage) {
  // 20*20 RGB pixels need 1200 bytes.
  write_simple_png(dir.file("good.png"), 20, 20, PNG_FORMAT_RGB, std::vector<uint8_t>(1200, 77));
  const std::string good = read_file(dir.file("good.png"));
  // Five bytes are shorter than the signature. Twenty bytes end inside the IHDR chunk. Dropping
  // the last 30 bytes removes the 12-byte IEND chunk and cuts into the image data. For these
  // libpng-detected cases only the "PNG_read: " prefix is required.
  struct Case {
    const char* name;
    std::string content;
    const char* message;
  } cases[] = {
      {"notpng", "GIF89a..", "PNG_read: Not a PNG file\n"},
      {"short", good.substr(0, 5), "PNG_read: Not a PNG file\n"},
      {"header", good.substr(0, 20), "PNG_read: "},
      {"data", good.substr(0, good.size() - 30), "PNG_read: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(std::string(c.name) + ".png");
    write_file(path, c.content);
    IMG_report back;
    testing::internal::CaptureStderr();
    EXPECT_EQ(PNG_read(path.c_str(), &back, 0), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    // rfind(prefix, 0) == 0 checks that the output starts with the message.
    EXPECT_EQ(err.rfind(c.message, 0), 0u) << err;
    // Exactly one newline means each failure prints exactly one line.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
  IMG_report back;
  testing::internal::CaptureStderr();
  EXPECT_EQ(PNG_read(dir.file("absent.png").c_str(), &back, 0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "PNG_read: Unable to open file\n");

  const IMG_report im = make_image(Layout::Grey8, 2, 2, [](int, int) { return 0u; });
  testing::internal::CaptureStderr();
  EXPECT_EQ(PNG_write(dir.file("no/such/dir.png").c_str(), &im), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to open PNG file\n");
  IMG_report odd = make_image(Layout::Grey8, 2, 2, [](int, int) { return 0u; });
  // Depth 12 at 12 bits per pixel is outside the layouts the writer accepts.
  odd.depth = 12;
  odd.bits_pixel = 12;
  testing::internal::CaptureStderr();
  EXPECT_EQ(PNG_write(dir.file("odd.png").c_str(), &odd), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "PNG_write: Unable to write images of depth 12 (12 bits per pixel)\n");
}

TEST_F(Png, FuzzedFilesAreHandled) {
  const IMG_report im = make_image(Layout::Grey8, 30, 20, [](int x, int y) { return uint32_t(x * y); });
  ASSERT_EQ(PNG_write(dir.file("seed.png").c_str(), &im), 1);
  write_simple_png(dir.file("seed2.png"), 16, 9, PNG_FORMAT_RGBA, std::vector<uint8_t>(16 * 9 * 4, 99));
  MESS_set(0, 0);
  const std::string path = dir.file("fuzz.png");
  int k = 0;
  for (const char* seed : {"seed.png", "seed2.png"})
    fuzz_file(read_file(dir.file(seed)), path, 300, 500 + k++, [&] {
      IMG_report back;
      const int r = IMG_read(path.c_str(), &back, 0);
      ASSERT_TRUE(r == 0 || r == 1 || r == -1) << r;
      if (r == 1) {
        // A successful read must leave exactly bytes_line * height bytes of data.
        ASSERT_EQ(back.data.size(), size_t(back.bytes_line) * back.height);
      }
    });
}

}  // namespace
