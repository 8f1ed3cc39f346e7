// Station location file: reading lines, lookup by identifier, name and WMO
// number, finding the file, and the shipped station list.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <random>
#include <string>

#include "base/cty_tool.h"
#include "base/files.h"
#include "base/mess.h"
#include "base/resrc.h"
#include "geo/region.h"
#include "support/test_support.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// Five fixed-column station lines. The second has elevation 9999 and WMO number -9999, the third
// has the flags written "*3", and the fourth stops right after its identifier. The tests use these
// to check flags, missing values and a short line.
const char* const kStations =
    "Denver               CO US KDEN      *5*   39.8667 -104.6667  1655  72565 0\n"
    "Boulder              CO US KBDU      5     40.0333 -105.2167  9999  -9999 7\n"
    "Somewhere            -- XX XSML      *3    10.0000   20.0000   100    123 0\n"
    "Shorty               CO US KSHT\n"
    "Later                WY US KLAT      4     41.0000 -106.0000   200  72000 0\n";

// Each test starts with fresh resources and messages and its own copy of the station file.
// file_path points at the temporary directory, so a bare name such as "st.cty" resolves to that
// copy.
class CtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Resources are global, so a setting made in one test, such as city_file = NONE, would
    // otherwise reach the next one.
    RES_reset();
    MESS_reset();
    // Keeps routine messages quiet. The messages test calls MESS_reset again so that it can see
    // the search line.
    MESS_set_str("error");
    write_file(dir.file("st.cty"), kStations);
    // Lets CTY_get and CTY_get_loc find "st.cty" by its bare name.
    RES_put("file_path", dir.path().c_str());
  }
  void TearDown() override {
    // Clears the global state again so that it does not reach tests outside this fixture, such as
    // CtyCli.
    RES_reset();
    MESS_reset();
  }
  TempDir dir;
};

// CTY_read returns how many fields it filled: 10 for a full line, 4 for the line cut after the
// identifier, and -1 at the end of the file or on a closed unit.
TEST_F(CtyTest, ReadsFieldsFlagsAndMissingValues) {
  ASSERT_EQ(CTY_open(dir.file("st.cty").c_str(), 0, 0), 0);
  CTY_data d;
  ASSERT_EQ(CTY_read(0, &d), 10);
  EXPECT_STREQ(d.name, "Denver");
  EXPECT_STREQ(d.state, "CO");
  EXPECT_STREQ(d.region, "US");
  EXPECT_STREQ(d.id, "KDEN");
  // The flag column sets prior and the two flags. "*5*" gives prior 5 with mos and ua both '*'.
  // "5" gives both as ' '. "*3" gives mos '*' and ua ' ', so a star before the digit sets mos and
  // a star after it sets ua.
  EXPECT_EQ(d.prior, 5);
  EXPECT_EQ(d.mos, '*');
  EXPECT_EQ(d.ua, '*');
  EXPECT_FLOAT_EQ(d.lat, 39.8667f);
  EXPECT_FLOAT_EQ(d.el, 1655.0f);
  EXPECT_EQ(d.wmo, 72565);

  ASSERT_EQ(CTY_read(0, &d), 10);
  EXPECT_EQ(d.prior, 5);
  EXPECT_EQ(d.mos, ' ');
  EXPECT_EQ(d.ua, ' ');
  EXPECT_FLOAT_EQ(d.el, -9999.0f);  // above 9000: missing
  // num comes from the last column, 7 on this line.
  EXPECT_EQ(d.num, 7);

  ASSERT_EQ(CTY_read(0, &d), 10);
  EXPECT_EQ(d.prior, 3);
  EXPECT_EQ(d.mos, '*');
  EXPECT_EQ(d.ua, ' ');

  // A short line keeps to its own fields: nothing from the line after it.
  ASSERT_EQ(CTY_read(0, &d), 4);
  EXPECT_STREQ(d.id, "KSHT");
  // The fields after the identifier stay at the missing value -9999 instead of taking the values
  // of the "Later" line that follows.
  EXPECT_FLOAT_EQ(d.lat, -9999.0f);
  EXPECT_EQ(d.wmo, -9999);

  ASSERT_EQ(CTY_read(0, &d), 10);
  EXPECT_STREQ(d.id, "KLAT");
  EXPECT_EQ(CTY_read(0, &d), -1);
  // CTY_rewind starts the same unit again from its first line, so the next read is a full 10-field
  // record.
  EXPECT_EQ(CTY_rewind(0), 0);
  EXPECT_EQ(CTY_read(0, &d), 10);
  EXPECT_EQ(CTY_close(0), 0);
  // After CTY_close, unit 0 neither reads nor closes again: both calls give -1.
  EXPECT_EQ(CTY_read(0, &d), -1);
  EXPECT_EQ(CTY_close(0), -1);
  // Unit 2 is refused with -1 even though the file exists.
  EXPECT_EQ(CTY_open(dir.file("st.cty").c_str(), 2, 0), -1);
}

