/*
 * Checks the GIF writer and reader on picture records built by make_image in every layout, written
 * under the interlace and transparency switches and read back through GIF_read or IMG_read,
 * comparing each pixel's colour through color_at and expected_color. Other tests write GIF byte
 * streams by hand with code_stream and gif_file, to check the decoder on a full code table, on cut
 * streams and on malformed files with their exact messages. giflib, giftext and gdal_translate
 * serve as independent coders where they are present. The fixture calls MESS_reset and GIF_reset
 * before and after each test, because the interlace and transparency switches are settings that
 * outlast a single write.
 */
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>

#include "imgfile/gif.h"
#include "imgfile/png.h"
#include "img_fixture.h"
#include "imgfile/img_read.h"

namespace {

// Each test gets its own temporary directory through dir.file, so files of the same name in
// different tests do not meet.
class Gif : public ::testing::Test {
 protected:
  void SetUp() override {
    MESS_reset();
    GIF_reset();
  }
  void TearDown() override {
    GIF_reset();
    MESS_reset();
  }
  TempDir dir;
};

// A table of n colours made from the index alone, so writer and checker rebuild the same table;
// e.g. i = 2 gives {79, 233, 142}, and for i above 23 the green term goes negative and wraps
// modulo 256 when converted to uint8_t.
std::vector<Rgb> rainbow(int n) {
  std::vector<Rgb> t;
  for (int i = 0; i < n; ++i)
    t.push_back({uint8_t(i * 37 + 5), uint8_t(255 - i * 11), uint8_t(i * 71 % 256)});
  return t;
}

// Every layout, plain and interlaced, with row padding: written and read
// back, each pixel keeps its colour.
TEST_F(Gif, EveryLayoutRoundTrips) {
  const Layout layouts[] = {Layout::Indexed8, Layout::Grey8,     Layout::True24Msb,
                            Layout::True24Lsb, Layout::True32Msb, Layout::True32Lsb,
                            Layout::True16,   Layout::Indexed4,  Layout::Indexed1};
  // An odd width leaves Indexed4 rows ending in half a byte and Indexed1 rows in a partial byte:
  // 37 pixels at 4 bits take 19 bytes, plus the 3 padding bytes.
  const int w = 37, h = 23;
  for (Layout layout : layouts) {
    for (int inter : {0, 1}) {
      SCOPED_TRACE(std::string(layout_name(layout)) + (inter ? " interlaced" : ""));
      // The palette size is what the index width can hold: 2 entries for 1 bit and 16 for 4 bits;
      // 8-bit layouts use 40.
      const int ncol = layout == Layout::Indexed1 ? 2 : layout == Layout::Indexed4 ? 16 : 40;
      const auto table = rainbow(ncol);
      const auto value = [&](int x, int y) -> uint32_t {
        // e.g. x = 4, y = 2 gives 1 + 10 + 8 = 19, so index 19.
        const int k = (x / 3 + y * 5 + x * y) % ncol;
        // Grey levels are k * 6, at most 234 for k = 39, so they fit in a byte.
        if (layout == Layout::Grey8) return uint32_t(k * 6);
        if (layout == Layout::Indexed8 || layout == Layout::Indexed4 || layout == Layout::Indexed1)
          return uint32_t(k);
        // True-colour layouts get the same table colour packed as 0xRRGGBB; for True16,
        // expected_color reduces it to 5-6-5 before comparing.
        return uint32_t(table[k][0]) << 16 | uint32_t(table[k][1]) << 8 | table[k][2];
      };
      // Three padding bytes per row, which make_image fills with 0xA5, so the writer has to step
      // rows by bytes_line and not by the width.
      const IMG_report im = make_image(layout, w, h, value, table, 3);
      const std::vector<uint8_t> before = im.data;
      GIF_interlace(inter);
      const std::string path = dir.file("pic.gif");
      ASSERT_EQ(GIF_write(path.c_str(), &im), 1);
      EXPECT_EQ(im.data, before);  // the caller's picture is left alone

      IMG_report back;
      ASSERT_EQ(GIF_read(path.c_str(), &back, 0), 1);
      ASSERT_EQ(back.width, w);
      ASSERT_EQ(back.height, h);
      EXPECT_EQ(back.depth, 8);
      // Whatever the layout written, the reader returns unpadded 8-bit indexed rows.
      EXPECT_EQ(back.bytes_line, w);
      EXPECT_EQ(back.color_type, 1);
      EXPECT_STREQ(back.info, "GIF");
      // Colours rather than indices are compared, so the test holds however the writer numbers its
      // palette.
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          ASSERT_EQ(color_at(back, x, y), expected_color(layout, value(x, y), table)) << x << "," << y;
    }
  }
}

// A noisy picture of 256 values, large enough that the code table fills
// and is cleared many times.
TEST_F(Gif, LargeNoisyPictureRoundTrips) {
  std::mt19937 rng(7);
  const int w = 700, h = 300;
  std::vector<uint8_t> pix(static_cast<size_t>(w) * h);
  // The picture alternates bands of 4000 pixels: odd bands hold random bytes and even bands the
  // repeating i % 7. For example, i = 5000 is in band 1 and is random.
  for (size_t i = 0; i < pix.size(); ++i) pix[i] = (i / 4000) % 2 ? uint8_t(rng()) : uint8_t(i % 7);
  // With Grey8, each value is both the index and the grey colour (v, v, v) expected back.
  const IMG_report im = make_image(Layout::Grey8, w, h, [&](int x, int y) { return pix[size_t(y) * w + x]; });
  for (int inter : {0, 1}) {
    GIF_interlace(inter);
    ASSERT_EQ(GIF_write(dir.file("noise.gif").c_str(), &im), 1);
    IMG_report back;
    ASSERT_EQ(GIF_read(dir.file("noise.gif").c_str(), &back, 0), 1);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint8_t v = pix[size_t(y) * w + x];
        ASSERT_EQ(color_at(back, x, y), (Rgb{v, v, v})) << x << "," << y;
      }
  }
}

