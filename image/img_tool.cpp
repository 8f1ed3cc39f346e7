// Image record life cycle and the native image file.
#include "image/img_tool.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <sstream>
#include <string>
#include <thread>

#include "base/atomic_file.h"
#include "base/date.h"
#include "base/mess.h"
#include "base/reader_io.h"
#include "base/string.h"
#include "base/tools.h"
#include "geo/region.h"

namespace {

// Pixels are compressed in pieces of this many bytes, and each piece is its own zlib stream.
// Compressed input is also read in chunks of this size. For example, a 1000x1000 image gives 100
// streams.
constexpr size_t kPiece = 10000;   // bytes of one compressed piece / one input read
// The compressed form of a 10000-byte piece must fit here in one deflate call. zlib grows data
// that will not compress by only a few bytes, so 12000 leaves room.
constexpr size_t kOutBuf = 12000;  // inflate/deflate output buffer
constexpr int kMaxSide = 100000;   // pixels per row or rows of a native image
// Keeps width times height within the range of an int.
constexpr int64_t kMaxPixels = INT_MAX;
constexpr size_t kMaxHeaderLine = 1024;

// IMG_set_zor_wait sets these two values. inflate_pieces uses them when a read finds no new
// compressed bytes.
int g_retries = 10;
float g_wait_s = 1.0f;

struct FileCloser {
  void operator()(FILE* f) const {
    if (f) fclose(f);
  }
};
using File = std::unique_ptr<FILE, FileCloser>;

// An inflate or deflate stream ended on every path.
class ZStream {
 public:
  explicit ZStream(bool deflating) : deflating_(deflating) {}
  ~ZStream() { end(); }
  ZStream(const ZStream&) = delete;
  ZStream& operator=(const ZStream&) = delete;
  // Any stream still open is ended first. This lets one object run many streams in a row, one per
  // piece.
  bool begin() {
    end();
    zs_ = z_stream{};
    // open_ is true only when zlib's init returned Z_OK, so end() never frees a stream that failed
    // to start.
    open_ = (deflating_ ? deflateInit(&zs_, Z_DEFAULT_COMPRESSION) : inflateInit(&zs_)) == Z_OK;
    return open_;
  }
  void end() {
    // end() may be called any number of times; both the destructor and begin() rely on this.
    if (!open_) return;
    if (deflating_)
      deflateEnd(&zs_);
    else
      inflateEnd(&zs_);
    open_ = false;
  }
  bool is_open() const { return open_; }
  z_stream* get() { return &zs_; }

