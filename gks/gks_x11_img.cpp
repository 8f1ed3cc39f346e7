// X11 driver, image part: images put into the drawable in use (colour
// cells mapped on small displays, pixels converted to the visual's layout,
// overlays through a clip mask) and the drawable's picture read back.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/mess.h"
#include "base/string.h"
#include "gks/colors.h"
#include "gks/gks.h"
#include "gks/gks_colr.h"
#include "gks/gks_img.h"
#include "gks/gks_x11.h"
#include "image/img_tool.h"

namespace {

// Shift (trailing zero bits) and maximum of a channel mask.
struct Channel {
  // Channel position and width taken from the mask. For the mask 0xF800, shift is 11 and max is
  // 0x1F.
  int shift = 0;
  unsigned long max = 0;
  explicit Channel(unsigned long mask) {
    // A zero mask leaves shift and max at 0, so put returns 0 for that channel whatever the value.
    if (!mask) return;
    while (!(mask & 1)) {
      mask >>= 1;
      ++shift;
    }
    max = mask;
  }
  // Clamps v to [0,1], scales it by max, truncates, and moves the result into the mask's place.
  // With mask 0xF800 and v 0.5: 31 * 0.5 = 15.5, truncated to 15, shifted to 0x7800.
  unsigned long put(float v) const {
    v = std::clamp(v, 0.0f, 1.0f);
    return (static_cast<unsigned long>(float(max) * v) & max) << shift;
  }
};

// Bits per pixel the server uses for depth d.
int server_bpp(Display* d, int depth) {
  int n = 0;
  XPixmapFormatValues* f = XListPixmapFormats(d, &n);
  // Fallback for when the server lists no format for this depth: 24 gives 32, 12 gives 16, 6 gives
  // 8, and 4 or less stays as it is. If several listed formats match, the last one wins.
  int bpp = depth > 16 ? 32 : depth > 8 ? 16 : depth > 4 ? 8 : depth;
  for (int i = 0; f && i < n; ++i)
    if (f[i].depth == depth) bpp = f[i].bits_per_pixel;
  if (f) XFree(f);
  return bpp;
}

// DirectColor counts here too: on both classes the pixels are built from the channel masks instead
// of colour cells.
bool is_true_color() {
  Visual* v = gget_visual();
  return v && (v->c_class == TrueColor || v->c_class == DirectColor);
}

// Destination of an image of w x h in the viewport: negative offsets align
// it to the right or bottom edge.
void place(const Gxrect& vp, int w, int h, int x, int y, int* dx, int* dy) {
  *dx = x >= 0 ? vp.x + x : vp.x + vp.width - w + x;
  *dy = y >= 0 ? vp.y + y : vp.y + vp.height - h + y;
}

// A direct-colour picture for a display of colour cells: each pixel
// quantised to the nearest colour of a cube of 5 levels a channel (125
// cells, which leaves room in a 256-cell colormap for the plot's own colours).
IMG_report colour_cube(const IMG_report* img) {
  // Each pixel gets index (r * 5 + g) * 5 + b from the per-channel levels. The colour (1, 0.5, 0)
  // has levels 4, 2, 0, which gives index 110.
  constexpr int kLevels = 5;
  IMG_report out;
  IMG_init(&out);
  out.width = img->width;
  out.height = img->height;
  out.depth = out.bits_pixel = 8;
  // One byte a pixel with no row padding, so a row is exactly width bytes.
  out.bytes_line = img->width;
  out.byte_order = img->byte_order;
  // color_type 1 is also what gx11_get_image sets when it fills a colour table.
  out.color_type = 1;
  for (int r = 0; r < kLevels; ++r)
    for (int g = 0; g < kLevels; ++g)
      for (int b = 0; b < kLevels; ++b)
        out.colors.push_back(IMG_color{float(r) / (kLevels - 1), float(g) / (kLevels - 1), float(b) / (kLevels - 1)});
  out.num_colors = int(out.colors.size());
  out.data.resize(size_t(img->width) * size_t(img->height));
  // Rounds to the nearest of the levels 0..4: 0.6 gives 2.4, so level 2; 0.65 gives 2.6, so level
  // 3.
  auto level = [](float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * (kLevels - 1))); };
  for (int y = 0; y < img->height; ++y)
    for (int x = 0; x < img->width; ++x) {
      float r, g, b;
      gimage_rgb(img, x, y, &r, &g, &b);
      out.data[size_t(y) * size_t(img->width) + size_t(x)] =
          uint8_t((level(r) * kLevels + level(g)) * kLevels + level(b));
    }
  return out;
}

}  // namespace

