// Large AREA rasters (64 MB and more) are mapped from their file instead of
// read into fresh memory: the pixels are the file's bytes, a record gets a
// copy of its own on request, and a file too short for its raster is read
// as before (missing rows 0, a warning).
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "base/mess.h"
#include "image/img_tool.h"
#include "sat/area_fixture.h"
#include "sat/sat_read.h"

namespace {

constexpr int kSide = 8200;  // 67.2 MB of one-byte elements

TEST(AreaMapped, LargeRasterComesFromTheFileItself) {
  MESS_reset();
  SAT_set_bit_shift(0);
  fixture::Area a(kSide, kSide);
  a.data.resize(size_t(kSide) * kSide);
  for (size_t i = 0; i < a.data.size(); ++i) a.data[i] = char((i * 7 + i / kSide * 3) & 0xff);
  const size_t raster = a.data.size();

  fixture::MemFile whole(a.bytes());
  MC_area area;
  ASSERT_EQ(SAT_read_AREA(whole.f, &area), 0);
  ASSERT_TRUE(area.mapped);
  EXPECT_TRUE(area.image.empty());
  ASSERT_EQ(area.mapped->size, raster);
  EXPECT_EQ(memcmp(area.mapped->pixels, a.data.data(), raster), 0);

  // The record reads the mapped pixels; its own copy holds the same bytes.
  IMG_report img;
  img.mapped = area.mapped;
  EXPECT_EQ(IMG_pixels(&img), area.mapped->pixels);
  EXPECT_EQ(IMG_pixel_bytes(&img), raster);
  IMG_own(&img);
  EXPECT_FALSE(img.mapped);
  ASSERT_EQ(img.data.size(), raster);
  EXPECT_EQ(memcmp(img.data.data(), a.data.data(), raster), 0);

  // Half of the last line missing: read, not mapped, the row set to 0.
  std::string bytes = a.bytes();
  bytes.resize(bytes.size() - kSide / 2);
  fixture::MemFile shorter(bytes);
  MC_area cut;
  testing::internal::CaptureStderr();
  ASSERT_EQ(SAT_read_AREA(shorter.f, &cut), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("File ends early"), std::string::npos) << err;
  EXPECT_FALSE(cut.mapped);
  ASSERT_EQ(cut.image.size(), raster);
  EXPECT_EQ(memcmp(cut.image.data(), a.data.data(), raster - kSide), 0);
  EXPECT_EQ(cut.image[raster - 1], 0);
}

// A file shortened in place while its pixels are mapped (a writer that
// truncates and rewrites instead of renaming): the pages past the new end
// read 0 instead of killing the process with SIGBUS, and dropping the
// mapping says what happened, naming the file.
TEST(AreaMapped, FileShortenedWhileMappedReadsZeroAndSaysSo) {
  MESS_reset();
  SAT_set_bit_shift(0);
  fixture::Area a(kSide, kSide);
  a.data.assign(size_t(kSide) * kSide, char(0x5a));
  const std::string bytes = a.bytes();
  const size_t data_off = bytes.size() - a.data.size();
  fixture::MemFile file(bytes);
  MC_area area;
  ASSERT_EQ(SAT_read_AREA(file.f, &area, "shrinking.area"), 0);
  ASSERT_TRUE(area.mapped);

  const size_t keep = a.data.size() / 2;
  ASSERT_EQ(ftruncate(fileno(file.f), off_t(data_off + keep)), 0);
  const uint8_t* px = area.mapped->pixels;
  size_t nonzero = 0;
  for (size_t i = 0; i < area.mapped->size; i += 512) nonzero += px[i] != 0;
  EXPECT_TRUE(area.mapped->torn());
  // Everything before the page holding the new end is still the file's.
  EXPECT_GE(nonzero * 512, keep - 8192);
  EXPECT_LE(nonzero * 512, keep + 8192);
  EXPECT_EQ(px[area.mapped->size - 1], 0);

  testing::internal::CaptureStderr();
  area = MC_area{};
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("shrinking.area was shortened while it was being read"), std::string::npos) << err;
}

// A bus error that is not in a mapping is not swallowed.
TEST(AreaMappedDeathTest, OtherBusErrorsStillEndTheProcess) {
  fixture::Area a(kSide, kSide);
  a.data.assign(size_t(kSide) * kSide, char(1));
  fixture::MemFile file(a.bytes());
  MC_area area;
  ASSERT_EQ(SAT_read_AREA(file.f, &area, "x"), 0);  // installs the handler
  EXPECT_DEATH(raise(SIGBUS), "");
}

}  // namespace
