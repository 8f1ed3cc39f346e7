// PNG writer and reader. libpng reports errors by a long jump: the functions
// that set the jump point hold only plain values, and every owned resource
// lives in the callers, so nothing is skipped by the jump.
#include "imgfile/png.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/atomic_file.h"
#include "base/mess.h"
#include "base/string.h"
#include "base/workers.h"
#include "gks/gks.h"
#include "gks/gks_img.h"
#include "image/img_tool.h"
#include "imgfile/raster.h"

namespace {

// Largest picture the reader accepts, in bytes of pixel data.
constexpr int64_t kMaxBytes = int64_t(1) << 30;
constexpr uint32_t kMaxSide = 1u << 20;
// Image data bytes compressed as one piece, and written in one chunk.
constexpr size_t kDeflatePiece = size_t(1) << 17;
constexpr size_t kIdatBytes = size_t(1) << 16;

struct FileCloser {
  void operator()(FILE* f) const {
    if (f) fclose(f);
  }
};
using File = std::unique_ptr<FILE, FileCloser>;

// The message of the libpng error that ended a call.
struct PngContext {
  const char* who;
};

void on_error(png_structp png, png_const_charp msg) {
  const auto* ctx = static_cast<const PngContext*>(png_get_error_ptr(png));
  MESS_print(MESS_WARN, "%s: %s\n", ctx ? ctx->who : "PNG", msg);
  png_longjmp(png, 1);
}

void on_warning(png_structp png, png_const_charp msg) {
  const auto* ctx = static_cast<const PngContext*>(png_get_error_ptr(png));
  MESS_print(MESS_DEBUG, "%s: %s\n", ctx ? ctx->who : "PNG", msg);
}

class PngWriter {
 public:
  explicit PngWriter(PngContext* ctx) {
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, ctx, on_error, on_warning);
    if (png_) info_ = png_create_info_struct(png_);
  }
  ~PngWriter() {
    if (png_) png_destroy_write_struct(&png_, info_ ? &info_ : nullptr);
  }
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;
  bool ok() const { return png_ && info_; }
  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

class PngReader {
 public:
  explicit PngReader(PngContext* ctx) {
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, ctx, on_error, on_warning);
    if (png_) info_ = png_create_info_struct(png_);
  }
  ~PngReader() {
    if (png_) png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr);
  }
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;
  bool ok() const { return png_ && info_; }
  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

// Everything the write needs, prepared before the jump point.
struct WriteJob {
  FILE* file;
  png_uint_32 width, height;
  png_color* palette;  // 256 entries; null: rows of red, green, blue bytes
  png_text* text;      // 3 entries
  png_bytep* rows;
  const std::vector<uint8_t>* stream;  // palette pictures: the compressed image data
};

