// McIDAS AREA reader: ordinary AREA files of either byte order with 1-, 2-
// or 4-byte elements, and the sync-framed broadcast stream whose lines are
// nibble-coded differences. Every size and offset taken from the directory
// is checked in 64-bit arithmetic before anything is allocated or read.
#include "sat/sat_read.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "base/date.h"
#include "base/files.h"
#include "base/mess.h"
#include "base/resrc.h"
#include "base/string.h"
#include "base/tools.h"
#include "image/img_tool.h"
#include "sat/sat_tran.h"

namespace {

constexpr size_t kBufferSize = 20000;
constexpr int64_t kDirBytes = 256;
constexpr int64_t kMaxSide = 100000;         // lines or elements
constexpr int64_t kStreamLineMax = 5000;     // elements of one stream line
constexpr int64_t kLargeRaster = 64 << 20;   // rasters above this need data to back them
constexpr int64_t kMappedRaster = 1 << 20;   // rasters from this size are mapped, not read
constexpr int kSyncAttempts = 1024;
constexpr uint8_t kSync[8] = {0x00, 0xff, 0x00, 0xff, 0x00, 0xff, 0x00, 0xff};
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

int bit_shift = 0;

// Buffered forward reader over one open file: the byte, word, nibble and
// sync readers of the stream form and bulk reads for ordinary files.
class AreaInput {
 public:
  explicit AreaInput(FILE* file) : file_(file), buf_(kBufferSize) {
    struct stat st;
    if (fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode)) {
      size_ = st.st_size;
      seekable_ = fseeko(file, 0, SEEK_SET) == 0;
    }
    if (!seekable_) {
      off_t pos = ftello(file);
      base_ = pos > 0 ? pos : 0;
      start_ = base_;
    }
    clearerr(file);
  }

  int64_t start() const { return start_; }
  int64_t size() const { return size_; }  // -1 when unknown
  int64_t tell() const { return base_ + int64_t(index_); }

  int get_byte() {
    if (index_ >= count_ && !refill()) return -1;
    return buf_[index_++];
  }

  // Big-endian 32-bit word; false at the end of the data.
  bool get_be32(uint32_t* word) {
    uint32_t w = 0;
    for (int i = 0; i < 4; ++i) {
      int b = get_byte();
      if (b < 0) return false;
      w = w << 8 | uint32_t(b);
    }
    *word = w;
    return true;
  }

  bool get_be16(uint32_t* value) {
    int hi = get_byte();
    int lo = hi < 0 ? -1 : get_byte();
    if (lo < 0) return false;
    *value = uint32_t(hi << 8 | lo);
    return true;
  }

  void reset_nibbles() {
    low_nibble_ = false;
    nibble_bytes_ = 0;
  }
  int64_t nibble_bytes() const { return nibble_bytes_; }

  // High nibble of a byte first; the byte is consumed after its low nibble.
  int get_nibble() {
    if (index_ >= count_) {
      low_nibble_ = false;
      if (!refill()) return -1;
    }
    uint8_t b = buf_[index_];
    if (!low_nibble_) {
      low_nibble_ = true;
      return b >> 4;
    }
    low_nibble_ = false;
    ++index_;
    ++nibble_bytes_;
    return b & 0x0f;
  }

  // Looks for 00 FF 00 FF 00 FF 00 FF. 1 found, -1 end of data, 0 after
  // too many attempts.
  int get_sync() {
    low_nibble_ = false;
    for (int attempt = 0; attempt < kSyncAttempts; ++attempt) {
      int b = get_byte();
      if (b < 0) return -1;
      if (b != 0) continue;
      int matched = 1;
      while (matched < 8) {
        b = get_byte();
        if (b < 0) return -1;
        if (b != kSync[matched]) break;
        ++matched;
      }
      if (matched == 8) return 1;
    }
    return 0;
  }

  // Reads up to n bytes; returns how many were read.
  size_t read(uint8_t* dst, size_t n) {
    size_t done = 0;
    while (done < n) {
      if (index_ >= count_) {
        size_t left = n - done;
        if (left >= buf_.size()) {
          // Large reads go straight into the destination.
          base_ += int64_t(count_);
          count_ = index_ = 0;
          size_t got = fread(dst + done, 1, left, file_);
          base_ += int64_t(got);
          return done + got;
        }
        if (!refill()) break;
      }
      size_t take = std::min(n - done, count_ - index_);
      memcpy(dst + done, buf_.data() + index_, take);
      index_ += take;
      done += take;
    }
    return done;
  }

