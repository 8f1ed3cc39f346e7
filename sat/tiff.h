// TIFF and GeoTIFF images, read through GDAL: strips or tiles, every
// compression GDAL's TIFF driver has (none, LZW, Deflate, PackBits, JPEG,
// ZSTD...), 8/16/32-bit integer samples signed or not, 32/64-bit floating
// samples; grey, palette or RGB (shown as its luminance).
//
// Display values, one byte a pixel (0 = missing: nodata, NaN, alpha 0 or
// outside the file's mask):
// - 8-bit grey samples as they are; palette and RGB pixels as their
//   luminance 0.299 R + 0.587 G + 0.114 B, rounded;
// - any other samples (and the luminance of 16-bit or floating RGB) through
//   the linear stretch v = 1 + 254 (x - LOW) / (HIGH - LOW), rounded and
//   kept within 1..255, where LOW:HIGH is the plot parameter "range" when
//   given, else the band's valid range when the file states one
//   ("valid_range", or "valid_min" and "valid_max", in the band's
//   metadata), else the 2nd and 98th percentile of the valid pixels.
//
// Placement: when the file's coordinate system is one of the map module's
// projections and its grid is regular in it (GDAL gives the grid by pixel
// corners whatever the file's raster type, pixel-is-area or pixel-is-point)
// the image gets that Domain, checked against PROJ to a twentieth of a
// pixel; otherwise the pixels are located through PROJ (IMG_report::crs).
#pragma once

struct IMG_report;
struct Domain;

// Reads the first image of a TIFF file. When `plot` is a map domain with its
// grid size set and one of its pixels spans two file pixels or more at its
// centre, a coarser copy is read: the largest of the file's overviews that
// is not coarser than the plot, or without overviews every n-th pixel.
// Returns 0, or -1 after one error message naming the file.
int SAT_read_TIFF(const char* name, IMG_report* image, const Domain* plot = nullptr);

// The display stretch of wide and floating samples (plot parameter
// "range=LOW:HIGH"); LOW >= HIGH goes back to the file's own range.
void SAT_set_tiff_range(double low, double high);

// The file's value at a pixel of the last TIFF image read (the luminance for
// RGB images, the band's scale and offset applied): 1, or 0 for a missing
// pixel, a position off the image or no TIFF image.
int SAT_tiff_pixel_value(int col, int row, double* value);
// The same at a latitude/longitude; the current map domain is kept.
int SAT_tiff_value(float lat, float lon, double* value);
// Prints "Value: %g" for the pixel under map point (x, y) of the current
// domain (the location readout, Alt-v). Returns 0, or -1 when there is none.
int SAT_tiff_print_value(float x, float y);
// Forgets the last image's values.
void SAT_tiff_clear();