// A large picture is coded in pieces of rows on all threads: giflib reads
// every pixel back, for code sizes from 2 to 8 bits and both row orders,
// and the file's bytes are the same whatever the number of threads.
TEST_F(Gif, LargePictureCodedInPiecesDecodesWithGiflib) {
  const int w = 1000, h = 600;  // several pieces
  // Two, 16 and 256 colours give minimum code sizes of 2, 4 and 8 bits.
  for (int colours : {2, 16, 256}) {
    std::mt19937 rng{uint32_t(colours)};
    std::vector<uint8_t> pix(size_t(w) * h);
    for (size_t i = 0; i < pix.size(); ++i)
      pix[i] = uint8_t((i / 9000) % 3 ? rng() % uint32_t(colours) : (i / 50) % uint32_t(colours));
    const IMG_report im = make_image(
        Layout::Indexed8, w, h, [&](int x, int y) { return pix[size_t(y) * w + x]; }, rainbow(colours));
    for (int inter : {0, 1}) {
      SCOPED_TRACE(std::to_string(colours) + " colours, interlace " + std::to_string(inter));
      GIF_interlace(inter);
      const auto write = [&](const char* path) { return GIF_write(path, &im); };
      // written_with_threads puts the thread count back itself; the bytes written on one thread
      // and on three must be identical.
      const std::string one = written_with_threads(1, dir.file("big1.gif"), write);
      ASSERT_FALSE(one.empty());
      EXPECT_TRUE(written_with_threads(3, dir.file("big3.gif"), write) == one);
      int error = 0;
      GifFileType* g = DGifOpenFileName(dir.file("big1.gif").c_str(), &error);
      ASSERT_NE(g, nullptr);
      ASSERT_EQ(DGifSlurp(g), GIF_OK);  // rows come back in picture order
      ASSERT_EQ(g->ImageCount, 1);
      const SavedImage& s = g->SavedImages[0];
      // A local colour map, when the image has one, takes precedence over the global map.
      const ColorMapObject* cmap = s.ImageDesc.ColorMap ? s.ImageDesc.ColorMap : g->SColorMap;
      ASSERT_NE(cmap, nullptr);
      const std::vector<Rgb> table = rainbow(colours);
      int wrong = 0;
      for (int k = 0; k < h; ++k)
        for (int x = 0; x < w; ++x) {
          const GifColorType& col = cmap->Colors[s.RasterBits[size_t(k) * w + x]];
          const Rgb& want = table[pix[size_t(k) * w + x]];
          wrong += col.Red != want[0] || col.Green != want[1] || col.Blue != want[2];
        }
      EXPECT_EQ(wrong, 0);
      DGifCloseFile(g, &error);
    }
  }
  // Interlace is turned off again before the test ends.
  GIF_interlace(0);
}