// Returns 0 when there is no display or drawable, when the image is drawn, or when an overlay
// turns out fully transparent. Returns -1 when the image fails gcheck_image or cannot be described
// as an XImage.
int gx11_put_image(IMG_report* img, int x, int y, bool overlay, const char* background) {
  Display* d = gget_display();
  Drawable dr = gget_draw_window();
  if (!d || !dr) return 0;
  // fn is the name the errors are reported under.
  const char* fn = overlay ? "goverlay_image" : "gload_image";
  if (!gcheck_image(fn, img)) return -1;
  IMG_report cube;
  // cube must stay alive until the end of the function, because img points at it and xi can point
  // into its data.
  if (img->depth == 24 && !is_true_color()) {
    cube = colour_cube(img);
    img = &cube;
  }
  // The drawable's background pixel is the default transparent pixel. Transparency is only used
  // for overlays.
  unsigned long trans = gget_back_pixel();
  int trans_ind = -1;
  bool have_trans = overlay;
  unsigned long freed_pixel = 0;
  bool free_trans = false;
  // The name is first tried as one of the plot's colour indices 0..255 that has a pixel. Otherwise
  // it is allocated as an X colour, and that pixel is freed on every exit below.
  if (overlay && background && *background) {
    const int ci = CLR_get_ind(background);
    if (ci >= 0 && ci < 256 && gget_color_ind(ci) >= 0) {
      trans = static_cast<unsigned long>(gget_color_ind(ci));
      trans_ind = ci;
    } else {
      XColor xc = {};
      if (XParseColor(d, gget_colormap(), background, &xc) && XAllocColor(d, gget_colormap(), &xc)) {
        trans = xc.pixel;
        freed_pixel = xc.pixel;
        free_trans = true;
      } else {
        gerr_printf(fn, "unknown colour: %s\n", background);
        // An unknown colour gives no clip mask, so the overlay is drawn fully opaque.
        have_trans = false;
      }
    }
  }
  (void)trans_ind;
  // The transparent pixel is passed on so that palette entries of its colour keep exactly that
  // pixel value and are left out of the mask below.
  if (img->depth != 24) gsetup_image_colors(img, have_trans ? int(trans) : -1);
  XImage xi = {};
  // buffer holds the converted pixels on the direct-colour path. On the colour-cell path xi.data
  // points into img->data instead.
  std::vector<char> buffer;
  if (gset_ximage_params(img, &xi, buffer) < 0) {
    if (free_trans) XFreeColors(d, gget_colormap(), &freed_pixel, 1, 0);
    return -1;
  }
  Gxrect vp;
  gget_xviewport(&vp);
  int dx = 0, dy = 0;
  place(vp, img->width, img->height, x, y, &dx, &dy);
  // The image is drawn no further than the viewport and its own size.
  const unsigned w = unsigned(std::min<int>(img->width, vp.width));
  // The copy always starts at the image's own top-left pixel (0, 0).
  const unsigned h = unsigned(std::min<int>(img->height, vp.height));
  GC gc = gget_root_gc();
  XPixmapOwner mask;
  if (overlay && have_trans) {
    // Mask rows are rounded up to whole bytes: a width of 10 gives 2 bytes. Column col sets bit
    // col % 8 of byte col / 8, least significant bit first, as XCreateBitmapFromData reads its
    // data.
    const int mbpl = (img->width + 7) / 8;
    std::vector<char> bits(size_t(mbpl) * size_t(img->height), 0);
    bool any = false;
    for (int row = 0; row < img->height; ++row)
      for (int col = 0; col < img->width; ++col)
        if (XGetPixel(&xi, col, row) != trans) {
          bits[size_t(row) * size_t(mbpl) + size_t(col / 8)] |= char(1 << (col % 8));
          any = true;
        }
    // An image that is entirely transparent draws nothing.
    if (!any) {
      if (free_trans) XFreeColors(d, gget_colormap(), &freed_pixel, 1, 0);
      return 0;
    }
    mask = XPixmapOwner(
        d, XCreateBitmapFromData(d, dr, bits.data(), unsigned(img->width), unsigned(img->height)));
    XSetClipMask(d, gc, mask.get());
    // The clip origin is set to the image's destination so that mask bit (0,0) lines up with the
    // image's first pixel.
    XSetClipOrigin(d, gc, dx, dy);
  }
  if (w > 0 && h > 0) XPutImage(d, dr, gc, &xi, 0, 0, dx, dy, w, h);
  if (mask) {
    // The root GC is shared, so its clip is cleared so that later drawing is not masked.
    XSetClipMask(d, gc, None);
    XSetClipOrigin(d, gc, 0, 0);
  }
  if (free_trans) XFreeColors(d, gget_colormap(), &freed_pixel, 1, 0);
  return 0;
}

