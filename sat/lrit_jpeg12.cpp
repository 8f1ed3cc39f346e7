// LRIT JPEG data with 12-bit samples, through GDCM's 12-bit build of libjpeg.
#include <cstdint>
#include <cstdio>

// Each build's declarations live in a namespace of their own, so the two
// builds' records of the same name never meet.
namespace jpeg12 {
extern "C" {
#include <gdcmjpeg/12/jpeglib.h>
#include <gdcmjpeg/12/jerror.h>
}
}  // namespace jpeg12
using namespace jpeg12;

#include "sat/lrit_jpeg.h"

#define LRIT_JPEG_DECODE LRIT_decode_jpeg12
#include "sat/lrit_jpeg_impl.h"

int LRIT_jpeg_precision(const uint8_t* data, size_t n) {
  if (n < 4 || data[0] != 0xFF || data[1] != 0xD8) return 0;
  size_t i = 2;
  while (i + 4 < n) {
    if (data[i] != 0xFF) return 0;
    int m = data[i + 1];
    if (m == 0xFF) {  // fill byte
      i++;
      continue;
    }
    if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {  // markers without a length
      i += 2;
      continue;
    }
    bool sof = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
    if (sof) return i + 4 < n ? data[i + 4] : 0;
    if (m == 0xD9 || m == 0xDA) return 0;  // end of image or scan before any frame
    i += 2 + size_t(data[i + 2] << 8 | data[i + 3]);
  }
  return 0;
}
