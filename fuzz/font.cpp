// Stroke font files, read and used to lay out a text.
#include "fuzz/fuzz_support.h"
#include "gks/gks_font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quiet();
  StrokeFont font;
  if (gfont_read_file(fuzz::input_file(data, size).c_str(), &font) != 0) return 0;
  GtextLayout layout;
  gfont_width(font, "Skyloom 0.5 -12 @#", layout);
  return 0;
}