// Header fields for small palettes, and palettes beyond 256 colours.
TEST_F(Gif, PaletteSizesAndHeader) {
  // packed = 0x80 (global table) | resolution << 4 | size field, and table = 2^(size + 1) entries.
  // For example, 17 colours need 32 entries, size 4 and resolution 4, giving 0xC4. A single colour
  // still gets two entries and code size 2.
  struct Case {
    int colors;
    uint8_t packed;
    size_t table;
    uint8_t code_size;
  } cases[] = {{1, 0x80, 2, 2}, {2, 0x80, 2, 2}, {3, 0x91, 4, 2}, {5, 0xA2, 8, 3}, {17, 0xC4, 32, 5}, {256, 0xF7, 256, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colors);
    const auto table = rainbow(c.colors);
    const IMG_report im = make_image(Layout::Indexed8, 16, 16,
                                     [&](int x, int y) { return uint32_t((x + 16 * y) % c.colors); }, table);
    const std::string path = dir.file("p.gif");
    ASSERT_EQ(GIF_write(path.c_str(), &im), 1);
    const std::string b = read_file(path);
    // The file must hold the 13-byte header, the table, the 10-byte image descriptor and the
    // code-size byte.
    ASSERT_GT(b.size(), 13 + 3 * c.table + 11);
    EXPECT_EQ(b.substr(0, 6), "GIF89a");
    // Offset 10 is the packed field of the logical screen descriptor.
    EXPECT_EQ(uint8_t(b[4 + 6]), c.packed);
    // The background index and the aspect ratio are both 0.
    EXPECT_EQ(b.substr(11, 2), std::string("\0\0", 2));
    for (int i = 0; i < c.colors; ++i)
      EXPECT_EQ(b.substr(13 + 3 * i, 3), std::string(reinterpret_cast<const char*>(table[i].data()), 3));
    // Table entries beyond the palette are written as black.
    for (size_t i = c.colors; i < c.table; ++i) EXPECT_EQ(b.substr(13 + 3 * i, 3), std::string(3, '\0'));
    const size_t d = 13 + 3 * c.table;
    // Image separator, left and top 0, width and height 16 little-endian, no local table and no
    // interlace.
    EXPECT_EQ(b.substr(d, 10), std::string("\x2C\0\0\0\0\x10\0\x10\0\0", 10));
    EXPECT_EQ(uint8_t(b[d + 10]), c.code_size);
    // The file ends with the empty block terminator and the 0x3B trailer.
    EXPECT_EQ(b.substr(b.size() - 2), std::string("\0\x3B", 2));
  }

}

// A satellite picture of grey levels under an RGB image overlay of
// thousands of colours: quantised to 256 entries, every part keeps its
// colours closely; nothing turns black.
TEST_F(Gif, PicturesOfManyColoursAreQuantised) {
  const int w = 320, h = 200;
  // The left half is grey from 30 to 229; the right half has far more than 256 colours, so the
  // writer must reduce them. No value is pure black, so a black pixel read back is an error.
  const auto value = [](int x, int y) -> uint32_t {
    if (x < 160) {
      const uint32_t g = uint32_t((x + y) % 200 + 30);
      return g << 16 | g << 8 | g;
    }
    // The overlay: a smooth field of colours.
    return uint32_t(((x - 160) * 255 / 159) << 16 | (y * 255 / 199) << 8 | ((x + y) % 256));
  };
  const IMG_report im = make_image(Layout::True32Lsb, w, h, value);
  for (int inter : {0, 1}) {
    GIF_interlace(inter);
    ASSERT_EQ(GIF_write(dir.file("many.gif").c_str(), &im), 1);
    IMG_report back;
    ASSERT_EQ(GIF_read(dir.file("many.gif").c_str(), &back, 0), 1);
    EXPECT_EQ(back.num_colors, 256);
    double total = 0;
    int worst = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const Rgb want = expected_color(Layout::True32Lsb, value(x, y), {}), got = color_at(back, x, y);
        ASSERT_NE(got, (Rgb{0, 0, 0})) << x << "," << y;
        for (int c = 0; c < 3; ++c) {
          const int d = std::abs(int(got[c]) - int(want[c]));
          total += d;
          worst = std::max(worst, d);
        }
      }
    // Mean channel error stays under 6 levels, and no channel is off by 48 or more.
    EXPECT_LT(total / (3.0 * w * h), 6.0);
    EXPECT_LT(worst, 48);
  }
  // giflib's own reader agrees on the size and the palette.
  if (file_exists("/usr/bin/giftext")) {
    RunResult r = run_program({"/usr/bin/giftext", dir.file("many.gif")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("BitsPerPixel = 8"), std::string::npos) << r.out;
  }
}

