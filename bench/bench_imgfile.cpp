// Speed of the picture writers on one 1280 x 1024 frame as a loop writes
// it: the GVAR sample remapped onto a polar stereographic domain, coloured
// through 128 grey-to-colour entries, with a grid of map-like lines. Our GIF
// writer runs next to giflib and our PNG writer next to libpng at the same
// (default) compression level, each given the same picture, in the same run.
#include <gif_lib.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/mess.h"
#include "bench/bench_row.h"
#include "display/sat_image.h"
#include "geo/region.h"
#include "image/img_tool.h"
#include "imgfile/gif.h"
#include "imgfile/png.h"
#include "sat/sat_read.h"

namespace {

const std::string kSample = std::string(SAT_TEST_DATA) + "/cmx3g8_wv_1998.260_0745_mcidas.ara";
// Every loop in this file treats img->data as kH rows of kW one-byte colour indices, with row r
// starting at byte r * kW.
constexpr int kW = 1280, kH = 1024;

// The frame: colour index per pixel and a table of 256 colours.
bool make_frame(IMG_report* img) {
  IMG_init(img);
  // Returns false before any remap when the reader reports anything but 1, and main then prints
  // that the sample cannot be read.
  if (SAT_read_area_file(kSample.c_str(), img) != 1) return false;
  Domain dom;
  DOM_decode("ps:60:-80,35,-80,1280,1024,0.01,0.01", &dom);
  // The decoded spacing is overwritten after DOM_decode and before the remap, so the remap uses
  // 0.006 on both axes.
  dom.dx = dom.dy = 0.006f;
  SAT_remap_image(img, &dom);
  for (int r = 0; r < kH; ++r)
    for (int c = 0; c < kW; ++c) {
      uint8_t& p = img->data[size_t(r) * kW + size_t(c)];
      // Every 128th row and every 160th column become index 255; all other pixels are halved into
      // 0..127. For example, a pixel of 200 at row 5, column 7 becomes 100, and any pixel on row
      // 256 becomes 255.
      p = (r % 128 == 0 || c % 160 == 0) ? 255 : uint8_t(p / 2);
    }
  img->colors.assign(256, IMG_color{});
  // Channels are floats in 0..1. For example, i = 100 gives r = 100/255, g = (300 % 256)/255 =
  // 44/255 and b = 155/255.
  for (int i = 0; i < 256; ++i) {
    IMG_color& col = img->colors[size_t(i)];
    col.r = float(i) / 255.0f;
    col.g = float((i * 3) % 256) / 255.0f;
    col.b = float(255 - i) / 255.0f;
  }
  img->num_colors = 256;
  img->color_type = 1;
  return true;
}

// Returns the best of five complete file writes, or kFailed if any of them failed, because ok is
// only ever cleared.
double giflib_write(const std::string& name, const IMG_report& img) {
  std::vector<GifColorType> colors(256);
  for (int i = 0; i < 256; ++i) {
    // Each float channel is scaled back to 0..255, and the conversion to uint8_t truncates any
    // fraction.
    colors[size_t(i)].Red = uint8_t(img.colors[size_t(i)].r * 255.0f);
    colors[size_t(i)].Green = uint8_t(img.colors[size_t(i)].g * 255.0f);
    colors[size_t(i)].Blue = uint8_t(img.colors[size_t(i)].b * 255.0f);
  }
  bool ok = true;
  const double t = bench::best_of(5, [&] {
    int err = 0;
    GifFileType* gif = EGifOpenFileName(name.c_str(), false, &err);
    if (!gif) {
      ok = false;
      return;
    }
    // The colour map is built and freed within each timed run.
    ColorMapObject* map = GifMakeMapObject(256, colors.data());
    EGifSetGifVersion(gif, true);
    // Because && short-circuits, the image descriptor is written only when the map exists and the
    // screen descriptor succeeded. The whole frame is one image with no local colour map.
    bool good = map && EGifPutScreenDesc(gif, kW, kH, 8, 0, map) == GIF_OK &&
                EGifPutImageDesc(gif, 0, 0, kW, kH, false, nullptr) == GIF_OK;
    for (int r = 0; r < kH && good; ++r)
      good = EGifPutLine(gif, const_cast<GifPixelType*>(img.data.data() + size_t(r) * kW), kW) == GIF_OK;
    // EGifCloseFile is called before good is tested, so the file is closed even after a failed
    // line.
    good = EGifCloseFile(gif, &err) == GIF_OK && good;
    GifFreeMapObject(map);
    ok = ok && good;
  });
  return ok ? t : bench::kFailed;
}

double libpng_write(const std::string& name, const IMG_report& img) {
  std::vector<png_color> palette(256);
  for (int i = 0; i < 256; ++i) {
    palette[size_t(i)].red = uint8_t(img.colors[size_t(i)].r * 255.0f);
    palette[size_t(i)].green = uint8_t(img.colors[size_t(i)].g * 255.0f);
    palette[size_t(i)].blue = uint8_t(img.colors[size_t(i)].b * 255.0f);
  }
  std::vector<png_bytep> rows(kH);
  // The row pointers point straight into img.data and are built once, outside the timed runs.
  for (int r = 0; r < kH; ++r) rows[size_t(r)] = const_cast<png_bytep>(img.data.data() + size_t(r) * kW);
  bool ok = true;
  const double t = bench::best_of(5, [&] {
    FILE* f = fopen(name.c_str(), "wb");
    if (!f) {
      ok = false;
      return;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
      ok = false;
    } else if (setjmp(png_jmpbuf(png)) == 0) {
      png_init_io(png, f);
      png_set_IHDR(png, info, kW, kH, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                   PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
      png_set_PLTE(png, info, palette.data(), 256);
      png_write_info(png, info);
      png_write_image(png, rows.data());
      png_write_end(png, info);
    } else {
      ok = false;  // libpng reported an error
    }
    // The write structures are torn down and the file is closed after both success and error.
    png_destroy_write_struct(&png, &info);
    // A failing fclose also counts as a failed run, since buffered bytes may not have reached the
    // file.
    if (fclose(f) != 0) ok = false;
  });
  return ok ? t : bench::kFailed;
}

// Gives the byte position at the end of the file, or -1 when the file cannot be opened.
long file_size(const std::string& name) {
  FILE* f = fopen(name.c_str(), "rb");
  if (!f) return -1;
  fseek(f, 0, SEEK_END);
  long n = ftell(f);
  fclose(f);
  return n;
}

}  // namespace

int main() {
  MESS_set(0, MESS_WARN);
  IMG_report img;
  if (!make_frame(&img)) {
    fprintf(stderr, "bench_imgfile: cannot read the sample\n");
    return 1;
  }
  // mkdtemp replaces the XXXXXX with a unique directory name. All four outputs live in that
  // directory, which is removed at the end.
  char tmpl[] = "/tmp/bench_imgfileXXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string dir = tmpl;
  const std::string ours_gif = dir + "/ours.gif", peer_gif = dir + "/giflib.gif";
  const std::string ours_png = dir + "/ours.png", peer_png = dir + "/libpng.png";

  bool gif_ok = true, png_ok = true;
  // Because "&& gif_ok" comes last, one failed run (a result other than 1) leaves gif_ok false for
  // the remaining runs.
  double t_gif = bench::best_of(5, [&] { gif_ok = GIF_write(ours_gif.c_str(), &img) == 1 && gif_ok; });
  const double t_giflib = giflib_write(peer_gif, img);
  double t_png = bench::best_of(5, [&] { png_ok = PNG_write(ours_png.c_str(), &img) == 1 && png_ok; });
  const double t_libpng = libpng_write(peer_png, img);
  if (!gif_ok) t_gif = bench::kFailed;
  if (!png_ok) t_png = bench::kFailed;
  // Negative values pass through unscaled so a failure marker keeps its value; 0.0123 s becomes
  // 12.3 ms.
  const auto ms = [](double t) { return t < 0 ? t : t * 1e3; };
  printf("GIF bytes: ours %ld, giflib %ld; PNG bytes: ours %ld, libpng %ld\n", file_size(ours_gif),
         file_size(peer_gif), file_size(ours_png), file_size(peer_png));
  bench::row("GIF encode 1280x1024 frame", ms(t_gif), "giflib EGifPutLine", ms(t_giflib));
  bench::row("PNG encode 1280x1024 frame", ms(t_png), "libpng, same level", ms(t_libpng));
  for (const std::string& f : {ours_gif, peer_gif, ours_png, peer_png}) unlink(f.c_str());
  rmdir(dir.c_str());
  return 0;
}
