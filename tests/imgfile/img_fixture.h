// Image records of the layouts the window read-back produces, made from a
// list of colours, and the colour each pixel should come back as.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/mess.h"
#include "base/workers.h"
#include "base/string.h"
#include "image/img_tool.h"
#include "support/test_support.h"

using Rgb = std::array<uint8_t, 3>;

// How a picture is stored.
enum class Layout { Indexed8, Grey8, True24Msb, True24Lsb, True32Msb, True32Lsb, True16, Indexed4, Indexed1 };

inline const char* layout_name(Layout l) {
  static const char* const names[] = {"Indexed8", "Grey8", "True24Msb", "True24Lsb", "True32Msb",
                                      "True32Lsb", "True16", "Indexed4", "Indexed1"};
  return names[static_cast<int>(l)];
}

// A w x h picture whose pixel (x, y) has value `value(x, y)`, stored in
// `layout` with `pad` extra bytes per row. For the indexed layouts the
// value is a colour index into `table`; for the true-colour ones it is a
// 0xRRGGBB colour; for grey a level.
inline IMG_report make_image(Layout layout, int w, int h, const std::function<uint32_t(int, int)>& value,
                             const std::vector<Rgb>& table = {}, int pad = 0) {
  IMG_report im;
  IMG_init(&im);
  im.width = w;
  im.height = h;
  str_copy(im.info, "test picture", sizeof im.info);
  int bpp = 8;
  switch (layout) {
    case Layout::Indexed8: case Layout::Grey8: bpp = 8; im.depth = 8; break;
    case Layout::True24Msb: case Layout::True24Lsb: bpp = 24; im.depth = 24; break;
    case Layout::True32Msb: case Layout::True32Lsb: bpp = 32; im.depth = 24; break;
    case Layout::True16: bpp = 16; im.depth = 16; break;
    case Layout::Indexed4: bpp = 4; im.depth = 4; break;
    case Layout::Indexed1: bpp = 1; im.depth = 1; break;
  }
  im.bits_pixel = bpp;
  im.bytes_line = (w * bpp + 7) / 8 + pad;
  im.byte_order = (layout == Layout::True24Lsb || layout == Layout::True32Lsb) ? 0 : 1;
  const bool indexed = layout == Layout::Indexed8 || layout == Layout::Indexed4 || layout == Layout::Indexed1;
  im.color_type = indexed ? 1 : 0;
  if (layout == Layout::True16) {
    im.red = 0xF800;
    im.grn = 0x07E0;
    im.blu = 0x001F;
  } else if (!indexed && layout != Layout::Grey8) {
    im.red = 0xFF0000;
    im.grn = 0xFF00;
    im.blu = 0xFF;
  }
  if (indexed) {
    for (const Rgb& c : table) im.colors.push_back({c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f});
    im.num_colors = static_cast<int>(im.colors.size());
  }
  im.data.assign(static_cast<size_t>(im.bytes_line) * h, 0xA5);  // padding is garbage
  for (int y = 0; y < h; ++y) {
    uint8_t* row = im.data.data() + static_cast<size_t>(y) * im.bytes_line;
    for (int x = 0; x < w; ++x) {
      uint32_t v = value(x, y);
      switch (layout) {
        case Layout::Indexed8: case Layout::Grey8: row[x] = static_cast<uint8_t>(v); break;
        case Layout::True24Msb: row[3 * x] = v >> 16; row[3 * x + 1] = v >> 8; row[3 * x + 2] = v; break;
        case Layout::True24Lsb: row[3 * x] = v; row[3 * x + 1] = v >> 8; row[3 * x + 2] = v >> 16; break;
        case Layout::True32Msb: row[4 * x] = 0x77; row[4 * x + 1] = v >> 16; row[4 * x + 2] = v >> 8; row[4 * x + 3] = v; break;
        case Layout::True32Lsb: row[4 * x] = v; row[4 * x + 1] = v >> 8; row[4 * x + 2] = v >> 16; row[4 * x + 3] = 0x77; break;
        case Layout::True16: {
          const uint32_t p = (v >> 19 & 0x1F) << 11 | (v >> 10 & 0x3F) << 5 | (v >> 3 & 0x1F);
          row[2 * x] = p >> 8;
          row[2 * x + 1] = p;
          break;
        }
        case Layout::Indexed4:
          if (x % 2 == 0) row[x / 2] = static_cast<uint8_t>((row[x / 2] & 0x0F) | v << 4);
          else row[x / 2] = static_cast<uint8_t>((row[x / 2] & 0xF0) | (v & 0x0F));
          break;
        case Layout::Indexed1:
          if (v & 1) row[x / 8] |= static_cast<uint8_t>(1 << (x % 8));
          else row[x / 8] &= static_cast<uint8_t>(~(1 << (x % 8)));
          break;
      }
    }
  }
  return im;
}