 private:
  z_stream zs_{};
  bool deflating_;
  bool open_ = false;
};

// One header line: everything up to the newline, which is consumed; at most
// `max` characters are kept. False at end of file before any character.
bool header_line(FILE* f, std::string& out, size_t max = kMaxHeaderLine) {
  out.clear();
  int c;
  bool any = false;
  while ((c = fgetc(f)) != EOF) {
    any = true;
    // An empty line still counts as read, so a blank header field does not look like end of file.
    if (c == '\n') return true;
    // Characters past `max` are still read and dropped. The next call then starts at the next
    // line.
    if (out.size() < max) out.push_back(static_cast<char>(c));
  }
  // A last line with no newline is still returned as a line.
  return any;
}

// The colon-separated values after a projection word ("PS:-105.0" ...),
// as many as convert in order.
int word_values(const std::string& word, float* vals, int max) {
  int n = 0;
  // Values start after the first colon. For example, "PS:-105.0" gives vals[0] = -105 and n = 1.
  size_t pos = word.find(':');
  while (pos != std::string::npos && n < max) {
    const size_t next = word.find(':', pos + 1);
    // For the last field, the length npos takes the rest of the word.
    const std::string field = word.substr(pos + 1, next == std::string::npos ? next : next - pos - 1);
    // Stops at the first field that does not convert; the values before it are kept and counted.
    if (!str_to_float(field, &vals[n])) break;
    ++n;
    pos = next;
  }
  return n;
}

// Line 4 of the classic header: "width height" or a projection word and
// "clat clon dx dy nx ny".
bool decode_geometry(const std::string& line, Domain* d, int* width, int* height) {
  std::istringstream in(line);
  std::string a, b;
  in >> a >> b;
  int w, h;
  // The plain "width height" form applies only when the first word has nothing but signs and
  // digits. Any other first word is tried as a projection word. For example, "640 480" sets
  // 640x480 and leaves proj as it was.
  if (str_to_int(a, &w) && str_to_int(b, &h) && a.find_first_not_of("+-0123456789") == std::string::npos) {
    *width = w;
    *height = h;
    d->nx = w;
    d->ny = h;
    return true;
  }
  // Reads the line again from its start: the projection word, then the six numbers.
  std::istringstream rest(line);
  std::string word;
  rest >> word;
  float clat, clon, dx, dy;
  int nx, ny;
  // A missing or bad number fails before anything in the domain is changed.
  if (!(rest >> clat >> clon >> dx >> dy >> nx >> ny)) return false;
  float v[5];
  // rfind(x, 0) == 0 is a prefix test, so "SAT:..." from IMG_write matches "SA" below.
  if (word.rfind("LL", 0) == 0) {
    d->proj = DOM_LATLON;
  } else if (word.rfind("ME", 0) == 0) {
    d->proj = DOM_MERC;
  } else if (word.rfind("PS", 0) == 0) {
    d->proj = DOM_PSTEREO;
    if (word_values(word, v, 1) == 1) d->plon = v[0];
  } else if (word.rfind("LC", 0) == 0) {
    d->proj = DOM_LAMB;
    const int n = word_values(word, v, 5);
    // Five values give plat, plon and three parameters. One to four values give only plon, taken
    // from the first. For example, "LC:-95" sets plon to -95.
    if (n == 5) {
      d->plat = v[0];
      d->plon = v[1];
      for (int i = 0; i < 3; ++i) d->param[i] = v[2 + i];
    } else if (n >= 1) {
      d->plon = v[0];
    }
  } else if (word.rfind("SA", 0) == 0) {
    d->proj = DOM_SAT;
    // Each value that converts fills the next field in order, so "SA:0:-75" sets only plat and
    // plon.
    const int n = word_values(word, v, 5);
    if (n >= 1) d->plat = v[0];
    if (n >= 2) d->plon = v[1];
    if (n >= 3) d->param[0] = v[2];
    if (n >= 4) d->param[1] = v[3];
    if (n >= 5) d->param[2] = v[4];
  } else {
    return false;
  }
  d->clat = clat;
  d->clon = clon;
  d->dx = dx;
  d->dy = dy;
  d->nx = nx;
  d->ny = ny;
  *width = nx;
  *height = ny;
  return true;
}

// Reads and discards, at most 256 bytes at a time. Returns false if the file ends first.
bool skip_bytes(FILE* f, size_t n) {
  uint8_t buf[256];
  while (n > 0) {
    const size_t k = fread(buf, 1, std::min(n, sizeof buf), f);
    if (k == 0) return false;
    n -= k;
  }
  return true;
}

// The directory part of a path, with its trailing "/", or "".
std::string dir_of(const std::string& path) {
  // For example, "/data/a.zor" gives "/data/" and "a.zor" gives "".
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Inflates back-to-back zlib streams into `out`, waiting for a file that is
// still being written. Stops at the first decoding error; what was produced
// is kept.
void inflate_pieces(FILE* f, uint8_t* out, size_t expected) {
  std::vector<uint8_t> in(kPiece), buf(kOutBuf);
  ZStream zs(false);
  size_t in_len = 0, in_pos = 0, produced = 0;
  int retries = 0;
  // Output past `expected` is never copied, so `out` needs room for exactly `expected` bytes.
  while (produced < expected) {
    if (in_pos >= in_len) {
      in_len = fread(in.data(), 1, kPiece, f);
      in_pos = 0;
      // Clearing the end-of-file flag lets a later fread see bytes that a writer added since.
      if (in_len == 0) clearerr(f);
    }
    if (in_pos < in_len) {
      // A new stream is started for the first piece and after each Z_STREAM_END, matching the
      // independent pieces that write_compressed produces.
      if (!zs.is_open() && !zs.begin()) break;
      z_stream* z = zs.get();
      z->next_in = in.data() + in_pos;
      z->avail_in = static_cast<uInt>(in_len - in_pos);
      z->next_out = buf.data();
      z->avail_out = static_cast<uInt>(kOutBuf);
      const int r = inflate(z, Z_PARTIAL_FLUSH);
      const size_t got = kOutBuf - z->avail_out;
      MESS_print(MESS_DEBUG, "Inflate+ %d = %d %d = %d %d - %d %d\n", r, static_cast<int>(z->avail_in),
                 static_cast<int>(z->total_in), static_cast<int>(z->avail_out),
                 static_cast<int>(z->total_out), static_cast<int>(produced + got),
                 static_cast<int>(expected));
      // A stream asking for a dictionary cannot go on either.
      if (r < 0 || r == Z_NEED_DICT) break;
      // Extra output from the last piece is dropped once the buffer is full.
      const size_t used = std::min(got, expected - produced);
      memcpy(out + produced, buf.data(), used);
      produced += used;
      const size_t consumed = (in_len - in_pos) - z->avail_in;
      in_pos += consumed;
      if (r == Z_STREAM_END) zs.end();
      // With neither input used nor output made, nothing more can be decoded; this stops the loop
      // from spinning.
      if (consumed == 0 && got == 0) break;
    } else {
      // Reached only when a read returned nothing. The count covers the whole call and is not
      // reset after later reads succeed, so the defaults wait at most about 10 seconds in total.
      if (retries >= g_retries) break;
      std::this_thread::sleep_for(std::chrono::duration<double>(g_wait_s));
      ++retries;
    }
  }
}

// These are the projections IMG_write has a header form for. DOM_MISSING writes the plain "width
// height" line.
bool writable_projection(int proj) {
  return proj == DOM_MISSING || proj == DOM_PSTEREO || proj == DOM_LATLON || proj == DOM_MERC ||
         proj == DOM_LAMB || proj == DOM_SAT;
}

// The header text with every line break turned into a blank, so that one
// field stays one line.
std::string one_line(const char* text, size_t max) {
  // strnlen stops at the array's size even without a terminator. Blanking line breaks keeps the
  // line count that IMG_read_zor expects, since it reads datim and info as one line each.
  std::string s(text, strnlen(text, max));
  for (char& c : s)
    if (c == '\n' || c == '\r') c = ' ';
  return s;
}

// The image as one byte per pixel, `width` pixels per row; false (with a
// message) when its layout cannot be converted.
// The byte stored for a 15/16-bit pixel (the depth of such displays): the
// colour index when the image has a colour table, else the grey level of
// its colour (the mean of red, green and blue, as for 32-bit pixels), or
// the top 8 bits of a grey value without masks.
uint8_t byte_of_16(const IMG_report* im, const uint8_t* p, bool msb) {
  // byte_order picks which byte is high. For example, bytes 0x12 0x34 give 0x1234 when msb, else
  // 0x3412.
  const uint32_t v = msb ? uint32_t(p[0]) << 8 | p[1] : uint32_t(p[1]) << 8 | p[0];
  // Only entries present both in the count and in the vector are used, so colors[v] stays in
  // range.
  const size_t ncol = std::min(im->colors.size(), static_cast<size_t>(std::max(im->num_colors, 0)));
  if (im->color_type == 1 && ncol > 0) {
    // Values under 256 are taken as the colour index itself.
    if (v < 256) return static_cast<uint8_t>(v);
    const IMG_color c = v < ncol ? im->colors[v] : IMG_color{};
    // For example, red 1.0, green 0.5, blue 0.0 gives a mean of 0.5, stored as 127. An index past
    // the table gives black (0).
    return static_cast<uint8_t>(std::clamp((c.r + c.g + c.b) / 3.0f, 0.0f, 1.0f) * 255.0f);
  }
  if (im->red | im->grn | im->blu)
    return static_cast<uint8_t>((channel_8bit(v, im->red) + channel_8bit(v, im->grn) + channel_8bit(v, im->blu)) / 3);
  // With no masks, the high byte is kept: 0x1234 gives 0x12.
  return static_cast<uint8_t>(v >> 8);
}

bool to_bytes(const IMG_report* im, std::vector<uint8_t>& out) {
  const int64_t w = im->width, h = im->height, bl = im->bytes_line;
  int bpp;  // storage bits per pixel
  // 32 storage bits take precedence over depth. Depth 15 is accepted only when stored in 16 bits.
  if (im->bits_pixel == 32)
    bpp = 32;
  else if (im->depth == 24 || im->depth == 16 || im->depth == 8 || im->depth == 4 ||
           im->depth == 1)
    bpp = im->depth;
  else if (im->depth == 15 && im->bits_pixel == 16)
    bpp = 16;
  else {
    MESS_print(MESS_ERROR, "IMG_write: Unable to store images of depth %d\n", im->depth);
    return false;
  }
  // Each row must hold `w` pixels of `bpp` bits, and the buffer must hold `h` rows. For example,
  // width 100 at depth 4 needs at least 50 bytes per line.
  if (bl <= 0 || w * bpp > bl * 8 || static_cast<int64_t>(im->data.size()) < bl * h) {
    MESS_print(MESS_ERROR, "IMG_write: Image buffer does not match its size %dx%d\n", im->width,
               im->height);
    return false;
  }
  const bool msb = im->byte_order == 1;
  out.resize(static_cast<size_t>(w * h));
  uint8_t* o = out.data();
  for (int64_t j = 0; j < h; ++j) {
    const uint8_t* row = im->data.data() + j * bl;
    for (int64_t i = 0; i < w; ++i) {
      switch (bpp) {
        case 32: {
          const uint8_t* p = row + 4 * i;
          *o++ = static_cast<uint8_t>(msb ? (p[1] + p[2] + p[3]) / 3 : (p[0] + p[1] + p[2]) / 3);
          break;
        }
        // Only one byte of the three is kept: the last when msb, the first otherwise.
        case 24: *o++ = row[3 * i + (msb ? 2 : 0)]; break;
        case 16: *o++ = byte_of_16(im, row + 2 * i, msb); break;
        case 8: *o++ = row[i]; break;
        // Even pixels take the high nibble and odd pixels the low one, giving values 0 to 15.
        case 4: *o++ = (i % 2 == 0) ? row[i / 2] >> 4 : row[i / 2] & 0x0f; break;
        // One-bit pixels are taken from the low bit up, giving 0 or 1. For example, pixel 10 is
        // bit 2 of byte 1.
        default: *o++ = (row[i / 8] >> (i % 8)) & 1; break;
      }
    }
  }
  return true;
}

bool write_compressed(FILE* f, const uint8_t* data, size_t size) {
  std::vector<uint8_t> out(kOutBuf);
  ZStream zs(true);
  for (size_t pos = 0; pos < size; pos += kPiece) {
    const size_t n = std::min(kPiece, size - pos);
    // A fresh stream per piece, so each piece can be inflated on its own.
    if (!zs.begin()) return false;
    z_stream* z = zs.get();
    z->next_in = const_cast<Bytef*>(data + pos);
    z->avail_in = static_cast<uInt>(n);
    z->next_out = out.data();
    z->avail_out = static_cast<uInt>(kOutBuf);
    const int r = deflate(z, Z_FINISH);
    MESS_print(MESS_DEBUG, "Deflate+ %d = %d %d = %d %d\n", r, static_cast<int>(z->avail_in),
               static_cast<int>(z->total_in), static_cast<int>(z->avail_out),
               static_cast<int>(z->total_out));
    // Z_FINISH must complete in one call within kOutBuf; anything else fails the write.
    if (r != Z_STREAM_END) return false;
    // total_out belongs to this piece's stream alone, because the stream was started anew for it.
    if (fwrite(out.data(), 1, z->total_out, f) != z->total_out) return false;
    zs.end();
  }
  return true;
}

}  // namespace

int IMG_init(IMG_report* image) {
  image->source = 0;
  image->version = 0;
  image->type = 0;
  image->width = 0;
  image->height = 0;
  image->depth = 0;
  image->bits_pixel = 0;
  image->bytes_line = 0;
  image->num_colors = 0;
  image->datim[0] = '\0';
  image->info[0] = '\0';
  DATE_init(&image->date);
  DOM_init(&image->domain);
  image->crs.clear();
  // Records start out most significant byte first.
  image->byte_order = 1;
  image->trans_color = -1;
  // Swapping with an empty vector frees the capacity, which clear() would keep.
  std::vector<IMG_color>().swap(image->colors);
  std::vector<uint8_t>().swap(image->data);
  image->mapped.reset();
  return 0;
}

int IMG_free(IMG_report* image) {
  // Header fields are left as they are. Only the pixels, the mapping and the colour table go.
  std::vector<uint8_t>().swap(image->data);
  image->mapped.reset();
  std::vector<IMG_color>().swap(image->colors);
  image->num_colors = 0;
  return 0;
}

int IMG_copy(IMG_report* dest, const IMG_report* src) {
  // Self-copy is skipped. Assignment copies both vectors and shares the mapping pointer.
  if (dest != src) *dest = *src;
  return 0;
}

namespace {

// The live mappings, for the SIGBUS handler: a fixed table of address
// ranges that the handler can read without locks or allocation.
constexpr int kMapSlots = 32;
// Atomics let the signal handler read ranges without locks. begin 0 marks a slot the handler
// ignores; used marks a slot that is claimed.
struct MapSlot {
  std::atomic<uintptr_t> begin{0};
  std::atomic<uintptr_t> end{0};
  std::atomic<int> torn{0};
  std::atomic<int> used{0};
};
// At most 32 mappings exist at once. IMG_map_file returns null when every slot is taken.
MapSlot map_slots[kMapSlots];
struct sigaction previous_bus;

// A page of a mapped file that is no longer in the file: the rest of that
// mapping becomes zero pages and the access is tried again. Any other bus
// error goes to the handler that was there before, or ends the process as
// it would have.
void on_bus_error(int sig, siginfo_t* info, void* context) {
  const auto addr = reinterpret_cast<uintptr_t>(info->si_addr);
  const auto page = uintptr_t(sysconf(_SC_PAGESIZE));
  for (MapSlot& s : map_slots) {
    const uintptr_t b = s.begin.load(), e = s.end.load();
    if (b == 0 || addr < b || addr >= e) continue;
    // Example: with 4096-byte pages, a fault at b + 10000 remaps from b + 8192 to the end of the
    // mapping.
    const uintptr_t from = addr - addr % page;
    // MAP_FIXED puts zero pages over the file's pages in place. Returning then lets the faulting
    // access run again and read zeros.
    if (mmap(reinterpret_cast<void*>(from), e - from, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) ==
        MAP_FAILED)
      break;
    s.torn.store(1);
    return;
  }
  if ((previous_bus.sa_flags & SA_SIGINFO) && previous_bus.sa_sigaction) {
    previous_bus.sa_sigaction(sig, info, context);
  } else if (previous_bus.sa_handler != SIG_DFL && previous_bus.sa_handler != SIG_IGN) {
    previous_bus.sa_handler(sig);
  } else {
    // Restoring the default and raising again ends the process with SIGBUS, as it would have
    // without this handler.
    signal(SIGBUS, SIG_DFL);  // as if this handler had never been there
    raise(SIGBUS);
  }
}

void guard_bus_errors() {
  static std::once_flag once;
  // Installed once per process. The handler it replaces is saved in previous_bus for chaining.
  std::call_once(once, [] {
    struct sigaction act {};
    act.sa_sigaction = on_bus_error;
    act.sa_flags = SA_SIGINFO;
    sigemptyset(&act.sa_mask);
    sigaction(SIGBUS, &act, &previous_bus);
  });
}

int take_slot(uintptr_t begin, uintptr_t end) {
  for (int i = 0; i < kMapSlots; ++i) {
    int expected = 0;
    // The compare-exchange claims a slot for only one caller, even when two map at once.
    if (map_slots[i].used.compare_exchange_strong(expected, 1)) {
      map_slots[i].torn.store(0);
      map_slots[i].end.store(end);
      // begin is stored last, so the handler never matches a slot whose end is not yet set.
      map_slots[i].begin.store(begin);
      return i;
    }
  }
  return -1;
}

}  // namespace

IMG_mapping::~IMG_mapping() {
  if (slot < 0) return;  // borrowed: its owner keeps the pixels
  MapSlot& s = map_slots[slot];
  const bool was_torn = s.torn.load() != 0;
  // The range is cleared before munmap, so the handler stops matching addresses that are being
  // unmapped. used is freed last, so no new mapping takes the slot until then.
  s.begin.store(0);
  s.end.store(0);
  munmap(base, length);
  s.used.store(0);
  if (was_torn)
    MESS_print(MESS_WARN, "IMG_map_file: %s was shortened while it was being read: the pixels past its new end are 0\n",
               name.empty() ? "the image file" : name.c_str());
}

bool IMG_mapping::torn() const { return slot >= 0 && map_slots[slot].torn.load() != 0; }

std::shared_ptr<const IMG_mapping> IMG_borrow(const uint8_t* pixels, size_t size) {
  // Null base and slot -1, so the destructor unmaps nothing.
  return std::make_shared<const IMG_mapping>(nullptr, 0, pixels, size, -1, "");
}

const uint8_t* IMG_pixels(const IMG_report* image) {
  return image->mapped ? image->mapped->pixels : image->data.data();
}

size_t IMG_pixel_bytes(const IMG_report* image) {
  return image->mapped ? image->mapped->size : image->data.size();
}

int IMG_own(IMG_report* image) {
  if (!image->mapped) return 1;
  const IMG_mapping& m = *image->mapped;
  // If the record held the last reference, resetting it unmaps the file here.
  image->data.assign(m.pixels, m.pixels + m.size);
  image->mapped.reset();
  return 1;
}

std::shared_ptr<const IMG_mapping> IMG_map_file(int fd, int64_t offset, size_t size, const char* name) {
  const long page = sysconf(_SC_PAGESIZE);
  if (fd < 0 || offset < 0 || size == 0 || page <= 0) return nullptr;
  // mmap needs a page-aligned offset. For example, offset 5000 with 4096-byte pages maps from
  // 4096, with length size + 904, and the pixels start at base + 904.
  const int64_t start = offset - offset % page;
  const size_t length = size + size_t(offset - start);
  guard_bus_errors();
  void* base = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, off_t(start));
  if (base == MAP_FAILED) return nullptr;
  const auto b = reinterpret_cast<uintptr_t>(base);
  const int slot = take_slot(b, b + length);
  // Without a slot, a shortened file could not be guarded, so the mapping is dropped and null
  // returned.
  if (slot < 0) {
    munmap(base, length);
    return nullptr;
  }
  return std::make_shared<const IMG_mapping>(base, length, static_cast<const uint8_t*>(base) + (offset - start), size,
                                             slot, name ? name : "");
}

