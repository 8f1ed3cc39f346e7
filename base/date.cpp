// Calendar conversions, date labels and the time zone of the labels.
#include "base/date.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "base/mess.h"

namespace {

const char* const months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                              "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
const char* const months_lc[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                 "jul", "aug", "sep", "oct", "nov", "dec"};
const char* const day_of_week[] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
// Days before each month in a common year; index 12 holds the length of the year.
const int num_day[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
// The same table for leap years, one day more from March on.
const int num_day_leap[] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366};

// Time zone of the labels.
int tz_off = 0;
// Set by DATE_set_TZ to a space and a name of up to four characters (" EST"), so labels read
// "1200Z" in UTC and "1200 EST" in a named zone.
char tz_str[6] = "Z";
// 0 gives a 24-hour clock, 1 a 12-hour clock, and -1 a 12-hour clock followed by the UTC time in
// brackets.
int tz_pm = 0;

// Any negative field counts as missing, not only -9999.
bool missing(int v) { return v < 0; }

// Replaces out-of-range fields the way sequence strings and labels expect.
void normalise_seq(Date& d) {
  if (d.year < 0) d.year = 1980;
  if (d.month < 1 || d.month > 12) d.month = 1;
  if (d.day < 0 || d.day > 31) d.day = 1;
  if (d.hour < 0 || d.hour > 23) d.hour = 0;
  if (d.min < 0 || d.min > 59) d.min = 0;
}

// 2023 gives 23, and a missing year gives 80.
int two_digit_year(int year) { return (year < 0 ? 1980 : year) % 100; }

// The hour of a 12-hour clock and its AM/PM word.
void clock12(int hour, int& h, const char*& ampm) {
  // Hour 0 gives 12 AM, 12 gives 12 PM and 13 gives 1 PM.
  ampm = hour >= 12 ? "PM" : "AM";
  h = hour % 12;
  if (h == 0) h = 12;
}

}  // namespace

int DATE_init(Date* date) {
  if (!date) return -1;
  *date = Date{};
  return 0;
}

