// Animated GIF89a files: the frames of a loop in one file that repeats
// itself (the NETSCAPE2.0 looping extension), each frame shown for its
// delay, the last one for the pause before the loop starts again. Frames
// that together use at most 256 colours share one colour table; otherwise
// each frame carries its own.
#pragma once

#include <cstdint>
#include <vector>

#include "imgfile/raster.h"

struct IMG_report;

class GifAnimation {
 public:
  // Adds a picture (any layout the image file writers read) as the next
  // frame. False, after a message, when the picture cannot be read.
  bool add(const IMG_report* img);
  int frames() const { return int(frames_.size()); }
  void clear() { frames_.clear(); }
  // Writes the file: every frame but the last shown for `delay` seconds,
  // the last for `pause`; `loops` repetitions (0 = for ever). 1 on
  // success, 0 when the file cannot be written or there is no frame.
  int write(const char* name, float delay, float pause, int loops = 0) const;

 private:
  struct Frame {
    int width = 0, height = 0;
    std::vector<uint8_t> index;
    RasterPalette palette;
  };
  std::vector<Frame> frames_;
};
