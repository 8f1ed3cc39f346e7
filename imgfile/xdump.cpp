// X window dump writer and reader. Every header word is 32-bit big-endian.
#include "imgfile/xdump.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "base/atomic_file.h"
#include "base/mess.h"
#include "base/string.h"
#include "base/tools.h"
#include "gks/gks_img.h"
#include "image/img_tool.h"

namespace {

// The header is 25 big-endian 32-bit words of 4 bytes each; the window name follows it directly,
// and the colour entries follow the name.
constexpr size_t kHeader = 100;     // the 25 header words
constexpr size_t kEntry = 12;       // colour entry of the X Window Dump format
constexpr size_t kOldEntry = 16;    // colour entry of dumps of earlier versions
constexpr uint32_t kMaxName = 4096;  // longest window name accepted on reading
// The reader rejects dumps that claim more colour entries than this before it allocates anything.
constexpr uint32_t kMaxColors = 65536;

// Indices of the header words in file order, as XWD_read uses them on the decoded array.
enum Word {
  kHeaderSize, kVersion, kFormat, kDepth, kWidth, kHeight, kXOffset, kByteOrder, kBitmapUnit,
  kBitOrder, kBitmapPad, kBitsPerPixel, kBytesPerLine, kVisualClass, kRedMask, kGreenMask,
  kBlueMask, kBitsPerRgb, kColormapEntries, kNumColors, kWinWidth, kWinHeight, kWinX, kWinY,
  kWinBorder,
};

struct FileCloser {
  void operator()(FILE* f) const {
    if (f) fclose(f);
  }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Returns 0 so that callers can report an error and fail in one statement, e.g. return fail(...).
int fail(const char* msg) {
  MESS_print(MESS_ERROR, "%s", msg);
  return 0;
}

// The pixels of a 15/16-bit TrueColor dump (the depth of such displays)
// become 24-bit red, green, blue pixels, the layout the rest of the program
// draws and writes; the channel masks come from the file's header.
void widen_true_color(IMG_report* img, bool pixels) {
  // Sizes are widened to 64 bits so that products such as w * h * 3 and j * bl cannot overflow
  // int.
  const int64_t w = img->width, h = img->height, bl = img->bytes_line;
  // With pixels false the buffer stays empty, so the image keeps only the widened header fields
  // and holds no data.
  std::vector<uint8_t> out(pixels ? static_cast<size_t>(w * h * 3) : 0);
  const bool msb = img->byte_order == 1;
  uint8_t* o = out.data();
  for (int64_t j = 0; pixels && j < h; ++j) {
    const uint8_t* row = img->data.data() + j * bl;
    for (int64_t i = 0; i < w; ++i) {
      const uint8_t* p = row + 2 * i;
      // The two bytes of a pixel are joined in the file's byte order; e.g. bytes 0xF8 0x00 give
      // 0xF800 when byte_order is 1 and 0x00F8 otherwise.
      const uint32_t v = msb ? uint32_t(p[0]) << 8 | p[1] : uint32_t(p[1]) << 8 | p[0];
      *o++ = channel_8bit(v, img->red);
      *o++ = channel_8bit(v, img->grn);
      *o++ = channel_8bit(v, img->blu);
    }
  }
  // From here on the image describes 24-bit most-significant-first pixels with 8-bit channel
  // masks, whatever the 16-bit masks were.
  img->data = std::move(out);
  img->depth = 24;
  img->bits_pixel = 24;
  img->bytes_line = static_cast<int>(w * 3);
  img->byte_order = 1;
  img->red = 0xff0000;
  img->grn = 0xff00;
  img->blu = 0xff;
}

}  // namespace

// The window image is freed whether or not the write succeeds.
int XWD_dump(const char* name) {
  IMG_report img;
  if (!gget_image(&img)) return 0;
  const int ok = XWD_write(name, &img);
  IMG_free(&img);
  return ok;
}

int XWD_write(const char* name, const IMG_report* img) {
  // A 64-bit product, so a tall image with long rows cannot overflow before it is compared with
  // the buffer size.
  const int64_t data_size = int64_t(img->height) * img->bytes_line;
  if (img->width < 1 || img->height < 1 || img->bytes_line < 1 ||
      static_cast<int64_t>(img->data.size()) < data_size) {
    MESS_print(MESS_ERROR, "XWD_write: Image buffer does not match its size %dx%d\n", img->width,
               img->height);
    return 0;
  }
  // Capped by the size of the colours vector, so the loop below never indexes past it.
  const int ncolors =
      img->num_colors > 0 ? static_cast<int>(std::min<size_t>(img->colors.size(), img->num_colors)) : 0;
  // The length includes a terminating zero; strnlen keeps it within info even when info has no
  // zero of its own.
  const size_t name_len = strnlen(img->info, sizeof img->info) + 1;
  // header_size covers the name as well, so a reader finds the colour map at that offset; visual
  // class 3 goes with colour-mapped images and 4 (TrueColor) with channel masks, and
  // colormap_entries and ncolors are both the entry count.
  const uint32_t words[25] = {
      static_cast<uint32_t>(kHeader + name_len), 7, 2, static_cast<uint32_t>(img->depth),
      static_cast<uint32_t>(img->width), static_cast<uint32_t>(img->height), 0,
      static_cast<uint32_t>(img->byte_order), 32, static_cast<uint32_t>(img->byte_order), 32,
      static_cast<uint32_t>(img->bits_pixel), static_cast<uint32_t>(img->bytes_line),
      img->color_type == 1 ? 3u : 4u, img->red, img->grn, img->blu, 8,
      static_cast<uint32_t>(ncolors), static_cast<uint32_t>(ncolors),
      static_cast<uint32_t>(img->width), static_cast<uint32_t>(img->height), 0, 0, 0};
  static const char* const kNames[25] = {
      "header_size", "file_version", "pixmap_format", "pixmap_depth", "pixmap_width",
      "pixmap_height", "xoffset", "byte_order", "bitmap_unit", "bitmap_bit_order", "bitmap_pad",
      "bits_per_pixel", "bytes_per_line", "visual_class", "red_mask", "green_mask", "blue_mask",
      "bits_per_rgb", "colormap_entries", "ncolors", "window_width", "window_height", "window_x",
      "window_y", "window_bdrwidth"};
  uint8_t header[kHeader];
  for (int i = 0; i < 25; ++i) {
    put_be32(header + 4 * i, words[i]);
    // Each header word is logged at debug level under its XWD field name.
    MESS_print(MESS_DEBUG, "%s: %d\n", kNames[i], static_cast<int>(words[i]));
  }

  // commit is called only after every part has been written, so none of the early returns commits
  // the file.
  AtomicFile f(name);
  if (!f) return fail("Unable to open dump file\n");
  if (fwrite(header, 1, kHeader, f.get()) != kHeader) return fail("Unable to write dump file header\n");
  // The terminating zero is written separately because info itself may not hold one.
  if (fwrite(img->info, 1, name_len - 1, f.get()) != name_len - 1 || fputc(0, f.get()) == EOF)
    return fail("Unable to write window name to dump file.\n");
  if (ncolors > 0) {
    // Each entry: pixel (4 bytes), red, green, blue (2 bytes each), flags,
    // pad, as xwud and the other readers of the format expect.
    std::vector<uint8_t> map(kEntry * static_cast<size_t>(ncolors), 0);
    for (int i = 0; i < ncolors; ++i) {
      uint8_t* e = map.data() + kEntry * static_cast<size_t>(i);
      const IMG_color& c = img->colors[static_cast<size_t>(i)];
      const auto comp = [](float v) {
        // Clamped to [0, 1] and scaled to 16 bits; e.g. 0.5 gives 32767 and 1.3 gives 65535.
        return static_cast<uint32_t>((v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v)) * 65535.0f);
      };
      // The pixel value of entry i is i itself, which is the index under which XWD_read stores the
      // colour.
      put_be32(e, static_cast<uint32_t>(i));
      put_be16(e + 4, comp(c.r));
      put_be16(e + 6, comp(c.g));
      put_be16(e + 8, comp(c.b));
      e[10] = 7;  // red, green and blue all given
    }
    if (fwrite(map.data(), 1, map.size(), f.get()) != map.size())
      return fail("Unable to write color map to dump file.\n");
  }
  const size_t n = static_cast<size_t>(data_size);
  bool ok = fwrite(img->data.data(), 1, n, f.get()) == n;
  ok = ok && f.commit();
  if (!ok) return fail("Unable to write to XWD file.\n");
  return 1;
}