// The image data of a palette picture (each row a filter byte 0, as the
// PNG library writes palette rows, and the indices) as one zlib stream,
// compressed on all threads: the rows are cut into pieces of a fixed size,
// each deflated at the library's default level with the 32 KiB before it as
// its dictionary and ended on a byte boundary. The pieces do not depend on
// the number of threads, so neither do the bytes. False when zlib fails.
bool deflate_rows(const WriteJob* job, std::vector<uint8_t>& stream) {
  const size_t w = job->width, h = job->height, line = w + 1;
  std::vector<uint8_t> raw(line * h);
  for (size_t y = 0; y < h; ++y) {
    raw[y * line] = 0;
    std::memcpy(raw.data() + y * line + 1, job->rows[y], w);
  }
  const size_t piece = std::max(line, kDeflatePiece / line * line);
  const size_t pieces = std::max<size_t>(1, (raw.size() + piece - 1) / piece);
  std::vector<std::vector<uint8_t>> out(pieces);
  std::vector<uLong> sums(pieces);
  std::vector<char> ok(pieces, 0);
  WORK_run(int(pieces), [&](int task) {
    const size_t k = size_t(task), begin = k * piece, end = std::min(raw.size(), begin + piece);
    const bool last = k + 1 == pieces;
    sums[k] = adler32(adler32(0L, Z_NULL, 0), raw.data() + begin, uInt(end - begin));
    z_stream s{};
    if (deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
    const size_t from = begin > 32768 ? begin - 32768 : 0;
    bool good = begin == 0 || deflateSetDictionary(&s, raw.data() + from, uInt(begin - from)) == Z_OK;
    std::vector<uint8_t>& o = out[k];
    o.resize(deflateBound(&s, uLong(end - begin)) + 64);
    s.next_in = raw.data() + begin;
    s.avail_in = uInt(end - begin);
    int rc = Z_OK;
    while (good) {
      s.next_out = o.data() + s.total_out;
      s.avail_out = uInt(o.size() - s.total_out);
      rc = deflate(&s, last ? Z_FINISH : Z_SYNC_FLUSH);
      if (last ? rc == Z_STREAM_END : (rc == Z_OK && s.avail_in == 0 && s.avail_out > 0)) break;
      if (rc != Z_OK && rc != Z_BUF_ERROR) good = false;
      else o.resize(o.size() * 2);
    }
    o.resize(s.total_out);
    deflateEnd(&s);
    ok[k] = good;
  });
  if (std::find(ok.begin(), ok.end(), 0) != ok.end()) return false;
  stream = {0x78, 0x9c};  // deflate, 32 KiB window, default level
  uLong sum = adler32(0L, Z_NULL, 0);
  for (size_t k = 0; k < pieces; ++k) {
    stream.insert(stream.end(), out[k].begin(), out[k].end());
    const size_t len = std::min(raw.size(), (k + 1) * piece) - k * piece;
    sum = adler32_combine(sum, sums[k], z_off_t(len));
  }
  for (int shift = 24; shift >= 0; shift -= 8) stream.push_back(uint8_t(sum >> shift));
  return true;
}

bool write_png(png_structp png, png_infop info, const WriteJob* job) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, job->file);
  png_set_IHDR(png, info, job->width, job->height, 8, job->palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (job->palette) png_set_PLTE(png, info, job->palette, 256);
  png_set_text(png, info, job->text, 3);
  png_write_info(png, info);
  if (!job->palette) {
    png_write_image(png, job->rows);
    png_write_end(png, info);
    return true;
  }
  // Palette pictures: the image data compressed beforehand (deflate_rows).
  static const png_byte idat[5] = "IDAT", iend[5] = "IEND";
  const std::vector<uint8_t>& stream = *job->stream;
  for (size_t at = 0; at < stream.size(); at += kIdatBytes)
    png_write_chunk(png, idat, stream.data() + at, std::min(kIdatBytes, stream.size() - at));
  png_write_chunk(png, iend, nullptr, 0);
  png_write_flush(png);
  return true;
}

// Header facts of a file being read.
struct ReadHeader {
  png_uint_32 width, height;
  int bit_depth, color_type, interlace;
  size_t rowbytes;
};

