// Image half of the satellite tool: the remapping and zoom settings decoded
// from the plot parameters, and the image shaping of the frame loop.
#pragma once

struct IMG_report;
struct Domain;

struct SAT_settings {
  int remap_inc = 20;  // exact navigation every remap_inc output pixels
  int tran_sat = 1;    // 1 locate through satellite navigation, 0 through the domain
  int pix_ave = 1;     // 1 bilinear averaging, 0 nearest pixel
  float zoom = 1.0f;
  int fill = 0;
  int over = 0;
  int bar = 0;  // 0 none, 1 colour bar, 2 infrared bar
  int pix_off = 0;
  float min_lon = -9999.0f;
  float max_lon = -9999.0f;
  int refresh = 0;
  int cutbase = 0;
  int cutoff[5] = {0, 0, 0, 0, 0};
  int numcut = 0;
};

// The settings of the run (one per process).
SAT_settings& SAT_param();