int XWD_read(const char* name, IMG_report* img, int type) {
  // Read before IMG_init below resets the image, since the caller passes the largest accepted
  // depth in this field.
  const int max_depth = img->depth;
  File f(name && *name ? fopen(name, "rb") : nullptr);
  if (!f) return fail("Unable to open dump file\n");
  uint8_t header[kHeader];
  if (fread(header, 1, kHeader, f.get()) != kHeader) return fail("Unable to read dump file header\n");
  uint32_t w[25];
  for (int i = 0; i < 25; ++i) w[i] = get_be32(header + 4 * i);
  if (w[kVersion] != 7) return fail("XWD file format version mismatch\n");
  // A smaller size would make the name length at 162 wrap around.
  if (w[kHeaderSize] < kHeader) return fail("XWD header size is too small.\n");
  // Compared in 64 bits so that a very large unsigned depth cannot wrap to a negative int.
  if (static_cast<int64_t>(w[kDepth]) > max_depth) {
    MESS_print(MESS_ERROR, "Incorrect depth: %d > %d\n", static_cast<int>(w[kDepth]), max_depth);
    return 0;
  }
  if (w[kHeaderSize] > kHeader + kMaxName) return fail("Unable to read window name from dump file.\n");
  // One extra zero byte guarantees the name ends in a terminator even if the file has none.
  std::vector<char> wname(w[kHeaderSize] - kHeader + 1, '\0');
  if (fread(wname.data(), 1, wname.size() - 1, f.get()) != wname.size() - 1)
    return fail("Unable to read window name from dump file.\n");

  const uint32_t bpp = w[kBitsPerPixel];
  const int64_t width = w[kWidth], height = w[kHeight], bpl = w[kBytesPerLine];
  // A row must hold width pixels; e.g. width 100 at 16 bits per pixel needs at least 200 bytes per
  // line.
  if (w[kFormat] != 2 || w[kDepth] < 1 || w[kDepth] > 32 ||
      (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) ||
      w[kDepth] > bpp || width < 1 || height < 1 || width > INT32_MAX || height > INT32_MAX ||
      bpl > INT32_MAX || width * bpp > bpl * 8 || w[kByteOrder] > 1) {
    MESS_print(MESS_ERROR, "XWD_read: Unsupported dump layout: format %u, %ux%u, depth %u, %u bits per pixel, %u bytes per line\n",
               w[kFormat], w[kWidth], w[kHeight], w[kDepth], bpp, w[kBytesPerLine]);
    return 0;
  }
  const uint32_t ncolors = w[kNumColors];
  if (ncolors > kMaxColors) return fail("Unable to read color map from dump file.\n");

  // From here on every failure frees the image before returning.
  IMG_init(img);
  str_copy(img->info, wname.data(), sizeof img->info);
  img->width = static_cast<int>(width);
  img->height = static_cast<int>(height);
  img->byte_order = static_cast<int>(w[kByteOrder]);
  img->depth = static_cast<int>(w[kDepth]);
  img->bytes_line = static_cast<int>(bpl);
  img->bits_pixel = static_cast<int>(bpp);
  // Only visual class 4 keeps the channel masks; any other class is treated as colour-mapped.
  if (w[kVisualClass] == 4) {
    img->color_type = 0;
    img->red = w[kRedMask];
    img->grn = w[kGreenMask];
    img->blu = w[kBlueMask];
  } else {
    img->color_type = 1;
    img->red = img->grn = img->blu = 0;
  }
  img->num_colors = static_cast<int>(ncolors);

  // The colour entries are 12 bytes, as the format has them; dumps of
  // earlier versions of this program have 16: the size of the rest of the
  // file tells them apart.
  const int64_t data_size = height * bpl;
  // rest is the number of bytes after the name, or -1 when the stream cannot be measured; the
  // position is restored afterwards.
  long here = ftell(f.get());
  int64_t rest = -1;
  if (here >= 0 && fseek(f.get(), 0, SEEK_END) == 0) {
    const long end = ftell(f.get());
    if (end >= here) rest = end - here;
    fseek(f.get(), here, SEEK_SET);
  }
  // With 256 colours and 1000 pixel bytes, a remainder of exactly 256 * 16 + 1000 = 5096 bytes
  // selects 16-byte entries; any other size, or an unknown one, selects 12.
  const size_t entry =
      (ncolors > 0 && rest == int64_t(ncolors) * int64_t(kOldEntry) + data_size) ? kOldEntry : kEntry;
  // When the size is known, files too short for the map or the pixels are rejected before any
  // allocation.
  if (rest >= 0 && rest < int64_t(ncolors) * int64_t(entry)) {
    IMG_free(img);
    return fail("Unable to read color map from dump file.\n");
  }
  if (rest >= 0 && rest < int64_t(ncolors) * int64_t(entry) + data_size) {
    IMG_free(img);
    return fail("Unable to read pixmap from dump file.\n");
  }
  // Catches bad_alloc from sizes taken from the header.
  try {
    img->colors.assign(ncolors, IMG_color{});
    std::vector<uint8_t> map(entry * ncolors);
    if (fread(map.data(), 1, map.size(), f.get()) != map.size()) {
      IMG_free(img);
      return fail("Unable to read color map from dump file.\n");
    }
    for (uint32_t i = 0; i < ncolors; ++i) {
      const uint8_t* e = map.data() + entry * i;
      const uint32_t pixel = get_be32(e);
      // Entries whose pixel value is out of range are skipped, leaving that slot with a default
      // IMG_color.
      if (pixel >= ncolors) continue;
      // The colour words start at byte 8 in 16-byte entries and at byte 4 in 12-byte entries.
      const uint8_t* rgb = e + (entry == kOldEntry ? 8 : 4);
      IMG_color& c = img->colors[pixel];
      c.r = get_be16(rgb) / 65535.0f;
      c.g = get_be16(rgb + 2) / 65535.0f;
      c.b = get_be16(rgb + 4) / 65535.0f;
    }
    // Header only: size, layout and colours, no pixels.
    if (type == 1) {
      // The header fields are widened even without pixels, so a header-only read reports the same
      // layout as a full read.
      if (img->color_type == 0 && img->bits_pixel == 16) widen_true_color(img, false);
      return 1;
    }
    img->data.assign(static_cast<size_t>(data_size), 0);
  } catch (const std::bad_alloc&) {
    IMG_free(img);
    return fail("Unable to allocate data buffer.\n");
  }
  if (fread(img->data.data(), 1, img->data.size(), f.get()) != img->data.size()) {
    IMG_free(img);
    return fail("Unable to read pixmap from dump file.\n");
  }
  // 16-bit TrueColor pixels are converted only after the whole pixmap has been read.
  if (img->color_type == 0 && img->bits_pixel == 16) widen_true_color(img, true);
  return 1;
}