  // Skips up to n bytes forward; stops at the end of the data.
  int64_t skip(int64_t n) {
    int64_t done = 0;
    while (done < n) {
      if (index_ >= count_ && !refill()) break;
      int64_t take = std::min<int64_t>(n - done, int64_t(count_ - index_));
      index_ += size_t(take);
      done += take;
    }
    return done;
  }

  // Moves to an absolute file offset. Without seeking only forward moves
  // (and moves back within the buffer) are possible.
  bool seek(int64_t pos) {
    if (pos >= base_ && pos <= base_ + int64_t(count_)) {
      index_ = size_t(pos - base_);
      return true;
    }
    if (seekable_) {
      if (fseeko(file_, off_t(pos), SEEK_SET) != 0) return false;
      clearerr(file_);
      base_ = pos;
      count_ = index_ = 0;
      return true;
    }
    if (pos < tell()) return false;
    const int64_t need = pos - tell();
    return skip(need) == need;
  }

 private:
  bool refill() {
    base_ += int64_t(count_);
    count_ = fread(buf_.data(), 1, buf_.size(), file_);
    index_ = 0;
    return count_ > 0;
  }

  FILE* file_;
  std::vector<uint8_t> buf_;
  size_t count_ = 0;
  size_t index_ = 0;
  int64_t base_ = 0;  // file offset of buf_[0]
  int64_t start_ = 0;
  int64_t size_ = -1;
  bool seekable_ = false;
  bool low_nibble_ = false;
  int64_t nibble_bytes_ = 0;
};

enum class Form { kBig, kLittle, kStream };

uint32_t load32(const uint8_t* p, bool big) { return big ? get_be32(p) : get_le32(p); }

bool is_text_word(int i) { return (i >= 24 && i <= 31) || i == 51 || i == 52; }

void decode_directory(const uint8_t* raw, bool big, MC_area_dir* dir) {
  uint32_t words[64];
  for (int i = 0; i < 64; ++i) {
    if (is_text_word(i))
      memcpy(&words[i], raw + 4 * i, 4);
    else
      words[i] = load32(raw + 4 * i, big);
  }
  memcpy(dir, words, sizeof(words));
}

// Decodes a navigation block: word 0 and, for 512-byte blocks, the 32-byte
// memo stay as text; the other words come in the file's byte order.
template <class Block>
std::unique_ptr<Block> decode_nav(const uint8_t* raw, bool big) {
  auto block = std::make_unique<Block>();
  static_assert(sizeof(Block) % 4 == 0);
  std::vector<uint32_t> words(sizeof(Block) / 4);
  size_t nwords = words.size();
  size_t text_from = nwords == 128 ? 120 : nwords;
  for (size_t i = 0; i < nwords; ++i) {
    if (i == 0 || i >= text_from)
      memcpy(&words[i], raw + 4 * i, 4);
    else
      words[i] = load32(raw + 4 * i, big);
  }
  memcpy(block.get(), words.data(), sizeof(Block));
  return block;
}

std::string printable(const char* text, size_t n) {
  std::string s;
  for (size_t i = 0; i < n && text[i]; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    s += (c >= 0x20 && c < 0x7f) ? char(c) : '?';
  }
  return s;
}

// Navigation types in the order they are tested; "PS" needs two characters.
struct NavKind {
  const char* name;
  size_t match;
  size_t bytes;
};
constexpr NavKind kNavKinds[] = {
    {"GOES", 4, 512}, {"GVAR", 4, 2560}, {"PS", 2, 512},   {"MOLL", 4, 512}, {"MSAT", 4, 512},
    {"RECT", 4, 512}, {"MERC", 4, 512},  {"LAMB", 4, 512}, {"TANC", 4, 512},
};

void store_nav(const NavKind& kind, const uint8_t* raw, bool big, MC_area* area) {
  std::string t = kind.name;
  if (t == "GOES")
    area->navg = decode_nav<MC_nav_goes>(raw, big);
  else if (t == "GVAR")
    area->navgv = decode_nav<MC_nav_gvar>(raw, big);
  else if (t == "PS" || t == "MSAT")
    area->navps = decode_nav<MC_nav_ps>(raw, big);
  else if (t == "TANC")
    area->navtanc = decode_nav<MC_nav_tanc>(raw, big);
  else
    area->nav = decode_nav<MC_nav>(raw, big);
  memcpy(area->type, kind.name, strlen(kind.name) + 1);
}