// Keys match identifiers and names without regard to case, and numeric keys match WMO numbers. The
// five-digit "00123" finds XSML but "123" does not. "-9999" matches nothing, even though two lines
// carry that value.
TEST_F(CtyTest, LookupByIdentifierNameAndWmoNumber) {
  struct Case {
    const char* key;
    const char* id;  // null: not found
  } cases[] = {{"KDEN", "KDEN"},  {"kden", "KDEN"}, {"boulder", "KBDU"}, {"72565", "KDEN"},
               {"00123", "XSML"}, {"123", nullptr}, {"-9999", nullptr}, {"NOPE", nullptr},
               {"klat", "KLAT"}};
  for (const auto& c : cases) {
    CTY_data d;
    CTY_data_init(&d);
    int found = CTY_get("st.cty", c.key, &d);
    // CTY_get returns 1 when it finds the key and 0 otherwise; the record is checked only when the
    // key was found.
    EXPECT_EQ(found, c.id ? 1 : 0) << c.key;
    if (c.id) {
      EXPECT_STREQ(d.id, c.id) << c.key;
    }
  }
  // lat and lon start at 1 and 2, so the test can show that a failed lookup leaves both outputs
  // unchanged.
  float lat = 1, lon = 2;
  EXPECT_EQ(CTY_get_loc("st.cty", "nope", &lat, &lon), 0);
  EXPECT_EQ(lat, 1);  // untouched
  ASSERT_EQ(CTY_get_loc("st.cty", "KBDU", &lat, &lon), 1);
  EXPECT_FLOAT_EQ(lon, -105.2167f);
}

// Stdout gets the search line only from the first lookup. The missing file gets a stderr message
// with the path built from file_path and no search line. With city_file set to NONE, nothing is
// printed at all.
TEST_F(CtyTest, MessagesAndTheNoneSetting) {
  MESS_reset();
  CaptureStdout();
  CaptureStderr();
  float lat, lon;
  CTY_get_loc("st.cty", "KDEN", &lat, &lon);
  CTY_get_loc("missing.cty", "KDEN", &lat, &lon);
  // NONE turns lookups off: CTY_get_loc returns 0 although KDEN is in st.cty.
  RES_put("city_file", "NONE");
  EXPECT_EQ(CTY_get_loc("st.cty", "KDEN", &lat, &lon), 0);
  std::string out = GetCapturedStdout(), err = GetCapturedStderr();
  EXPECT_EQ(out, "Searching the city database file for: KDEN ...\n");
  EXPECT_EQ(err, "CTY_open_file: Database file not found: " + dir.file("missing.cty") + "\n");
}

// The count that CTY_open_file returns is an estimate from the file size, not a line count: both
// files hold no newlines, and the sizes of 118 and 1000000 bytes give 2 and 4000.
TEST_F(CtyTest, CityFileResourceAndRecordEstimate) {
  write_file(dir.file("small.cty"), std::string(118, 'x'));
  write_file(dir.file("big.cty"), std::string(1000000, 'x'));
  int count = -1;
  int fd = CTY_open_file("small.cty", &count);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(count, 2);
  CTY_close(fd);
  RES_put("city_file", "big.cty");
  fd = CTY_open_file("small.cty", &count);  // the resource wins over the caller
  EXPECT_EQ(count, 4000);
  CTY_close(fd);
  // Without a stat_prior resource the default is 10; the resource replaces it.
  EXPECT_EQ(CTY_get_prior(), 10);
  RES_put("stat_prior", "4");
  EXPECT_EQ(CTY_get_prior(), 4);
}

// A name found in a domain string is data: a leading "|" never runs.
TEST_F(CtyTest, StationFileNamesNeverRunCommands) {
  // A leading "|" would make the name a shell command. The lookup must fail with 0, and the marker
  // file must not appear.
  std::string marker = dir.file("ran");
  std::string name = "|touch " + marker;
  CaptureStderr();
  float lat, lon;
  EXPECT_EQ(CTY_get_loc(name.c_str(), "KDEN", &lat, &lon), 0);
  GetCapturedStderr();
  EXPECT_FALSE(file_exists(marker));
}

