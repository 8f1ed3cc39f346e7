// Station data overlays ("rf:" entries of a map list). A file is one of:
// METAR/SPECI bulletins as a data feed delivers them, a table whose first
// line names its columns, or a small text file of values or texts at
// stations (a marker at the station with the value or text beside it).
// The formats are described in share/README.md. Every station drawn also
// enters the in-memory station table that the location printout searches.
#pragma once

#include "base/cty_read.h"

// Draws the station data file `path` over the plot in the current domain
// and transform 2. `labels` asks for labels of the overlay's own (none are
// drawn: the map list passes 0). Returns the number of stations drawn, or
// -1 when the file cannot be opened.
int RAW_plot(const char* path, int labels);
// The same, drawing the parts `what` (STN_MODEL... of map/stn_plot.h, 0
// for the station model) of observations from METAR bulletins and tables.
int RAW_plot_what(const char* path, unsigned what, int labels);

// Position and priority of a station of the station file by identifier
// (any case) or WMO number: 1 found, 0 not.
int RAW_find_station(const char* key, CTY_data* station);

// Nearest station of the in-memory table to (lat, lon), searched in rings
// of tenths of a degree up to 4.9 degrees away: 1 found (copied into
// `station`), 0 none.
int CTY_search_loc(float lat, float lon, CTY_data* station);
// Adds a station to the table.
int CTY_add_loc(const CTY_data* station);
// Empties the table (tests).
void CTY_clear_locs();