// An element value brought to 8 bits: shifted left by the bit shift, then
// its top byte kept.
inline uint8_t to8(uint64_t value, int value_bits) {
  return uint8_t(((value << bit_shift) >> (value_bits - 8)) & 0xff);
}

void decode_row(const uint8_t* src, int64_t n, int zsiz, int64_t step, bool big, uint8_t* dst) {
  for (int64_t i = 0; i < n; ++i, src += step) {
    switch (zsiz) {
      case 1: dst[i] = to8(src[0], 8); break;
      case 2: dst[i] = to8(big ? get_be16(src) : get_le16(src), 16); break;
      default: dst[i] = to8(big ? get_be32(src) : get_le32(src), 32); break;
    }
  }
}

// Ordinary AREA lines: optional prefix, then per element `bands` values of
// `zsiz` bytes of which the first band is kept. Returns the complete rows read.
int64_t read_lines(AreaInput& in, const MC_area_dir& d, bool big, std::vector<uint8_t>& image) {
  const int64_t esiz = d.esiz, lsiz = d.lsiz, zsiz = d.zsiz;
  const int64_t bands = d.bands ? d.bands : 1;
  const int64_t prefix = d.yzprefix;
  if (zsiz == 1 && bands == 1 && prefix == 0) {
    size_t got = in.read(image.data(), image.size());
    if (bit_shift) {
      for (size_t i = 0; i < got; ++i) image[i] = uint8_t(uint32_t(image[i]) << bit_shift);
    }
    return int64_t(got) / esiz;
  }
  const int64_t step = zsiz * bands;
  const int64_t stride = prefix + esiz * step;
  std::vector<uint8_t> line(size_t(std::min<int64_t>(stride, esiz * step)));
  for (int64_t r = 0; r < lsiz; ++r) {
    if (in.skip(prefix) < prefix) return r;
    size_t got = in.read(line.data(), line.size());
    int64_t n = std::min<int64_t>(esiz, int64_t(got) / step);
    decode_row(line.data(), n, int(zsiz), step, big, image.data() + r * esiz);
    if (int64_t(got) < int64_t(line.size())) return r;
  }
  return lsiz;
}

// Decodes one nibble-coded, difference-compressed line of `count` bytes.
void decode_stream_line(AreaInput& in, int64_t count, int64_t esiz, uint8_t* row) {
  in.reset_nibbles();
  int64_t e = 0;
  uint8_t v = 0;
  auto store = [&](int times) {
    for (int k = 0; k < times && e < esiz; ++k) row[e++] = v;
  };
  while (in.nibble_bytes() < count) {
    int nib = in.get_nibble();
    if (nib < 0 || e >= esiz) break;
    if (nib == 0) {
      int hi = in.get_nibble();
      int lo = hi < 0 ? -1 : in.get_nibble();
      if (lo < 0) break;
      v = uint8_t(hi << 4 | lo);
      store(1);
    } else if (nib <= 12) {
      // 1..12: -6, +6, -5, +5, ..., -1, +1
      int magnitude = 6 - (nib - 1) / 2;
      v = uint8_t(nib % 2 ? v - magnitude : v + magnitude);
      store(1);
    } else {
      store(nib - 12);  // 13, 14, 15: one, two, three more
    }
  }
}