TEST_F(CtyTest, ShippedStationListIsFoundWithoutFilePath) {
  // After RES_reset there is no file_path, so a null file name has to fall back to the shipped
  // share/sao.cty; "egll" also shows that identifiers match without regard to case.
  RES_reset();
  float lat = 0, lon = 0;
  ASSERT_EQ(CTY_get_loc(nullptr, "KDEN", &lat, &lon), 1);
  EXPECT_NEAR(lat, 39.87, 0.05);
  EXPECT_NEAR(lon, -104.67, 0.05);
  ASSERT_EQ(CTY_get_loc(nullptr, "egll", &lat, &lon), 1);
  EXPECT_NEAR(lat, 51.48, 0.05);
  EXPECT_NEAR(lon, -0.45, 0.05);
  // Every line of the shipped file reads as a whole record.
  ASSERT_EQ(CTY_open(source_path("share/sao.cty").c_str(), 0, 0), 0);
  CTY_data d;
  int n = 0, r;
  // Reads until CTY_read stops giving fields. Any record with fewer than 10 fields stops the test
  // at its line number, and so does any latitude outside ±90 or longitude outside ±180.
  while ((r = CTY_read(0, &d)) >= 1) {
    ASSERT_EQ(r, 10) << "line " << n + 1;
    ASSERT_TRUE(std::fabs(d.lat) <= 90 && std::fabs(d.lon) <= 180) << d.id;
    n++;
  }
  CTY_close(0);
  EXPECT_GT(n, 5000);
}

// A domain string centred on a station of the shipped list.
TEST_F(CtyTest, DomainStringsCentreOnAStation) {
  // MESS_set_str("warn") lets the decoder's error message reach stderr for the unknown station at
  // the end of this test.
  RES_reset();
  MESS_reset();
  MESS_set_str("warn");
  Domain d;
  DOM_init(&d);
  // "proj,id:STATION,dx" centres the domain on the station and keeps dx as given.
  ASSERT_EQ(DOM_decode("ps,id:KDEN,0.5", &d), 1);
  EXPECT_NEAR(d.clat, 39.87, 0.05);
  EXPECT_NEAR(d.clon, -104.67, 0.05);
  EXPECT_FLOAT_EQ(d.dx, 0.5f);
  DOM_init(&d);
  ASSERT_EQ(DOM_decode("lamb,id:egll,1.0", &d), 1);
  EXPECT_NEAR(d.clat, 51.48, 0.05);
  // A station file named in the domain string; an unknown station fails.
  DOM_init(&d);
  // A station file and a key separated by a colon after "id:". Here the key is the WMO number
  // 72565, so the centre is st.cty's 39.8667, checked to 0.001, which is closer than the tolerance
  // used for the shipped list.
  std::string text = "ps,id:" + dir.file("st.cty") + ":72565,0.5";
  ASSERT_EQ(DOM_decode(text.c_str(), &d), 1);
  EXPECT_NEAR(d.clat, 39.8667, 0.001);
  DOM_init(&d);
  CaptureStderr();
  // An unknown station makes DOM_decode return -1 and report an invalid plot domain.
  EXPECT_EQ(DOM_decode("ps,id:NOSUCH,0.5", &d), -1);
  EXPECT_NE(GetCapturedStderr().find("DOM_decode: Invalid plot domain"), std::string::npos);
}

