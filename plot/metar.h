// Surface observations in METAR/SPECI code: the decoder of one report, the
// reader of raw bulletins as a data feed delivers them (WMO framing with
// SOH/ETX, CR CR LF lines, many reports per bulletin, each ending in "="),
// and the choice of the report of each station that a plot shows.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct Date;

// One cloud layer: "FEW", "SCT", "BKN", "OVC" or "VV" and its base in feet
// (-9999 when not given).
struct METAR_layer {
  char cover[4] = "";
  int height = -9999;
};

// One decoded report. Missing values are -9999 (integers) and -9999.0.
struct METAR_report {
  char station[5] = "";                        // ICAO identifier
  bool speci = false;                          // SPECI (special report) rather than METAR
  bool auto_obs = false;                       // AUTO: no observer
  bool corrected = false;                      // COR: replaces an earlier report of the same time
  int day = -9999, hour = -9999, min = -9999;  // issue time, UTC
  int wind_dir = -9999;                        // degrees the wind blows from; -9999 when variable or missing
  bool wind_vrb = false;                       // direction variable (VRB)
  int wind_speed = -9999;                      // knots (0: calm)
  int wind_gust = -9999;                       // knots
  float visibility = -9999.0f;                 // statute miles
  std::vector<std::string> weather;            // present weather groups as coded ("-SHRA", "BR")
  std::vector<METAR_layer> layers;             // sky layers, lowest first
  int cover = -9999;                           // total sky cover in eighths, 9 when the sky is obscured (VV)
  float temp = -9999.0f;                       // degrees C (tenths from the T remark when present)
  float dewp = -9999.0f;                       // degrees C
  float altimeter = -9999.0f;                  // inches of mercury
  float slp = -9999.0f;                        // sea-level pressure, hPa (SLPppp remark)
};

// Decodes one report (the text between two "=", without the "="). A leading
// "METAR" or "SPECI" sets the type, else `speci` gives it. Returns 1 decoded,
// 0 a NIL report (no observation), -1 unreadable (the reason in `why`).
// Values outside what the atmosphere allows (wind above 250 kt, temperature
// outside -90..70 C...) are left missing; the report is kept.
int METAR_decode(std::string_view text, bool speci, METAR_report* report, std::string* why);

// Reads bulletins from `data` and hands every decoded report to `out`.
// Unreadable reports are skipped with a message at the out3 level and
// counted in `skipped`. Returns the number of reports decoded.
int METAR_read_buffer(std::string_view data, const std::function<void(const METAR_report&)>& out,
                      int* skipped = nullptr);

// The same, reading the file in pieces so that a huge file or line costs
// no more memory than one report. -1 when the file cannot be opened.
int METAR_read_file(const char* path, const std::function<void(const METAR_report&)>& out,
                    int* skipped = nullptr);

// True when the start of a file looks like METAR bulletins or reports.
bool METAR_sniff(std::string_view head);

// Chooses, for each station, the latest report issued within `hours` of
// `when` (a report names only its day of month: it is put in the month that
// brings it nearest to `when`). With no date (null, or year missing or 0)
// or `hours` <= 0, the latest report of each station. Of two reports of the
// same time a correction (COR) wins, else the later in the list. Returns
// indexes into `reports`, in the order of first appearance of the station.
std::vector<size_t> METAR_latest(const std::vector<METAR_report>& reports, const Date* when, float hours);