int DATE_is_leap(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int64_t DATE_num_sec(Date* date) {
  Date& d = *date;
  if (d.year < 0) d.year = 1980;
  if (d.year < 50) d.year += 2000;
  // After the two steps, 23 becomes 2023 and 99 becomes 1999, while a four-digit year is left
  // alone.
  if (d.year < 200) d.year += 1900;
  if (d.month < 1 || d.month > 12) d.month = 1;
  if (d.day < 0 || d.day > 31) d.day = 1;
  if (d.hour < 0 || d.hour > 23) d.hour = 0;
  if (d.min < 0 || d.min > 59) d.min = 0;
  if (d.sec < 0 || d.sec > 59) d.sec = 0;
  // Every fourth year counts as leap: right from 1901 to 2099.
  int64_t leap = (d.year - 1900) / 4 - 17;
  // `leap` counts the Feb 29ths before January 1 of the year. In a leap year January and February
  // come before that year's Feb 29, so it is taken back. For 2024-03-01: leap = 124/4-17 = 14,
  // days = 54*365+59+14 = 19783, which is the Unix day number of that date.
  if (d.month <= 2 && d.year % 4 == 0) leap--;
  return int64_t(d.sec) + 60 * int64_t(d.min) + 3600 * int64_t(d.hour) +
         86400 * int64_t(d.day - 1) + 86400 * int64_t(num_day[d.month - 1]) +
         31536000 * int64_t(d.year - 1970) + 86400 * leap;
}

int64_t DATE_get_time(int64_t* t) {
  int64_t now = int64_t(time(nullptr));
  if (t) *t = now;
  return now;
}

int DATE_get_gmdate(const int64_t* t, Date* date) {
  time_t secs = t ? time_t(*t) : time(nullptr);
  struct tm tm;
  // gmtime_r fails for times outside what struct tm can hold; the date is then left all missing.
  if (!gmtime_r(&secs, &tm)) {
    DATE_init(date);
    return -1;
  }
  date->year = tm.tm_year + 1900;
  date->month = tm.tm_mon + 1;
  date->day = tm.tm_mday;
  // tm_yday counts from 0, while jday counts from 1.
  date->jday = tm.tm_yday + 1;
  date->wday = tm.tm_wday;
  date->hour = tm.tm_hour;
  date->min = tm.tm_min;
  date->sec = tm.tm_sec;
  return 0;
}

char* DATE_get_current_str(char* buffer) {
  Date d;
  DATE_get_gmdate(nullptr, &d);
  snprintf(buffer, DATE_LABEL_SIZE, "%2.2d %s %2.2d  %2.2d:%2.2d:%2.2dZ", d.year % 100,
           months[d.month - 1], d.day, d.hour, d.min, d.sec);
  return buffer;
}

int DATE_print(uint32_t level, const Date* date) {
  MESS_print(level, "%d/%d/%d %2.2d:%2.2d:%2.2d\n", date->year, date->month, date->day,
             date->hour, date->min, date->sec);
  return 0;
}

// The day of the year is clamped to the year's length. In leap 2024, day 60 passes table[1]=31 and
// stops at table[2]=60, which gives month 2, day 29.
int DATE_julian_monday(int year, int jday, int* month, int* day) {
  const int* table = DATE_is_leap(year) ? num_day_leap : num_day;
  if (jday < 1) jday = 1;
  if (jday > table[12]) jday = table[12];
  int m = 1;
  while (m < 12 && jday > table[m]) m++;
  *month = m;
  *day = jday - table[m - 1];
  return 0;
}

int DATE_monday_julian(int year, int month, int day, int* jday) {
  const int* table = DATE_is_leap(year) ? num_day_leap : num_day;
  if (month < 1) month = 1;
  if (month > 12) month = 12;
  // The day is not checked, only the result is bounded: 2023, March 1 gives 59+1 = 60.
  int64_t j = int64_t(table[month - 1]) + day;
  *jday = j > 100000 ? 100000 : j < -100000 ? -100000 : int(j);
  return 0;
}

int DATE_days_date(int days, Date* date, int* month, int* day) {
  // Day 1 is 1970-01-01. Only the year goes into `date`, while month and day come back through the
  // pointers.
  int64_t secs = (int64_t(days) - 1) * 86400;
  Date d;
  if (DATE_get_gmdate(&secs, &d) != 0) return -1;
  date->year = d.year;
  *month = d.month;
  *day = d.day;
  return 0;
}

int DATE_time_date(int seconds, int* hour, int* min, int* sec) {
  *hour = seconds / 3600;
  *min = (seconds % 3600) / 60;
  *sec = seconds % 60;
  return 0;
}

const char* DATE_month(int m) { return m >= 1 && m <= 12 ? months[m - 1] : ""; }
const char* DATE_month_lower(int m) { return m >= 1 && m <= 12 ? months_lc[m - 1] : ""; }
const char* DATE_weekday(int wday) { return wday >= 0 && wday <= 6 ? day_of_week[wday] : ""; }

// F, S, O, N and D settle the month from the first letter alone in any case, so "Feb" gives 2. J,
// M and A go on to the case check below, so "Jun" gives 0 while "JUN" and "jun" give 6.
int DATE_decode_month(const char* text) {
  if (!text || !text[0]) return 0;
  switch (toupper(static_cast<unsigned char>(text[0]))) {
    case 'F': return 2;
    case 'S': return 9;
    case 'O': return 10;
    case 'N': return 11;
    case 'D': return 12;
    default: break;
  }
  // J, M and A need the third letter and one case for the whole word.
  size_t n = strlen(text);
  if (n < 2) return 0;
  bool upper = true, lower = true;
  for (size_t i = 0; i < n; i++) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (islower(c)) upper = false;
    if (isupper(c)) lower = false;
  }
  if (!upper && !lower) return 0;
  char c0 = char(toupper(static_cast<unsigned char>(text[0])));
  char c1 = char(toupper(static_cast<unsigned char>(text[1])));
  char c2 = n > 2 ? char(toupper(static_cast<unsigned char>(text[2]))) : '\0';
  if (c0 == 'J') {
    // "JA" is enough for January; June and July differ only in the third letter.
    if (c1 == 'A') return 1;
    if (c2 == 'N') return 6;
    if (c2 == 'L') return 7;
  } else if (c0 == 'M') {
    if (c2 == 'R') return 3;
    if (c2 == 'Y') return 5;
  } else if (c0 == 'A') {
    if (c2 == 'R') return 4;
    if (c2 == 'G') return 8;
  }
  return 0;
}