// Rewrites palette indices in img->data as colormap pixels, in place. Returns 0 when there is
// nothing to map (no palette, a depth other than 8, 4 or 1, or a true-colour visual) and -1 when
// the data is shorter than bytes_line * height.
int gsetup_image_colors(IMG_report* img, int trans) {
  if (!img || img->num_colors <= 0 || img->colors.empty()) return 0;
  const int D = gget_win_depth();
  if (D != 8 && D != 4 && D != 1) return 0;
  if (is_true_color()) return 0;
  const int bpl = img->bytes_line > 0 ? img->bytes_line : img->width;
  // For example, 100 bytes a row and 50 rows need at least 5000 bytes of data.
  if (int64_t(bpl) * int64_t(img->height) > int64_t(img->data.size())) return -1;
  // Caches each index's pixel (-1 means not yet mapped), so each palette entry is allocated at
  // most once.
  int map[256];
  std::fill(std::begin(map), std::end(map), -1);
  const int n = std::min(img->num_colors, int(img->colors.size()));
  float tr = 0, tg = 0, tb = 0;
  const bool has_trans = trans >= 0;
  if (has_trans) {
    // The colour of the transparent pixel.
    XColor xc = {};
    xc.pixel = static_cast<unsigned long>(trans);
    XQueryColor(gget_display(), gget_colormap(), &xc);
    // X colour components are 16-bit values, scaled here to 0..1.
    tr = xc.red / 65535.0f;
    tg = xc.green / 65535.0f;
    tb = xc.blue / 65535.0f;
  }
  auto mapped = [&](int v) {
    if (map[v] >= 0) return map[v];
    // An index past the palette uses entry 0.
    const IMG_color& c = img->colors[size_t(v < n ? v : 0)];
    // A colour whose summed channel difference from the transparent colour is below 0.01 keeps the
    // transparent pixel.
    if (has_trans && std::abs(c.r - tr) + std::abs(c.g - tg) + std::abs(c.b - tb) < 0.01f) {
      map[v] = trans;
    } else {
      const int ind = galloc_colr(c.r, c.g, c.b, -1);
      // A failed allocation, or a negative pixel, maps to pixel 0.
      map[v] = ind >= 0 ? std::max(gget_color_ind(ind), 0) : 0;
    }
    return map[v];
  };
  // Pixels per row, padding included: 10 bytes a row hold 10 pixels at depth 8, 20 at depth 4 and
  // 80 at depth 1.
  const int per_row = bpl * 8 / D;
  for (int row = 0; row < img->height; ++row) {
    uint8_t* p = img->data.data() + size_t(row) * size_t(bpl);
    const int cols = std::min(per_row, D == 8 ? bpl : per_row);
    for (int col = 0; col < cols; ++col) {
      if (D == 8) {
        p[col] = uint8_t(mapped(p[col]));
      } else if (D == 4) {
        // At depth 4, even columns are the high nibble and odd columns the low nibble, so column 5
        // is the low nibble of byte 2.
        uint8_t& b = p[col / 2];
        if (col % 2 == 0) {
          b = uint8_t((b & 0x0f) | (mapped(b >> 4) & 0x0f) << 4);
        } else {
          b = uint8_t((b & 0xf0) | (mapped(b & 0x0f) & 0x0f));
        }
      } else {
        // At depth 1, column col is bit col % 8, least significant first, matching the LSBFirst
        // order set in gset_ximage_params. Only the low bit of the mapped pixel is kept.
        uint8_t& b = p[col / 8];
        const int bit = col % 8;
        const int v = mapped((b >> bit) & 1) & 1;
        b = uint8_t((b & ~(1 << bit)) | (v << bit));
      }
    }
  }
  return 0;
}

