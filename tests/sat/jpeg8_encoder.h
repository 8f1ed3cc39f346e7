// JPEG files with 8-bit samples for the LRIT tests, made with the 8-bit
// libjpeg build (kept apart from the 12-bit build the tests also use).
#pragma once

#include <string>
#include <vector>

// Grey JPEG of w x h samples (0..255): lossless, or baseline at `quality`.
std::string encode_jpeg8(const std::vector<int>& px, int w, int h, bool lossless,
                         int quality = 95);