int DATE_set_TZ(const char* text) {
  if (!text) return -1;
  // Without a sign the clock style from an earlier call stays as it was.
  if (*text == '-') {
    tz_pm = -1;
    text++;
  } else if (*text == '+') {
    tz_pm = 1;
    text++;
  }
  char name[5] = "";
  float hours = 0;
  // "-EST:-5" leaves tz_pm -1, tz_str " EST" and tz_off -18000. A name without ":hours" changes
  // only the name.
  int n = sscanf(text, "%4[^:]:%f", name, &hours);
  if (n >= 1) snprintf(tz_str, sizeof tz_str, " %s", name);
  // Zones lie within a day of UTC; anything else (or not a number) is ignored.
  if (n >= 2 && std::isfinite(hours) && std::fabs(hours) <= 24.0f) tz_off = int(3600.0f * hours);
  return n >= 1 ? 0 : -1;
}

int DATE_get_tz_off() { return tz_off; }
const char* DATE_get_tz_str() { return tz_str; }

void DATE_reset_TZ() {
  tz_off = 0;
  tz_pm = 0;
  strcpy(tz_str, "Z");
}

int DATE_make_label(const Date* date, char* label) {
  if (!label) return -1;
  Date d = *date;
  int utc_hour = d.hour, utc_min = d.min;
  // Only a date with a time of day moves to another zone; a day or month
  // label stays as it is.
  if (tz_off != 0 && !missing(d.hour)) {
    Date n = d;
    normalise_seq(n);
    if (n.min < 0) n.min = 0;
    utc_hour = n.hour;
    utc_min = n.min;
    n.sec = 0;
    int64_t t = DATE_num_sec(&n) + tz_off;
    Date s;
    DATE_get_gmdate(&t, &s);
    if (missing(d.min)) s.min = -9999;
    d = s;
  }
  // With less precision the label is shorter: year only "23", month "JAN 23", day " 5 JAN 23".
  if (missing(d.month)) {
    snprintf(label, DATE_LABEL_SIZE, "%2.2d", two_digit_year(d.year));
    return 0;
  }
  if (missing(d.day)) {
    int m = d.month >= 1 && d.month <= 12 ? d.month : 1;
    snprintf(label, DATE_LABEL_SIZE, "%3s %2.2d", months[m - 1], two_digit_year(d.year));
    return 0;
  }
  if (missing(d.hour)) {
    normalise_seq(d);
    snprintf(label, DATE_LABEL_SIZE, "%2d %3s %2.2d", d.day, months[d.month - 1], d.year % 100);
    return 0;
  }
  bool has_min = !missing(d.min);
  normalise_seq(d);
  // These bound only the bracketed UTC time; `d` was normalised just above.
  if (utc_hour < 0 || utc_hour > 23) utc_hour = 0;
  if (utc_min < 0 || utc_min > 59) utc_min = 0;
  char tpart[32];
  if (tz_pm == 0) {
    if (has_min)
      snprintf(tpart, sizeof tpart, "%2.2d%2.2d%s", d.hour, d.min, tz_str);
    else
      snprintf(tpart, sizeof tpart, "%2.2d%s", d.hour, tz_str);
  } else {
    int h;
    const char* ampm;
    clock12(d.hour, h, ampm);
    char utc[16] = "";
    if (has_min) {
      if (tz_pm == -1) snprintf(utc, sizeof utc, " [%2.2d%2.2dZ]", utc_hour, utc_min);
      snprintf(tpart, sizeof tpart, "%d:%2.2d %s%s%s", h, d.min, ampm, tz_str, utc);
    } else {
      if (tz_pm == -1) snprintf(utc, sizeof utc, " [%2.2dZ]", utc_hour);
      snprintf(tpart, sizeof tpart, "%d %s%s%s", h, ampm, tz_str, utc);
    }
  }
  // A 24-hour label with minutes reads "1230Z  5 JAN 23", which is the 15-character form
  // DATE_decode_label reads from the end.
  snprintf(label, DATE_LABEL_SIZE, "%s %2d %3s %2.2d", tpart, d.day, months[d.month - 1],
           d.year % 100);
  return 0;
}