bool read_header(png_structp png, png_infop info, FILE* f, ReadHeader* h) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, f);
  png_set_sig_bytes(png, 8);
  png_set_user_limits(png, kMaxSide, kMaxSide);
  png_read_info(png, info);
  png_get_IHDR(png, info, &h->width, &h->height, &h->bit_depth, &h->color_type, &h->interlace,
               nullptr, nullptr);
  // 2-bit pixels, which no writer or display of the program takes, become
  // bytes (grey levels scaled to 0..255).
  if (h->bit_depth == 2 && h->color_type == PNG_COLOR_TYPE_PALETTE) png_set_packing(png);
  if (h->bit_depth == 2 && h->color_type == PNG_COLOR_TYPE_GRAY) png_set_expand_gray_1_2_4_to_8(png);
  // Grey with alpha reads as grey; 16-bit colour as 8-bit colour.
  if (h->color_type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_strip_alpha(png);
  if ((h->color_type & PNG_COLOR_MASK_COLOR) && !(h->color_type & PNG_COLOR_MASK_PALETTE) &&
      h->bit_depth == 16)
    png_set_strip_16(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  h->bit_depth = png_get_bit_depth(png, info);
  h->color_type = png_get_color_type(png, info);
  h->rowbytes = png_get_rowbytes(png, info);
  return true;
}

bool read_palette(png_structp png, png_infop info, png_colorp* pal, int* n) {
  if (setjmp(png_jmpbuf(png))) return false;
  *n = 0;
  *pal = nullptr;
  png_get_PLTE(png, info, pal, n);
  return true;
}

bool read_rows(png_structp png, png_infop info, png_bytep* rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  return true;
}

// The current time, or the time that SOURCE_DATE_EPOCH (seconds since 1970)
// names, so that a run can be repeated with the very same bytes.
std::string creation_time() {
  time_t now = time(nullptr);
  if (const char* epoch = getenv("SOURCE_DATE_EPOCH"); epoch && *epoch) {
    char* end = nullptr;
    const long long v = strtoll(epoch, &end, 10);
    if (end && *end == '\0' && v >= 0) now = time_t(v);
  }
  struct tm tm {};
  gmtime_r(&now, &tm);
  char buf[64];
  strftime(buf, sizeof buf, "%d %b %Y %H:%M:%S GMT", &tm);
  return buf;
}

}  // namespace

int PNG_dump(const char* name) {
  IMG_report img;
  if (!gget_image_view(&img)) return 0;
  const int ok = PNG_write(name, &img);
  IMG_free(&img);
  return ok;
}

namespace {

// The red, green and blue bytes of a direct-colour picture of more colours
// than a palette holds (a colour composite); empty for any other picture,
// which is written through a palette.
std::vector<uint8_t> true_colour(const IMG_report* img) {
  std::vector<uint8_t> out;
  if (img->depth != 24 || !gcheck_image("PNG_write", img)) return out;
  const unsigned long red = img->red ? img->red : 0xff0000, grn = img->grn ? img->grn : 0xff00,
                      blu = img->blu ? img->blu : 0xff;
  if (red == 0xff0000 && grn == 0xff00 && blu == 0xff) {
    // A byte a channel (a window's picture): the colours are counted first,
    // and a picture of at most 256 of them needs no copy of its bytes.
    const size_t bytes = img->bits_pixel == 32 ? 4 : 3;
    const size_t ri = img->byte_order == 1 ? bytes - 3 : 2, gi = img->byte_order == 1 ? bytes - 2 : 1,
                 bi = img->byte_order == 1 ? bytes - 1 : 0;
    const size_t bpl = size_t(img->bytes_line > 0 ? img->bytes_line : img->width);
    const uint8_t* px = IMG_pixels(img);
    const auto colour = [&](size_t j, size_t i) {
      const uint8_t* p = px + j * bpl + i * bytes;
      return uint32_t(p[ri]) << 16 | uint32_t(p[gi]) << 8 | p[bi];
    };
    // Colours seen, with a small direct-mapped table of recent ones (the
    // value plus one; 0 is free) in front of the set.
    std::unordered_set<uint32_t> seen;
    std::vector<uint32_t> recent(4096, 0);
    bool many = false;
    for (size_t j = 0; j < size_t(img->height) && !many; ++j)
      for (size_t i = 0; i < size_t(img->width); ++i) {
        const uint32_t c = colour(j, i);
        uint32_t& r = recent[(c * 2654435761u) >> 20];
        if (r == c + 1) continue;
        r = c + 1;
        seen.insert(c);
        if (seen.size() > 256) {
          many = true;
          break;
        }
      }
    if (!many) return out;
    out.resize(size_t(img->width) * size_t(img->height) * 3);
    uint8_t* o = out.data();
    for (size_t j = 0; j < size_t(img->height); ++j)
      for (size_t i = 0; i < size_t(img->width); ++i) {
        const uint32_t c = colour(j, i);
        *o++ = uint8_t(c >> 16);
        *o++ = uint8_t(c >> 8);
        *o++ = uint8_t(c);
      }
    return out;
  }
  out.resize(size_t(img->width) * size_t(img->height) * 3);
  std::unordered_set<uint32_t> seen;
  for (int j = 0; j < img->height; ++j)
    for (int i = 0; i < img->width; ++i) {
      float r, g, b;
      gimage_rgb(img, i, j, &r, &g, &b);
      uint8_t* o = &out[(size_t(j) * size_t(img->width) + size_t(i)) * 3];
      o[0] = uint8_t(std::clamp(r, 0.0f, 1.0f) * 255.0f + 0.5f);
      o[1] = uint8_t(std::clamp(g, 0.0f, 1.0f) * 255.0f + 0.5f);
      o[2] = uint8_t(std::clamp(b, 0.0f, 1.0f) * 255.0f + 0.5f);
      if (seen.size() <= 256) seen.insert(uint32_t(o[0]) << 16 | uint32_t(o[1]) << 8 | o[2]);
    }
  if (seen.size() <= 256) out.clear();
  return out;
}

}  // namespace

