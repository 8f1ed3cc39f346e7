// String, line-reader and byte-order helpers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/string.h"
#include "base/tools.h"
#include "support/test_support.h"

namespace {

// Inner and leading empty fields are kept but a trailing one is dropped, so ",,," gives one empty
// field.
TEST(Strings, ParseString) {
  struct Case {
    const char* text;
    std::vector<std::string> fields;
  };
  const Case cases[] = {
      {"a,,b,", {"a", "", "b"}},
      {"a", {"a"}},
      {",,,", {""}},
      {",x", {"", "x"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> f;
    EXPECT_EQ(parse_string(c.text, ',', f), 0);
    EXPECT_EQ(f, c.fields) << c.text;
  }
  // The vector starts out non-empty to show that empty input clears it and returns -1. A null
  // pointer also returns -1.
  std::vector<std::string> f{"junk"};
  EXPECT_EQ(parse_string("", ',', f), -1);
  EXPECT_TRUE(f.empty());
  EXPECT_EQ(parse_string(nullptr, ',', f), -1);
}

TEST(Strings, CompareAndEdit) {
  // Only the first 4 characters are compared, without regard to case.
  EXPECT_EQ(strnicmp("AREAX", "area", 4), 0);
  EXPECT_NE(stricmp("AREAX", "area"), 0);
  EXPECT_EQ(stricmp("Sat", "sAT"), 0);
  // A null first argument gives 1.
  EXPECT_EQ(stricmp(nullptr, "a"), 1);
  // These edits work in place on a, and each one sees the result of the one before. Trailing
  // whitespace, \r and \n included, is cut but leading spaces stay. Lower-casing comes next, then
  // every space becomes '_'.
  char a[] = "  Mixed CASE \r\n  ";
  EXPECT_STREQ(wstrim_string(a), "  Mixed CASE");
  EXPECT_STREQ(low_string(a), "  mixed case");
  EXPECT_STREQ(fill_string(a, ' ', '_'), "__mixed_case");
  char b[] = "x\ty\x80z\x01\x02";
  // Tab and the byte 0x80 become spaces and the trailing control bytes are dropped, giving "x y
  // z".
  EXPECT_STREQ(clean_line(b), "x y z");
  char c[] = "ab\r\r";
  EXPECT_STREQ(trim_cr_string(c), "ab");
  char small[4];
  // With a size of 4, three characters and the terminator fit.
  str_copy(small, "abcdef", sizeof small);
  EXPECT_STREQ(small, "abc");
}

TEST(Strings, SetNum) {
  char buf[32];
  EXPECT_STREQ(set_num(buf, "5.2.0", 12.345f), "   12");
  EXPECT_STREQ(set_num(buf, "5.3.0", 0.25f), "0.250");
  EXPECT_STREQ(set_num(buf, "4.1.1", 1500.0f), "1500.0");
}

// The number readers shared by the domain strings, the native image header
// and the font files: lenient like "%f"/"%d", but never an overflowed value.
TEST(Strings, NumberReaders) {
  struct Case {
    const char* text;
    bool int_ok;
    int int_value;
    bool whole_ok;
  } cases[] = {
      {"42", true, 42, true},         {" -7", true, -7, true},
      {"12abc", true, 12, false},     {"3.9", true, 3, false},
      {"", false, 0, false},          {"abc", false, 0, false},
      {"+", false, 0, false},         {"2147483647", true, 2147483647, true},
      {"2147483648", false, 0, true}, {"99999999999999999999", false, 0, false},
  };
  // "12abc" and "3.9" pass as int prefixes but fail when the whole text must be a number.
  // "2147483648" overflows int but is a whole long.
  for (const Case& c : cases) {
    int i = -1;
    EXPECT_EQ(str_to_int(c.text, &i), c.int_ok) << c.text;
    EXPECT_EQ(i, c.int_ok ? c.int_value : -1) << c.text << ": a refused text leaves the value alone";
    long l = 0;
    EXPECT_EQ(str_to_long(c.text, &l, true), c.whole_ok) << c.text;
  }
  float f = -1;
  EXPECT_TRUE(str_to_float(" 2.5e1x", &f));
  EXPECT_EQ(f, 25.0f);
  // Values beyond float range, such as 1e39 and -1e300, and inf and nan are refused and leave f at
  // -1.
  for (const char* bad : {"", "x1", "1e39", "inf", "nan", "-1e300"}) {
    f = -1;
    EXPECT_FALSE(str_to_float(bad, &f)) << bad;
    EXPECT_EQ(f, -1) << bad;
  }
}

TEST(LineReaders, SkipEmptyLinesAndStopAtEnd) {
  TempDir dir;
  std::string path = dir.file("lines.txt");
  write_file(path, "first line\n\n\nsecond\nlong line beyond\n");
  FILE* f = fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char buf[161];
  // The returned length is 10 for "first line", without the newline.
  EXPECT_EQ(fgetline(f, buf), 10);
  EXPECT_STREQ(buf, "first line");
  // The two empty lines are skipped.
  EXPECT_EQ(fgetstring(f, buf, 20), 1);
  EXPECT_STREQ(buf, "second");
  // Only 4 characters are read. fskipline drops the rest of that line, so the next read is at end
  // of file and returns -1.
  EXPECT_EQ(fgetnline(f, buf, 4), 4);
  EXPECT_STREQ(buf, "long");
  EXPECT_EQ(fskipline(f), 0);
  EXPECT_EQ(fgetline(f, buf), -1);
  fclose(f);
}

TEST(ByteOrder, SwapFollowsTheDataOrder) {
  uint8_t be[4] = {0x01, 0x02, 0x03, 0x04};
  int32_t v;
  memcpy(&v, be, 4);
  // With data marked high byte first, swap_long turns the big-endian bytes into 0x01020304
  // whatever the host's byte order.
  swap_setup(1);  // data stored high byte first
  swap_long(&v);
  EXPECT_EQ(v, 0x01020304);
  // After swap_setup(-1), swap_long returns -1 and leaves the value as it is.
  swap_setup(-1);
  EXPECT_EQ(swap_long(&v), -1);
  EXPECT_EQ(v, 0x01020304);
  swap_setup(0);  // always swap
  int16_t s[2] = {0x0102, 0x0304};
  EXPECT_EQ(swap_shorts(s, 2), 0);
  EXPECT_EQ(s[0], 0x0201);
  EXPECT_EQ(s[1], 0x0403);
  // get_be32 and get_le16 read a fixed byte order, whatever swap_setup has set.
  EXPECT_EQ(get_be32(be), 0x01020304u);
  EXPECT_EQ(get_le16(be), 0x0201u);
  // Reset so that later tests do not inherit swapping.
  swap_setup(-1);
}

}  // namespace