std::string DATE_label(const Date& date) {
  char label[DATE_LABEL_SIZE];
  DATE_make_label(&date, label);
  return label;
}

int DATE_make_seq(Date* date, char* buffer) {
  if (!buffer) return -1;
  // Normalises the caller's record in place; 2023-01-05 12:30 gives "202301051230".
  normalise_seq(*date);
  snprintf(buffer, DATE_SEQ_SIZE, "%4.4d%2.2d%2.2d%2.2d%2.2d", date->year, date->month,
           date->day, date->hour, date->min);
  return 0;
}

int DATE_decode_seq(const char* text, Date* date) {
  DATE_init(date);
  if (!text) return -1;
  // Gives the number of fields read: 5 for a full sequence, fewer for a shorter one, and EOF for
  // an empty string. Fields not read stay missing.
  return sscanf(text, "%4d%2d%2d%2d%2d", &date->year, &date->month, &date->day, &date->hour,
                &date->min);
}

int DATE_decode_label(const char* text, Date* date) {
  DATE_init(date);
  if (!text) return -1;
  char mon[4] = "";
  int h = -9999, mi = -9999, s = -9999, dy = -9999, yr = -9999;
  size_t n = strlen(text);
  bool ok = false;
  // The forms are tried in order: hour-only at the start, then the last 15, 19 or 13 characters.
  // Reading from the end lets a label carry leading text.
  if (sscanf(text, "%2dZ %2d %3s %2d", &h, &dy, mon, &yr) == 4) {
    ok = true;
  } else if (n >= 15 && sscanf(text + n - 15, "%2d%2dZ %2d %3s %2d", &h, &mi, &dy, mon, &yr) == 5) {
    ok = true;
    // A one-digit hour padded with a space makes "%2d%2d" split " 930Z" as 93 and 0; reading again
    // as "%1d%2d" gives 9 and 30.
    if (text[n - 15] == ' ') sscanf(text + n - 15, "%1d%2d", &h, &mi);
  } else if (n >= 19 &&
             sscanf(text + n - 19, "%2d:%2d:%2dZ %2d %3s %2d", &h, &mi, &s, &dy, mon, &yr) == 6) {
    ok = true;
  } else if (n >= 13 && sscanf(text + n - 13, "%2dZ %2d %3s %2d", &h, &dy, mon, &yr) == 4) {
    ok = true;
  }
  if (ok) {
    // 23 becomes 2023 and 98 becomes 1998. Seconds and minutes not present stay at -9999.
    if (yr < 50) yr += 2000;
    if (yr < 200) yr += 1900;
    date->year = yr;
    date->month = DATE_decode_month(mon);
    date->day = dy;
    date->hour = h;
    date->min = mi;
    date->sec = s;
    return 0;
  }
  // Numeric form "yy mm dd hh": the fourth number is the hour.
  int y = 0, m = 0, d = 0, hh = 0;
  if (sscanf(text, "%2d %2d %2d %2d", &y, &m, &d, &hh) == 4) {
    if (y < 50) y += 2000;
    if (y < 200) y += 1900;
    date->year = y;
    date->month = m;
    date->day = d;
    date->hour = hh;
    return 0;
  }
  return -1;
}

