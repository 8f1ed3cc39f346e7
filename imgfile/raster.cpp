// Pixel values and palettes of captured and read images.
#include "imgfile/raster.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <memory>
#include <unordered_map>

#include "base/atomic_file.h"
#include "base/mess.h"
#include "base/tools.h"
#include "base/workers.h"
#include "image/img_tool.h"

namespace {

// Shift (trailing zero bits) and width in bits of a channel mask.
void mask_shape(uint32_t mask, int* shift, int* bits) {
  *shift = 0;
  *bits = 0;
  if (mask == 0) return;
  while (!(mask & 1u)) {
    mask >>= 1;
    ++*shift;
  }
  while (mask & 1u) {
    mask >>= 1;
    ++*bits;
  }
}

// The value of pixel i of a row stored with `bpp` bits per pixel.
inline uint32_t value_at(const uint8_t* row, int64_t i, int bpp, bool msb) {
  switch (bpp) {
    case 32: {
      const uint8_t* p = row + 4 * i;
      return msb ? uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                 : uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    case 24: {
      const uint8_t* p = row + 3 * i;
      return msb ? uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]
                 : uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    case 16: {
      const uint8_t* p = row + 2 * i;
      return msb ? uint32_t(p[0]) << 8 | p[1] : uint32_t(p[1]) << 8 | p[0];
    }
    case 8: return row[i];
    case 4: return (i % 2 == 0) ? row[i / 2] >> 4 : row[i / 2] & 0x0f;
    default: return (row[i / 8] >> (i % 8)) & 1u;
  }
}

// A picture of more colours than a palette holds: the colours are cut into
// 256 boxes of similar colours (median cut, weighted by pixel counts), each
// box becomes one palette entry (its mean colour), and each pixel takes the
// entry of its colour's box. The entry's source value is the most frequent
// value in the box, so that the background keeps an entry of its own value.
void quantise(const std::vector<uint32_t>& ids, const std::vector<uint32_t>& values,
              const std::vector<std::array<uint8_t, 3>>& rgb, const std::vector<uint64_t>& count,
              std::vector<uint8_t>& index, RasterPalette& palette) {
  const size_t n = values.size();
  std::vector<uint32_t> order(n);
  for (size_t k = 0; k < n; ++k) order[k] = static_cast<uint32_t>(k);
  struct Box {
    size_t begin, end;
    int channel = 0;
    int range = 0;
  };
  const auto measure = [&](Box& b) {
    int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
    for (size_t k = b.begin; k < b.end; ++k)
      for (int c = 0; c < 3; ++c) {
        lo[c] = std::min<int>(lo[c], rgb[order[k]][size_t(c)]);
        hi[c] = std::max<int>(hi[c], rgb[order[k]][size_t(c)]);
      }
    b.range = -1;
    for (int c = 0; c < 3; ++c)
      if (hi[c] - lo[c] > b.range) {
        b.range = hi[c] - lo[c];
        b.channel = c;
      }
  };
  std::vector<Box> boxes{{0, n}};
  measure(boxes[0]);
  while (boxes.size() < 256) {
    // The box of the widest spread of colours is cut next.
    size_t pick = boxes.size();
    for (size_t k = 0; k < boxes.size(); ++k)
      if (boxes[k].end - boxes[k].begin > 1 && (pick == boxes.size() || boxes[k].range > boxes[pick].range))
        pick = k;
    if (pick == boxes.size()) break;
    Box b = boxes[pick];
    const size_t c = size_t(b.channel);
    std::sort(order.begin() + long(b.begin), order.begin() + long(b.end),
              [&](uint32_t x, uint32_t y) { return rgb[x][c] < rgb[y][c]; });
    uint64_t total = 0;
    for (size_t k = b.begin; k < b.end; ++k) total += count[order[k]];
    // Cut where half the pixels lie on each side, both sides not empty.
    uint64_t run = 0;
    size_t cut = b.begin + 1;
    for (size_t k = b.begin; k + 1 < b.end; ++k) {
      run += count[order[k]];
      cut = k + 1;
      if (2 * run >= total) break;
    }
    Box left{b.begin, cut}, right{cut, b.end};
    measure(left);
    measure(right);
    boxes[pick] = left;
    boxes.push_back(right);
  }
  std::vector<uint8_t> entry_of(n, 0);
  palette.values.clear();
  palette.rgb.clear();
  for (size_t e = 0; e < boxes.size(); ++e) {
    uint64_t total = 0, sum[3] = {0, 0, 0}, best = 0;
    uint32_t value = values[order[boxes[e].begin]];
    for (size_t k = boxes[e].begin; k < boxes[e].end; ++k) {
      const uint32_t id = order[k];
      entry_of[id] = static_cast<uint8_t>(e);
      total += count[id];
      for (int c = 0; c < 3; ++c) sum[c] += count[id] * rgb[id][size_t(c)];
      if (count[id] > best) {
        best = count[id];
        value = values[id];
      }
    }
    palette.values.push_back(value);
    for (int c = 0; c < 3; ++c)
      palette.rgb.push_back(static_cast<uint8_t>(total ? (sum[c] + total / 2) / total : 0));
  }
  index.resize(ids.size());
  for (size_t p = 0; p < ids.size(); ++p) index[p] = entry_of[ids[p]];
}

float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Pixel values to palette entries: the last value found is answered at
// once (pictures have long runs), the others through an open-addressed
// multiplicative hash with room for twice the 256 entries.
class ValueSlots {
 public:
  ValueSlots() { used_.fill(false); }
  // The entry of `v`, or -1.
  int find(uint32_t v) {
    if (last_valid_ && v == last_value_) return last_entry_;
    for (uint32_t h = slot(v);; h = (h + 1) & kMask) {
      if (!used_[h]) return -1;
      if (values_[h] == v) {
        remember(v, entries_[h]);
        return entries_[h];
      }
    }
  }
  void add(uint32_t v, uint8_t entry) {
    uint32_t h = slot(v);
    while (used_[h]) h = (h + 1) & kMask;
    used_[h] = true;
    values_[h] = v;
    entries_[h] = entry;
    remember(v, entry);
  }

 private:
  static constexpr int kBits = 9;
  static constexpr uint32_t kMask = (1u << kBits) - 1;
  static uint32_t slot(uint32_t v) { return (v * 2654435761u) >> (32 - kBits); }
  void remember(uint32_t v, int entry) {
    last_valid_ = true;
    last_value_ = v;
    last_entry_ = entry;
  }
  std::array<bool, kMask + 1> used_;
  std::array<uint32_t, kMask + 1> values_{};
  std::array<uint8_t, kMask + 1> entries_{};
  bool last_valid_ = false;
  uint32_t last_value_ = 0;
  int last_entry_ = 0;
};

}  // namespace

int RASTER_check(const IMG_report* img, const char* who) {
  int bpp = 0;
  if (img->bits_pixel == 32)
    bpp = 32;
  else if (img->depth == 24 || img->depth == 16 || img->depth == 8 || img->depth == 4 ||
           img->depth == 1)
    bpp = img->depth;
  else if (img->depth == 15 && img->bits_pixel == 16)
    bpp = 16;
  if (bpp == 0) {
    MESS_print(MESS_WARN, "%s: Unable to write images of depth %d (%d bits per pixel)\n", who,
               img->depth, img->bits_pixel);
    return 0;
  }
  const int64_t w = img->width, h = img->height, bl = img->bytes_line;
  if (w < 1 || h < 1 || bl < 1 || w * bpp > bl * 8 ||
      static_cast<int64_t>(IMG_pixel_bytes(img)) < bl * h) {
    MESS_print(MESS_WARN, "%s: Image buffer does not match its size %dx%d\n", who, img->width,
               img->height);
    return 0;
  }
  return bpp;
}

bool RASTER_index(const IMG_report* img, const char* who, std::vector<uint8_t>& index,
                  RasterPalette& palette) {
  const int bpp = RASTER_check(img, who);
  if (bpp == 0) return false;
  const bool direct = img->color_type == 0 && (img->red | img->grn | img->blu) != 0;
  const bool table = !direct && img->num_colors > 0 && !img->colors.empty();
  int rs = 0, rb = 0, gs = 0, gb = 0, bs = 0, bb = 0;
  if (direct) {
    mask_shape(img->red, &rs, &rb);
    mask_shape(img->grn, &gs, &gb);
    mask_shape(img->blu, &bs, &bb);
    MESS_print(MESS_DEBUG, "mask: %d-%d %d-%d %d-%d\n", rs, 8 - rb, gs, 8 - gb, bs, 8 - bb);
  }
  const size_t ncol = table ? std::min(img->colors.size(), static_cast<size_t>(img->num_colors)) : 0;
  const bool msb = img->byte_order == 1;
  const int64_t w = img->width, h = img->height, bl = img->bytes_line;

  palette.values.clear();
  palette.rgb.clear();
  ValueSlots seen;
  bool overflow = false;
  // The colour of value v.
  const auto colour_of = [&](uint32_t v, uint8_t& r, uint8_t& g, uint8_t& b) {
    if (direct) {
      r = channel_8bit(v, img->red);
      g = channel_8bit(v, img->grn);
      b = channel_8bit(v, img->blu);
    } else if (table) {
      // Values beyond the colour table are black.
      const IMG_color c = v < ncol ? img->colors[v] : IMG_color{};
      r = static_cast<uint8_t>(clamp01(c.r) * 255.0f);
      g = static_cast<uint8_t>(clamp01(c.g) * 255.0f);
      b = static_cast<uint8_t>(clamp01(c.b) * 255.0f);
    } else {
      // No colour table and no masks: the values are grey levels.
      const int d = img->depth;
      uint32_t grey = v;
      if (d > 8 && d <= 32)
        grey = v >> (d - 8);
      else if (d < 8 && d > 0)
        grey = v * 255u / ((1u << d) - 1u);
      r = g = b = static_cast<uint8_t>(grey > 255 ? 255 : grey);
    }
  };
  // The palette entry of value v, taking a new entry on its first sight.
  const auto entry_of = [&](uint32_t v) -> uint8_t {
    const int known = seen.find(v);
    if (known >= 0) return static_cast<uint8_t>(known);
    if (palette.values.size() >= 256) {
      overflow = true;
      return 0;
    }
    uint8_t r, g, b;
    colour_of(v, r, g, b);
    const auto slot = static_cast<uint8_t>(palette.values.size());
    seen.add(v, slot);
    palette.values.push_back(v);
    palette.rgb.insert(palette.rgb.end(), {r, g, b});
    return slot;
  };
  // More values than a palette holds: the picture is quantised.
  const auto quantised = [&]() {
    std::unordered_map<uint32_t, uint32_t> id_of;
    std::vector<uint32_t> values, ids(static_cast<size_t>(w * h));
    std::vector<std::array<uint8_t, 3>> rgb;
    std::vector<uint64_t> count;
    size_t p = 0;
    for (int64_t j = 0; j < h; ++j) {
      const uint8_t* row = IMG_pixels(img) + j * bl;
      for (int64_t i = 0; i < w; ++i) {
        const uint32_t v = value_at(row, i, bpp, msb);
        auto [it, fresh] = id_of.try_emplace(v, static_cast<uint32_t>(values.size()));
        if (fresh) {
          std::array<uint8_t, 3> c{};
          colour_of(v, c[0], c[1], c[2]);
          values.push_back(v);
          rgb.push_back(c);
          count.push_back(0);
        }
        ++count[it->second];
        ids[p++] = it->second;
      }
    }
    MESS_print(MESS_DEBUG, "%s: %zu colours quantised to 256\n", who, values.size());
    quantise(ids, values, rgb, count, index, palette);
    return true;
  };
  // Bands of rows number their own values in order of first sight, in
  // parallel, writing band-local numbers into `index`. The bands' lists
  // taken in band order, each value at its first appearance, are the
  // picture's own order of first sight; then every band turns its local
  // numbers into palette entries.
  index.assign(static_cast<size_t>(w * h), 0);
  const int threads = WORK_threads();
  const int tasks = threads <= 1 ? 1 : static_cast<int>(std::min<int64_t>(h, int64_t(threads) * 4));
  struct Band {
    std::vector<uint32_t> values;  // in order of first sight within the band
    bool overflow = false;
  };
  std::vector<Band> bands(static_cast<size_t>(tasks));
  const auto band_rows = [&](int t, int64_t* r0, int64_t* r1) {
    *r0 = h * t / tasks;
    *r1 = h * (t + 1) / tasks;
  };
  WORK_run(tasks, [&, w, bl, bpp, msb](int t) {
    // The layout is copied into the task (the captures above): the writes
    // to `index` could otherwise change it for the compiler, which would
    // read it again for every pixel.
    const uint8_t* const pixels = IMG_pixels(img);
    Band& band = bands[static_cast<size_t>(t)];
    int64_t r0, r1;
    band_rows(t, &r0, &r1);
    ValueSlots local;
    const auto number = [&](uint32_t v) -> int {
      const int known = local.find(v);
      if (known >= 0) return known;
      if (band.values.size() >= 256) return -1;
      const int k = static_cast<int>(band.values.size());
      local.add(v, static_cast<uint8_t>(k));
      band.values.push_back(v);
      return k;
    };
    uint8_t* out = index.data() + r0 * w;
    if (bpp == 8) {
      // One byte per pixel: a table of the 256 values answers every pixel
      // after its value's first sight.
      std::array<int16_t, 256> memo;
      memo.fill(-1);
      for (int64_t j = r0; j < r1; ++j) {
        const uint8_t* row = pixels + j * bl;
        for (int64_t i = 0; i < w; ++i) {
          int16_t& m = memo[row[i]];
          if (m < 0) m = static_cast<int16_t>(number(row[i]));
          *out++ = static_cast<uint8_t>(m);
        }
      }
      return;
    }
    // Wider pixels: the numbers of recent values in a small direct-mapped
    // table answer most pixels with one comparison.
    struct Recent {
      uint32_t value = 0;
      int number = -1;
    };
    constexpr int kRecentBits = 12;
    std::vector<Recent> recent(size_t(1) << kRecentBits);
    uint32_t last = 0;
    int last_number = -1;
    for (int64_t j = r0; j < r1; ++j) {
      const uint8_t* row = pixels + j * bl;
      for (int64_t i = 0; i < w; ++i) {
        // 32 bits (a window's picture) spelled out: a loop of its own.
        const uint32_t v = bpp == 32 ? value_at(row, i, 32, msb) : value_at(row, i, bpp, msb);
        // Runs of one colour are common: the pixel before answers them.
        if (v == last && last_number >= 0) {
          *out++ = static_cast<uint8_t>(last_number);
          continue;
        }
        Recent& r = recent[(v * 2654435761u) >> (32 - kRecentBits)];
        if (r.number < 0 || r.value != v) {
          const int k = number(v);
          if (k < 0) {
            band.overflow = true;
            return;
          }
          r = Recent{v, k};
        }
        last = v;
        last_number = r.number;
        *out++ = static_cast<uint8_t>(r.number);
      }
    }
  });
  std::vector<std::array<uint8_t, 256>> entry(static_cast<size_t>(tasks));
  bool renumber = false;
  for (size_t t = 0; t < bands.size(); ++t) {
    // 256 values in one band and one more: more than a palette holds.
    if (bands[t].overflow) return quantised();
    for (size_t k = 0; k < bands[t].values.size(); ++k) {
      entry[t][k] = entry_of(bands[t].values[k]);
      renumber = renumber || entry[t][k] != k;
    }
    if (overflow) return quantised();
  }
  if (renumber) {
    WORK_run(tasks, [&](int t) {
      int64_t r0, r1;
      band_rows(t, &r0, &r1);
      const std::array<uint8_t, 256>& e = entry[static_cast<size_t>(t)];
      for (uint8_t *p = index.data() + r0 * w, *end = index.data() + r1 * w; p < end; ++p) *p = e[*p];
    });
  }
  return true;
}

namespace {
struct FileCloser {
  void operator()(FILE* f) const {
    if (f) fclose(f);
  }
};
using File = std::unique_ptr<FILE, FileCloser>;
}  // namespace

bool RASTER_read_file(const char* name, std::vector<uint8_t>& out) {
  out.clear();
  File f(name && *name ? fopen(name, "rb") : nullptr);
  if (!f) return false;
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f.get())) > 0) out.insert(out.end(), buf, buf + n);
  return !ferror(f.get());
}

bool RASTER_write_file(const char* name, const std::vector<uint8_t>& bytes, bool* opened) {
  AtomicFile f(name);
  *opened = static_cast<bool>(f);
  if (!f) return false;
  return fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size() && f.commit();
}