TEST_F(Gif, TransparencyAndInterlaceFlags) {
  // Values 0, 1 and 2 give three colours, which take a 4-entry global table.
  const IMG_report im = make_image(Layout::Grey8, 9, 1, [](int x, int) { return uint32_t(x % 3); });
  ASSERT_EQ(GIF_write(dir.file("plain.gif").c_str(), &im), 1);
  EXPECT_EQ(GIF_interlace(1), 0);
  ASSERT_EQ(GIF_write(dir.file("inter.gif").c_str(), &im), 1);
  std::string plain = read_file(dir.file("plain.gif")), inter = read_file(dir.file("inter.gif"));
  // One row: only the descriptor's flag differs.
  const size_t flag = 13 + 3 * 4 + 9;
  ASSERT_EQ(plain.size(), inter.size());
  EXPECT_EQ(uint8_t(plain[flag]), 0);
  EXPECT_EQ(uint8_t(inter[flag]), 0x40);
  inter[flag] = 0;
  // With a single row, interlaced order equals plain order, so only the flag may differ.
  EXPECT_EQ(plain, inter);

  GIF_interlace(0);
  EXPECT_EQ(GIF_transparent(1), 0);
  ASSERT_EQ(GIF_write(dir.file("trans.gif").c_str(), &im), 1);
  const std::string t = read_file(dir.file("trans.gif"));
  // Without a display background the first entry is the transparent one.
  EXPECT_EQ(t.substr(13 + 12, 8), std::string("\x21\xF9\x04\x01\x0A\x00\x00\x00", 8));
  EXPECT_EQ(t.substr(13 + 12 + 8), plain.substr(13 + 12));
  IMG_report back;
  ASSERT_EQ(GIF_read(dir.file("trans.gif").c_str(), &back, 0), 1);
  // Transparency does not change the index data read back.
  EXPECT_EQ(back.data, im.data);
}

// The image data of a 3-colour picture coded by hand from the format: clear
// code 4, then 0 1 2 as single codes at 3 bits; the table then holds codes
// up to 8, so the pair "0 1" (code 6) and the end code 5 take 4 bits.
TEST_F(Gif, KnownCodeStream) {
  const IMG_report im = make_image(Layout::Grey8, 5, 1, [](int x, int) { return uint32_t("\0\1\2\0\1"[x]); });
  ASSERT_EQ(GIF_write(dir.file("k.gif").c_str(), &im), 1);
  const std::string b = read_file(dir.file("k.gif"));
  // Summed, bits = 4 + 64 + 1024 + 24576 + 327680 = 0x56444, a 20-bit stream held in the three
  // bytes 0x44, 0x64 and 0x05.
  const uint32_t bits = 4 | 0 << 3 | 1 << 6 | 2 << 9 | 6 << 12 | 5 << 16;
  // Code size 2, one sub-block of three bytes, the terminator and the trailer, found after the
  // header, the 4-entry table and the descriptor.
  const std::string expect = std::string("\x02\x03", 2) + char(bits & 0xFF) + char(bits >> 8 & 0xFF) +
                             char(bits >> 16 & 0xFF) + std::string("\0\x3B", 2);
  EXPECT_EQ(b.substr(13 + 12 + 10), expect);
}

