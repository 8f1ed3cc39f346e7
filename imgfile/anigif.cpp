// Animated GIF89a writer on top of the GIF encoder.
#include "imgfile/anigif.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "base/mess.h"
#include "image/img_tool.h"
#include "imgfile/gif.h"

namespace {

void push_le16(std::vector<uint8_t>& out, int v) {
  out.push_back(uint8_t(v & 0xff));
  out.push_back(uint8_t((v >> 8) & 0xff));
}

// Bits of a colour table holding n colours (at least 1).
int table_bits(int n) {
  // Smallest b with 2^b at least n, never below 1: 5 colours give 3 (8 entries), while 0, 1 or 2
  // colours give 1 (2 entries).
  int b = 1;
  while ((1 << b) < n) ++b;
  return b;
}

// Writes exactly 2^bits entries: a shorter palette is padded with zero (black) entries, a longer
// one is cut. For example, 5 colours with bits 3 give 24 bytes, the last 9 of them zero.
void push_table(std::vector<uint8_t>& out, const std::vector<uint8_t>& rgb, int bits) {
  std::vector<uint8_t> table(size_t(3) << bits, 0);
  std::copy(rgb.begin(), rgb.begin() + std::min(rgb.size(), table.size()), table.begin());
  out.insert(out.end(), table.begin(), table.end());
}

// Hundredths of a second, as the control extension holds them.
int centiseconds(float s) { return std::clamp(int(std::lround(double(s) * 100.0)), 0, 65535); }

}  // namespace

// The 65535 limit comes from the 16-bit width and height fields. RASTER_index turns the picture
// into one index byte a pixel plus its palette, and the frame is appended only if that succeeds.
bool GifAnimation::add(const IMG_report* img) {
  if (img->width > 65535 || img->height > 65535) {
    MESS_print(MESS_WARN, "GIF_anim: Image too large for a GIF file: %dx%d\n", img->width, img->height);
    return false;
  }
  Frame f;
  if (!RASTER_index(img, "GIF_anim", f.index, f.palette)) return false;
  f.width = img->width;
  f.height = img->height;
  frames_.push_back(std::move(f));
  return true;
}

int GifAnimation::write(const char* name, float delay, float pause, int loops) const {
  // With no frames, nothing is opened or written.
  if (frames_.empty()) return 0;
  // One colour table for all frames when their colours fit in it.
  std::map<uint32_t, int> shared;  // RGB -> entry
  std::vector<uint8_t> shared_rgb;
  bool fits = true;
  for (const Frame& f : frames_) {
    // The break leaves only the inner loop; the `fits` test stops every later frame. Entries are
    // numbered in first-seen order, so colours repeated across frames share one entry: frames of
    // 200 and 100 colours with 50 in common need 250 entries and fit.
    for (int i = 0; i < f.palette.size() && fits; ++i) {
      const uint8_t* c = &f.palette.rgb[size_t(i) * 3];
      const uint32_t key = uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
      if (shared.count(key)) continue;
      if (shared.size() == 256) {
        fits = false;
        break;
      }
      // The right side is evaluated before the insertion, so the new entry gets the count of keys
      // already present (0, 1, 2, ...).
      shared[key] = int(shared.size());
      shared_rgb.insert(shared_rgb.end(), c, c + 3);
    }
  }
  // The logical screen is as large as the largest frame; every frame is placed at its top-left
  // corner.
  int screen_w = 0, screen_h = 0;
  for (const Frame& f : frames_) {
    screen_w = std::max(screen_w, f.width);
    screen_h = std::max(screen_h, f.height);
  }
  // When the colours do not fit, the first frame's palette serves as the global table and every
  // frame also carries its own local table.
  const std::vector<uint8_t>& global_rgb = fits ? shared_rgb : frames_[0].palette.rgb;
  const int global_bits = table_bits(int(global_rgb.size() / 3));

  std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
  push_le16(out, screen_w);
  push_le16(out, screen_h);
  // Global table flag, colour resolution in bits 4 to 6 and table size in bits 0 to 2, both as
  // bits - 1: 8 bits give 0x80 + 0x70 + 7 = 0xF7.
  out.push_back(uint8_t(0x80 + 16 * (global_bits - 1) + (global_bits - 1)));
  out.push_back(0);  // background index
  out.push_back(0);  // aspect ratio
  push_table(out, global_rgb, global_bits);
  // The loop repeats itself.
  const uint8_t netscape[19] = {0x21,
                                0xFF,
                                11,
                                'N',
                                'E',
                                'T',
                                'S',
                                'C',
                                'A',
                                'P',
                                'E',
                                '2',
                                '.',
                                '0',
                                3,
                                1,
                                uint8_t(loops & 0xff),
                                uint8_t((loops >> 8) & 0xff),
                                0};
  // The NETSCAPE2.0 block stores the loop count low byte first; 0 means repeat for ever.
  out.insert(out.end(), netscape, netscape + sizeof netscape);
  // Uses the GIF writer's interlace setting, so GIF_encode writes rows in the order this flag
  // announces.
  const bool interlaced = GIF_get_interlace() != 0;
  for (size_t n = 0; n < frames_.size(); ++n) {
    const Frame& f = frames_[n];
    // Every frame but the last waits `delay`; the last waits `pause`. 0.25 s becomes 25
    // centiseconds, and values are clamped to 0..65535.
    const int cs = centiseconds(n + 1 < frames_.size() ? delay : pause);
    // Graphic control: no disposal, no transparency, the frame's delay.
    const uint8_t gce[8] = {0x21, 0xF9, 4, 0x04, uint8_t(cs & 0xff), uint8_t(cs >> 8), 0, 0};
    out.insert(out.end(), gce, gce + 8);
    // Works on a copy because write is const and the stored frame keeps its own numbering.
    std::vector<uint8_t> index = f.index;
    int bits;
    if (fits) {
      // Frame entries renumbered into the shared table.
      std::vector<uint8_t> remap(size_t(std::max(f.palette.size(), 1)), 0);
      for (int i = 0; i < f.palette.size(); ++i) {
        const uint8_t* c = &f.palette.rgb[size_t(i) * 3];
        remap[size_t(i)] = uint8_t(shared[uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2]]);
      }
      for (uint8_t& v : index) v = remap[v];
      bits = global_bits;
    } else {
      bits = table_bits(f.palette.size());
    }
    out.push_back(0x2C);
    push_le16(out, 0);
    push_le16(out, 0);
    push_le16(out, f.width);
    push_le16(out, f.height);
    // 0x40 marks interlaced rows; the local-table flag and its size are set only when frames do
    // not share the global table.
    uint8_t packed = interlaced ? 0x40 : 0;
    if (!fits) packed |= uint8_t(0x80 | (bits - 1));
    out.push_back(packed);
    if (!fits) push_table(out, f.palette.rgb, bits);
    // GIF's minimum LZW code size is 2, so 1-bit tables still code with 2.
    const int code_size = bits < 2 ? 2 : bits;
    out.push_back(uint8_t(code_size));
    GIF_encode(index, f.width, f.height, code_size, out);
    // The zero-length sub-block ends this frame's image data.
    out.push_back(0);
  }
  // Trailer byte; GIF_write_bytes prints its own message and returns 1 or 0.
  out.push_back(0x3B);
  return GIF_write_bytes(name, out);
}
