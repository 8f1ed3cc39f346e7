// Input/output types and plot parameters decoded from the resources.
#include <gtest/gtest.h>

#include <string>

#include "base/files.h"
#include "base/flag.h"
#include "base/resrc.h"
#include "display/sat_image.h"
#include "driver/sat_tool.h"
#include "sat/abi.h"
#include "sat/sat_tran.h"

namespace {

// Each test starts from an empty resource table, default settings and the transformation flag at
// 1, and ends the same way, so no word decoded in one test is seen by the next.
class Params : public ::testing::Test {
 protected:
  void SetUp() override {
    RES_reset();
    SAT_param() = SAT_settings{};
    SAT_set_tran_sat(1);
  }
  void TearDown() override {
    RES_reset();
    SAT_param() = SAT_settings{};
    SAT_set_tran_sat(1);
  }
  // Clears the settings before each decode so earlier words do not carry over; the returned
  // reference is the global settings object itself, so a later decode rewrites what an earlier
  // reference shows.
  SAT_settings& decode(const char* words) {
    SAT_param() = SAT_settings{};
    SAT_set_tran_sat(1);
    RES_put("plot_param", words);
    SAT_plot_param();
    return SAT_param();
  }
};

TEST_F(Params, PlotParameterWords) {
  SAT_settings& p = decode("zoom=2,barb,refresh,remap=5,no_pixave,pixoff=300,minlon=-120,maxlon:-60,over");
  EXPECT_FLOAT_EQ(p.zoom, 2.0f);
  EXPECT_EQ(p.bar, 1);
  EXPECT_EQ(p.refresh, 1);
  EXPECT_EQ(p.remap_inc, 5);
  EXPECT_EQ(p.pix_ave, 0);
  EXPECT_EQ(p.pix_off, 300);
  EXPECT_FLOAT_EQ(p.min_lon, -120.0f);
  EXPECT_FLOAT_EQ(p.max_lon, -60.0f);
  EXPECT_EQ(p.over, 1);
  EXPECT_EQ(decode("irbar").bar, 2);
  decode("tran_zor");
  EXPECT_EQ(SAT_get_tran_sat(), 0);
  decode("tran_zor,tran_sat");
  EXPECT_EQ(SAT_get_tran_sat(), 1);
  // A bare "remap" takes the increment 20, while a bare "refresh" keeps the 60-second default
  // checked below.
  EXPECT_EQ(decode("remap").remap_inc, 20);
  EXPECT_EQ(decode("refreshx").refresh, 0);  // refresh is a whole word
  EXPECT_EQ(decode("refresh").refresh_seconds, 60);
  // refresh=SECONDS: how often the newest file is looked for.
  for (const char* w : {"refresh=5", "refresh:5"}) {
    EXPECT_EQ(decode(w).refresh, 1) << w;
    EXPECT_EQ(decode(w).refresh_seconds, 5) << w;
  }
  // A zero interval is not taken: the 60-second default stays.
  EXPECT_EQ(decode("refresh=0").refresh_seconds, 60);
  EXPECT_EQ(decode("unknown,dump=gif").zoom, 1.0f);
}

TEST_F(Params, CutoffBands) {
  // The first value becomes the base and the rest become band edges framed by 0 and 256, so
  // 100:150 gives the table 0,150,256 with one band.
  SAT_settings& p = decode("cutoff=100:150");
  EXPECT_EQ(p.cutbase, 100);
  EXPECT_EQ(p.cutoff[0], 0);
  EXPECT_EQ(p.cutoff[1], 150);
  EXPECT_EQ(p.cutoff[2], 256);
  EXPECT_EQ(p.numcut, 1);
  // Four values give base 0 and three bands, with 256 after the last edge at index 4.
  p = decode("cutoff=0:10:20:30");
  EXPECT_EQ(p.numcut, 3);
  EXPECT_EQ(p.cutoff[3], 30);
  EXPECT_EQ(p.cutoff[4], 256);
}

TEST_F(Params, WordsWithoutTheirValueKeepDefaults) {
  SAT_settings& p = decode("zoom,cutoff,pixoff,shift,minlon,maxlon,fill,cutoff=,zoom=");
  EXPECT_FLOAT_EQ(p.zoom, 1.0f);
  EXPECT_EQ(p.numcut, 0);
  EXPECT_EQ(p.pix_off, 0);
  // -9999 is the unset longitude bound, kept when "minlon" or "maxlon" has no value.
  EXPECT_FLOAT_EQ(p.min_lon, -9999.0f);
  EXPECT_FLOAT_EQ(p.max_lon, -9999.0f);
  EXPECT_EQ(p.cutoff[0], 0);
}

TEST_F(Params, InputTypes) {
  struct Case {
    const char* input;
    const char* in_file;
    int type;
  };
  // A name matching no type, such as "bogus" or "abixyz", falls back to 51 as when neither
  // resource is set; where both are set, the in_file value decides ("img" with "area" gives 51).
  const Case cases[] = {
      {nullptr, nullptr, 51}, {"img", nullptr, 50},      {"area,awip", nullptr, 53},
      {"tiff", nullptr, 59},  {"lrit", nullptr, 60},     {"unisat", nullptr, 55},
      {nullptr, "ir", 51},    {nullptr, "awipz", 54},    {nullptr, "awip_sat_vis", 53},
      {nullptr, "awipzsat_vis", 54}, {"img", "area", 51}, {nullptr, "tiffx", 59},
      {nullptr, "lritgoes", 60}, {nullptr, "unisat", 55}, {"bogus", "bogus", 51},
      {"abi", nullptr, 61},   {nullptr, "abi_sat_abi", 61}, {nullptr, "abi", 61},
      {nullptr, "abixyz", 51},
  };
  for (const Case& c : cases) {
    // Reset per case so resources put by earlier cases do not leak in.
    RES_reset();
    if (c.input) RES_put("input", c.input);
    if (c.in_file) RES_put("in_file", c.in_file);
    SAT_in_file();
    EXPECT_EQ(FLAG_get(FLAG_INPUT), c.type) << (c.input ? c.input : "-") << " " << (c.in_file ? c.in_file : "-");
  }
}

TEST_F(Params, AbiInputFindsFilesByTheirStartTimeAndTakesItsChannel) {
  RES_reset();
  RES_put("input", "abi");
  SAT_in_file();
  EXPECT_NE(FILE_get_name_conv().find("OR_ABI-*_s%Y%j%h%n*.nc"), std::string::npos)
      << FILE_get_name_conv();
  decode("channel=2,bar");
  EXPECT_EQ(SAT_get_abi_channel(), 2);
  decode("channel=99");
  // An out-of-range channel falls back to 13.
  EXPECT_EQ(SAT_get_abi_channel(), 13);
  // The fixture does not reset the channel, so the test puts it back to 0 itself.
  SAT_set_abi_channel(0);
}

TEST_F(Params, NativeOutputTypes) {
  struct Case {
    const char* out_file;
    int type;
  };
  // A native word wins over a non-native one in either order ("imgz,none" gives 2, "gif,img" gives
  // 1); any other name counts as native 1.
  for (const Case& c : {Case{"none", 0}, Case{"gif", 0}, Case{"imgz", 2}, Case{"imgz:myimg", 2},
                        Case{"img", 1}, Case{"myconv", 1}, Case{"imgz,none", 2}, Case{"gif,img", 1}}) {
    RES_reset();
    RES_put("out_file", c.out_file);
    EXPECT_EQ(SAT_out_file(), c.type) << c.out_file;
  }
  RES_reset();
  EXPECT_EQ(SAT_out_file(), 0);
}

}  // namespace