TEST_F(Gif, BannerLineAndHeaderOnly) {
  const IMG_report im = make_image(Layout::Indexed8, 20, 10, [](int x, int y) { return uint32_t((x + y) % 5); }, rainbow(5));
  ASSERT_EQ(GIF_write(dir.file("a.gif").c_str(), &im), 1);
  // A text line put in front of the GIF signature must be skipped by both GIF_read and IMG_read.
  write_file(dir.file("b.gif"), "** satellite picture of today\n" + read_file(dir.file("a.gif")));
  IMG_report a, b;
  ASSERT_EQ(GIF_read(dir.file("a.gif").c_str(), &a, 0), 1);
  ASSERT_EQ(GIF_read(dir.file("b.gif").c_str(), &b, 0), 1);
  EXPECT_EQ(a.data, b.data);
  ASSERT_EQ(IMG_read(dir.file("b.gif").c_str(), &b, 0), 1);
  EXPECT_EQ(a.data, b.data);
  // Five colours are stored in an 8-entry table, the smallest power of two that holds them.
  EXPECT_EQ(b.num_colors, 8);

  IMG_report h;
  // A last argument of 1 reads only the header: size and palette, with no pixel data.
  ASSERT_EQ(GIF_read(dir.file("a.gif").c_str(), &h, 1), 1);
  EXPECT_EQ(h.width, 20);
  EXPECT_EQ(h.height, 10);
  EXPECT_EQ(h.num_colors, 8);
  EXPECT_EQ(h.colors.size(), 8u);
  EXPECT_TRUE(h.data.empty());
}

// Files made by an independent encoder read right, and files written here
// read right in an independent decoder.
TEST_F(Gif, AgreesWithGdal) {
  const std::string gdal = find_tool("gdal_translate");
  if (gdal.empty()) GTEST_SKIP() << "no gdal_translate";
  const auto table = rainbow(50);
  const int w = 120, h = 77;
  const auto value = [&](int x, int y) { return uint32_t((x * x + 3 * y) / 7 % 50); };
  const IMG_report im = make_image(Layout::Indexed8, w, h, value, table);
  for (int inter : {0, 1}) {
    GIF_interlace(inter);
    const std::string gif = dir.file("ours.gif"), png = dir.file("ours.png");
    ASSERT_EQ(GIF_write(gif.c_str(), &im), 1);
    const RunResult r = run_program({gdal, "-q", "-of", "PNG", "-expand", "rgb", gif, png});
    ASSERT_EQ(r.status, 0) << r.err;
    Raster ras;
    ASSERT_TRUE(read_png(png, ras));
    ASSERT_EQ(ras.width, w);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const Rgb c = table[value(x, y)];
        ASSERT_EQ(Rgb({ras.at(x, y)[0], ras.at(x, y)[1], ras.at(x, y)[2]}), c) << x << "," << y;
      }
  }
  // GDAL's GIF from a grey PNG of noise.
  std::mt19937 rng(3);
  // Pixels where x ^ y is odd get a random byte, and the others get x, which is below 200 and so
  // fits in a byte. make_image calls this row by row, so the sequence repeats.
  const IMG_report noise = make_image(Layout::Grey8, 200, 150, [&](int x, int y) { return uint32_t((x ^ y) & 1 ? rng() & 0xFF : x); });
  const std::string src = dir.file("noise.png"), gif = dir.file("gdal.gif");
  ASSERT_EQ(PNG_write(src.c_str(), &noise), 1);
  for (const char* inter : {"INTERLACING=NO", "INTERLACING=YES"}) {
    SCOPED_TRACE(inter);
    // GDAL encodes this GIF from the PNG, plain and interlaced, so the reader is tried on another
    // encoder's code streams.
    const RunResult r = run_program({gdal, "-q", "-of", "GIF", "-co", inter, src, gif});
    ASSERT_EQ(r.status, 0) << r.err;
    IMG_report back;
    ASSERT_EQ(GIF_read(gif.c_str(), &back, 0), 1);
    ASSERT_EQ(back.width, 200);
    ASSERT_EQ(back.height, 150);
    for (int y = 0; y < 150; ++y)
      for (int x = 0; x < 200; ++x) {
        const uint8_t v = noise.data[size_t(y) * 200 + x];
        ASSERT_EQ(color_at(back, x, y), (Rgb{v, v, v})) << x << "," << y;
      }
  }
}

