// Map overlays: geographic outlines from map files, image, metafile and
// station-data overlays, and latitude/longitude lines with their labels,
// drawn in the world coordinates of the current domain. A map list names
// what to draw; its entries may be restricted to regions, to scales and to
// a drawing pass.
#pragma once

#include <cstdio>

#include "geo/region.h"

// Makes `domain` current and sets world window 2 of the kernel to its
// limits, then selects transform 2.
int MAP_setup(const Domain* domain);
// Draws the map list and the latitude/longitude lines for one pass (bit 1
// beneath the image, bits 2 and 4 above it). 0, or -1 when an entry failed:
// the plot control then ends the run with its output failure status.
int MAP_draw(int pass);
// Draws one map-list entry: 0 drawn, 1 skipped (a region header, another
// pass, a scale gate, the colour -1, nothing to draw), -1 failed (a file it
// names cannot be found or read, an entry that names none).
int MAP_process(const char* entry);
// Draws every segment of an open map file: 0 at the terminating segment,
// -1 at the end of the file, 1 when the current projection is not an earth
// projection (nothing drawn).
int MAP_map(FILE* file);
// Draws latitude/longitude lines and their labels; -1 for missing or
// unusable spacings.
int MAP_lines(float dlat, float dlon);
// Line options: spacings in degrees (0 none), grid-point crosses and extra
// labels every so many degrees (0 none).
int MAP_latlon(float dlat, float dlon, int dot, int extra);
int MAP_get_latlon(float* dlat, float* dlon);
// Vertical extent of world window 2, the measure of every scale gate.
float MAP_get_vert();
// The map list used when the map_file resource is not set.
int MAP_set_name(const char* name);
// The grid plotting limit of the plt_grid plot parameter.
int MAP_set_plot_limit(int limit);
// The map list chosen for the current domain (map_file, the name set, or the
// choice by centre and extent).
const char* MAP_get_list();

// Back to the start-up state (tests).
void MAP_reset_overlays();