// The colour a writer should give pixel value v of `layout`.
inline Rgb expected_color(Layout layout, uint32_t v, const std::vector<Rgb>& table) {
  switch (layout) {
    case Layout::Indexed8: case Layout::Indexed4: case Layout::Indexed1:
      return v < table.size() ? table[v] : Rgb{0, 0, 0};
    case Layout::Grey8: return {uint8_t(v), uint8_t(v), uint8_t(v)};
    case Layout::True16: {
      // 5-6-5 channels widened by repeating their bits.
      const unsigned r = v >> 19 & 0x1F, g = v >> 10 & 0x3F, b = v >> 3 & 0x1F;
      return {uint8_t(r << 3 | r >> 2), uint8_t(g << 2 | g >> 4), uint8_t(b << 3 | b >> 2)};
    }
    default: return {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
  }
}

// The colour of pixel (x, y) of an 8-bit image with a colour table.
inline Rgb color_at(const IMG_report& im, int x, int y) {
  const uint8_t i = im.data[static_cast<size_t>(y) * im.bytes_line + x];
  if (i >= im.colors.size()) return {0, 0, 0};
  const IMG_color& c = im.colors[i];
  return {uint8_t(c.r * 255.0f + 0.5f), uint8_t(c.g * 255.0f + 0.5f), uint8_t(c.b * 255.0f + 0.5f)};
}

// Seeded mutations of a valid file: byte changes, cuts, insertions and
// truncations. Calls `check` with each mutated file's path.
inline void fuzz_file(const std::string& seed, const std::string& path, int rounds, unsigned rng_seed,
                      const std::function<void()>& check) {
  std::mt19937 rng(rng_seed);
  for (int iter = 0; iter < rounds; ++iter) {
    std::string b = seed;
    const int edits = 1 + rng() % 6;
    for (int e = 0; e < edits; ++e) {
      const size_t pos = rng() % b.size();
      switch (rng() % 5) {
        case 0: case 1: b[pos] = static_cast<char>(rng()); break;
        case 2: b.erase(pos, 1 + rng() % 32); break;
        case 3: b.insert(pos, std::string(1 + rng() % 8, static_cast<char>(rng()))); break;
        default: b.resize(pos); break;
      }
      if (b.empty()) b = "G";
    }
    write_file(path, b);
    check();
  }
}

// The bytes that `write` puts into `path` with `threads` worker threads
// (empty when it fails); the thread count is put back afterwards.
inline std::string written_with_threads(int threads, const std::string& path,
                                        const std::function<int(const char*)>& write) {
  const int old = WORK_threads();
  WORK_set_threads(threads);
  const int ok = write(path.c_str());
  WORK_set_threads(old);
  return ok == 1 ? read_file(path) : std::string();
}

// Full path of an installed program, "" when absent.
inline std::string find_tool(const std::string& name) {
  for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
    const std::string p = dir + name;
    if (access(p.c_str(), X_OK) == 0) return p;
  }
  return "";
}
