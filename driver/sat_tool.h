// The driver of the satellite image display program: input/output types,
// plot parameters and the frame loop.
#pragma once

#include "base/date.h"
#include "base/resrc.h"
#include "geo/region.h"

struct IMG_report;


extern const res_type SAT_keyed[];
extern const res_type SAT_positional[];

int SAT_plot(Domain* domain);
int SAT_plot_frame();
int SAT_plot_nextfile();
int SAT_read_file(const char* filename, IMG_report* image);
int SAT_set_date(const Date* date);
int SAT_callback(int type, char* str, float x, float y);

int SAT_in_file();
int SAT_out_file();
int SAT_plot_param();