// Packs codes the way a decoder reads them, least significant bit first,
// with the width growing as the decoder's table grows (no clear codes after
// the first, so the table fills and stays full).
std::string code_stream(const std::vector<int>& codes, int code_size) {
  std::string data;
  uint32_t bits = 0;
  // The width starts at one bit more than the code size, and the first free code is the clear code
  // plus 2; for code size 2, that is width 3 and code 6.
  int nbits = 0, width = code_size + 1, next = (1 << code_size) + 2;
  bool first = true;
  for (int c : codes) {
    bits |= uint32_t(c) << nbits;
    nbits += width;
    while (nbits >= 8) {
      data.push_back(char(bits & 0xFF));
      bits >>= 8;
      nbits -= 8;
    }
    // A clear code brings the width and the next free code back to their starting values.
    if (c == (1 << code_size)) {
      width = code_size + 1;
      next = (1 << code_size) + 2;
      first = true;
      continue;
    }
    // The first code after a clear adds no entry, and each later code adds one until 4096. The
    // width grows when the next code reaches 1 << width, up to 12 bits; for code size 2, two codes
    // after the first bring next to 8 and the width to 4.
    if (!first && next < 4096) {
      ++next;
      if (next == (1 << width) && width < 12) ++width;
    }
    first = false;
  }
  // Leftover bits are flushed into a final partial byte.
  if (nbits > 0) data.push_back(char(bits & 0xFF));
  std::string blocks;
  // The data is split into sub-blocks of at most 255 bytes, each preceded by its length, and a
  // zero-length block ends them.
  for (size_t i = 0; i < data.size(); i += 255) {
    const std::string part = data.substr(i, 255);
    blocks += char(part.size()) + part;
  }
  return blocks + std::string(1, '\0');
}

std::string gif_file(int w, int h, const std::string& image_data, int code_size = 2) {
  std::string f = "GIF89a";
  f += char(w & 0xFF);
  f += char(w >> 8);
  f += char(h & 0xFF);
  f += char(h >> 8);
  // The flag 0x80 with size field 0 declares a global table of two entries.
  f += std::string("\x80\0\0", 3);           // two-entry global table
  f += std::string("\0\0\0\xFF\xFF\xFF", 6);  // black, white
  f += std::string("\x21\xFE\x03" "abc\0", 7);     // comment extension
  f += std::string("\x21\x01\x02xy\x01z\0", 8);  // an extension this reader does not know
  f += "\x2C";
  f += std::string("\0\0\0\0", 4);
  f += char(w & 0xFF);
  f += char(w >> 8);
  f += char(h & 0xFF);
  f += char(h >> 8);
  // No local table and no interlace.
  f += '\0';
  f += char(code_size);
  return f + image_data + "\x3B";
}

// Encoders that let the code table fill without a clear code keep sending
// 12-bit codes; the table then takes no new entries.
TEST_F(Gif, FullTableWithoutClearCode) {
  const int w = 100, h = 50;
  std::vector<int> codes = {4};
  // Five thousand single-pixel codes in runs of three: entries 6 to 4095 fill the table with no
  // further clear code, and the rest arrive at 12 bits.
  for (int i = 0; i < w * h; ++i) codes.push_back((i / 3) % 2);
  codes.push_back(5);
  write_file(dir.file("full.gif"), gif_file(w, h, code_stream(codes, 2)));
  IMG_report back;
  ASSERT_EQ(GIF_read(dir.file("full.gif").c_str(), &back, 0), 1);
  for (int i = 0; i < w * h; ++i) ASSERT_EQ(back.data[i], (i / 3) % 2) << i;
  EXPECT_EQ(back.num_colors, 2);
  // Pixel i = 3 is (3 / 3) % 2 = 1, which is entry 1: white.
  EXPECT_EQ(color_at(back, 3, 0), (Rgb{255, 255, 255}));
}

