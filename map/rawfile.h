// Station data overlays ("rf:" entries of a map list): a small text file of
// values or texts at stations, drawn as a marker at the station position
// with the value or text beside it. The format is described in
// share/README.md. Every station drawn also enters the in-memory station
// table that the location printout searches.
#pragma once

#include "base/cty_read.h"

// Draws the station data file `path` over the plot in the current domain
// and transform 2. `labels` asks for labels of the overlay's own (none are
// drawn: the map list passes 0). Returns the number of stations drawn, or
// -1 when the file cannot be opened.
int RAW_plot(const char* path, int labels);

// Nearest station of the in-memory table to (lat, lon), searched in rings
// of tenths of a degree up to 4.9 degrees away: 1 found (copied into
// `station`), 0 none.
int CTY_search_loc(float lat, float lon, CTY_data* station);
// Adds a station to the table.
int CTY_add_loc(const CTY_data* station);
// Empties the table (tests).
void CTY_clear_locs();
