// Plot labels: up to six lines of text around the plot view (upper left,
// centre, right above it; lower left, centre, right below it), kept per
// overlay, filled by the program and by the "label" resource whose entries
// may carry date and time escapes.
#pragma once

#include <cstddef>

#include "base/date.h"

// Label positions.
enum {
  PLT_UP_LEFT = 0,
  PLT_UP_CENTER = 1,
  PLT_UP_RIGHT = 2,
  PLT_LOW_LEFT = 3,
  PLT_LOW_CENTER = 4,
  PLT_LOW_RIGHT = 5,
  PLT_NUM_LABELS = 6,
  PLT_NUM_OVERLAYS = 6,
  PLT_LABEL_LEN = 70,  // a label holds at most 69 characters
};

int PLT_init_labels();
int PLT_set_overlay(int n);
int PLT_set_overlay_base(int n);
int PLT_set_num_overlay(int n);
int PLT_get_overlay();
int PLT_get_overlay_base();
int PLT_get_num_over();
int PLT_get_label_type();
int PLT_set_label_type(int type);

int PLT_label_up_left(const char* text);
int PLT_label_up_center(const char* text);
int PLT_label_up_right(const char* text);
int PLT_label_low_left(const char* text);
int PLT_label_low_center(const char* text);
int PLT_label_low_right(const char* text);
// The stored text of a position and overlay ("" when out of range).
const char* PLT_get_label(int position, int overlay);

// The date and forecast hour the label escapes refer to.
int PLT_label_date(const Date* date);
int PLT_label_for_time(int fhour);
// The date set by PLT_label_date (all zero when none was set).
int PLT_get_label_date(Date* date);

// Expands the label escapes of `format` into `output` (`size` bytes, always
// terminated). Returns the length written.
int PLT_label_format(const char* format, char* output, size_t size);

// Reads the "label" resource and draws every label around the plot view.
// Returns -1 when there is no room below the view, else 0.
int PLT_labels();

// Back to the start-up state: texts, overlays, label type, date (tests).
void PLT_reset_labels();