int IMG_print(uint32_t level, const IMG_report* im) {
  MESS_print(level, "Source: %d\n", im->source);
  MESS_print(level, "Version: %d\n", im->version);
  MESS_print(level, "Date: %s\n", im->datim);
  MESS_print(level, "Info: %s\n", im->info);
  MESS_print(level, "Type: %d\n", im->type);
  MESS_print(level, "Size: %dx%d\n", im->width, im->height);
  MESS_print(level, "Resolution: %.2fx%.2f\n", im->xres, im->yres);
  MESS_print(level, "Offset: %.2fx%.2f\n", im->xoff, im->yoff);
  MESS_print(level, "Depth: %d\n", im->depth);
  MESS_print(level, "Bits per pixel: %d\n", im->bits_pixel);
  MESS_print(level, "Bytes per line: %d\n", im->bytes_line);
  MESS_print(level, "Bytes order: %d\n", im->byte_order);
  MESS_print(level, "Number of colors: %d\n", im->num_colors);
  MESS_print(level, "Tranparent colors: %d\n", im->trans_color);
  DOM_print(level, &im->domain);
  return 0;
}

int IMG_read_zor(const char* name, IMG_report* image, int mode) {
  ReaderFile f = reader_open(name);
  if (!f) {
    MESS_print(MESS_ERROR, "Unable to open: %s\n", name ? name : "");
    return -1;
  }
  std::string line;
  bool got = header_line(f.get(), line);
  // One optional line starting with "** " may come before the magic word.
  if (got && line.rfind("** ", 0) == 0) got = header_line(f.get(), line);
  if (!got || line.rfind("ZORIMG", 0) != 0) {
    MESS_print(MESS_ERROR, "IMG_read_zor: Invalid image type\n");
    return -1;
  }
  // The letters after "ZORIMG": '4' domain read by DOM_decode, '*' pixels in another file, 'Z'
  // compressed pieces, 'V' a 1024-byte block to skip, 'C' a colour block to skip. For example,
  // "ZORIMGZ" is packed only.
  const std::string flags = line.substr(6);
  const bool v4 = flags.find('4') != std::string::npos;
  const bool external = flags.find('*') != std::string::npos;
  const bool packed = flags.find('Z') != std::string::npos;
  const bool vblock = flags.find('V') != std::string::npos;
  const bool cblock = flags.find('C') != std::string::npos;

  // The record is reset only after the magic word matches, so a file of another type leaves it
  // untouched.
  IMG_init(image);
  image->source = 50;
  // The limit leaves room for the terminator in datim; info below works the same way.
  header_line(f.get(), line, IMG_DATIM_LEN - 1);
  str_copy(image->datim, line.c_str(), sizeof image->datim);
  DATE_decode_label(image->datim, &image->date);
  header_line(f.get(), line, IMG_INFO_LEN - 1);
  str_copy(image->info, line.c_str(), sizeof image->info);

  int width = 0, height = 0;
  bool geometry = header_line(f.get(), line);
  if (geometry) {
    if (v4) {
      geometry = DOM_decode(line.c_str(), &image->domain) >= 0;
      width = image->domain.nx;
      height = image->domain.ny;
    } else {
      geometry = decode_geometry(line, &image->domain, &width, &height);
    }
  }
  if (!geometry) {
    MESS_print(MESS_ERROR, "IMG_read_zor: Invalid image geometry: %s\n", line.c_str());
    IMG_free(image);
    return -1;
  }
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide ||
      static_cast<int64_t>(width) * height > kMaxPixels) {
    MESS_print(MESS_ERROR, "IMG_read_zor: Invalid image size: %dx%d\n", width, height);
    IMG_free(image);
    return -1;
  }
  // Native images are always 8 bits per pixel with unpadded rows.
  image->depth = 8;
  image->width = width;
  image->bytes_line = width;
  image->height = height;

  if (vblock) skip_bytes(f.get(), 1024);
  if (cblock) {
    uint8_t two[2] = {};
    // The second of the two bytes read counts two-byte entries. For example, 16 skips 32 bytes.
    if (skip_bytes(f.get(), 2) && fread(two, 1, 2, f.get()) == 2) skip_bytes(f.get(), 2u * two[1]);
  }

  const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height);
  try {
    // Zero-filled, so pixels that a short read or a decoding error never reaches stay 0.
    image->data.assign(size, 0);
  } catch (const std::bad_alloc&) {
    MESS_print(MESS_ERROR, "IMG_read_zor: Unable to allocate %zu bytes\n", size);
    IMG_free(image);
    return 0;
  }

  ReaderFile ext;
  FILE* src = f.get();
  if (external) {
    char word[1024] = {};
    // The pixel file is named by the next whitespace-separated word after the header.
    if (fscanf(f.get(), " %1023s", word) == 1) {
      ext = reader_open(word);
      // A relative name also counts from the header's own directory.
      if (!ext && word[0] != '/') ext = reader_open((dir_of(name) + word).c_str());
    }
    if (!ext) {
      MESS_print(MESS_ERROR, "Unable to open: %s\n", word);
      IMG_free(image);
      return -1;
    }
    src = ext.get();
  }
  if (packed) {
    inflate_pieces(src, image->data.data(), size);
  } else {
    // A short read is only noted at debug level; the call still returns 1.
    const size_t n = fread(image->data.data(), 1, size, src);
    if (n < size)
      MESS_print(MESS_DEBUG, "IMG_read_zor: %zu of %zu pixel bytes in %s\n", n, size, name);
  }
  return 1;
}