// Returns 0 when ximg describes the image and -1 otherwise. Errors are reported through
// gerr_printf, except when the display, img or ximg is missing.
int gset_ximage_params(IMG_report* img, XImage* ximg, std::vector<char>& buffer) {
  Display* d = gget_display();
  if (!d || !img || !ximg) return -1;
  const int D = gget_win_depth();
  MESS_print(MESS_DEBUG, "gset_ximage_params: depth %d, image depth %d\n", D, img->depth);
  *ximg = XImage{};
  ximg->width = img->width;
  ximg->height = img->height;
  ximg->format = ZPixmap;
  ximg->bitmap_unit = 32;
  ximg->bitmap_pad = 32;
  ximg->depth = D;
  const int bpl = img->bytes_line > 0 ? img->bytes_line : img->width;
  // The same test gsetup_image_colors uses to decide to map, so the data here already holds
  // pixels.
  if (!is_true_color() && img->depth != 24 && (D == 8 || D == 4 || D == 1)) {
    // The mapped pixels are the data: one byte each on depth 8, packed on
    // the smaller depths.
    ximg->byte_order = ximg->bitmap_bit_order = LSBFirst;
    // Rows of the record are not padded to 32 bits.
    ximg->bitmap_pad = 8;
    ximg->bits_per_pixel = D;
    ximg->bytes_per_line = bpl;
    // The pixels are not copied: img->data must outlive any use of ximg.
    ximg->data = reinterpret_cast<char*>(img->data.data());
    if (!XInitImage(ximg)) {
      gerr_printf("gset_ximage_params", "cannot describe a %dx%d image of depth %d\n", img->width,
                  img->height, D);
      return -1;
    }
    return 0;
  }
  // Direct colour: pixels composed from the visual's channel masks, in the
  // server's own pixel size and byte order.
  Visual* v = gget_visual();
  const Channel cr(v->red_mask), cg(v->green_mask), cb(v->blue_mask);
  const int bpp = server_bpp(d, D);
  // Rows are padded to 32 bits. For example, width 10 at 24 bpp is 240 bits, which rounds to 8
  // words, so 32 bytes.
  const int64_t out_bpl = ((int64_t(img->width) * bpp + 31) / 32) * 4;
  const int64_t size = out_bpl * int64_t(img->height);
  // Keeps the buffer size and bytes_per_line within int range.
  if (size <= 0 || size > (int64_t(1) << 31)) {
    gerr_printf("gset_ximage_params", "image too large: %dx%d\n", img->width, img->height);
    return -1;
  }
  // buffer belongs to the caller and must outlive ximg, whose data points into it.
  buffer.assign(size_t(size), 0);
  ximg->byte_order = ImageByteOrder(d);
  ximg->bitmap_bit_order = BitmapBitOrder(d);
  ximg->bits_per_pixel = bpp;
  ximg->bytes_per_line = int(out_bpl);
  ximg->red_mask = v->red_mask;
  ximg->green_mask = v->green_mask;
  ximg->blue_mask = v->blue_mask;
  ximg->data = buffer.data();
  if (!XInitImage(ximg)) {
    gerr_printf("gset_ximage_params", "cannot describe a %dx%d image of depth %d\n", img->width, img->height,
                D);
    return -1;
  }
  for (int y = 0; y < img->height; ++y) {
    for (int x = 0; x < img->width; ++x) {
      float r, g, b;
      gimage_rgb(img, x, y, &r, &g, &b);
      // XPutPixel writes the pixel in the server's pixel size and byte order set above.
      XPutPixel(ximg, x, y, cr.put(r) | cg.put(g) | cb.put(b));
    }
  }
  MESS_print(MESS_DEBUG, "red_mask: %lX\n", ximg->red_mask);
  MESS_print(MESS_DEBUG, "green_mask: %lX\n", ximg->green_mask);
  MESS_print(MESS_DEBUG, "blue_mask: %lX\n", ximg->blue_mask);
  MESS_print(MESS_DEBUG, "bits_per_pixel: %d\n", ximg->bits_per_pixel);
  MESS_print(MESS_DEBUG, "bytes_per_line: %d\n", ximg->bytes_per_line);
  return 0;
}

