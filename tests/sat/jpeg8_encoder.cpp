/*
 * Compiles the shared JPEG encoder body against the 8-bit libjpeg headers as encode_jpeg8.
 */
#include "sat/jpeg8_encoder.h"

#include <cstdio>

namespace jpeg8 {
extern "C" {
#include <gdcmjpeg/8/jpeglib.h>
}
}  // namespace jpeg8
using namespace jpeg8;

#define JPEG_ENCODE_NAME encode_jpeg8
#include "sat/jpeg_encode_body.inc"