// Through the program: the plot domain's station is looked up at start-up.
TEST(CtyCli, PlotDomainLooksUpTheStation) {
  // "+mess" makes the binary print the search line, which shows that the -pd station was looked up
  // at start-up without any lookup error.
  RunResult r = run_sat({"-ba", "-me", "warn,+mess", "-pd", "ps,id:KDEN,0.5", "none.area"});
  EXPECT_NE(r.out.find("Searching the city database file for: KDEN ..."), std::string::npos)
      << r.out;
  EXPECT_EQ(r.err.find("Invalid plot domain"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Database file not found"), std::string::npos) << r.err;
  r = run_sat({"-ba", "-me", "warn", "-pd", "ps,id:NOSUCH,0.5", "none.area"});
  EXPECT_NE(r.err.find("DOM_decode: Invalid plot domain"), std::string::npos) << r.err;
}

// The station list tool: sections of the weather-util list become station
// lines (names without blanks, country names as codes, radians as degrees).
TEST(CtyTool, ConvertsTheStationList) {
  // mkcty is expected beside the sat binary; the test is skipped when it was not built.
  std::string tool = std::string(SAT_BIN);
  tool = tool.substr(0, tool.rfind('/')) + "/mkcty";
  if (!file_exists(tool)) GTEST_SKIP() << "mkcty not built";
  TempDir dir;
  // Each section is "[id]" with a description and a location given in radians, for example
  // 0.6958046 × 57.29578 ≈ 39.8667 degrees. The "[xnop]" section has location None and does not
  // appear in the output.
  const std::string list =
      "# header\n\n"
      "[kden]\ndescription = Denver International Airport, CO, United States\n"
      "location = (0.6958046, -1.8267780)\n\n"
      "[rkss]\ndescription = Seoul / Gimpo Airport, Korea, South\n"
      "location = (0.6554, 2.2128)\n\n"
      "[cyvr]\ndescription = Vancouver Int'l, B. C., Canada\nlocation = (0.8597, -2.1497)\n\n"
      "[bi00]\ndescription = G\xc3\xb6gur Airport, G\xc3\xb6gur, 4, IS\nlocation = (1.15, -0.39)\n\n"
      "[xnop]\ndescription = unknown station in Nowhere\nlocation = None\n";
  gzFile gz = gzopen(dir.file("stations.gz").c_str(), "wb");
  ASSERT_NE(gz, nullptr);
  gzwrite(gz, list.data(), unsigned(list.size()));
  gzclose(gz);
  // The JSON maps country names to two-letter codes, but only for US and CA. The expected output
  // still gives KR for "Korea, South" and keeps "IS" as written.
  write_file(dir.file("iso.json"),
             "{\"3166-1\": [\n {\"alpha_2\": \"US\", \"name\": \"United States\"},\n"
             " {\"alpha_2\": \"CA\", \"name\": \"Canada\"}]}\n");
  RunResult r = run_program({tool, dir.file("out.cty"), dir.file("stations.gz"),
                             dir.file("iso.json")});
  ASSERT_EQ(r.status, 0) << r.err;
  // Expected output: identifiers are upper case, and names lose their blanks and non-ASCII letters
  // ("Gögur" becomes "Gogur"). "B. C." becomes the state "BC", a description without a state gives
  // "--", and elevation and WMO number stay missing (9999 and -9999).
  EXPECT_EQ(read_file(dir.file("out.cty")),
            "DenverIntlArpt       CO US KDEN      3  39.8667 -104.6667  9999  -9999 0\n"
            "Seoul/GimpoArpt      -- KR RKSS      5  37.5517  126.7841  9999  -9999 0\n"
            "VancouverInt'l       BC CA CYVR      5  49.2572 -123.1687  9999  -9999 0\n"
            "Gogur                4  IS BI00      5  65.8901  -22.3454  9999  -9999 0\n");
  // A list that cannot be read ends mkcty with status 1 and a message.
  r = run_program({tool, dir.file("out.cty"), dir.file("absent.gz"), dir.file("iso.json")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("mkcty: Unable to read station list"), std::string::npos);
}

// Mutated station files (overlong lines, binary bytes, cut lines) read to
// the end without a crash.
TEST_F(CtyTest, FuzzedFilesReadSafely) {
  // The fixed seed makes each mutated file the same on every run. The base text adds a
  // 300-character line with no identifier columns, to exercise overlong lines.
  std::mt19937 rng(1234);
  std::string base = std::string(kStations) + std::string(300, 'A') + " CO US\n";
  for (int iter = 0; iter < 300; iter++) {
    std::string s = base;
    // Each of the 300 files gets 1 to 20 edits: a random byte, a deletion of up to 10 bytes, a run
    // of up to 200 digits, or an inserted "*\n*" that cuts a line.
    int edits = 1 + int(rng() % 20);
    for (int e = 0; e < edits; e++) {
      size_t pos = rng() % s.size();
      switch (rng() % 4) {
        case 0: s[pos] = char(rng() % 256); break;
        case 1: s.erase(pos, 1 + rng() % 10); break;
        case 2: s.insert(pos, std::string(1 + rng() % 200, char('0' + rng() % 10))); break;
        default: s.insert(pos, "*\n*"); break;
      }
      // The next edit takes rng() % s.size(), which would divide by zero on an empty string.
      if (s.empty()) s = "x";
    }
    write_file(dir.file("fz.cty"), s);
    CTY_data d;
    // A lookup in a damaged file may miss, but it must not return a negative value.
    EXPECT_EQ(CTY_get("fz.cty", "KLAT", &d) >= 0, true);
    ASSERT_EQ(CTY_open(dir.file("fz.cty").c_str(), 0, 0), 0);
    int lines = 0;
    while (CTY_read(0, &d) >= 1 && lines < 100000) lines++;
    CTY_close(0);
    // The cap of 100000 reads turns a reader that never reaches the end into a test failure
    // instead of a hang.
    ASSERT_LT(lines, 100000);
  }
}

}  // namespace
