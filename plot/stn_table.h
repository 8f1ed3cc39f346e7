// Station data tables of the user's own: text files whose first line names
// the columns (CSV-like), e.g.
//   station,lat,lon,temperature,dewpoint,wind_dir,wind_speed,pressure
// read through one table of column names (share/README.md lists them).
#pragma once

#include <cstdio>
#include <string_view>
#include <vector>

#include "plot/stn_plot.h"

// True when `line` (the first line of a file) is a header of such a table:
// fields separated by commas, semicolons or tabs, at least two of them
// known column names, among them a station identifier or latitude and
// longitude.
bool STN_table_sniff(std::string_view line);

// Reads a table from `file` (positioned at its header line) into `out`.
// Stations without a position of their own are looked up in the station
// file by identifier; unknown ones and values outside what the atmosphere
// allows are reported at the out2/out3 levels and left out. Returns the
// number of stations read, -1 when the header is not one.
int STN_read_table(FILE* file, std::vector<STN_obs>* out);
