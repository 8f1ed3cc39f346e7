// GIF89a writer and reader with their own variable-length LZW coding.
#include "imgfile/gif.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "base/mess.h"
#include "base/string.h"
#include "base/tools.h"
#include "base/workers.h"
#include "gks/gks.h"
#include "gks/gks_img.h"
#include "image/img_tool.h"
#include "imgfile/raster.h"

namespace {

int g_use_inter = 0;  // write interlaced rows
int g_trans = 0;      // write a transparency extension

constexpr int kMaxCodes = 4096;  // 12-bit codes
constexpr int kMaxBits = 12;
// Pixels of a picture coded as one piece (see lzw_encode).
constexpr size_t kPiecePixels = size_t(1) << 17;
constexpr size_t kSubBlock = 254;  // data bytes per written sub-block
// Largest picture the reader accepts (a zero-filled buffer is allocated
// before any pixel is decoded).
constexpr int64_t kMaxPixels = int64_t(1) << 28;

void push_le16(std::vector<uint8_t>& out, int v) {
  uint8_t b[2];
  put_le16(b, static_cast<uint32_t>(v));
  out.insert(out.end(), b, b + 2);
}

// Row numbers in the order they are written: all rows, or the four passes
// of an interlaced image.
std::vector<int> row_order(int height, bool interlaced) {
  std::vector<int> rows;
  rows.reserve(static_cast<size_t>(height));
  if (!interlaced) {
    for (int y = 0; y < height; ++y) rows.push_back(y);
    return rows;
  }
  static constexpr int kStart[4] = {0, 4, 2, 1};
  static constexpr int kStep[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (int y = kStart[pass]; y < height; y += kStep[pass]) rows.push_back(y);
  return rows;
}

// The encoder's string table: (prefix code, pixel) pairs to codes, in an
// open-addressed hash with a multiplicative hash into twice as many slots as
// codes, so that a lookup takes little more than one probe. A slot holds the
// 20-bit key above the 12-bit code; all ones marks an empty slot (the key of
// prefix 4095 is never stored: the table is cleared once code 4095 is given).
class StringTable {
 public:
  StringTable() { clear(); }
  void clear() { slots_.fill(kEmpty); }
  int find(int prefix, int pixel) const {
    const uint32_t key = make_key(prefix, pixel);
    for (uint32_t h = slot(key);; h = (h + 1) & kMask) {
      const uint32_t v = slots_[h];
      if (v == kEmpty) return -1;
      if (v >> 12 == key) return static_cast<int>(v & 0xfff);
    }
  }
  void add(int prefix, int pixel, int code) {
    const uint32_t key = make_key(prefix, pixel);
    uint32_t h = slot(key);
    while (slots_[h] != kEmpty) h = (h + 1) & kMask;
    slots_[h] = key << 12 | static_cast<uint32_t>(code);
  }

 private:
  static constexpr int kBits = 13;
  static constexpr uint32_t kSlots = 1u << kBits;
  static constexpr uint32_t kMask = kSlots - 1;
  static constexpr uint32_t kEmpty = 0xffffffffu;
  static uint32_t make_key(int prefix, int pixel) {
    return static_cast<uint32_t>(prefix) << 8 | static_cast<uint32_t>(pixel);
  }
  static uint32_t slot(uint32_t key) { return (key * 2654435761u) >> (32 - kBits); }
  std::array<uint32_t, kSlots> slots_{};
};

// Codes packed least significant bit first, with no sub-blocks yet.
class BitRun {
 public:
  void put(uint32_t code, int width) {
    acc_ |= uint64_t(code) << nacc_;
    nacc_ += width;
    while (nacc_ >= 8) {
      bytes_.push_back(uint8_t(acc_));
      acc_ >>= 8;
      nacc_ -= 8;
    }
  }
  // Appends the codes of `other` after these: its whole bytes shifted by
  // the bits pending here (fewer than 8), then its own pending bits.
  void append(const BitRun& other) {
    const size_t at = bytes_.size();
    bytes_.resize(at + other.bytes_.size());
    uint8_t* o = bytes_.data() + at;
    for (const uint8_t b : other.bytes_) {
      acc_ |= uint64_t(b) << nacc_;
      *o++ = uint8_t(acc_);
      acc_ >>= 8;
    }
    if (other.nacc_ > 0) put(uint32_t(other.acc_), other.nacc_);
  }
  // The bytes, the last one padded with zero bits, in sub-blocks.
  void finish(std::vector<uint8_t>& out) {
    if (nacc_ > 0) bytes_.push_back(uint8_t(acc_));
    acc_ = 0;
    nacc_ = 0;
    for (size_t at = 0; at < bytes_.size(); at += kSubBlock) {
      const size_t n = std::min(kSubBlock, bytes_.size() - at);
      out.push_back(uint8_t(n));
      out.insert(out.end(), bytes_.begin() + long(at), bytes_.begin() + long(at + n));
    }
  }
  void reserve(size_t n) { bytes_.reserve(n); }
  int end_bits = 0;  // the width the code after the last would have

 private:
  std::vector<uint8_t> bytes_;
  uint64_t acc_ = 0;
  int nacc_ = 0;
};

// LZW-codes the pixels of `rows` (in that order) from a cleared string
// table; the clear code itself is not part of the run.
void lzw_run(const std::vector<uint8_t>& index, int width, const int* rows, size_t nrows, int code_size,
             BitRun& run) {
  const int clear_code = 1 << code_size;
  const int end_code = clear_code + 1;
  int next = end_code + 1;
  int bits = code_size + 1;
  StringTable table;
  run.reserve(nrows * size_t(width) / 2 + 16);
  const auto put = [&](int code) {
    run.put(uint32_t(code), bits);
    if (next > (1 << bits) - 1 && bits < kMaxBits) ++bits;
  };
  const auto clear = [&]() {
    put(clear_code);
    table.clear();
    next = end_code + 1;
    bits = code_size + 1;
  };
  bool first = true;
  int prefix = 0;
  for (size_t r = 0; r < nrows; ++r) {
    const uint8_t* row = index.data() + static_cast<size_t>(rows[r]) * static_cast<size_t>(width);
    for (int x = 0; x < width; ++x) {
      const int pixel = row[x];
      if (first) {
        prefix = pixel;
        first = false;
        continue;
      }
      const int code = table.find(prefix, pixel);
      if (code >= 0) {
        prefix = code;
        continue;
      }
      put(prefix);
      if (next < kMaxCodes)
        table.add(prefix, pixel, next++);
      else
        clear();
      prefix = pixel;
    }
  }
  if (!first) put(prefix);
  run.end_bits = bits;
}

// LZW-codes `index` (width x height palette indices) in row order or
// interlace order into sub-blocks. A large picture is coded in pieces of a
// fixed number of rows, each from a cleared table (a clear code between
// them), on all threads; the pieces do not depend on the number of threads,
// so neither do the bytes.
void lzw_encode(const std::vector<uint8_t>& index, int width, int height, int code_size,
                bool interlaced, std::vector<uint8_t>& out) {
  const int clear_code = 1 << code_size;
  const int end_code = clear_code + 1;
  const std::vector<int> rows = row_order(height, interlaced);
  const size_t piece_rows = std::max<size_t>(1, kPiecePixels / size_t(std::max(width, 1)));
  const size_t pieces = std::max<size_t>(1, (rows.size() + piece_rows - 1) / piece_rows);
  std::vector<BitRun> runs(pieces);
  WORK_run(int(pieces), [&](int k) {
    const size_t r0 = size_t(k) * piece_rows, r1 = std::min(rows.size(), r0 + piece_rows);
    lzw_run(index, width, rows.data() + r0, r1 - r0, code_size, runs[size_t(k)]);
  });
  BitRun& all = runs[0];
  BitRun whole;
  whole.put(uint32_t(clear_code), code_size + 1);
  whole.append(all);
  int bits = all.end_bits;
  for (size_t k = 1; k < pieces; ++k) {
    whole.put(uint32_t(clear_code), bits);
    whole.append(runs[k]);
    bits = runs[k].end_bits;
  }
  whole.put(uint32_t(end_code), bits);
  whole.finish(out);
}

// Reads the codes of the image data sub-blocks, least significant bit
// first. Returns -1 at the end of the data.
class CodeReader {
 public:
  CodeReader(const uint8_t* p, const uint8_t* end) : p_(p), end_(end) {}
  int get(int width) {
    while (nbits_ < width) {
      if (left_ == 0) {
        if (p_ >= end_ || *p_ == 0) return -1;
        left_ = *p_++;
      }
      if (p_ >= end_) return -1;
      bits_ |= static_cast<uint32_t>(*p_++) << nbits_;
      nbits_ += 8;
      --left_;
    }
    const int code = static_cast<int>(bits_ & ((1u << width) - 1));
    bits_ >>= width;
    nbits_ -= width;
    return code;
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
  size_t left_ = 0;  // bytes left in the current sub-block
  uint32_t bits_ = 0;
  int nbits_ = 0;
};

// Where decoded pixels go: rows of the descriptor's width in row or
// interlace order, cut to the image buffer.
class PixelSink {
 public:
  PixelSink(IMG_report* img, int width, int height, bool interlaced)
      : img_(img), width_(width), rows_(row_order(height, interlaced)) {}
  bool full() const { return row_ >= rows_.size(); }
  void put(uint8_t v) {
    if (full()) return;
    const int y = rows_[row_];
    if (x_ < img_->width && y < img_->height)
      img_->data[static_cast<size_t>(y) * static_cast<size_t>(img_->bytes_line) +
                 static_cast<size_t>(x_)] = v;
    if (++x_ >= width_) {
      x_ = 0;
      ++row_;
    }
  }

 private:
  IMG_report* img_;
  int width_;
  std::vector<int> rows_;
  size_t row_ = 0;
  int x_ = 0;
};

// Decodes LZW data into the sink. False on a code that cannot occur in a
// valid stream; the end of the data or the end code stop decoding.
bool lzw_decode(const uint8_t* p, const uint8_t* end, int code_size, PixelSink& sink) {
  const int clear_code = 1 << code_size;
  const int end_code = clear_code + 1;
  std::vector<uint16_t> prefix(kMaxCodes);
  std::vector<uint8_t> suffix(kMaxCodes), first_of(kMaxCodes), stack;
  stack.reserve(kMaxCodes);
  for (int i = 0; i < clear_code; ++i) {
    suffix[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    first_of[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  }
  CodeReader reader(p, end);
  int bits = code_size + 1;
  int next = end_code + 1;
  int prev = -1;
  while (!sink.full()) {
    const int code = reader.get(bits);
    if (code < 0 || code == end_code) break;
    if (code == clear_code) {
      bits = code_size + 1;
      next = end_code + 1;
      prev = -1;
      continue;
    }
    if (prev < 0) {
      if (code > clear_code) return false;
      sink.put(static_cast<uint8_t>(code));
      prev = code;
      continue;
    }
    if (code > next || (code == next && next >= kMaxCodes)) return false;
    // The string of `code`, or for the code not yet in the table the
    // previous string followed by its own first pixel.
    int c = code == next ? prev : code;
    stack.clear();
    if (code == next) stack.push_back(first_of[static_cast<size_t>(prev)]);
    while (c >= clear_code) {
      stack.push_back(suffix[static_cast<size_t>(c)]);
      c = prefix[static_cast<size_t>(c)];
    }
    stack.push_back(static_cast<uint8_t>(c));
    const uint8_t first = stack.back();
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) sink.put(*it);
    // A full table takes no new entries until the next clear code.
    if (next < kMaxCodes) {
      prefix[static_cast<size_t>(next)] = static_cast<uint16_t>(prev);
      suffix[static_cast<size_t>(next)] = first;
      first_of[static_cast<size_t>(next)] = first_of[static_cast<size_t>(prev)];
      ++next;
      if (next == (1 << bits) && bits < kMaxBits) ++bits;
    }
    prev = code;
  }
  return true;
}

// Bounds-checked cursor over the file bytes.
struct Cursor {
  const uint8_t* p;
  const uint8_t* end;
  bool has(size_t n) const { return static_cast<size_t>(end - p) >= n; }
  // Skips data sub-blocks up to and including the zero-length terminator.
  bool skip_sub_blocks() {
    while (has(1)) {
      const size_t n = *p++;
      if (n == 0) return true;
      if (!has(n)) return false;
      p += n;
    }
    return false;
  }
};

void read_colors(const uint8_t* p, int n, IMG_report* img) {
  img->colors.assign(static_cast<size_t>(n), IMG_color{});
  for (int i = 0; i < n; ++i, p += 3) {
    IMG_color& c = img->colors[static_cast<size_t>(i)];
    c.r = p[0] / 255.0f;
    c.g = p[1] / 255.0f;
    c.b = p[2] / 255.0f;
  }
  img->num_colors = n;
}

}  // namespace

int GIF_interlace(int flag) {
  const int old = g_use_inter;
  g_use_inter = flag;
  return old;
}

int GIF_transparent(int flag) {
  const int old = g_trans;
  g_trans = flag;
  return old;
}

void GIF_reset() {
  g_use_inter = 0;
  g_trans = 0;
}

int GIF_write(const char* name, const IMG_report* img) {
  MESS_print(MESS_DEBUG, "width: %d\n", img->width);
  MESS_print(MESS_DEBUG, "height: %d\n", img->height);
  MESS_print(MESS_DEBUG, "depth: %d\n", img->depth);
  MESS_print(MESS_DEBUG, "bytes_per_line: %d\n", img->bytes_line);
  if (img->width > 65535 || img->height > 65535) {
    MESS_print(MESS_WARN, "GIF_write: Image too large for a GIF file: %dx%d\n", img->width,
               img->height);
    return 0;
  }
  std::vector<uint8_t> index;
  RasterPalette palette;
  if (!RASTER_index(img, "GIF_write", index, palette)) return 0;

  const int num_color = palette.size();
  int b = 1;
  while ((1 << b) < num_color) ++b;
  const int code_size = b < 2 ? 2 : b;
  MESS_print(MESS_DEBUG, "num_color: %d\n", num_color);
  MESS_print(MESS_DEBUG, "num_color+: %d\n", 1 << b);
  MESS_print(MESS_DEBUG, "code_size: %d\n", code_size);

  // The background colour of the display, when it has an entry, is the
  // transparent one.
  int trans_index = 0;
  const int back = gget_color_ind(-1);
  if (back >= 0)
    for (int i = 0; i < num_color; ++i)
      if (palette.values[static_cast<size_t>(i)] == static_cast<uint32_t>(back)) {
        trans_index = i;
        break;
      }

  std::vector<uint8_t> out;
  out.reserve(index.size() / 2 + 1024);
  const char* sig = "GIF89a";
  out.insert(out.end(), sig, sig + 6);
  push_le16(out, img->width);
  push_le16(out, img->height);
  out.push_back(static_cast<uint8_t>(0x80 + 16 * (b - 1) + (b - 1)));
  out.push_back(0);  // background index
  out.push_back(0);  // aspect ratio
  std::vector<uint8_t> table(static_cast<size_t>(3 << b), 0);
  std::copy(palette.rgb.begin(), palette.rgb.end(), table.begin());
  out.insert(out.end(), table.begin(), table.end());
  if (g_trans) {
    const uint8_t ext[8] = {0x21, 0xF9, 4, 0x01, 10, 0, static_cast<uint8_t>(trans_index), 0};
    out.insert(out.end(), ext, ext + 8);
  }
  out.push_back(0x2C);
  push_le16(out, 0);
  push_le16(out, 0);
  push_le16(out, img->width);
  push_le16(out, img->height);
  out.push_back(g_use_inter ? 0x40 : 0);
  out.push_back(static_cast<uint8_t>(code_size));
  lzw_encode(index, img->width, img->height, code_size, g_use_inter != 0, out);
  out.push_back(0);
  out.push_back(0x3B);

  return GIF_write_bytes(name, out);
}

int GIF_write_bytes(const char* name, const std::vector<uint8_t>& out) {
  bool opened = false;
  if (!RASTER_write_file(name, out, &opened)) {
    MESS_print(MESS_WARN, opened ? "Unable to write GIF file\n" : "Unable to open GIF file\n");
    return 0;
  }
  return 1;
}

int GIF_dump(const char* name) {
  IMG_report img;
  if (!gget_image_view(&img)) return 0;
  const int ok = GIF_write(name, &img);
  IMG_free(&img);
  return ok;
}

int GIF_read(const char* name, IMG_report* img, int mode) {
  std::vector<uint8_t> file;
  if (!RASTER_read_file(name, file)) {
    MESS_print(MESS_WARN, "GIF_read: Unable to open file\n");
    return 0;
  }
  Cursor cur{file.data(), file.data() + file.size()};
  if (cur.has(3) && memcmp(cur.p, "** ", 3) == 0) {
    // A one-line text banner may precede the image.
    const void* nl = memchr(cur.p, '\n', file.size());
    cur.p = nl ? static_cast<const uint8_t*>(nl) + 1 : cur.end;
  }
  if (!cur.has(3) || memcmp(cur.p, "GIF", 3) != 0) {
    MESS_print(MESS_WARN, "GIF_read: Not a GIF file\n");
    return 0;
  }
  if (!cur.has(13)) {
    MESS_print(MESS_WARN, "GIF_read: Truncated GIF file\n");
    return 0;
  }
  const int width = get_le16(cur.p + 6);
  const int height = get_le16(cur.p + 8);
  const uint8_t packed = cur.p[10];
  cur.p += 13;
  const bool global = packed & 0x80;
  const int global_size = 1 << ((packed & 7) + 1);

  IMG_init(img);
  str_copy(img->info, "GIF", sizeof img->info);
  img->width = width;
  img->height = height;
  img->depth = 8;
  img->bits_pixel = 8;
  img->bytes_line = width;
  img->color_type = 1;
  MESS_print(MESS_DEBUG, "type: %s\n", img->info);
  MESS_print(MESS_DEBUG, "width: %d\n", width);
  MESS_print(MESS_DEBUG, "height: %d\n", height);
  img->num_colors = 0;
  if (global) {
    if (!cur.has(3 * size_t(global_size))) {
      MESS_print(MESS_WARN, "GIF_read: Truncated GIF file\n");
      IMG_free(img);
      return 0;
    }
    read_colors(cur.p, global_size, img);
    cur.p += 3 * global_size;
    MESS_print(MESS_DEBUG, "color table size: %d\n", global_size);
  }
  if (mode == 1) return 1;

  if (width < 1 || height < 1 || int64_t(width) * height > kMaxPixels) {
    MESS_print(MESS_WARN, "GIF_read: Invalid image size %dx%d\n", width, height);
    IMG_free(img);
    return 0;
  }
  try {
    img->data.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  } catch (const std::bad_alloc&) {
    MESS_print(MESS_WARN, "Unable to allocate data buffer.\n");
    IMG_free(img);
    return 0;
  }

  const auto fail = [&](const char* why) {
    MESS_print(MESS_WARN, "GIF_read: %s\n", why);
    IMG_free(img);
    return 0;
  };
  for (;;) {
    if (!cur.has(1)) return fail("Truncated GIF file");
    const uint8_t tag = *cur.p++;
    if (tag == 0x3B) return fail("No image in GIF file");
    if (tag == 0x21) {
      if (!cur.has(1)) return fail("Truncated GIF file");
      const uint8_t label = *cur.p++;
      if (label == 0xF9 && cur.has(5) && cur.p[0] >= 4) {
        const uint8_t f = cur.p[1];
        MESS_print(MESS_DEBUG, "disposal: %d user input: %d transparency: %d\n", (f >> 2) & 7,
                   (f >> 1) & 1, f & 1);
        MESS_print(MESS_DEBUG, "delay time: %d transparent index: %d\n", get_le16(cur.p + 2),
                   cur.p[4]);
      }
      // Every extension, known or not, is a chain of sub-blocks.
      if (!cur.skip_sub_blocks()) return fail("Truncated GIF file");
      continue;
    }
    if (tag != 0x2C) return fail("Corrupt GIF file");
    break;
  }
  if (!cur.has(9)) return fail("Truncated GIF file");
  const int dx = get_le16(cur.p), dy = get_le16(cur.p + 2);
  const int dw = get_le16(cur.p + 4), dh = get_le16(cur.p + 6);
  const uint8_t dflags = cur.p[8];
  cur.p += 9;
  MESS_print(MESS_DEBUG, "X: %3d Y: %3d W: %3d H: %3d\n", dx, dy, dw, dh);
  if (dflags & 0x80) {
    const int local_size = 1 << ((dflags & 7) + 1);
    if (!cur.has(3 * size_t(local_size))) return fail("Truncated GIF file");
    // A local table stands in for a missing global one.
    if (!global) read_colors(cur.p, local_size, img);
    cur.p += 3 * local_size;
  }
  if (!cur.has(1)) return fail("Truncated GIF file");
  const int code_size = *cur.p++;
  if (code_size < 1 || code_size > 11) return fail("Invalid LZW code size");
  PixelSink sink(img, dw, dh, (dflags & 0x40) != 0);
  if (dw > 0 && dh > 0 && !lzw_decode(cur.p, cur.end, code_size, sink))
    return fail("Corrupt image data");
  return 1;
}

void GIF_encode(const std::vector<uint8_t>& index, int width, int height, int code_size,
                std::vector<uint8_t>& out) {
  lzw_encode(index, width, height, code_size, g_use_inter != 0, out);
}

int GIF_get_interlace() { return g_use_inter; }
