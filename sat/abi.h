// GOES-R series ABI files (netCDF-4): Level 1b radiances ("Rad"), Level 2
// cloud and moisture imagery ("CMI", and the multi-band "CMI_C01" ...
// "CMI_C16"), located on the instrument's fixed grid.
//
// Display values (one byte a pixel, 0 = fill or no data):
// - brightness temperatures (channels 7-16) follow the temperature scale of
//   the AREA and GINI images: T < -30 C gives 145 - T, otherwise 114 - 2T
//   (T in degrees Celsius, truncated), so "ir_enh", the "c" break-offs of
//   enhancements and the infrared colour bar work as for those images;
// - reflectance factors (channels 1-6) are stretched by their square root:
//   255 sqrt(R), rounded, R clipped to 0..1.
// Valid data never gives 0; it is kept for the missing colour.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct IMG_report;
struct Domain;

// Input type code (flag 14) and image source code of ABI files.
constexpr int SAT_ABI_SOURCE = 61;

// Reads one ABI file. When `plot` is a map domain with its grid size set
// (the domain the image will be remapped onto), only the part of the fixed
// grid that the domain shows is read, every n-th pixel when an output pixel
// covers n or more grid pixels. Otherwise the whole grid is read, thinned to
// at most 4096 x 4096 pixels. Returns 0, or -1 after an error message.
int SAT_read_ABI(const char* name, IMG_report* image, const Domain* plot);

// Channel read from multi-band files (plot parameter "channel"); 0 or a
// value outside 1..16 means the default, 13.
int SAT_set_abi_channel(int channel);
int SAT_get_abi_channel();

// Physical value of the last ABI image read, at a pixel of that image or at
// a latitude/longitude. Returns 1 for a brightness temperature (K), 2 for a
// reflectance factor, 0 when there is no value there (fill, off the grid,
// no ABI image). The current map domain is kept.
int SAT_abi_pixel_value(int col, int row, float* value);
int SAT_abi_value(float lat, float lon, float* value);
// Prints the value under map point (x, y) of the current domain for the
// location readout: "Temperature: %.2f K (%.2f C)" or "Reflectance: %.4f".
// Returns 0, or -1 when there is none.
int SAT_abi_print_value(float x, float y);
// Forgets the last image's values.
void SAT_abi_clear();

// The display value of a brightness temperature (K) and of a reflectance
// factor.
int ABI_temp_pixel(double kelvin);
int ABI_refl_pixel(double reflectance);

// True when the ABI file `name` holds channel `channel`: a multi-band file
// with its "CMI_Cnn" variable, or a single-band file of that channel. Quiet.
bool SAT_abi_has_channel(const char* name, int channel);
// The scan of the ABI file `name`: its platform ("G16"), scene ("CONUS",
// "Full Disk"; empty when the file does not say) and start time (seconds
// since 1970; INT64_MIN when it has none). False when the file cannot be
// read as netCDF. Quiet.
bool SAT_abi_scan(const char* name, std::string* platform, std::string* scene, int64_t* start);
// The physical values of every pixel of the last ABI image read (row by
// row; brightness temperature in K, reflectance factor 0..1; NaN where there
// is none). Empty when there is no image.
std::vector<float> SAT_abi_values();
