// METAR/SPECI decoding: chosen reports of the real bulletin sample checked
// field by field, a table of report forms, the choice of the report drawn
// per station, and bad input (garbled reports, truncated bulletins, binary
// data, a 100 MB line, mutated bulletins).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/date.h"
#include "base/mess.h"
#include "plot/metar.h"
#include "support/test_support.h"

namespace {

const std::string kSample = std::string(SAT_TEST_DATA) + "/metar/2020010600_sao.wmo";

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<METAR_report> decode_all(std::string_view data, int* skipped = nullptr) {
  std::vector<METAR_report> out;
  METAR_read_buffer(
      data, [&](const METAR_report& r) { out.push_back(r); }, skipped);
  return out;
}

// The framing of the feed around reports: SOH, sequence number, heading,
// type line, reports, ETX; lines end in CR CR LF.
std::string bulletin(const std::vector<std::string>& reports, const char* type = "METAR") {
  std::string b = "\x01\r\r\n123 \r\r\nSAUS70 KWBC 060000\r\r\n";
  b += std::string(type) + "\r\r\n";
  for (const std::string& r : reports) b += r + "=\r\r\n";
  return b + "\r\r\n\x03";
}

const METAR_report* find(const std::vector<METAR_report>& v, const char* id, int day, int hour, int min,
                         bool corrected = false) {
  for (const METAR_report& r : v)
    if (std::string(r.station) == id && r.day == day && r.hour == hour && r.min == min &&
        r.corrected == corrected)
      return &r;
  return nullptr;
}

class MetarSample : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    reports = new std::vector<METAR_report>;
    ASSERT_GT(METAR_read_file(
                  kSample.c_str(), [](const METAR_report& r) { reports->push_back(r); }, &skipped),
              0);
  }
  static void TearDownTestSuite() { delete reports; }
  static std::vector<METAR_report>* reports;
  static int skipped;
};
std::vector<METAR_report>* MetarSample::reports = nullptr;
int MetarSample::skipped = 0;

TEST_F(MetarSample, ChosenReportsFieldByField) {
  const auto& v = *reports;
  // Over 17,000 reports of some 4,800 stations; the unreadable ones are a
  // few hundred (mostly Canadian reports in another code).
  EXPECT_GT(v.size(), 17000u);
  EXPECT_GT(skipped, 100);
  EXPECT_LT(skipped, 1500);

  // A gust, overcast, AUTO.
  const METAR_report* r = find(v, "KVNW", 5, 23, 55);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->auto_obs);
  EXPECT_EQ(r->wind_dir, 240);
  EXPECT_EQ(r->wind_speed, 10);
  EXPECT_EQ(r->wind_gust, 17);
  EXPECT_FLOAT_EQ(r->visibility, 10.0f);
  ASSERT_EQ(r->layers.size(), 1u);
  EXPECT_STREQ(r->layers[0].cover, "OVC");
  EXPECT_EQ(r->layers[0].height, 4200);
  EXPECT_EQ(r->cover, 8);
  EXPECT_FLOAT_EQ(r->temp, 5.0f);
  EXPECT_FLOAT_EQ(r->dewp, 0.0f);
  EXPECT_FLOAT_EQ(r->altimeter, 29.89f);
  EXPECT_EQ(r->slp, -9999.0f);

  // A variable wind.
  r = find(v, "KGEU", 5, 23, 50);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->wind_vrb);
  EXPECT_EQ(r->wind_dir, -9999);
  EXPECT_EQ(r->wind_speed, 3);
  EXPECT_EQ(r->cover, 4);

  // "1 1/2SM" across two groups, snow, a report over three lines whose
  // T group (on the third) overrides M02/M05.
  r = find(v, "KCMX", 5, 23, 53);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->wind_gust, 39);
  EXPECT_FLOAT_EQ(r->visibility, 1.5f);
  EXPECT_EQ(r->weather, std::vector<std::string>{"-SN"});
  EXPECT_NEAR(r->temp, -1.7f, 1e-4f);
  EXPECT_NEAR(r->dewp, -5.0f, 1e-4f);
  EXPECT_NEAR(r->slp, 1004.3f, 0.01f);

  // 3/4SM, vertical visibility, minus temperatures replaced by the T group.
  r = find(v, "KMYL", 5, 23, 51);
  ASSERT_TRUE(r);
  EXPECT_FLOAT_EQ(r->visibility, 0.75f);
  EXPECT_EQ(r->weather, (std::vector<std::string>{"-SN", "BR"}));
  EXPECT_EQ(r->cover, 9);
  EXPECT_NEAR(r->temp, -3.3f, 1e-4f);
  EXPECT_NEAR(r->dewp, -5.6f, 1e-4f);
  EXPECT_NEAR(r->slp, 1028.5f, 0.01f);

  // Tenths from the remark over the whole degrees of the body.
  r = find(v, "KDYA", 5, 23, 55);
  ASSERT_TRUE(r);
  EXPECT_NEAR(r->temp, 9.4f, 1e-4f);
  EXPECT_NEAR(r->dewp, 4.2f, 1e-4f);

  // M41 with the dew point left out.
  r = find(v, "PALP", 5, 23, 45);
  ASSERT_TRUE(r);
  EXPECT_FLOAT_EQ(r->temp, -41.0f);
  EXPECT_EQ(r->dewp, -9999.0f);

  // Outside North America: metres, CAVOK, hPa; COR before the station.
  r = find(v, "SPSO", 6, 0, 0, true);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->cover, 0);
  EXPECT_NEAR(r->visibility, 6.2f, 0.05f);
  EXPECT_NEAR(r->altimeter, 1014.0f / 33.86389f, 1e-3f);
}

