// Colour composites: several channels of one scan combined into one picture
// of three colour channels (plot parameter "rgb=NAME"), optionally blended
// with a night picture by the solar zenith angle ("night=NAME").
//
// A recipe gives, for red, green and blue, a channel expression (a band, a
// band difference or a weighted sum of bands: "C08-C10", "0.45*C02+0.1*C03"),
// a range of its physical value (brightness temperature in K, reflectance in
// percent; values outside are clipped, a range may run downwards to invert)
// and a gamma: level = 255 ((v - lo) / (hi - lo))^(1/gamma), rounded.
//
// Each colour channel becomes one 8-bit plane on the satellite grid. The
// planes share the image's navigation: the frame loop remaps or zooms each of
// them with the same calls (so the remap plan computed for the first plane is
// replayed for the others) and combines them into one 24-bit image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct IMG_report;
struct Domain;
struct Date;

struct RGB_term {
  double coef = 1.0;
  int band = 0;  // ABI channel 1..16, or RGB_SEVIRI_BASE + a SEVIRI channel
};

// SEVIRI channels named in recipes (VIS006, VIS008, IR_016, IR_039,
// WV_062, WV_073, IR_087, IR_097, IR_108, IR_120, IR_134, HRV) are the
// bands RGB_SEVIRI_BASE + 1 ... + 12, their numbers in the segment
// identification of the broadcast.
enum { RGB_SEVIRI_BASE = 100 };

struct RGB_channel {
  std::vector<RGB_term> terms;
  double lo = 0.0, hi = 1.0, gamma = 1.0;
  std::string text;  // the expression as written, for messages and the readout
};

struct RGB_recipe {
  std::string name;
  std::string title;  // words for the picture's label
  RGB_channel ch[3];
};

struct RGB_settings {
  std::string day;    // recipe of the picture (empty: no composite)
  std::string night;  // recipe blended in where the sun is down (empty: none)
  float twilight_lo = 85.0f;  // solar zenith (deg) where the night picture starts
  float twilight_hi = 88.0f;  // and where it has taken over
};

RGB_settings& RGB_param();
// True when the plot parameters ask for a composite.
bool RGB_active();

// Parses one colour channel "EXPR:LO:HI[:GAMMA]". False when malformed.
bool RGB_parse_channel(const char* text, RGB_channel* out);
// Parses "CHANNEL;CHANNEL;CHANNEL". False when malformed.
bool RGB_parse_recipe(const char* text, RGB_recipe* out);
// A recipe by name: the built-in ones ("airmass", "dust", "truecolor",
// "natural", "ir"), then the lines "NAME R G B" of the recipe file
// "rgb_recipes" along file_path, then the text itself as a recipe. False
// after a message naming what is wrong.
bool RGB_find_recipe(const char* name, RGB_recipe* out);

// The 8-bit level of a physical value through a channel's range and gamma:
// 1..255 for a value (0 is kept for "no data"), 0 for NaN.
int RGB_level(const RGB_channel& ch, double value);

// RGB_level of `n` values at once (a table a channel, no power a value).
void RGB_levels(const RGB_channel& ch, const float* values, size_t n, uint8_t* out);

// Solar zenith angle (degrees) at `when` (UTC) over (lat, lon).
double RGB_solar_zenith(const Date& when, double lat, double lon);
// Weight of the day picture at a solar zenith: 1 up to `lo`, 0 from `hi`,
// linear in between.
double RGB_day_weight(double zenith, double lo, double hi);

// The files given together (the command line's): the channels of a
// composite are taken from those of the same scan first. An empty list
// forgets them.
void RGB_set_files(const std::vector<std::string>& files);
// The given files of the scan of the last composite read, also when a
// channel was missing (`name` among them when it was given): one frame
// shows them all, or one message says why it cannot.
const std::vector<std::string>& RGB_scan_files();

// Reads the channels of the composite for the scan of `name` (an ABI file
// or an HRIT/LRIT segment of any channel of a SEVIRI scan) and leaves in
// `image` the first plane (the header, navigation and domain of the scan);
// the other planes are kept here. Returns 0, or -1 after one message.
int RGB_read(const char* name, IMG_report* image, const Domain* plot);
// Applies `shape` (remap, zoom) to `image` and then to every kept plane.
void RGB_for_planes(IMG_report* image, const std::function<void(IMG_report*)>& shape);
// Combines `image` (the first plane) and the kept planes into one 24-bit
// image (3 bytes a pixel: red, green, blue), blending the night picture in by
// the solar zenith angle of each pixel at the scan time. Returns 0.
int RGB_combine(IMG_report* image);
// Prints the channel values of the composite under map point (x, y) of the
// current domain for the location readout. Returns 0, or -1 when there is no
// composite or no value there.
int RGB_print_value(float x, float y);
// Forgets the planes and values of the last composite.
void RGB_clear();
// Number of planes kept besides the first (2, or 5 with a night picture).
int RGB_num_planes();
