// Domain record and domain strings: the projection, centre, grid size and
// spacing of a plotting or image area, its text form, region files and the
// station-plotting priority derived from a domain's extent.
#pragma once

#include <cstdint>
#include <string>

// Projection codes of Domain::proj.
enum {
  DOM_MISSING = -9999,
  DOM_UNKNOWN = -1,
  DOM_PSTEREO = 1,
  DOM_LATLON = 2,
  DOM_MERC = 3,
  DOM_LAMB = 4,
  DOM_ORTHO = 5,
  DOM_GNOM = 6,
  DOM_MOLL = 7,
  DOM_LAMBAZ = 8,
  DOM_SAT = 9,
  DOM_XY = 20,
  DOM_XZ = 21,
  DOM_XLOGP = 22,
  DOM_HODO = 23,
  DOM_CAT = 24,
  DOM_XP = 25,
  DOM_SKEWT = 40,
  DOM_STUVE = 41,
  DOM_EMA = 42,
  DOM_TEPH = 43,
  DOM_RTEPH = 44,
  DOM_ZOOM = 50,
  DOM_SIZE = 51,
  DOM_PIXEL = 99,
};

// Every numeric field that is not set holds -9999 (-9999.0 for floats).
struct Domain {
  int proj = -9999;
  float plat = -9999.0f;
  float plon = -9999.0f;
  // Extra parameters. Satellite view (9): [0] the satellite's distance from
  // the earth's centre (100 km), [1] 1.0 for coordinates that are scan angles
  // (else their tangents), [2] 1.0 when the instrument sweeps about the x
  // (east-west) axis last, as the fixed grid of the GOES-R series imager
  // does (PROJ's "+sweep=x"); any other value keeps the sweep about the y
  // axis. In a domain string: sat:e:PLAT:PLON:DIST:1:1.
  float param[5] = {-9999.0f, -9999.0f, -9999.0f, -9999.0f, -9999.0f};
  float clat = -9999.0f;
  float clon = -9999.0f;
  float dx = -9999.0f;
  float dy = -9999.0f;
  int nx = -9999;
  int ny = -9999;
  int ellipse = 0;
};

int DOM_init(Domain* domain);
// Decodes a domain string. The domain is always initialised first. Returns 1
// for an explicit domain, 2 for a region name, -9999 for a missing domain
// (null, empty or "miss"), -1 for an invalid string.
int DOM_decode(const char* text, Domain* domain);
// Projection code of a keyword; -1 for an unknown keyword or null.
int DOM_proj_str(const char* text);
// The printed form of a domain ("pstereo:60.000:-105.000:::,40.000,...")
// without the trailing newline.
std::string DOM_string(const Domain* domain);
// Prints the printed form at `level`.
int DOM_print(uint32_t level, const Domain* domain);
// 1 when the two domains describe the same grid, else 0.
int DOM_comp(const Domain* a, const Domain* b);
// (nx-1)/(ny-1), or 1.0 when either size is 1 or less.
float DOM_aspect(const Domain* domain);

// Region files: one entry a line, "abbrev description menu-flag domain".
// Finds the domain string of `region` (or of the first entry when `region`
// is null) in `file`, found along the file_path resource. Returns 1 found.
int DOM_search_file(const char* file, const char* region, std::string& domain_text);
// Loads the shown entries of a region file as the region menu.
int DOM_read_menu(const char* file);
struct DOM_menu_entry {
  std::string abbrev;       // at most 5 characters
  std::string description;  // at most 20 characters, underscores as blanks
};
// Number of menu slots in use (slot 0 is the fixed "back" entry).
int DOM_menu_count();
const DOM_menu_entry* DOM_menu_get(int slot);
// Built-in regions ("us", "ne", ..., "var"); 1 when `name` is one.
int DOM_get_def_region(const char* name, Domain* domain);

// Station-plotting priority from a domain extent (ny-1) x dy, adjusted by the
// stat_prior resource.
int DOM_set_base_prior(float extent);
int DOM_get_prior();
int DOM_set_loc_prior(int prior);
int DOM_get_loc_prior();

// Back to the start-up state: priorities, region menu (tests).
void DOM_reset();