// Stream form lines, each behind a sync pattern and a 32-bit line number
// counted from 1. Returns the rows up to the last one that carried data.
int64_t read_stream_lines(AreaInput& in, const MC_area_dir& d, std::vector<uint8_t>& image) {
  const int64_t esiz = d.esiz, lsiz = d.lsiz;
  int64_t r = 0, line_no = 0, delivered = 0;
  while (r < lsiz) {
    const int64_t prev = line_no;
    bool found = in.get_sync() == 1;
    int b = found ? in.get_byte() : -1;
    if (b > 0) {
      found = in.get_sync() == 1;
      b = found ? in.get_byte() : -1;
    }
    uint32_t number = uint32_t(b);
    for (int i = 0; i < 3 && b >= 0; ++i) {
      b = in.get_byte();
      number = number << 8 | uint32_t(b);
    }
    if (!found || b < 0) break;  // the stream has ended: the remaining rows stay zero
    int64_t l = number;
    if ((prev > 0 && l > prev + 10) || l < prev || l > lsiz) l = prev;
    line_no = l;
    in.skip(d.yzprefix);
    for (int64_t p = prev; p < line_no - 1 && r < lsiz; ++p) ++r;  // missing lines stay zero
    if (r >= lsiz) break;
    uint32_t code = 0, count = 0;
    if (!in.get_be16(&code) || !in.get_be16(&count)) break;
    uint8_t* row = image.data() + r * esiz;
    decode_stream_line(in, count, esiz, row);
    if (code == 6) {
      for (int64_t i = 0; i < esiz; ++i) row[i] = uint8_t(row[i] * 4);
    }
    if (bit_shift) {
      for (int64_t i = 0; i < esiz; ++i) row[i] = uint8_t(uint32_t(row[i]) << bit_shift);
    }
    delivered = ++r;
  }
  return delivered;
}

bool contains_png(AreaInput& in, int64_t from) {
  std::vector<uint8_t> head(4096);
  if (!in.seek(from)) return false;
  size_t got = in.read(head.data(), head.size());
  auto end = head.begin() + long(got);
  return std::search(head.begin(), end, std::begin(kPngSignature), std::end(kPngSignature)) != end;
}

}  // namespace

int SAT_set_bit_shift(int n) {
  bit_shift = std::clamp(n, 0, 31);
  return 0;
}

