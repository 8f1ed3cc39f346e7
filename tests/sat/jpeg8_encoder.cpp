#include "sat/jpeg8_encoder.h"

#include <cstdio>

namespace jpeg8 {
extern "C" {
#include <gdcmjpeg/8/jpeglib.h>
}
}  // namespace jpeg8
using namespace jpeg8;

namespace {

struct MemDest {
  jpeg_destination_mgr pub;
  std::string* out;
  JOCTET buf[4096];
};

void dest_init(j_compress_ptr c) {
  MemDest* d = reinterpret_cast<MemDest*>(c->dest);
  d->pub.next_output_byte = d->buf;
  d->pub.free_in_buffer = sizeof d->buf;
}
boolean dest_empty(j_compress_ptr c) {
  MemDest* d = reinterpret_cast<MemDest*>(c->dest);
  d->out->append(reinterpret_cast<char*>(d->buf), sizeof d->buf);
  d->pub.next_output_byte = d->buf;
  d->pub.free_in_buffer = sizeof d->buf;
  return TRUE;
}
void dest_term(j_compress_ptr c) {
  MemDest* d = reinterpret_cast<MemDest*>(c->dest);
  d->out->append(reinterpret_cast<char*>(d->buf), sizeof d->buf - d->pub.free_in_buffer);
}

}  // namespace

std::string encode_jpeg8(const std::vector<int>& px, int w, int h, bool lossless, int quality) {
  std::string out;
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  MemDest dest;
  dest.out = &out;
  dest.pub.init_destination = dest_init;
  dest.pub.empty_output_buffer = dest_empty;
  dest.pub.term_destination = dest_term;
  c.dest = &dest.pub;
  c.image_width = JDIMENSION(w);
  c.image_height = JDIMENSION(h);
  c.input_components = 1;
  c.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  if (lossless) jpeg_simple_lossless(&c, 1, 0);
  else jpeg_set_quality(&c, quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<JSAMPLE> row(static_cast<size_t>(w));
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) row[size_t(x)] = JSAMPLE(px[size_t(y) * w + x]);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return out;
}
