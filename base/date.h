// Dates and times: the calendar record shared by file search, readers and
// labels. -9999 in any field means missing.
#pragma once

#include <cstdint>
#include <string>

struct Date {
  int year = -9999;
  int month = -9999;
  int day = -9999;
  int jday = -9999;
  int wday = -9999;
  int hour = -9999;
  int min = -9999;
  int sec = -9999;
};

// Buffer sizes the formatting functions rely on: labels (DATE_make_label,
// DATE_make_label_valid_time, DATE_fhour_label, DATE_get_current_str) need
// DATE_LABEL_SIZE bytes, sequence strings DATE_SEQ_SIZE bytes.
constexpr int DATE_LABEL_SIZE = 48;
constexpr int DATE_SEQ_SIZE = 24;

int DATE_init(Date* date);
int DATE_is_leap(int year);
// Seconds since 1970-01-01 00:00 UTC; normalises the record in place (a
// two-digit year gets its century, out-of-range fields their defaults).
int64_t DATE_num_sec(Date* date);
int64_t DATE_get_time(int64_t* t);
// UTC calendar date of *t, or of the current time when t is null.
int DATE_get_gmdate(const int64_t* t, Date* date);
// The current UTC time for time-stamped logs, "%2.2d %s %2.2d  %2.2d:%2.2d:%2.2dZ".
char* DATE_get_current_str(char* buffer);
int DATE_print(uint32_t level, const Date* date);
int DATE_julian_monday(int year, int jday, int* month, int* day);
int DATE_monday_julian(int year, int month, int day, int* jday);
int DATE_days_date(int days, Date* date, int* month, int* day);
int DATE_time_date(int seconds, int* hour, int* min, int* sec);
const char* DATE_month(int m);
const char* DATE_month_lower(int m);
const char* DATE_weekday(int wday);
int DATE_decode_month(const char* text);

// Time zone of the labels: "[-|+]NAME:hours" ("-" 12-hour clock with the UTC
// time in brackets, "+" 12-hour clock).
int DATE_set_TZ(const char* text);
int DATE_get_tz_off();
const char* DATE_get_tz_str();
// Back to UTC with a 24-hour clock (tests).
void DATE_reset_TZ();

int DATE_make_label(const Date* date, char* label);
int DATE_make_seq(Date* date, char* buffer);
int DATE_decode_seq(const char* text, Date* date);
// Inverse of DATE_make_label; 0 when a form was read, -1 otherwise.
int DATE_decode_label(const char* text, Date* date);
int DATE_make_label_valid_time(int fhour, const Date* date, char* label);
char* DATE_fhour_label(char* buffer, int hours, int long_form);

std::string DATE_label(const Date& date);