int PNG_write(const char* name, const IMG_report* img) {
  std::vector<uint8_t> index;
  RasterPalette palette;
  const std::vector<uint8_t> rgb = img ? true_colour(img) : std::vector<uint8_t>();
  if (rgb.empty() && !RASTER_index(img, "PNG_write", index, palette)) return 0;

  AtomicFile f(name);
  if (!f) {
    MESS_print(MESS_WARN, "Unable to open PNG file\n");
    return 0;
  }
  std::vector<png_color> pal(256, png_color{0, 0, 0});
  for (int i = 0; i < palette.size(); ++i) {
    const size_t k = static_cast<size_t>(i);
    pal[k].red = palette.rgb[3 * k];
    pal[k].green = palette.rgb[3 * k + 1];
    pal[k].blue = palette.rgb[3 * k + 2];
  }
  const char* title_src = gget_win_title();
  std::string title = title_src ? title_src : "";
  std::string software = "ZOR - Skyloom v5.0";
  std::string when = creation_time();
  std::string keys[3] = {"Title", "Software", "Creation Time"};
  std::string* values[3] = {&title, &software, &when};
  png_text text[3];
  std::memset(text, 0, sizeof text);
  for (int i = 0; i < 3; ++i) {
    text[i].compression = PNG_TEXT_COMPRESSION_NONE;
    text[i].key = keys[i].data();
    text[i].text = values[i]->data();
    text[i].text_length = values[i]->size();
  }
  std::vector<png_bytep> rows(static_cast<size_t>(img->height));
  for (size_t y = 0; y < rows.size(); ++y)
    rows[y] = rgb.empty() ? index.data() + y * static_cast<size_t>(img->width)
                          : const_cast<uint8_t*>(rgb.data()) + y * static_cast<size_t>(img->width) * 3;

  PngContext ctx{"PNG_write"};
  PngWriter w(&ctx);
  if (!w.ok()) {
    MESS_print(MESS_WARN, "PNG_write: Unable to set up the PNG library\n");
    return 0;
  }
  WriteJob job{f.get(), static_cast<png_uint_32>(img->width),
               static_cast<png_uint_32>(img->height), rgb.empty() ? pal.data() : nullptr, text,
               rows.data(), nullptr};
  std::vector<uint8_t> stream;
  if (job.palette) {
    if (!deflate_rows(&job, stream)) {
      MESS_print(MESS_WARN, "PNG_write: Unable to compress the image data\n");
      return 0;
    }
    job.stream = &stream;
  }
  bool ok = write_png(w.png(), w.info(), &job);
  ok = ok && f.commit();
  if (!ok) {
    MESS_print(MESS_WARN, "PNG_write: Unable to write PNG file\n");
    return 0;
  }
  return 1;
}

