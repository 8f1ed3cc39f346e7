// HPGL driver: one plot in the HP-GL pen-plotter language, optionally
// wrapped in PCL escape sequences for laser printers that take HP-GL/2,
// to a file, to a "|" command, or appended to an existing file ("+" name).
// Coordinates are plotter units (about 1015 per inch) from the print
// conversions of the kernel. Images have no HPGL form and are not drawn.
#pragma once

#include <cstdio>
#include <memory>

#include "gks/gks_dev.h"

std::unique_ptr<GksDevice> ghpgl_device();

FILE* ghpgl_open_file(const char* name);
int ghpgl_init();
// 0 plain HP-GL, 1 PCL wrapper, 2 PCL wrapper for LaserJet printers.
int ghpgl_set_pcl(int n);
// Rotation in degrees: 0, 90, 180 or 270.
int ghpgl_set_rotate(int deg);
int ghpgl_set_scale(float s);
int ghpgl_set_base_width(float w);
int ghpgl_init_file();
int ghpgl_close_file();
int ghpgl_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Pen up / pen down to a point in world coordinates of the current transform.
int ghpgl_move(float x, float y);
int ghpgl_line(float x, float y);
// The same in plotter units.
int ghpgl_move_abs(float x, float y);
int ghpgl_line_abs(float x, float y);
int ghpgl_set_color(int i);
int ghpgl_set_fill_color(int i);
int ghpgl_set_width(int i, float w);
int ghpgl_set_type(int t);
