// The LRIT JPEG decoder, compiled once per libjpeg build: the including file
// includes that build's jpeglib.h and jerror.h and names the function
// LRIT_JPEG_DECODE. Errors come back through longjmp; nothing with a
// destructor lives in the decoder's frame.
#include <csetjmp>
#include <cstring>

#include "base/mess.h"

namespace {

// The standard error manager comes first, so the library's err pointer, which points at pub, can
// be cast back to the whole record in jpeg_fail.
struct JpegError {
  jpeg_error_mgr pub;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// Replaces the library's fatal exit: formats the message into the record, then jumps back to the
// decoder's setjmp, which prints it and destroys the decompressor.
void jpeg_fail(j_common_ptr cinfo) {
  JpegError* err = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  longjmp(err->jump, 1);
}

// Warnings and trace messages go to the debug channel; libjpeg still counts warnings before
// calling this, and the decoder reports that count at the end.
void jpeg_note(j_common_ptr cinfo) {
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  MESS_print(MESS_DEBUG, "JPEG: %s\n", text);
}

void src_init(j_decompress_ptr) {}
void src_term(j_decompress_ptr) {}

// All data is in the buffer from the start; running out means the data is
// cut short, so the decoder gets an end marker and a warning.
boolean src_fill(j_decompress_ptr cinfo) {
  static const JOCTET eoi[2] = {0xFF, JPEG_EOI};
  WARNMS(cinfo, JWRN_JPEG_EOF);
  cinfo->src->next_input_byte = eoi;
  cinfo->src->bytes_in_buffer = 2;
  return TRUE;
}

// Skips whole buffers by refilling; past the end each refill offers only the two-byte end marker
// and a warning, so an overlong skip uses them up.
void src_skip(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  while (count > long(cinfo->src->bytes_in_buffer)) {
    count -= long(cinfo->src->bytes_in_buffer);
    src_fill(cinfo);
  }
  cinfo->src->next_input_byte += count;
  cinfo->src->bytes_in_buffer -= size_t(count);
}

}  // namespace

int LRIT_JPEG_DECODE(const uint8_t* data, size_t n, int cols, int lines, int shift, int xdir,
                     int ydir, uint8_t* out, const char* name) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  jpeg_source_mgr src;
  memset(&cinfo, 0, sizeof cinfo);
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = jpeg_fail;
  err.pub.output_message = jpeg_note;
  err.message[0] = '\0';
  jpeg_create_decompress(&cinfo);
  // Nonzero when jpeg_fail jumps back here from any later library call.
  if (setjmp(err.jump)) {
    MESS_print(MESS_ERROR, "SAT_read_LRIT: JPEG error: %s in %s\n", err.message, name);
    jpeg_destroy_decompress(&cinfo);
    return -1;
  }
  // When that message flag is set, the higher trace level lets the library's trace messages reach
  // jpeg_note.
  if (MESS_check(0x80000000u)) err.pub.trace_level += 1;
  src.init_source = src_init;
  src.fill_input_buffer = src_fill;
  src.skip_input_data = src_skip;
  src.resync_to_restart = jpeg_resync_to_restart;
  src.term_source = src_term;
  src.next_input_byte = data;
  src.bytes_in_buffer = n;
  cinfo.src = &src;
  jpeg_read_header(&cinfo, TRUE);
  // Checked before decompressing, so out, sized cols x lines by the caller, is never overrun.
  if (int(cinfo.image_width) != cols || int(cinfo.image_height) != lines ||
      cinfo.num_components != 1) {
    MESS_print(MESS_ERROR,
               "SAT_read_LRIT: JPEG image is %ux%u with %d components, the header says %dx%d grey in %s\n",
               cinfo.image_width, cinfo.image_height, cinfo.num_components, cols, lines, name);
    jpeg_destroy_decompress(&cinfo);
    return -1;
  }
  jpeg_start_decompress(&cinfo);
  MESS_print(MESS_DEBUG, "COLOR: %d %d %d %d\n", int(cinfo.jpeg_color_space),
             int(cinfo.out_color_space), cinfo.num_components, cinfo.output_components);
  if (int(cinfo.output_width) != cols || int(cinfo.output_height) != lines ||
      cinfo.output_components != 1) {
    MESS_print(MESS_ERROR, "SAT_read_LRIT: JPEG output is %ux%u with %d components in %s\n",
               cinfo.output_width, cinfo.output_height, cinfo.output_components, name);
    jpeg_destroy_decompress(&cinfo);
    return -1;
  }
  // One-row buffer from the image pool, freed with the decompressor.
  JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                              cinfo.output_width, 1);
  while (cinfo.output_scanline < cinfo.output_height) {
    // Zero rows returned ends the loop instead of spinning; unwritten rows keep the caller's
    // zeros.
    if (jpeg_read_scanlines(&cinfo, row, 1) != 1) break;
    int done = int(cinfo.output_scanline);
    int y = ydir == -1 ? lines - done : done - 1;
    uint8_t* line = out + size_t(y) * size_t(cols);
    for (int x = 0; x < cols; x++) {
      int v = int(row[0][x]) >> shift;
      line[xdir == -1 ? cols - 1 - x : x] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
    }
  }
  jpeg_finish_decompress(&cinfo);
  long warnings = err.pub.num_warnings;
  jpeg_destroy_decompress(&cinfo);
  if (warnings > 0)
    MESS_print(MESS_WARN, "SAT_read_LRIT: Damaged JPEG data (%ld warnings), image incomplete in %s\n",
               warnings, name);
  return 0;
}
