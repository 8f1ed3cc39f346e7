// The frame loop published for a web browser: a directory that any static
// web server (or the file system) serves, holding every frame as a PNG file
// (the picture the window shows), the values under the image of each frame,
// an index of the frames ("index.json", and the same text as a script,
// "index.js", for pages opened from the file system, which may not read
// files other than through script elements) and one self-contained page,
// "index.html", that plays the loop with the window's controls.
//
// Every file is written under a temporary name (unique to the process and
// the file) in the same directory and renamed into place, the index last,
// so a page reading the directory never sees half a file; a frame dropped
// from the loop is removed only after the index that no longer names it is
// in place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "geo/region.h"

struct IMG_report;

// What the frames of the loop share: the picture size and the plot, with
// what the page needs for a latitude/longitude readout.
struct WebView {
  std::string title;  // the window title ("... [n]" is added per frame)
  int width = 0;      // picture size in pixels
  int height = 0;
  // The plot panel in picture pixels (left, top, size); its pixel (i, j)
  // is grid point (i, j) of `domain`.
  int panel_x = 0, panel_y = 0, panel_width = 0, panel_height = 0;
  Domain domain;            // the plot domain (proj -9999: none)
  std::string domain_text;  // the same as a domain string
  // Latitudes and longitudes at the picture pixels (lattice_x + i * step,
  // lattice_y + j * step), i < lattice_nx, j < lattice_ny, row by row;
  // -9999 where the projection shows no point. Empty without a map domain.
  int lattice_x = 0, lattice_y = 0, lattice_step = 0, lattice_nx = 0, lattice_ny = 0;
  std::vector<float> lat, lon;
};

// The image values of a frame: `width` x `height` bytes, row by row, whose
// first one is under picture pixel (x, y).
struct WebValues {
  int x = 0, y = 0, width = 0, height = 0;
  std::vector<uint8_t> data;
};

class WebLoop {
 public:
  // The directory the loop is written into; created when missing.
  void set_dir(const std::string& dir);
  const std::string& dir() const { return dir_; }
  bool active() const { return !dir_.empty(); }

  void set_view(const WebView& view) { view_ = view; }
  // Delay of every frame but the last, pause on the last one, and how often
  // (seconds) the page looks for a new index: 0 = never.
  void set_timing(float delay, float pause, int poll_seconds);

  // Writes `picture` as the next frame, named after `stem` (e.g. the image
  // date; made unique), with its date label and, when given, its values.
  // The index is written by write_index. False when a file cannot be
  // written (message given).
  bool add(const IMG_report& picture, const std::string& stem, const std::string& label,
           const WebValues* values);
  // The oldest frame leaves the loop (its files go after the next index).
  void drop_oldest();
  // Every frame leaves the loop: a re-plot draws them again.
  void restart();
  int frames() const { return int(frames_.size()); }

  // Writes the page (once per process), the index and then removes the
  // files of the frames that left the loop. False when a file cannot be
  // written.
  bool write_index();

  // The index as JSON text (what index.json holds).
  std::string index_json() const;

 private:
  struct Frame {
    std::string file;    // PNG file name within the directory
    std::string values;  // values script name, empty when none
    std::string label;
  };
  std::string path(const std::string& name) const;
  bool write_text(const std::string& name, const std::string& text) const;
  bool taken(const std::string& name) const;
  void forget_previous_run();

  std::string dir_;
  WebView view_;
  float delay_ = 0.5f, pause_ = 1.0f;
  int poll_ = 0;
  std::vector<Frame> frames_;
  std::vector<std::string> doomed_;  // files of frames that left the loop
  bool started_ = false;
  bool page_written_ = false;
  // The run stamp tells the page that frames of the same name changed: the
  // process and its start, and the number of re-plots.
  std::string run_;
  int generation_ = 0;
};

// The page written as index.html.
const char* WEB_page();
