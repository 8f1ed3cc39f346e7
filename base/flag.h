// The flag table (30 signed 64-bit slots) and the plot-component table
// (13 draw switches) read throughout the program.
#pragma once

#include <cstdint>

enum {
  FLAG_DEVICE = 2,      // workstation type chosen by the device resource
  FLAG_DOMAIN = 5,      // set by domain decoding
  FLAG_PLOT_TYPE = 11,  // plot type; 99 means no graphics
  FLAG_INPUT = 14,      // input file type
  FLAG_FILE_PARAM = 15, // 1 overwrite, 2 append, 3 use existing
  FLAG_BATCH = 19,
  FLAG_HELP = 20,
};

int FLAG_get(int i);
int64_t FLAG_getl(int i);
int FLAG_set(int i, int v);
int FLAG_setl(int i, int64_t v);
int FLAG_reset(int v);
int FLAG_resetl(int64_t v);
int FLAG_batch();
int FLAG_set_batch(int v);
int FLAG_help();

// Plot components: 0 text (sum of 1-6), 1-6 the six labels, 7 data, 8 map,
// 9 grid, 10 sum, 11 border, 12 all.
int FLAG_setplot(int i, int v);
int FLAG_getplot(int i);
int FLAG_resetplot(int v);
