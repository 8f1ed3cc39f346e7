// Dates: seconds since 1970, day of year, labels with time zones, sequence
// strings and label decoding.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <ctime>
#include <random>
#include <string>

#include "base/date.h"

namespace {

// Fields that are not given get -9999, the missing value. The tests show how each function treats
// it: DATE_num_sec counts a missing hour as 0, and labels leave missing parts out.
Date make(int y, int mo, int d, int h = -9999, int mi = -9999, int s = -9999) {
  Date r;
  r.year = y;
  r.month = mo;
  r.day = d;
  r.hour = h;
  r.min = mi;
  r.sec = s;
  return r;
}

// DATE_set_TZ changes state shared by every label call, so each test starts and ends in UTC.
class DateTest : public ::testing::Test {
 protected:
  void SetUp() override { DATE_reset_TZ(); }
  void TearDown() override { DATE_reset_TZ(); }
};

TEST_F(DateTest, NumSecKnownValuesAndTwoDigitYears) {
  Date d = make(1970, 1, 1, 0, 0, 0);
  EXPECT_EQ(DATE_num_sec(&d), 0);
  d = make(2000, 3, 1, 0, 0, 0);
  // 951868800 seconds is 11017 days × 86400.
  EXPECT_EQ(DATE_num_sec(&d), 951868800);
  Date y99 = make(99, 7, 4, 12, 0, 0), y1999 = make(1999, 7, 4, 12, 0, 0);
  EXPECT_EQ(DATE_num_sec(&y99), DATE_num_sec(&y1999));
  // DATE_num_sec writes the four-digit year back into its argument: 99 becomes 1999 and 5 becomes
  // 2005.
  EXPECT_EQ(y99.year, 1999);  // normalised in place
  Date y5 = make(5, 2, 28), y2005 = make(2005, 2, 28);
  EXPECT_EQ(DATE_num_sec(&y5), DATE_num_sec(&y2005));
  EXPECT_EQ(y5.hour, 0);  // a missing hour counts as 0
}

// The arithmetic agrees with the C library over the years it claims (1901-2099),
// and DATE_get_gmdate inverts it.
TEST_F(DateTest, NumSecMatchesTheCalendarAndGmdateInvertsIt) {
  // gmtime_r is the reference for each random time. tm_yday counts from 0, so jday must be one
  // more. DATE_num_sec gets a copy because it normalises its argument in place.
  std::mt19937 rng(7);
  for (int i = 0; i < 2000; i++) {
    int64_t t = std::uniform_int_distribution<int64_t>(-2177452800LL, 4102444799LL)(rng);
    Date d;
    ASSERT_EQ(DATE_get_gmdate(&t, &d), 0);
    time_t tt = time_t(t);
    struct tm tm;
    gmtime_r(&tt, &tm);
    ASSERT_EQ(d.jday, tm.tm_yday + 1);
    ASSERT_EQ(d.wday, tm.tm_wday);
    Date copy = d;
    ASSERT_EQ(DATE_num_sec(&copy), t) << d.year << "-" << d.month << "-" << d.day;
  }
}

// Day 60 is February 29 in the leap year 2004 and March 1 in 2003. 2000 is a leap year, so day 61
// is March 1. Days past the end of the year clamp to December 31, and day 0 clamps to January 1.
TEST_F(DateTest, JulianConversionsClampTheDay) {
  struct Case {
    int year, jday, month, day;
  } cases[] = {{2004, 60, 2, 29}, {2003, 60, 3, 1}, {2003, 400, 12, 31},
               {2004, 366, 12, 31}, {2004, 0, 1, 1}, {2000, 61, 3, 1}};
  for (const auto& c : cases) {
    int m = 0, d = 0;
    DATE_julian_monday(c.year, c.jday, &m, &d);
    EXPECT_EQ(m, c.month) << c.year << "/" << c.jday;
    EXPECT_EQ(d, c.day) << c.year << "/" << c.jday;
  }
  int j = 0;
  DATE_monday_julian(2004, 12, 31, &j);
  EXPECT_EQ(j, 366);
  DATE_monday_julian(2003, 14, 1, &j);  // month clamped to December
  // Month 14 is treated as December, and December 1 of a common year is day 334 + 1 = 335.
  EXPECT_EQ(j, 335);
  Date d;
  int m, dd;
  // Day count 1 gives the first day of the year 1970, so the count passed to DATE_days_date starts
  // at 1.
  DATE_days_date(1, &d, &m, &dd);
  EXPECT_EQ(d.year, 1970);
  EXPECT_EQ(m, 1);
  EXPECT_EQ(dd, 1);
  DATE_days_date(11061, &d, &m, &dd);  // 2000-04-13
  EXPECT_EQ(d.year, 2000);
  EXPECT_EQ(m, 4);
  EXPECT_EQ(dd, 13);
}

// A present minute gives "1800Z" and a missing one "18Z". The day is padded with a blank to two
// places. Missing parts drop off from the front, month 13 shows as JAN, and hour 30 with minute 75
// gives 0000Z.
TEST_F(DateTest, LabelsInUtc) {
  struct Case {
    Date date;
    const char* label;
  } cases[] = {
      {make(2004, 5, 12, 18, 0), "1800Z 12 MAY 04"},
      {make(2004, 5, 12, 18), "18Z 12 MAY 04"},
      {make(2004, 5, 2, 6, 5), "0605Z  2 MAY 04"},
      {make(2004, 5, 12), "12 MAY 04"},
      {make(2004, 5, -9999), "MAY 04"},
      {make(2004, -9999, -9999), "04"},
      {make(1999, 13, -9999), "JAN 99"},
      {make(2004, 5, 12, 30, 75), "0000Z 12 MAY 04"},  // out-of-range values replaced
  };
  for (const auto& c : cases) EXPECT_EQ(DATE_label(c.date), c.label);
  // A null output buffer gives -1.
  EXPECT_EQ(DATE_make_label(&cases[0].date, nullptr), -1);
}

// A leading "-" gives a 12-hour clock with UTC in brackets. "+" gives a 12-hour clock alone, and
// no sign a 24-hour local time. Offsets may be fractional: 1800Z + 5.5 h = 2330. At -6, 0330Z
// falls on the evening before, 9:30 PM on the 11th.
TEST_F(DateTest, LabelsInALocalZone) {
  struct Case {
    const char* tz;
    Date date;
    const char* label;
  } cases[] = {
      {"-CST:-6", make(2004, 5, 12, 18, 0), "12:00 PM CST [1800Z] 12 MAY 04"},
      {"-CST:-6", make(2004, 5, 12, 3, 30), "9:30 PM CST [0330Z] 11 MAY 04"},
      {"-CST:-6", make(2004, 5, 12, 6, 15), "12:15 AM CST [0615Z] 12 MAY 04"},
      {"-CST:-6", make(2004, 5, 12, 19), "1 PM CST [19Z] 12 MAY 04"},
      {"+EST:-5", make(2004, 5, 12, 18, 0), "1:00 PM EST 12 MAY 04"},
      {"CST:-6", make(2004, 5, 12, 18, 0), "1200 CST 12 MAY 04"},
      {"IST:5.5", make(2004, 5, 12, 18, 0), "2330 IST 12 MAY 04"},
      {"-CST:-6", make(2004, 5, 12), "12 MAY 04"},  // a day label stays put
  };
  for (const auto& c : cases) {
    DATE_reset_TZ();
    DATE_set_TZ(c.tz);
    EXPECT_EQ(DATE_label(c.date), c.label) << c.tz;
  }
  DATE_reset_TZ();
  DATE_set_TZ("-CST:-6");
  // The offset is stored in seconds: -6 h × 3600 = -21600. The zone text keeps a leading blank.
  EXPECT_EQ(DATE_get_tz_off(), -21600);
  EXPECT_STREQ(DATE_get_tz_str(), " CST");
}

// Labels made by DATE_label decode back to the same fields. Decoding also finds a date inside
// other text, takes lower-case months, seconds and a blank-padded "930Z", and reads bare numbers
// as year, month, day and hour.
TEST_F(DateTest, LabelsDecodeBack) {
  Date dates[] = {make(2004, 5, 12, 18, 0), make(1999, 12, 31, 23, 59), make(2010, 1, 2, 3, 4)};
  for (const auto& d : dates) {
    Date back;
    ASSERT_EQ(DATE_decode_label(DATE_label(d).c_str(), &back), 0) << DATE_label(d);
    EXPECT_EQ(back.year, d.year);
    EXPECT_EQ(back.month, d.month);
    EXPECT_EQ(back.day, d.day);
    EXPECT_EQ(back.hour, d.hour);
    EXPECT_EQ(back.min, d.min);
  }
  Date b;
  ASSERT_EQ(DATE_decode_label("18Z 12 MAY 04", &b), 0);
  EXPECT_EQ(b.hour, 18);
  EXPECT_EQ(b.month, 5);
  ASSERT_EQ(DATE_decode_label("Image of 18:30:15Z 12 jun 98", &b), 0);
  EXPECT_EQ(b.year, 1998);
  EXPECT_EQ(b.month, 6);
  EXPECT_EQ(b.sec, 15);
  ASSERT_EQ(DATE_decode_label(" 930Z 12 MAY 04", &b), 0);
  EXPECT_EQ(b.hour, 9);
  EXPECT_EQ(b.min, 30);
  ASSERT_EQ(DATE_decode_label("04 05 12 18", &b), 0);
  EXPECT_EQ(b.year, 2004);
  EXPECT_EQ(b.hour, 18);
  // A failed decode returns -1 and leaves the year at -9999.
  EXPECT_EQ(DATE_decode_label("no date here", &b), -1);
  EXPECT_EQ(b.year, -9999);
  EXPECT_EQ(DATE_decode_label("", &b), -1);
}

// "JA" is enough for January, while "JU", shared by June and July, gives 0. An empty or unknown
// name also gives 0, and DATE_month gives "" for month 13.
TEST_F(DateTest, MonthNames) {
  struct Case {
    const char* text;
    int month;
  } cases[] = {{"JAN", 1}, {"feb", 2}, {"Mar", 0}, {"MAR", 3}, {"apr", 4}, {"MAY", 5},
               {"jun", 6}, {"JUL", 7}, {"aug", 8}, {"Sep", 9}, {"oct", 10}, {"NOV", 11},
               {"dec", 12}, {"JA", 1}, {"JU", 0}, {"XYZ", 0}, {"", 0}};
  for (const auto& c : cases) EXPECT_EQ(DATE_decode_month(c.text), c.month) << c.text;
  EXPECT_STREQ(DATE_month(5), "MAY");
  EXPECT_STREQ(DATE_month_lower(12), "dec");
  EXPECT_STREQ(DATE_month(13), "");
}

// The sequence is year, month, day, hour and minute in twelve digits. Fields that are out of range
// are replaced: the missing year becomes 1980, month 0 and day 40 become 01, and hour 24 and
// minute 60 become 00.
TEST_F(DateTest, SequenceStrings) {
  char seq[DATE_SEQ_SIZE];
  Date d = make(2004, 5, 12, 18, 30);
  ASSERT_EQ(DATE_make_seq(&d, seq), 0);
  EXPECT_STREQ(seq, "200405121830");
  Date bad = make(-9999, 0, 40, 24, 60);
  DATE_make_seq(&bad, seq);
  EXPECT_STREQ(seq, "198001010000");
  Date back;
  // DATE_decode_seq returns 5 here, one for each of the five fields of the full sequence.
  EXPECT_EQ(DATE_decode_seq("200405121830", &back), 5);
  EXPECT_EQ(back.min, 30);
  EXPECT_EQ(DATE_make_seq(&d, nullptr), -1);
}

// In the short form, 72 and 84 hours print as days but 24, 30 and 61 stay in hours. The long form
// prints 24 and 36 as days. 0 and -9999 give an empty label.
TEST_F(DateTest, ForecastLabels) {
  char buf[DATE_LABEL_SIZE];
  struct Case {
    int hours, long_form;
    const char* label;
  } cases[] = {{72, 0, "3 day"},  {30, 0, "30 hour"}, {84, 0, "3.5 day"},  {24, 1, "1 day"},
               {36, 1, "1.5 day"}, {24, 0, "24 hour"}, {903, 0, "3 month"}, {805, 0, "5 day"},
               {0, 0, ""},         {-9999, 1, ""},     {61, 0, "61 hour"}};
  for (const auto& c : cases)
    EXPECT_STREQ(DATE_fhour_label(buf, c.hours, c.long_form), c.label) << c.hours;

  Date d = make(2004, 5, 12, 18, 0);
  // 18Z plus 12 hours crosses midnight to 6Z the next day, and the weekday changes with it. -9999
  // leaves the time unshifted, and a date without an hour still moves by a whole day.
  DATE_make_label_valid_time(12, &d, buf);
  EXPECT_STREQ(buf, "6Z THU 13 MAY 04");
  DATE_make_label_valid_time(-9999, &d, buf);
  EXPECT_STREQ(buf, "18Z WED 12 MAY 04");
  Date day = make(2004, 5, 12);
  DATE_make_label_valid_time(24, &day, buf);
  EXPECT_STREQ(buf, "THU 13 MAY 04");
  DATE_set_TZ("-CST:-6");
  DATE_make_label_valid_time(12006, &d, buf);  // packed code: the last part counts
  EXPECT_STREQ(buf, "6 PM CST [00Z] WED 12 MAY 04");
}

// Only the shape is checked, because the time itself changes: 20 characters, a final 'Z', and two
// blanks at offsets 9 and 10.
TEST_F(DateTest, CurrentTimeString) {
  char buf[DATE_LABEL_SIZE];
  DATE_get_current_str(buf);
  ASSERT_EQ(strlen(buf), 20u) << buf;
  EXPECT_EQ(buf[19], 'Z');
  EXPECT_EQ(std::string(buf + 9, 2), "  ");
}

// Any field values, however wild, give a bounded label and no overflow.
TEST_F(DateTest, WildFieldValuesAreSafe) {
  // Extremes such as INT_MIN and INT_MAX sit next to near-boundary values like 12, 13, 59, 60 and
  // 99, so both overflow and range edges are hit.
  const int wild[] = {INT_MIN, -10000, -9999, -1, 0, 1, 12, 13, 31, 59, 60, 99, 1999, 9999,
                      100000, INT_MAX};
  std::mt19937 rng(99);
  auto pick = [&] { return wild[rng() % (sizeof wild / sizeof wild[0])]; };
  char buf[DATE_LABEL_SIZE], seq[DATE_SEQ_SIZE];
  for (int i = 0; i < 3000; i++) {
    // Every 500 iterations the zone switches. "+X:1e30" is an offset far beyond any real one and
    // alternates with a normal zone.
    if (i % 500 == 0) {
      DATE_reset_TZ();
      DATE_set_TZ(i % 1000 ? "-CST:-6" : "+X:1e30");
    }
    Date d = make(pick(), pick(), pick(), pick(), pick(), pick());
    d.jday = pick();
    DATE_make_label(&d, buf);
    // Only this first label is checked for length. The later calls just have to return without
    // overflowing their buffers.
    ASSERT_LT(strlen(buf), size_t(DATE_LABEL_SIZE));
    DATE_make_label_valid_time(pick(), &d, buf);
    DATE_fhour_label(buf, pick(), int(rng() % 2));
    Date c = d;
    DATE_num_sec(&c);
    c = d;
    DATE_make_seq(&c, seq);
    int m, dd, j;
    DATE_julian_monday(d.year, d.jday, &m, &dd);
    DATE_monday_julian(d.year, d.month, d.day, &j);
  }
  DATE_reset_TZ();
  // A NaN offset gives an offset of 0.
  DATE_set_TZ("X:nan");
  EXPECT_EQ(DATE_get_tz_off(), 0);
}

}  // namespace
