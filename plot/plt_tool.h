// Plot control: opens, resets and closes the graphics workstation with the
// plot's margins, decodes the general words of the plot_param resource,
// writes each frame to an image file when asked, and turns mouse and key
// events of the window into actions (location printout, rubber-band zoom,
// back to the first domain, redraw after a resize, refresh on a timer).
#pragma once

#include <string>

#include "geo/region.h"
#include "gks/gks.h"

struct IMG_report;

// Dump types of PLT_set_dump.
enum {
  PLT_DUMP_NONE = 0,
  PLT_DUMP_XWD = 1,
  PLT_DUMP_GIF = 2,
  PLT_DUMP_IMG = 3,
  PLT_DUMP_PNG = 4,
  PLT_DUMP_TIFF = 5,  // GeoTIFF of the map panel, overlays included
};

// Exit status of a run whose requested output file could not be written.
constexpr int PLT_EXIT_OUTPUT = 3;

using PLT_callback_func = int (*)(int type, char* str, float x, float y);
using PLT_domain_func = int (*)(Domain* domain);
// The refresh function takes nothing: it finds the newest file itself.
using PLT_refresh_func = int (*)();

int PLT_open(float aspect);
int PLT_reset(float aspect);
int PLT_panel(float aspect);
int PLT_close();
[[noreturn]] void PLT_exit(int status);
int PLT_mess(const char* format, ...) __attribute__((format(printf, 1, 2)));

int PLT_border(int v);
int PLT_get_border();
int PLT_set_bar(int v);
// Claims the colour bar room for a contour colour bar: 1 when it was free.
int PLT_bar();
int PLT_get_bar();
int PLT_set_zoom(int v);
int PLT_get_zoom();
int PLT_get_work_type();
int PLT_get_full_lab();

int PLT_set_view_offset(float v);
int PLT_set_view_offsets(float left, float right, float bottom, float top);
float PLT_get_view_offset();
int PLT_get_view_offsets(Glim* v);
// The plot view in use (the fitted panel once the plot is open).
int PLT_get_view(Glim* v);

int PLT_set_callback(PLT_callback_func f);
int PLT_set_zoom_func(PLT_domain_func f);
int PLT_set_resize_func(PLT_domain_func f);
int PLT_set_refresh_func(int seconds, PLT_refresh_func f);
// The domain the program was asked to draw, before it was fitted to the
// window. Redraws, resizes and the way back from a zoom start again from
// it, so that they show the same area however often they run (without it
// they start from the current map domain).
int PLT_set_domain(const Domain* d);
// The refresh period in seconds (0 = no refresh timer).
int PLT_get_refresh_period();

int PLT_set_dump(int type, const char* name);
int PLT_get_dump();
const char* PLT_get_dump_file();
int PLT_dump(int frame);
// The web loop ("web=DIR"): the image values of the frame being drawn (the
// image before its colouring, placed at the panel's corner), taken by the
// next dump; and the frame drawn by a refresh, which drops the oldest frame
// when `shifted` (a loop) and else replaces the one picture. Both -1 when
// no web loop is written.
int PLT_set_frame_values(const IMG_report* image);
int PLT_dump_refresh(bool shifted);
// Writes the map panel of the picture on the workstation (the image with its
// overlays, without the labels around the panel) as a GeoTIFF placed by the
// current map domain. Returns 1, or 0 after a message.
int GEOTIFF_dump(const char* name);
// Captures the picture as a native image file carrying the map domain (when
// the plot fills the window) and the labels: 1 success, 0 failure.
int IMG_dump(const char* name);
// Registers with the kernel what it cannot do itself: reading image files
// (overlays) and writing the window's GIF and XWD dumps. PLT_open does it.
int PLT_set_kernel_hooks();
// Notes that a requested output file could not be written: the run then
// ends with PLT_EXIT_OUTPUT instead of 0. PLT_output_failed reports it.
int PLT_set_output_failed();
int PLT_output_failed();
// Notes that an entry of the map list could not be drawn (its file cannot
// be found or read): the run ends with PLT_EXIT_OUTPUT as well.
int PLT_set_map_failed();

int PLT_param_decode();
int PLT_panel_decode(const char* text);

int PLT_print_values(const char* event, float x, float y);
int PLT_print_location(const char* event, float x, float y);
int PLT_plot_zoom(const char* event, float x, float y);
int PLT_plot_resize(const char* event, float x, float y);
int PLT_plot_refresh();

// Back to the start-up state (tests).
void PLT_reset_state();
