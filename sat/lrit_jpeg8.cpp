// LRIT JPEG data with 8-bit samples, through GDCM's 8-bit build of libjpeg.
#include <cstdint>
#include <cstdio>

// Each build's declarations live in a namespace of their own, so the two
// builds' records of the same name never meet.
namespace jpeg8 {
extern "C" {
#include <gdcmjpeg/8/jpeglib.h>
#include <gdcmjpeg/8/jerror.h>
}
}  // namespace jpeg8
using namespace jpeg8;

#include "sat/lrit_jpeg.h"

#define LRIT_JPEG_DECODE LRIT_decode_jpeg8
#include "sat/lrit_jpeg_impl.h"
