// Satellite navigation of AREA images: stored pixel <-> satellite line and
// element <-> latitude and longitude, for the spin-scan "GOES" model and the
// three-axis "GVAR" imager and sounder. Projection-type navigation blocks are
// turned into ordinary map domains instead (AREA_calc_domain).
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

struct MC_area;
struct IMG_report;

// Sets up navigation for the image just read. Returns 0.
int AREA_init(const MC_area* area);
// dir 1: satellite (line, elem) -> (lat, lon); dir 2: (lat, lon) -> (line,
// elem); dir 3: sub-satellite point. Missing results are -9999; -1 when the
// line of sight misses the earth or the point is hidden.
int AREA_tran(int dir, float* lat, float* lon, float* line, float* elem);
// Stored pixels and satellite coordinates, rows and columns counted from 0:
// dir 1: line_out = lcor + lres * line, elem_out = ecor + eres * elem;
// any other dir: the exact inverse.
int AREA_line_elem(int dir, float line, float elem, float* line_out, float* elem_out);
int AREA_set_res(float lcor, float ecor, float lres, float eres);
// 1 "GOES", 2 "GVAR", 0 when the last image has no satellite navigation.
int AREA_get_image_type();
// Forgets every navigation state (tests).
void AREA_reset();
// Bytes that decide every result of AREA_tran and AREA_line_elem: the
// navigation block and directory words of the last set-up (AREA_init or
// GVAR_read) and the current resolution and offsets. Equal keys navigate
// every point alike, so work derived from navigation may be reused.
void AREA_nav_key(std::vector<uint8_t>* key);

// The image's own domain from its navigation block: projection types become
// the matching map projection, "GOES", "GVAR" and "MSAT" the satellite view.
// The "grid_domain" resource, when set, replaces the derivation. Sets width
// and height from the directory. Returns 0.
int AREA_calc_domain(IMG_report* image, const MC_area* area);
// Satellite-view domain of an image whose GVAR navigation is set up.
int GVAR_calc_domain(IMG_report* image);

// Whether remapping locates pixels through the satellite navigation
// (AREA_tran, 1) or through the image's domain (0): the plot parameters
// "tran_sat" and "tran_zor" and the readers set it. A "GOES" or "GVAR" image
// turns it back on unless "tran_zor" was asked for.
int SAT_set_tran_sat(int on);
int SAT_get_tran_sat();
int SAT_set_tran_zor_requested(int on);

// GVAR navigation read from a Unisys navigation block at the current file
// position (big-endian words, Gould floats). Returns 1, or 0 when the image
// time cannot be read.
int GVAR_read(FILE* file);
int GVAR_init();

// The helpers of the two models, named as in the navigation literature.
namespace area_nav {

// GOES date, time and angle helpers. Dates are YYDDD (or YYYDDD).
double timdif(long date1, double time1, long date2, double time2);
long numdy(long date1, long date2);
int numyr(int year);
long mdcon(int kind, long date);
double int2deg(int32_t packed);
int32_t deg2int(double value);
double geolat(int kind, double lat);
double rnd(double value);

// GVAR instrument geometry; instrument 0 imager, 1 sounder.
int set_gvar_con(int instr, int elev_cycles, int elev_incs, int scan_cycles, int scan_incs);
double elev_line(int instr, double line);
double scan_angle(int instr, double pixel);
void elev_scan2line_pix(int instr, double elev, double scan, double* line, double* pixel);
double elev_bound(int instr);
double scan_bound(int instr);
double elev_delta();
double scan_delta();
int sat2earth(float line, float pixel, float* lat, float* lon);
int earth2sat(float lat, float lon, float* line, float* pixel);
int lpoint(double elev, double scan, double* lat, double* lon);
int gpoint(double lat, double lon, double* elev, double* scan);
double gould_float(uint32_t word);
int fread_gould_float(FILE* file, double* value);
double time50(const uint32_t words[2]);
double timex(int year, int day, int hour, int minute, double seconds);

}  // namespace area_nav
