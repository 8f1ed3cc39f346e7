// Station data drawn at station positions: the station model that
// meteorologists read (sky cover circle, wind barb, temperature, dew point,
// present weather, pressure) or chosen parts of it, kept apart so that no
// two stations' drawings overlap.
#pragma once

#include <string>
#include <vector>

#include "base/cty_read.h"

struct METAR_report;
struct Gattribs;

// One station's observation, whatever file it came from. Missing values
// are -9999 and -9999.0.
struct STN_obs {
  CTY_data station;             // identifier, position, priority
  float temp = -9999.0f;        // degrees C
  float dewp = -9999.0f;        // degrees C
  int wind_dir = -9999;         // degrees the wind blows from
  bool wind_vrb = false;        // direction variable
  float wind_speed = -9999.0f;  // knots
  float wind_gust = -9999.0f;   // knots
  int cover = -9999;            // sky cover in eighths, 9 sky obscured
  std::string weather;          // present weather groups in METAR code, blank-separated
  float slp = -9999.0f;         // sea-level pressure, hPa
  float altimeter = -9999.0f;   // inches of mercury
  float visibility = -9999.0f;  // statute miles
  float value = -9999.0f;       // a value of the user's own
  std::string text;             // a text of the user's own
};

// What to draw: the words of an "rf:FILE:WORDS" entry, joined by "+".
enum : unsigned {
  STN_SKY = 1u << 0,
  STN_WIND = 1u << 1,
  STN_TEMP = 1u << 2,
  STN_DEWP = 1u << 3,
  STN_WX = 1u << 4,
  STN_PRES = 1u << 5,
  STN_VIS = 1u << 6,
  STN_ID = 1u << 7,
  STN_VALUE = 1u << 8,
  STN_TEXT = 1u << 9,
  STN_MODEL = STN_SKY | STN_WIND | STN_TEMP | STN_DEWP | STN_WX | STN_PRES,
};

// "model", "temperature+wind"...: the set of parts, or 0 when a word is
// not one of "model", "sky", "wind", "temperature", "dewpoint", "weather",
// "pressure", "visibility", "station", "value", "text" (any case; the
// first three letters suffice).
unsigned STN_parse_what(const char* words);

// Plot-parameter settings: the time window around the image time within
// which reports are drawn (hours; 0 or less: the latest reports whatever
// their time), and the temperature unit, 'F' or 'C'.
void STN_set_hours(float hours);
float STN_get_hours();
void STN_set_units(char unit);

// The observation of a decoded METAR report.
void STN_from_metar(const METAR_report& report, STN_obs* obs);

// Draws the parts `what` of each station in the current domain and
// transform 2, in the order of the station priorities (lower first; the
// order of the list among equals), leaving out stations whose priority is
// above the stat_prior resource, stations outside the plot, and stations
// whose drawing would overlap one already drawn. `attr` gives colour,
// line width and a height factor. Every station drawn joins the in-memory
// station table of the location printout. Returns the number drawn.
int STN_plot(const std::vector<STN_obs>& obs, unsigned what, const Gattribs& attr);

// What the last STN_plot drew (tests): each station's identifier, its
// position and the box its drawing occupies, in world coordinates.
struct STN_drawn {
  char id[10];
  float x, y;
  float x0, y0, x1, y1;
};
const std::vector<STN_drawn>& STN_last_drawn();

// The rank of the most significant present weather group of a blank-separated
// list (thunderstorm above freezing precipitation above showers above snow,
// rain, drizzle, ice, fog, mist, haze), 0 when none has a symbol, and that
// group in `group`.
int STN_weather_rank(const std::string& weather, std::string* group);
