// Stand-ins for the date module until it is written.
#include <cstdio>
#include <ctime>

#include "base/date.h"

int DATE_init(Date* date) {
  *date = Date{};
  return 0;
}

int DATE_set_TZ(const char*) { return 0; }

char* DATE_get_current_str(char* buffer) {
  static const char* months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                 "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  time_t t = time(nullptr);
  struct tm tm;
  gmtime_r(&t, &tm);
  // Writes at most 32 bytes into buffer: a two-digit year, a three-letter month, a two-digit day,
  // then hours, minutes and seconds in UTC with a trailing Z.
  snprintf(buffer, 32, "%2.2d %s %2.2d  %2.2d:%2.2d:%2.2dZ", tm.tm_year % 100, months[tm.tm_mon],
           tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buffer;
}