// Returns 1 when img holds the drawable's picture. Returns 0 otherwise, and when the read or the
// copy fails img is first reset with IMG_init. The size comes from the window and is then limited
// to the drawable.
int gx11_get_image(IMG_report* img) {
  Display* d = gget_display();
  Drawable dr = gget_draw_window();
  Window win = gget_root_window();
  if (!d || !dr || !win) return 0;
  XWindowAttributes wa = {};
  if (!XGetWindowAttributes(d, win, &wa)) {
    MESS_print(MESS_WARN, "gget_image: Can't get target window attributes\n");
    return 0;
  }
  int width = wa.width, height = wa.height;
  char* name = nullptr;
  if (XFetchName(d, win, &name) && name) {
    str_copy(img->info, name, sizeof img->info);
    XFree(name);
  } else {
    // Without a window name, info is set to "xwdump".
    str_copy(img->info, "xwdump", sizeof img->info);
  }
  // A drawable of another process may be smaller than the window.
  Window r;
  int gx, gy;
  unsigned gw = 0, gh = 0, bw, dep;
  if (XGetGeometry(d, dr, &r, &gx, &gy, &gw, &gh, &bw, &dep)) {
    width = std::min(width, int(gw));
    height = std::min(height, int(gh));
  }
  XImagePtr xi(width > 0 && height > 0
                   ? XGetImage(d, dr, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap)
                   : nullptr);
  if (!xi) {
    MESS_print(MESS_WARN, "gget_image: Unable to get image at %dx%d+%d+%d\n", width, height, 0, 0);
    IMG_init(img);
    return 0;
  }
  // Rows are copied raw with their padding; bytes_line records the row length.
  const int64_t size = int64_t(xi->bytes_per_line) * int64_t(xi->height);
  try {
    img->data.assign(reinterpret_cast<const uint8_t*>(xi->data),
                     reinterpret_cast<const uint8_t*>(xi->data) + size);
  } catch (const std::bad_alloc&) {
    MESS_print(MESS_WARN, "gget_image: Unable to allocate data buffer.\n");
    IMG_init(img);
    return 0;
  }
  img->width = xi->width;
  img->height = xi->height;
  img->bits_pixel = xi->bits_per_pixel;
  img->bytes_line = xi->bytes_per_line;
  // byte_order is 1 for MSBFirst and 0 otherwise.
  img->byte_order = xi->byte_order == MSBFirst ? 1 : 0;
  img->depth = xi->depth;
  img->red = static_cast<unsigned>(xi->red_mask);
  img->grn = static_cast<unsigned>(xi->green_mask);
  img->blu = static_cast<unsigned>(xi->blue_mask);
  // The window's own visual and colormap are preferred; the driver's are the fallback.
  Visual* v = wa.visual ? wa.visual : gget_visual();
  const Colormap cmap = wa.colormap ? wa.colormap : gget_colormap();
  if (!cmap) {
    img->num_colors = 0;
  } else if (v->c_class == TrueColor) {
    img->color_type = 0;
    img->num_colors = 0;
    // When the XImage carries no masks, the visual's masks are taken.
    if (!img->red && !img->grn && !img->blu) {
      img->red = static_cast<unsigned>(v->red_mask);
      img->grn = static_cast<unsigned>(v->green_mask);
      img->blu = static_cast<unsigned>(v->blue_mask);
    }
  } else {
    img->color_type = 1;
    // The colour table has at most 65536 entries.
    const int n = std::clamp(v->map_entries, 0, 1 << 16);
    std::vector<XColor> xc(static_cast<size_t>(n));
    if (v->c_class == DirectColor) {
      // m & (~m + 1) keeps only the lowest set bit of m: 0xFF0000 gives 0x010000. Adding it each
      // step puts entry i's value into every channel field, wrapping within the channel's mask.
      const unsigned long rl = v->red_mask & (~v->red_mask + 1);
      const unsigned long gl = v->green_mask & (~v->green_mask + 1);
      const unsigned long bl = v->blue_mask & (~v->blue_mask + 1);
      unsigned long rv = 0, gv = 0, bv = 0;
      for (int i = 0; i < n; ++i) {
        xc[size_t(i)].pixel = rv | gv | bv;
        rv = (rv + rl) & v->red_mask;
        gv = (gv + gl) & v->green_mask;
        bv = (bv + bl) & v->blue_mask;
      }
    } else {
      for (int i = 0; i < n; ++i) xc[size_t(i)].pixel = static_cast<unsigned long>(i);
    }
    for (XColor& c : xc) c.flags = DoRed | DoGreen | DoBlue;
    if (n > 0) XQueryColors(d, cmap, xc.data(), n);
    img->colors.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
      auto comp = [](unsigned short s) {
        float f = float(s) / 65535.0f;
        // Values above 0.99 are snapped to 1: for example 65000 gives 0.9918, which becomes 1.0.
        return f > 0.99f ? 1.0f : f;
      };
      img->colors[size_t(i)].r = comp(xc[size_t(i)].red);
      img->colors[size_t(i)].g = comp(xc[size_t(i)].green);
      img->colors[size_t(i)].b = comp(xc[size_t(i)].blue);
    }
    img->num_colors = n;
  }
  XFlush(d);
  return 1;
}
