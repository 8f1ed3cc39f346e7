// Image primitives: raster images into the current viewport of the open
// device, overlays with a transparent colour, and reading the picture back
// into an image record. The devices do the pixel work; image files are read
// through the reader the plot layer registers.
#include "gks/gks_img.h"

#include <algorithm>
#include <cstdint>

#include "gks/gks.h"
#include "gks/gks_dev.h"
#include "image/img_tool.h"

namespace {

Gimage_reader image_reader = nullptr;

}  // namespace

bool gcheck_image(const char* fn, const IMG_report* img) {
  if (img->width <= 0 || img->height <= 0) return false;
  const int bpl = img->bytes_line > 0 ? img->bytes_line : img->width;
  const int bpp = img->depth == 24 ? (img->bits_pixel == 32 ? 32 : 24) : 8;
  if (img->depth != 0 && img->depth != 8 && img->depth != 24) {
    gerr_printf(fn, "unsupported image depth %d\n", img->depth);
    return false;
  }
  if (int64_t(bpl) * 8 < int64_t(img->width) * bpp ||
      int64_t(bpl) * int64_t(img->height) > int64_t(IMG_pixel_bytes(img))) {
    gerr_printf(fn, "image data shorter than its size %dx%d\n", img->width, img->height);
    return false;
  }
  return true;
}

void gimage_rgb(const IMG_report* img, int x, int y, float* r, float* g, float* b) {
  const int bpl = img->bytes_line > 0 ? img->bytes_line : img->width;
  const uint8_t* row = IMG_pixels(img) + size_t(y) * size_t(bpl);
  if (img->depth == 24) {
    const int bytes = img->bits_pixel == 32 ? 4 : 3;
    const uint8_t* p = row + size_t(x) * size_t(bytes);
    unsigned long v = 0;
    if (img->byte_order == 1) {
      for (int k = 0; k < bytes; ++k) v = (v << 8) | p[k];
    } else {
      for (int k = bytes - 1; k >= 0; --k) v = (v << 8) | p[k];
    }
    auto chan = [v](unsigned long mask) {
      if (!mask) return 0.0f;
      int shift = 0;
      while (!(mask & 1)) {
        mask >>= 1;
        ++shift;
      }
      return float((v >> shift) & mask) / float(mask);
    };
    *r = chan(img->red ? img->red : 0xff0000);
    *g = chan(img->grn ? img->grn : 0xff00);
    *b = chan(img->blu ? img->blu : 0xff);
    return;
  }
  const int v = row[x];
  const int n = std::min(img->num_colors, int(img->colors.size()));
  if (n > 0) {
    const IMG_color& c = img->colors[size_t(v < n ? v : 0)];
    *r = c.r;
    *g = c.g;
    *b = c.b;
  } else {
    *r = *g = *b = float(v) / 255.0f;
  }
}

namespace {

// The device that draws the image, or null: no workstation open or no
// image (reported), or a device that draws no images (said once).
GksDevice* image_device(const char* fn, const IMG_report* img) {
  GksDevice* d = gks_device();
  if (!gchk_graphics() || !d) {
    gerr_printf(fn, "GKS not opened\n");
    return nullptr;
  }
  if (!img) {
    gerr_printf(fn, "no image\n");
    return nullptr;
  }
  if (!gcheck_draws_images()) return nullptr;
  return d;
}

}  // namespace

int gload_image(IMG_report* img, int x, int y) {
  GksDevice* d = image_device("gload_image", img);
  if (!d) return gks_device() && img ? 0 : -1;
  return d->image(img, x, y, false, nullptr) < 0 ? -1 : 0;
}

int goverlay_image(IMG_report* img, const char* background, int x, int y) {
  GksDevice* d = image_device("goverlay_image", img);
  if (!d) return gks_device() && img ? 0 : -1;
  return d->image(img, x, y, true, background) < 0 ? -1 : 0;
}

int gget_image(IMG_report* img) {
  if (!img) return 0;
  IMG_init(img);
  GksDevice* d = gks_device();
  if (!d || d->capture(img) != 1) {
    IMG_init(img);
    return 0;
  }
  return 1;
}

int gget_image_view(IMG_report* img) {
  if (!img) return 0;
  IMG_init(img);
  GksDevice* d = gks_device();
  if (d && d->view(img)) return 1;
  return gget_image(img);
}

Gimage_reader gset_image_reader(Gimage_reader f) {
  const Gimage_reader old = image_reader;
  image_reader = f;
  return old;
}

int gread_image_file(const char* name, IMG_report* img) {
  if (!image_reader) {
    gerr_printf("gread_image_file", "no image file reader\n");
    return 0;
  }
  return image_reader(name, img);
}

int goverlay_image_file(const char* name, const char* background, int x, int y) {
  IMG_report img;
  IMG_init(&img);
  if (gread_image_file(name, &img) < 1) return -1;
  const int status = goverlay_image(&img, background, x, y);
  IMG_free(&img);
  return status;
}
