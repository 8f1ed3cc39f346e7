// Option words and the geometry setting shared by the file devices
// (PostScript, HPGL, metafile).
#pragma once

#include <cstddef>
#include <functional>
#include <string>

// Text after the first n characters of an option item ("scale=2" -> "2"),
// or "" when the item is not longer.
const char* gopt_value(const std::string& item, size_t n);
// Hands each comma-separated item of an option list (the value of a device's
// environment variable) to `apply`, empty items included; nothing for null.
void gopt_each(const char* list, const std::function<void(const std::string&)>& apply);
// "scale=S": true with S when it lies in (0, 100].
bool gopt_scale(const std::string& item, float* scale);
// "sz=WxH" in inches: true with both when each lies in (1, 1000).
bool gopt_page_size(const std::string& item, float* w, float* h);
// The geometry setting `g` of a file device: a panel of the page (see
// gps_panel_geometry), or "WxH" with optional signed offsets "WxH+X+Y", or the
// offsets alone "+X+Y". Every number is clamped to [-limit, limit] and
// multiplied by `scale` into device units; offsets are counted from `origin`.
// A size below one unit is ignored; null or empty text changes nothing.
void gopt_geometry(const char* g, long limit, double scale, int origin, int* w, int* h, int* x, int* y);