int PNG_read(const char* name, IMG_report* img, int type) {
  File f(name && *name ? fopen(name, "rb") : nullptr);
  if (!f) {
    MESS_print(MESS_WARN, "PNG_read: Unable to open file\n");
    return 0;
  }
  uint8_t sig[8] = {};
  if (fread(sig, 1, 8, f.get()) != 8 || png_sig_cmp(sig, 0, 8) != 0) {
    MESS_print(MESS_WARN, "PNG_read: Not a PNG file\n");
    return 0;
  }
  PngContext ctx{"PNG_read"};
  PngReader r(&ctx);
  if (!r.ok()) {
    MESS_print(MESS_WARN, "PNG_read: Unable to set up the PNG library\n");
    return 0;
  }
  ReadHeader h{};
  if (!read_header(r.png(), r.info(), f.get(), &h)) return 0;

  IMG_init(img);
  str_copy(img->info, "PNG", sizeof img->info);
  img->width = static_cast<int>(h.width);
  img->height = static_cast<int>(h.height);
  img->bytes_line = static_cast<int>(h.rowbytes);
  img->byte_order = 1;
  const bool rgba = h.color_type == PNG_COLOR_TYPE_RGB_ALPHA;
  if (h.color_type == PNG_COLOR_TYPE_GRAY || h.color_type == PNG_COLOR_TYPE_PALETTE) {
    img->depth = img->bits_pixel = h.bit_depth;
  } else {
    img->depth = 3 * h.bit_depth;
    img->bits_pixel = static_cast<int>(8 * h.rowbytes / h.width);
  }
  if (type == 1) return 1;

  const int64_t size = int64_t(h.height) * int64_t(h.rowbytes);
  if (size > kMaxBytes) {
    MESS_print(MESS_WARN, "PNG_read: Image too large: %dx%d\n", img->width, img->height);
    IMG_free(img);
    return 0;
  }
  if (h.color_type == PNG_COLOR_TYPE_PALETTE) {
    png_colorp pal = nullptr;
    int n = 0;
    if (!read_palette(r.png(), r.info(), &pal, &n)) {
      IMG_free(img);
      return 0;
    }
    img->color_type = 1;
    img->red = img->grn = img->blu = 0;
    img->colors.assign(static_cast<size_t>(n), IMG_color{});
    for (int i = 0; i < n; ++i) {
      IMG_color& c = img->colors[static_cast<size_t>(i)];
      c.r = pal[i].red / 255.0f;
      c.g = pal[i].green / 255.0f;
      c.b = pal[i].blue / 255.0f;
    }
    img->num_colors = n;
  } else if (h.color_type & PNG_COLOR_MASK_COLOR) {
    img->color_type = 0;
    img->red = 0xFF0000;
    img->grn = 0xFF00;
    img->blu = 0xFF;
  } else {
    img->color_type = 0;
    img->red = img->grn = img->blu = 0;
  }
  try {
    img->data.assign(static_cast<size_t>(size), 0);
  } catch (const std::bad_alloc&) {
    MESS_print(MESS_WARN, "Unable to allocate data buffer.\n");
    IMG_free(img);
    return 0;
  }
  std::vector<png_bytep> rows(h.height);
  for (size_t y = 0; y < rows.size(); ++y) rows[y] = img->data.data() + y * h.rowbytes;
  if (!read_rows(r.png(), r.info(), rows.data())) {
    IMG_free(img);
    return 0;
  }
  if (rgba && h.bit_depth == 8) {
    // R, G, B, A becomes R, R, G, B: the masks pick red, green and blue out
    // of the big-endian 32-bit value.
    for (png_bytep row : rows)
      for (png_uint_32 x = 0; x < h.width; ++x) {
        uint8_t* p = row + 4 * x;
        p[3] = p[2];
        p[2] = p[1];
        p[1] = p[0];
      }
  }
  return 1;
}
