// Unisys reader: header tokens, the header's place in the pixel array, the
// satellite coordinates handed to the navigation, the grid_domain override,
// bad headers and a fuzz.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/mess.h"
#include "base/resrc.h"
#include "geo/region.h"
#include "image/img_tool.h"
#include "sat/reader_support.h"
#include "sat/sat_tran.h"
#include "sat/unisys.h"
#include "support/test_support.h"

using readers::read_bytes;
using readers::read_capture;

namespace {

// A file of exactly w x h bytes: the header text, then pixel values.
std::string unisys_file(const std::string& header, int w, int h) {
  std::string s = header;
  // Pixel bytes are i % 251 + 1, so they run from 1 to 251 and are never 0, which lets the checks
  // below tell a zeroed header byte from file data; a header longer than w x h comes back
  // unpadded.
  for (size_t i = s.size(); i < size_t(w) * h; i++) s += char(i % 251 + 1);
  return s;
}

class Unisys : public testing::Test {
 protected:
  // Resetting messages, resources and areas before and after each test keeps a grid_domain put by
  // one test, or an area set up by its read, from reaching the next one.
  void SetUp() override {
    MESS_reset();
    RES_reset();
    AREA_reset();
  }
  void TearDown() override {
    MESS_reset();
    RES_reset();
    AREA_reset();
  }
  TempDir dir;
};

TEST_F(Unisys, LambertHeaderAndPixels) {
  const std::string header = "idGOES-E x64 y48 pl lat40 lon-100 end\n";
  std::string file = unisys_file(header, 64, 48);
  IMG_report img;
  auto r = read_bytes(SAT_read_Unisys, dir, file, &img);
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(img.source, 55);
  EXPECT_STREQ(img.info, "GOES-E");
  EXPECT_EQ(img.width, 64);
  EXPECT_EQ(img.height, 48);
  EXPECT_EQ(img.bytes_line, 64);
  EXPECT_EQ(img.depth, 8);
  EXPECT_EQ(img.domain.proj, 4);
  EXPECT_FLOAT_EQ(img.domain.clat, 40.0f);
  EXPECT_FLOAT_EQ(img.domain.clon, -100.0f);
  EXPECT_FLOAT_EQ(img.domain.dx, 0.08f);
  EXPECT_FLOAT_EQ(img.domain.dy, 0.08f);
  EXPECT_EQ(img.domain.nx, 64);
  EXPECT_EQ(img.domain.ny, 48);
  // The buffer holds the whole file, 64 x 48 = 3072 bytes with the header included, so pixel
  // offsets count from the file's first byte.
  ASSERT_EQ(img.data.size(), file.size());
  // The header's bytes read as 0, every later byte is the file's own.
  for (size_t i = 0; i < header.size(); i++) ASSERT_EQ(img.data[i], 0) << i;
  for (size_t i = header.size(); i < file.size(); i++) ASSERT_EQ(img.data[i], uint8_t(file[i])) << i;
}

TEST_F(Unisys, DefaultsAndReferenceTokens) {
  IMG_report img;
  auto r = read_bytes(SAT_read_Unisys, dir,
                      unisys_file("x32 y16 ref160 ref2-105 ref330 ref460 fv=1120480200 end ", 32, 16),
                      &img);
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(img.domain.proj, 99);  // raw pixels unless the header says otherwise
  EXPECT_FLOAT_EQ(img.domain.clat, 0.0f);
  EXPECT_FLOAT_EQ(img.domain.dx, 1.0f);
  // The ref tokens put the number after each prefix into plat, plon, param[0] and param[1]; with
  // no lat token clat stays 0.
  EXPECT_FLOAT_EQ(img.domain.plat, 60.0f);
  EXPECT_FLOAT_EQ(img.domain.plon, -105.0f);
  EXPECT_FLOAT_EQ(img.domain.param[0], 30.0f);
  EXPECT_FLOAT_EQ(img.domain.param[1], 60.0f);
  EXPECT_EQ(img.date.year, 2005);
  EXPECT_EQ(img.date.month, 7);
  EXPECT_EQ(img.date.day, 4);
  EXPECT_EQ(img.date.hour, 12);
  EXPECT_EQ(img.date.min, 30);
  EXPECT_NE(img.datim[0], '\0');
}

TEST_F(Unisys, SatelliteCoordinatesGoToTheNavigation) {
  IMG_report img;
  auto r = read_bytes(SAT_read_Unisys, dir,
                      unisys_file("x640 y480 lr1 sr1 sln1 eln481 ssn1 esn641 end\n", 640, 480),
                      &img);
  ASSERT_EQ(r.rc, 0) << r.err;
  // These are the offsets and steps the reader derives from the lr, sr, sln, eln, ssn and esn
  // tokens of a 640 x 480 image.
  EXPECT_FLOAT_EQ(img.yoff, 0.0f);
  EXPECT_FLOAT_EQ(img.xoff, 21.0f);
  EXPECT_FLOAT_EQ(img.yres, 2.0f);
  EXPECT_FLOAT_EQ(img.xres, 1.0f);
  float line, elem;
  // The expected values match the offsets and steps above: 0 + 10 x 2 = 20 for the line and 21 +
  // 10 x 1 = 31 for the element at position (10, 10).
  AREA_line_elem(1, 10.0f, 10.0f, &line, &elem);
  EXPECT_FLOAT_EQ(line, 20.0f);
  EXPECT_FLOAT_EQ(elem, 31.0f);
}

TEST_F(Unisys, GridDomainResourceReplacesTheHeaderDomain) {
  Domain us;
  // The expected domain is whatever "us" decodes to, not fixed numbers, and the header's own pl
  // lat10 lon10 must give way to it.
  ASSERT_GT(DOM_decode("us", &us), 0);
  RES_put("grid_domain", "us");
  IMG_report img;
  auto r = read_bytes(SAT_read_Unisys, dir, unisys_file("x32 y16 pl lat10 lon10 end ", 32, 16),
                      &img);
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(img.domain.proj, us.proj);
  EXPECT_FLOAT_EQ(img.domain.clat, us.clat);
  EXPECT_FLOAT_EQ(img.domain.clon, us.clon);
  EXPECT_FLOAT_EQ(img.domain.dx, us.dx);
}

TEST_F(Unisys, HeaderWithoutEndIsAcceptedWithThreeTokens) {
  // End of file after the tokens: accepted, the pixels are missing.
  IMG_report img;
  auto r = read_bytes(SAT_read_Unisys, dir, "idTEST x8 y8", &img);
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(img.width, 8);
  // Short data gives a message, but rc stays 0, and all 64 bytes of the 8 x 8 image read as zeros,
  // the header's included.
  EXPECT_NE(r.err.find("SAT_read_Unisys: Image data short"), std::string::npos) << r.err;
  EXPECT_EQ(img.data, std::vector<uint8_t>(64, 0));
}

TEST_F(Unisys, BadHeadersGiveOneClearMessage) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"two tokens, no end", "x8 y8", "SAT_read_Unisys: Unable to determine image parameters"},
      {"binary", std::string("\x01\x02\x03\x04 \xff\xfe", 7),
       "SAT_read_Unisys: Unable to determine image parameters"},
      {"no size", "idX end\n" + std::string(100, 'a'), "SAT_read_Unisys: Invalid image size 0x0"},
      {"negative size", "x-8 y8 end ", "SAT_read_Unisys: Invalid image size -8x8"},
      {"huge size", "x2000000000 y2000000000 end ", "SAT_read_Unisys: Invalid image size"},
      {"header as long as the image", "x4 y4 idLONGER_THAN_16 end ",
       "SAT_read_Unisys: Header of 27 bytes does not fit a 4x4 image"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IMG_report img;
    auto r = read_bytes(SAT_read_Unisys, dir, c.bytes, &img);
    EXPECT_EQ(r.rc, -1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Each failure must print exactly one line, so a reader that reports the same fault twice
    // fails here.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  IMG_report img;
  std::string missing = dir.file("none.uni");
  // read_capture takes a path instead of bytes, so nothing is written and the open fails with that
  // path in the message.
  auto r = read_capture(SAT_read_Unisys, missing, &img);
  EXPECT_EQ(r.rc, -1);
  EXPECT_EQ(r.err, "SAT_read_Unisys: Unable to open file:" + missing + "\n");
}

TEST_F(Unisys, FuzzedFilesNeverCrash) {
  // The two seeds cover the satellite-token header and the ref and fv header, so mutated files
  // reach both.
  readers::fuzz_reader(
      SAT_read_Unisys,
      {unisys_file("idGOES-E x64 y48 pl lat40 lon-100 lr1 sr1 sln1 eln49 ssn1 esn65 end\n", 64, 48),
       unisys_file("x40 y30 ref160 ref2-105 fv=1120480200 end ", 40, 30)},
      200, 5501, 80);
}

}  // namespace