TEST_F(MetarSample, CorrectionReplacesTheFirstReport) {
  // KPVD 052351Z first reports a clear sky, its correction two broken
  // layers; each comes twice, original and correction interleaved.
  const auto& v = *reports;
  const METAR_report* first = find(v, "KPVD", 5, 23, 51);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->cover, 0);
  int seen = 0;
  for (size_t k : METAR_latest(v, nullptr, 1.0f)) {
    const std::string id = v[k].station;
    if (id == "KPVD") {
      EXPECT_TRUE(v[k].corrected);
      EXPECT_EQ(v[k].cover, 6);
      ASSERT_EQ(v[k].layers.size(), 2u);
      EXPECT_EQ(v[k].layers[1].height, 30000);
      ++seen;
    }
  }
  EXPECT_EQ(seen, 1);
}

TEST(Metar, GarbledReportSkippedWithAMessageTheRestKept) {
  const std::string data = bulletin({"KAAA 060000Z 27010KT 10SM CLR 10/05 A3000", "KB\x7f\x02 0600 GARBLE D",
                                     "KCCC 060000Z 09005KT 5SM HZ SCT050 20/10 A2990"});
  MESS_set_str("out3");
  testing::internal::CaptureStdout();
  int skipped = 0;
  const auto v = decode_all(data, &skipped);
  const std::string out = testing::internal::GetCapturedStdout();
  MESS_reset();
  ASSERT_EQ(v.size(), 2u);
  EXPECT_STREQ(v[0].station, "KAAA");
  EXPECT_STREQ(v[1].station, "KCCC");
  EXPECT_EQ(skipped, 1);
  EXPECT_NE(out.find("METAR: skipped unreadable report"), std::string::npos) << out;

  // Not at the default level.
  testing::internal::CaptureStdout();
  decode_all(data);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(Metar, ReportForms) {
  struct Case {
    const char* text;
    int status;
    int dir, speed, gust;
    float vis;
    int cover;
    float temp;
  };
  const float M = -9999.0f;
  const Case cases[] = {
      {"KAAA 061200Z 00000KT 10SM CLR 10/05", 1, 0, 0, -9999, 10, 0, 10},
      {"UUEE 061200Z 27005MPS 9999 OVC010 M01/M03 Q1005", 1, 270, 10, -9999, 6.21f, 8, -1},
      {"KAAA 061200Z 18010KT P6SM FEW001 SCT020 BKN030 05/01", 1, 180, 10, -9999, 6, 6, 5},
      {"KAAA 061200Z 18010KT M1/4SM FG VV001 05/05", 1, 180, 10, -9999, 0, 9, 5},
      {"SPECI KAAA 061200Z 18010KT 1/2SM +TSRA 05/05", 1, 180, 10, -9999, 0.5f, -9999, 5},
      {"KAAA 061200Z 18010KT 10SM CLR 05/05 RMK T10521061", 1, 180, 10, -9999, 10, 0, -5.2f},
      // Values the atmosphere does not allow are left out, the report kept.
      {"KAAA 061200Z 270999KT 10SM CLR 99/95 A3000", 1, -9999, -9999, -9999, 10, 0, M},
      {"KAAA 061200Z 27020G10KT 10SM CLR 05/01 RMK T09990999", 1, 270, 20, -9999, 10, 0, 5},
      {"KAAA 061200Z 40020KT 10SM CLR", 1, -9999, 20, -9999, 10, 0, M},
      // No observation at all.
      {"KAAA 061200Z NIL", 0, -9999, -9999, -9999, M, -9999, M},
      {"KAAA NIL", 0, -9999, -9999, -9999, M, -9999, M},
      // Unreadable.
      {"", -1, -9999, -9999, -9999, M, -9999, M},
      {"kaaa 061200Z 27010KT", -1, -9999, -9999, -9999, M, -9999, M},
      {"KAAA 061260Z 27010KT", -1, -9999, -9999, -9999, M, -9999, M},
      {"KAAA 321200Z 27010KT", -1, -9999, -9999, -9999, M, -9999, M},
      {"KAAA 061200Z", -1, -9999, -9999, -9999, M, -9999, M},
      {"KAAA 061200Z WHAT IS THIS", -1, -9999, -9999, -9999, M, -9999, M},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    METAR_report r;
    std::string why;
    ASSERT_EQ(METAR_decode(c.text, false, &r, &why), c.status);
    if (c.status < 0) {
      EXPECT_FALSE(why.empty());
      continue;
    }
    if (c.status == 0) continue;
    EXPECT_EQ(r.wind_dir, c.dir);
    EXPECT_EQ(r.wind_speed, c.speed);
    EXPECT_EQ(r.wind_gust, c.gust);
    EXPECT_NEAR(r.visibility, c.vis, 0.01f);
    EXPECT_EQ(r.cover, c.cover);
    EXPECT_NEAR(r.temp, c.temp, 1e-4f);
  }
  METAR_report r;
  ASSERT_EQ(METAR_decode("SPECI KAAA 061200Z 18010KT 1/2SM +TSRA -FZDZ 05/05", false, &r, nullptr), 1);
  EXPECT_TRUE(r.speci);
  EXPECT_EQ(r.weather, (std::vector<std::string>{"+TSRA", "-FZDZ"}));
}

Date date(int y, int mo, int d, int h, int mi) {
  Date t;
  t.year = y;
  t.month = mo;
  t.day = d;
  t.hour = h;
  t.min = mi;
  return t;
}

TEST(Metar, LatestReportWithinTheWindow) {
  const auto v = decode_all(bulletin({
      "KVNW 052355Z 24010KT 10SM CLR 05/00",  // 0
      "KVNW 060035Z 26012KT 10SM CLR 06/00",  // 1
      "KVNW 060115Z 28024KT 10SM CLR 06/00",  // 2
      "KOLD 052200Z 28024KT 10SM CLR 06/00",  // 3
      "KEND 312350Z 28024KT 10SM CLR 06/00",  // 4: last day of the month
  }));
  ASSERT_EQ(v.size(), 5u);
  const Date jan6 = date(2020, 1, 6, 0, 0);
  EXPECT_EQ(METAR_latest(v, &jan6, 1.0f), (std::vector<size_t>{1}));
  EXPECT_EQ(METAR_latest(v, &jan6, 2.0f), (std::vector<size_t>{2, 3}));
  // No date, or no window: the latest of every station; day 31 is taken
  // for the month before day 6.
  EXPECT_EQ(METAR_latest(v, nullptr, 1.0f), (std::vector<size_t>{2, 3, 4}));
  EXPECT_EQ(METAR_latest(v, &jan6, 0.0f), (std::vector<size_t>{2, 3, 4}));
  Date none;
  EXPECT_EQ(METAR_latest(v, &none, 1.0f), (std::vector<size_t>{2, 3, 4}));
  // Across the turn of a month.
  const Date feb1 = date(2020, 2, 1, 0, 10);
  EXPECT_EQ(METAR_latest(v, &feb1, 1.0f), (std::vector<size_t>{4}));
}

TEST(Metar, SniffsBulletinsAndBareReports) {
  EXPECT_TRUE(METAR_sniff(read_all(kSample).substr(0, 4096)));
  EXPECT_TRUE(METAR_sniff("KAAA 061200Z 27010KT 10SM CLR 10/05=\n"));
  EXPECT_TRUE(METAR_sniff("METAR KAAA 061200Z 27010KT=\n"));
  EXPECT_FALSE(METAR_sniff("KDEN 12.5\nKORD 3\n"));
  EXPECT_FALSE(METAR_sniff("station,lat,lon,temperature\n"));
  EXPECT_FALSE(METAR_sniff(""));
}

// Cut anywhere, the start of the sample never yields more reports than
// whole, and the reports before the cut come out as in the whole.
TEST(Metar, TruncatedBulletins) {
  const std::string all = read_all(kSample).substr(0, 300000);
  const auto whole = decode_all(all);
  std::mt19937 rng(18);
  for (int i = 0; i < 12; ++i) {
    const size_t cut = rng() % all.size();
    const auto part = decode_all(std::string_view(all).substr(0, cut));
    ASSERT_LE(part.size(), whole.size());
    // All but the last report (which the cut may have shortened) agree.
    for (size_t k = 0; k + 1 < part.size(); k += 97) {
      EXPECT_STREQ(part[k].station, whole[k].station);
      EXPECT_EQ(part[k].wind_speed, whole[k].wind_speed);
    }
  }
}

// Random damage to the bulletins: whatever comes out is inside the limits
// of the record.
TEST(Metar, MutatedBulletinsStayWithinLimits) {
  const std::string all = read_all(kSample).substr(0, 100000);
  std::mt19937 rng(1818);
  const char alphabet[] = "0123456789/ MKTGSZRVBCNOAPQ=\r\n\x01\x03\xff-+";
  for (int i = 0; i < 12; ++i) {
    std::string s = all;
    for (int e = 0; e < 1000; ++e) s[rng() % s.size()] = alphabet[rng() % (sizeof alphabet - 1)];
    METAR_read_buffer(s, [](const METAR_report& r) {
      ASSERT_EQ(strlen(r.station), 4u);
      ASSERT_TRUE(r.day >= 1 && r.day <= 31 && r.hour >= 0 && r.hour <= 23);
      ASSERT_TRUE(r.wind_speed == -9999 || (r.wind_speed >= 0 && r.wind_speed <= 250));
      ASSERT_TRUE(r.wind_dir == -9999 || (r.wind_dir >= 0 && r.wind_dir <= 360));
      ASSERT_TRUE(r.temp == -9999.0f || (r.temp >= -90.0f && r.temp <= 70.0f));
      ASSERT_TRUE(r.dewp == -9999.0f || (r.dewp >= -90.0f && r.dewp <= 70.0f));
      ASSERT_TRUE(r.cover == -9999 || (r.cover >= 0 && r.cover <= 9));
      ASSERT_LE(r.weather.size(), 3u);
      ASSERT_LE(r.layers.size(), 8u);
    });
  }
}

// A line of 100 MB (made here, not kept) costs one skipped report and no
// more memory than a report; the reports around it are read.
TEST(Metar, HugeLineSkipped) {
  TempDir dir;
  const std::string path = dir.file("huge.wmo");
  {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    fputs("KAAA 060000Z 27010KT 10SM CLR 10/05 A3000=\nKBBB 060000Z ", f);
    std::vector<char> chunk(1 << 20, '7');
    for (int i = 0; i < 100; ++i) fwrite(chunk.data(), 1, chunk.size(), f);
    fputs("\nKCCC 060000Z 09005KT 5SM CLR 20/10 A2990=\n", f);
    fclose(f);
  }
  std::vector<std::string> ids;
  int skipped = 0;
  EXPECT_EQ(METAR_read_file(
                path.c_str(), [&](const METAR_report& r) { ids.push_back(r.station); }, &skipped),
            2);
  EXPECT_EQ(ids, (std::vector<std::string>{"KAAA", "KCCC"}));
  EXPECT_EQ(skipped, 1);
  remove(path.c_str());
  EXPECT_EQ(METAR_read_file(dir.file("none.wmo").c_str(), [](const METAR_report&) {}), -1);
}

}  // namespace