int SAT_read_AREA(FILE* file, MC_area* area, const char* name) {
  if (!file || !area) return -1;
  // Messages name the file when there is a name.
  const std::string at = name && *name ? std::string(" in ") + name : "";
  *area = MC_area{};
  AreaInput in(file);

  uint8_t head[8];
  if (in.read(head, 8) < 8) {
    MESS_print(MESS_ERROR, "SAT_read_AREA: File too short for an AREA directory%s\n", at.c_str());
    return -1;
  }
  Form form = get_be32(head + 4) == 4 ? Form::kBig : get_le32(head + 4) == 4 ? Form::kLittle : Form::kStream;
  const bool big = form != Form::kLittle;
  const bool stream = form == Form::kStream;
  in.seek(in.start());
  if (stream && in.get_sync() != 1) {
    MESS_print(MESS_ERROR, "SAT_read_AREA: Not an AREA file (no directory, no stream sync)%s\n", at.c_str());
    return -1;
  }

  uint8_t raw_dir[kDirBytes];
  if (in.read(raw_dir, kDirBytes) < size_t(kDirBytes)) {
    MESS_print(MESS_ERROR, "SAT_read_AREA: Truncated directory%s\n", at.c_str());
    return -1;
  }
  auto dir = std::make_unique<MC_area_dir>();
  decode_directory(raw_dir, big, dir.get());
  const MC_area_dir& d = *dir;

  // Sizes first: nothing below may depend on an unchecked size.
  const int64_t esiz = d.esiz, lsiz = d.lsiz;
  if (esiz < 1 || esiz > kMaxSide || lsiz < 1 || lsiz > kMaxSide) {
    MESS_print(MESS_ERROR, "SAT_read_AREA: Invalid image parameters%s\n", at.c_str());
    return -1;
  }
  const int64_t raster = esiz * lsiz;
  int64_t data_bytes = raster;  // bytes of line data the directory promises
  if (stream) {
    if (esiz > kStreamLineMax) {
      MESS_print(MESS_ERROR, "SAT_read_AREA: Stream lines of %lld elements exceed %lld%s\n",
                 (long long)esiz, (long long)kStreamLineMax, at.c_str());
      return -1;
    }
  } else {
    if (d.zsiz != 1 && d.zsiz != 2 && d.zsiz != 4) {
      MESS_print(MESS_ERROR, "SAT_read_AREA: Unsupported element size %u%s\n", d.zsiz, at.c_str());
      return -1;
    }
    const int64_t bands = d.bands ? d.bands : 1;
    if (bands > 64) {
      MESS_print(MESS_ERROR, "SAT_read_AREA: Invalid number of bands %u%s\n", d.bands, at.c_str());
      return -1;
    }
    data_bytes = lsiz * (int64_t(d.yzprefix) + esiz * int64_t(d.zsiz) * bands);
  }
  if (raster > INT32_MAX || data_bytes > int64_t(UINT32_MAX)) {
    MESS_print(MESS_ERROR, "SAT_read_AREA: Image of %lld x %lld elements is too large%s\n",
               (long long)esiz, (long long)lsiz, at.c_str());
    return -1;
  }
  if (d.navkey < kDirBytes) {
    MESS_print(MESS_ERROR, "SAT_read_AREA: Data offset %u lies inside the directory%s\n", d.navkey, at.c_str());
    return -1;
  }

  if (stream && in.get_sync() != 1) {
    MESS_print(MESS_ERROR, "SAT_read_AREA: No sync before the navigation block%s\n", at.c_str());
    return -1;
  }
  int64_t nav_off = in.tell();
  if (!stream) {
    nav_off = d.navkey2 ? int64_t(d.navkey2) : kDirBytes;
    if (nav_off < kDirBytes) {
      MESS_print(MESS_ERROR, "SAT_read_AREA: Navigation offset %u lies inside the directory%s\n", d.navkey2, at.c_str());
      return -1;
    }
    if (in.size() >= 0 && nav_off + 4 > in.size()) {
      MESS_print(MESS_ERROR, "SAT_read_AREA: Navigation offset %lld lies outside the file%s\n",
                 (long long)nav_off, at.c_str());
      return -1;
    }
  }
  // Navigation block.
  if (!in.seek(nav_off)) {
    MESS_print(MESS_ERROR, "SAT_read_AREA: Cannot reach the navigation block%s\n", at.c_str());
    return -1;
  }
  std::vector<uint8_t> raw_nav(2560);
  if (in.read(raw_nav.data(), 4) < 4) {
    MESS_print(MESS_ERROR, "SAT_read_AREA: Truncated navigation block%s\n", at.c_str());
    return -1;
  }
  const NavKind* kind = nullptr;
  for (const NavKind& k : kNavKinds) {
    if (memcmp(raw_nav.data(), k.name, k.match) == 0) {
      kind = &k;
      break;
    }
  }
  if (kind) {
    if (in.read(raw_nav.data() + 4, kind->bytes - 4) < kind->bytes - 4) {
      MESS_print(MESS_ERROR, "SAT_read_AREA: Truncated %s navigation block%s\n", kind->name, at.c_str());
      return -1;
    }
    store_nav(*kind, raw_nav.data(), big, area);
  } else {
    MESS_print(MESS_WARN, "SAT_read_AREA: Unknown navigation type \"%s\": image not navigated%s\n",
               printable(reinterpret_cast<const char*>(raw_nav.data()), 4).c_str(), at.c_str());
  }

  // Line data.
  const int64_t data_off = stream ? nav_off + int64_t(d.navkey) - kDirBytes : int64_t(d.navkey);
  if (in.size() >= 0 && data_off > in.size()) {
    MESS_print(MESS_ERROR, "SAT_read_AREA: Data offset %lld lies outside the file (%lld bytes)%s\n",
               (long long)data_off, (long long)in.size(), at.c_str());
    *area = MC_area{};
    return -1;
  }
  if (in.size() >= 0 && raster > kLargeRaster && raster > 100 * (in.size() - data_off)) {
    MESS_print(MESS_ERROR,
               "SAT_read_AREA: File of %lld bytes is far too short for its %lld x %lld image%s\n",
               (long long)in.size(), (long long)esiz, (long long)lsiz, at.c_str());
    *area = MC_area{};
    return -1;
  }
  if (!stream && in.size() >= 0 && contains_png(in, data_off)) {
    MESS_print(MESS_ERROR, "SAT_read_AREA: Image lines are a PNG stream, not raw AREA lines%s\n", at.c_str());
    *area = MC_area{};
    return -1;
  }
  if (!in.seek(data_off)) {
    MESS_print(MESS_ERROR, "SAT_read_AREA: Cannot reach the image data at %lld%s\n", (long long)data_off, at.c_str());
    *area = MC_area{};
    return -1;
  }
  // A raster of plain one-byte lines that the file holds whole is mapped
  // instead of read: no copy and no fresh memory to fault in. Small ones
  // are read, as mapping them saves nothing.
  if (!stream && raster >= kMappedRaster && d.zsiz == 1 && (d.bands == 0 || d.bands == 1) && d.yzprefix == 0 &&
      bit_shift == 0 && in.size() >= data_off + raster) {
    area->mapped = IMG_map_file(fileno(file), data_off, size_t(raster), name);
    if (area->mapped) {
      area->dir = std::move(dir);
      return 0;
    }
  }
  area->image.assign(size_t(raster), 0);
  int64_t rows = stream ? read_stream_lines(in, d, area->image) : read_lines(in, d, big, area->image);
  if (rows < lsiz) {
    MESS_print(MESS_WARN, "SAT_read_AREA: File ends early: %lld of %lld lines read, the rest set to 0%s\n",
               (long long)rows, (long long)lsiz, at.c_str());
  }
  area->dir = std::move(dir);
  return 0;
}

