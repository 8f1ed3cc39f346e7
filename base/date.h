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

int DATE_init(Date* date);
int DATE_set_TZ(const char* text);
// The current UTC time for time-stamped logs, "%2.2d %s %2.2d  %2.2d:%2.2d:%2.2dZ".
char* DATE_get_current_str(char* buffer);