int IMG_write(const char* name, const IMG_report* im, int compress) {
  const Domain& d = im->domain;
  if (!writable_projection(d.proj)) {
    MESS_print(MESS_ERROR, "IMG_write: Projection %d cannot be stored in an image file\n", d.proj);
    return 0;
  }
  if (im->width < 1 || im->height < 1) {
    MESS_print(MESS_ERROR, "IMG_write: Invalid image size: %dx%d\n", im->width, im->height);
    return 0;
  }
  if (d.proj != DOM_MISSING && (d.nx != im->width || d.ny != im->height)) {
    MESS_print(MESS_ERROR, "IMG_write: Domain size %dx%d differs from the image size %dx%d\n", d.nx,
               d.ny, im->width, im->height);
    return 0;
  }
  // 8-bit grey images go out as they are; every other layout as one byte
  // per pixel.
  std::vector<uint8_t> converted;
  const uint8_t* pixels = im->data.data();
  const size_t size = static_cast<size_t>(im->width) * static_cast<size_t>(im->height);
  // Unpadded 8-bit images with no colour table are written straight from `data`. Every other
  // layout goes through to_bytes.
  if (im->depth == 8 && im->num_colors < 1 && im->bytes_line == im->width && im->bits_pixel != 32) {
    if (im->data.size() < size) {
      MESS_print(MESS_ERROR, "IMG_write: Image buffer does not match its size %dx%d\n", im->width,
                 im->height);
      return 0;
    }
  } else {
    if (!to_bytes(im, converted)) return 0;
    pixels = converted.data();
  }

  AtomicFile f(name);
  if (!f) {
    MESS_print(MESS_ERROR, "Unable to open: %s\n", name ? name : "");
    return 0;
  }
  FILE* o = f.get();
  // The header line count is fixed: magic word, datim, info, then the geometry line.
  fputs(compress == 1 ? "ZORIMGZ\n" : "ZORIMG\n", o);
  fprintf(o, "%s\n%s\n", one_line(im->datim, sizeof im->datim).c_str(),
          one_line(im->info, sizeof im->info).c_str());
  // -9999 marks a value that was not given.
  const auto set = [](float v) { return v != -9999.0f; };
  switch (d.proj) {
    case DOM_MISSING: fprintf(o, "%d %d\n", im->width, im->height); break;
    case DOM_LATLON: fputs("LL ", o); break;
    case DOM_MERC: fputs("ME ", o); break;
    case DOM_PSTEREO:
      // plon is written only when given and different from clon; otherwise a bare "PS" is written.
      if (set(d.plon) && d.plon != d.clon)
        fprintf(o, "PS:%f ", d.plon);
      else
        fputs("PS ", o);
      break;
    case DOM_LAMB:
      // A set param[0] writes all five values, which the reader takes in its five-value case.
      // Otherwise plon alone is written, if given.
      if (set(d.param[0]))
        fprintf(o, "LC:%f:%f:%f:%f:%f ", d.plat, d.plon, d.param[0], d.param[1], d.param[2]);
      else if (set(d.plon))
        fprintf(o, "LC:%f ", d.plon);
      else
        fputs("LC ", o);
      break;
    case DOM_SAT:
      fprintf(o, "SAT:%f:%f", d.plat, d.plon);
      if (set(d.param[0])) {
        fprintf(o, ":%f", d.param[0]);
        // The scan-angle form and the sweep axis follow, when given: readers
        // that take only the distance ignore them.
        if (set(d.param[1]) || set(d.param[2])) fprintf(o, ":%f", d.param[1]);
        // param[1] is written whenever param[2] is, so each value keeps its position for the
        // reader.
        if (set(d.param[2])) fprintf(o, ":%f", d.param[2]);
      }
      fputs(" ", o);
      break;
  }
  // The six numbers follow the projection word on the same line.
  if (d.proj != DOM_MISSING)
    fprintf(o, "%f %f %f %f %d %d\n", d.clat, d.clon, d.dx, d.dy, d.nx, d.ny);

  bool ok = compress == 1 ? write_compressed(o, pixels, size) : fwrite(pixels, 1, size, o) == size;
  // The result is 1 only when the data write, the stream state and commit() all succeed.
  ok = ok && !ferror(o) && f.commit();
  if (!ok) {
    MESS_print(MESS_ERROR, "IMG_write: Unable to write: %s\n", name);
    return 0;
  }
  return 1;
}

int IMG_set_zor_wait(int retries, float seconds) {
  const int old = g_retries;
  // Negative values become 0. With 0 retries, inflate_pieces stops at the first read that finds
  // nothing.
  g_retries = retries < 0 ? 0 : retries;
  g_wait_s = seconds < 0.0f ? 0.0f : seconds;
  return old;
}