TEST_F(Gif, BadFilesFailWithAMessage) {
  // A valid 4 x 2 picture of pixels 0 1 0 1 1 1 1 1, the base of the truncated cases.
  const std::string good = gif_file(4, 2, code_stream({4, 0, 1, 0, 1, 1, 1, 1, 1, 5}, 2));
  // "table" ends inside the 6-byte table, "noimage" puts the trailer right after it at offset 19,
  // and "extension" stops inside the comment. In "code", 7 is past the next free code 6; in
  // "first", a string code follows the clear code with no earlier string.
  struct Case {
    const char* name;
    std::string content;
    const char* message;
  } cases[] = {
      {"notgif", "\x89PNG\r\n\x1a\n", "GIF_read: Not a GIF file\n"},
      {"empty", "", "GIF_read: Not a GIF file\n"},
      {"short", "GIF89a\x04\0", "GIF_read: Truncated GIF file\n"},
      {"table", good.substr(0, 15), "GIF_read: Truncated GIF file\n"},
      {"zero", "GIF89a" + std::string("\0\0\x02\0\0\0\0", 7), "GIF_read: Invalid image size 0x2\n"},
      {"huge", "GIF89a" + std::string("\xFF\xFF\xFF\xFF\0\0\0", 7), "GIF_read: Invalid image size 65535x65535\n"},
      {"noimage", good.substr(0, 19) + "\x3B", "GIF_read: No image in GIF file\n"},
      {"block", good.substr(0, 19) + "\x99", "GIF_read: Corrupt GIF file\n"},
      {"extension", good.substr(0, 21), "GIF_read: Truncated GIF file\n"},
      {"codesize", gif_file(4, 2, code_stream({4, 0, 5}, 2), 12), "GIF_read: Invalid LZW code size\n"},
      {"code", gif_file(4, 2, code_stream({4, 0, 7, 5}, 2)), "GIF_read: Corrupt image data\n"},
      {"first", gif_file(4, 2, code_stream({4, 6, 5}, 2)), "GIF_read: Corrupt image data\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(std::string(c.name) + ".gif");
    write_file(path, c.content);
    IMG_report back;
    testing::internal::CaptureStderr();
    EXPECT_EQ(GIF_read(path.c_str(), &back, 0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    // A failed read leaves no pixel data.
    EXPECT_TRUE(back.data.empty());
  }
  IMG_report back;
  testing::internal::CaptureStderr();
  EXPECT_EQ(GIF_read(dir.file("absent.gif").c_str(), &back, 0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "GIF_read: Unable to open file\n");

  // Image data that ends early leaves the rest of the picture at 0.
  write_file(dir.file("good.gif"), good);
  ASSERT_EQ(GIF_read(dir.file("good.gif").c_str(), &back, 0), 1);
  EXPECT_EQ(back.data, (std::vector<uint8_t>{0, 1, 0, 1, 1, 1, 1, 1}));
  // A stream ending after three pixels without an end code still reads, and leaves the other five
  // pixels at 0.
  write_file(dir.file("cut.gif"), gif_file(4, 2, code_stream({4, 0, 1, 0}, 2)));
  ASSERT_EQ(GIF_read(dir.file("cut.gif").c_str(), &back, 0), 1);
  EXPECT_EQ(back.data, (std::vector<uint8_t>{0, 1, 0, 0, 0, 0, 0, 0}));

  // A file that cannot be created.
  const IMG_report im = make_image(Layout::Grey8, 2, 2, [](int, int) { return 0u; });
  testing::internal::CaptureStderr();
  // The directory does not exist, so the file cannot be opened.
  EXPECT_EQ(GIF_write(dir.file("no/such/dir.gif").c_str(), &im), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to open GIF file\n");
  // A record whose buffer is shorter than its size says.
  IMG_report bad = make_image(Layout::Grey8, 8, 8, [](int, int) { return 0u; });
  // Ten bytes are left of the 64 that an 8 x 8 picture needs.
  bad.data.resize(10);
  testing::internal::CaptureStderr();
  EXPECT_EQ(GIF_write(dir.file("bad.gif").c_str(), &bad), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "GIF_write: Image buffer does not match its size 8x8\n");
}

TEST_F(Gif, FuzzedFilesAreHandled) {
  const IMG_report im = make_image(Layout::Indexed8, 40, 30, [](int x, int y) { return uint32_t((x * y + x) % 13); }, rainbow(13));
  std::vector<std::string> seeds;
  // The two seeds are a plain file and an interlaced file with a transparency extension.
  for (int inter : {0, 1}) {
    GIF_interlace(inter);
    GIF_transparent(inter);
    ASSERT_EQ(GIF_write(dir.file("seed.gif").c_str(), &im), 1);
    seeds.push_back(read_file(dir.file("seed.gif")));
  }
  MESS_set(0, 0);
  const std::string path = dir.file("fuzz.gif");
  for (int k = 0; k < 2; ++k)
    fuzz_file(seeds[k], path, 300, 99 + k, [&] {
      IMG_report back;
      const int r = IMG_read(path.c_str(), &back, 0);
      // Any return other than 0, 1 or -1 fails, and a successful read must hold exactly width *
      // height bytes.
      ASSERT_TRUE(r == 0 || r == 1 || r == -1) << r;
      if (r == 1) {
        ASSERT_EQ(back.data.size(), size_t(back.width) * back.height);
      }
    });
}

}  // namespace