int SAT_read_area_file(const char* filename, IMG_report* image) {
  if (!filename || !image) return 0;
  MC_area area;
  {
    FILE_handle file(FILE_open(filename, "r"));
    if (!file) {
      MESS_print(MESS_WARN, "SAT_read_file: Unable to open file:%s\n", filename);
      return 0;
    }
    if (SAT_read_AREA(file.get(), &area, filename) != 0) return 0;
  }
  const MC_area_dir& d = *area.dir;
  IMG_free(image);
  IMG_init(image);
  image->source = 51;
  image->width = int(d.esiz);
  image->height = int(d.lsiz);
  image->bytes_line = int(d.esiz);
  image->depth = 8;
  image->bits_pixel = 8;
  image->byte_order = 1;
  image->xres = float(d.eres);
  image->yres = float(d.lres);
  image->xoff = float(d.ecor);
  // The upper-left line is the full-resolution scan line for every
  // navigation type; the "GOES" start-scan word is not subtracted.
  image->yoff = float(d.lcor);
  image->data = std::move(area.image);
  image->mapped = std::move(area.mapped);

  Date& date = image->date;
  DATE_init(&date);
  int year = int(d.ndate / 1000);
  if (year < 50) year += 2000;
  else if (year < 200) year += 1900;
  date.year = year;
  date.jday = int(d.ndate % 1000);
  DATE_julian_monday(date.year, date.jday, &date.month, &date.day);
  date.hour = int(d.ntime / 10000);
  date.min = int((d.ntime / 100) % 100);
  date.sec = int(d.ntime % 100);
  str_copy(image->info, std::string(d.comments, strnlen(d.comments, sizeof(d.comments))).c_str(), 33);
  DATE_make_label(&date, image->datim);

  const char* output = RES_get("output");
  if (output && stricmp(output, "date") == 0) {
    MESS_print(MESS_PRINT, "%s\n", image->datim);
    return 0;
  }
  if (output && stricmp(output, "seq") == 0) {
    Date copy = date;
    char seq[DATE_SEQ_SIZE];
    DATE_make_seq(&copy, seq);
    MESS_print(MESS_PRINT, "%s\n", seq);
    return 0;
  }
  if (output && stricmp(output, "file") == 0) {
    FILE_save_name_conv();
    const char* conv = RES_get("out_file");
    if (conv && *conv) FILE_set_name(conv);
    char name[512] = "";
    FILE_set_date(&date, name);
    MESS_print(MESS_PRINT, "%s\n", name);
    FILE_restore_name_conv();
    return 0;
  }

  MESS_print(MESS_OUT2, "Date: %s\n", image->datim);
  MESS_print(MESS_OUT2, "Size: %dx%d\n", int(d.esiz), int(d.lsiz));
  MESS_print(MESS_OUT3, "Resolution: %dx%d\n", int(d.eres), int(d.lres));
  MESS_print(MESS_OUT3, "Correction: %dx%d\n", d.ecor, d.lcor);
  MESS_print(MESS_OUT3, "Bands: %x\n", d.filtmap);
  MESS_print(MESS_OUT3, "Source type: %s\n", printable(d.stype, 4).c_str());
  MESS_print(MESS_OUT3, "Calibration type: %s\n", printable(d.ctype, 4).c_str());
  MESS_print(MESS_OUT3, "Navigation type: %s\n", area.type);
  MESS_print(MESS_OUT2, "Comments: %s\n", printable(d.comments, 32).c_str());

  AREA_init(&area);
  AREA_calc_domain(image, &area);
  return 1;
}