int DATE_make_label_valid_time(int fhour, const Date* date, char* label) {
  if (!label) return -1;
  int fh = 0;
  if (fhour != -9999) {
    // Only the last three digits count, so 1012 adds 12 hours, and the codes 800 and 900 add
    // nothing.
    fh = fhour % 1000;
    if (fh == 800 || fh == 900) fh = 0;
  }
  Date d = *date;
  bool has_hour = !missing(d.hour);
  // A missing hour is taken as 00Z for the arithmetic, but the label then has no time part.
  if (d.hour < 0 || d.hour > 23) d.hour = 0;
  if (d.day < 1 || d.day > 31) d.day = 1;
  if (d.month < 1 || d.month > 12) d.month = 1;
  if (d.year < 0) d.year = 1980;
  if (d.min < 0) d.min = 0;
  int64_t valid = DATE_num_sec(&d) + 3600 * int64_t(fh);
  Date u;
  if (DATE_get_gmdate(&valid, &u) != 0) {
    label[0] = '\0';
    return -1;
  }
  // The UTC hour is kept for the bracket before the zone offset is added.
  int utc_hour = u.hour;
  valid += tz_off;
  if (DATE_get_gmdate(&valid, &u) != 0) {
    label[0] = '\0';
    return -1;
  }
  char tpart[32];
  if (tz_pm != 0) {
    int h;
    const char* ampm;
    clock12(u.hour, h, ampm);
    char utc[16] = "";
    if (tz_pm == -1) snprintf(utc, sizeof utc, " [%2.2dZ]", utc_hour);
    snprintf(tpart, sizeof tpart, "%d %s%s%s", h, ampm, tz_str, utc);
  } else {
    snprintf(tpart, sizeof tpart, "%d%s", u.hour, tz_str);
  }
  // 00Z on 5 JAN 23 with fhour 36 gives "12Z FRI  6 JAN 23".
  if (has_hour)
    snprintf(label, DATE_LABEL_SIZE, "%s %3s %2d %3s %2.2d", tpart, DATE_weekday(u.wday), u.day,
             DATE_month(u.month), u.year % 100);
  else
    snprintf(label, DATE_LABEL_SIZE, "%3s %2d %3s %2.2d", DATE_weekday(u.wday), u.day,
             DATE_month(u.month), u.year % 100);
  return 0;
}

char* DATE_fhour_label(char* buffer, int hours, int long_form) {
  buffer[0] = '\0';
  // 903 gives "3 month" and 802 gives "2 day".
  if (hours >= 901) {
    snprintf(buffer, DATE_LABEL_SIZE, "%d month", hours - 900);
  } else if (hours >= 801 && hours <= 900) {
    snprintf(buffer, DATE_LABEL_SIZE, "%d day", hours - 800);
  } else if (long_form && (hours == 12 || hours == 24 || hours == 36 || hours == 48 || hours == 60)) {
    static const char* const words[] = {"0.5 day", "1 day", "1.5 day", "2 day", "2.5 day"};
    snprintf(buffer, DATE_LABEL_SIZE, "%s", words[hours / 12 - 1]);
  } else if (hours > 60 && hours % 24 == 0) {
    snprintf(buffer, DATE_LABEL_SIZE, "%d day", hours / 24);
  } else if (hours > 60 && hours % 24 == 12) {
    snprintf(buffer, DATE_LABEL_SIZE, "%d.5 day", hours / 24);
  } else if (hours != 0 && hours != -9999) {
    snprintf(buffer, DATE_LABEL_SIZE, "%d hour", hours);
  }
  return buffer;
}
