// The remap plan: replaying the positions of the previous remap must give
// the same bytes as navigating again, and must never be replayed for an
// image whose navigation, domain or size differs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/mess.h"
#include "base/resrc.h"
#include "display/sat_image.h"
#include "geo/maptran.h"
#include "geo/region.h"
#include "image/img_tool.h"
#include "sat/sat_read.h"
#include "sat/sat_tran.h"
#include "support/test_support.h"

namespace {

const std::string kGvar = test_data("cmx3g8_wv_1998.260_0745_mcidas.ara");

Domain domain(const char* text) {
  Domain d;
  EXPECT_EQ(DOM_decode(text, &d), 1) << text;
  return d;
}

// Remaps `img` onto `dom`; true when the remap replayed the plan kept from
// the previous one, as its debug line tells.
bool remap_replayed(IMG_report* img, const Domain& dom) {
  MESS_set(1, MESS_DEBUG);
  testing::internal::CaptureStdout();
  const int rc = SAT_remap_image(img, &dom);
  const std::string out = testing::internal::GetCapturedStdout();
  MESS_set(0, MESS_WARN);
  EXPECT_EQ(rc, 1);
  return out.find("Remapping through the plan of the previous frame\n") != std::string::npos;
}

// Frame `k` of a loop: the same navigation, other pixels.
void repaint(IMG_report* img, int k) {
  for (size_t i = 0; i < img->data.size(); ++i) img->data[i] = uint8_t(img->data[i] * 7 + i / 97 + size_t(k) * 31);
}

class RemapPlan : public ::testing::Test {
 protected:
  void SetUp() override {
    RES_reset();
    MESS_set(0, MESS_WARN);
    SAT_param() = SAT_settings{};
    SAT_set_tran_sat(1);
    SAT_remap_cache(1);
  }
  void TearDown() override {
    SAT_remap_cache(1);
    SAT_param() = SAT_settings{};
    SAT_set_tran_sat(1);
    AREA_reset();
    MAP_reset();
    RES_reset();
  }

  // Remaps `in` with the plan cache on (whatever plan is kept) and with the
  // cache off, and returns the cached result after checking both agree.
  static std::vector<uint8_t> remap_both(const IMG_report& in, const Domain& out, const std::string& what) {
    IMG_report cached, fresh;
    IMG_copy(&cached, &in);
    IMG_copy(&fresh, &in);
    EXPECT_FALSE(remap_replayed(&cached, out)) << what << ": the plan of another image was replayed";
    SAT_remap_cache(0);
    EXPECT_EQ(SAT_remap_image(&fresh, &out), 1);
    SAT_remap_cache(1);
    EXPECT_TRUE(cached.data == fresh.data) << what << ": the plan gave other pixels than navigating";
    // Turning the cache off and on dropped the plan: the next remap builds
    // it again and the one after replays it.
    IMG_report again, replay;
    IMG_copy(&again, &in);
    IMG_copy(&replay, &in);
    EXPECT_FALSE(remap_replayed(&again, out)) << what;
    EXPECT_TRUE(remap_replayed(&replay, out)) << what << ": the same image again did not replay the plan";
    EXPECT_TRUE(again.data == cached.data) << what;
    EXPECT_TRUE(replay.data == cached.data) << what;
    return cached.data;
  }
};

TEST_F(RemapPlan, LoopWithAZoomInTheMiddleMatchesNavigatingEveryFrame) {
  const Domain wide = domain("ps:60:-80,35,-80,160,128,0.5,0.5");
  const Domain zoomed = domain("ps:60:-80,38,-78,160,128,0.2,0.2");
  const Domain order[] = {wide, wide, wide, zoomed, zoomed, wide, wide};
  for (int tran_sat : {1, 0}) {
    for (int inc : {20, 0}) {
      SAT_remap_cache(1);
      SAT_param().remap_inc = inc;
      SAT_set_tran_sat(tran_sat);
      IMG_report base;
      IMG_init(&base);
      ASSERT_EQ(SAT_read_area_file(kGvar.c_str(), &base), 1);
      SAT_set_tran_sat(tran_sat);
      std::vector<uint8_t> first_wide;
      for (int k = 0; k < 7; ++k) {
        IMG_report img;
        IMG_copy(&img, &base);
        repaint(&img, k);
        const std::string what = "frame " + std::to_string(k) + " tran_sat " + std::to_string(tran_sat) +
                                 " remap " + std::to_string(inc);
        // Every frame is compared with navigating afresh; the replayed plan
        // is the cached run of frames 1, 2, 4 and 6.
        std::vector<uint8_t> px;
        {
          IMG_report cached, fresh;
          IMG_copy(&cached, &img);
          IMG_copy(&fresh, &img);
          // The plan kept is that of the previous frame's last remap.
          const bool same_domain = k > 0 && DOM_comp(&order[k], &order[k - 1]) == 1;
          EXPECT_EQ(remap_replayed(&cached, order[k]), same_domain) << what;
          const int was = SAT_remap_cache(0);
          ASSERT_EQ(SAT_remap_image(&fresh, &order[k]), 1);
          SAT_remap_cache(was);
          // The fresh run dropped the plan: build it again from the same frame.
          IMG_report rebuilt;
          IMG_copy(&rebuilt, &img);
          EXPECT_FALSE(remap_replayed(&rebuilt, order[k])) << what;
          ASSERT_TRUE(cached.data == fresh.data) << what;
          ASSERT_TRUE(rebuilt.data == fresh.data) << what;
          // Replay now (plan from `rebuilt`) must give the same bytes again.
          IMG_report replay;
          IMG_copy(&replay, &img);
          EXPECT_TRUE(remap_replayed(&replay, order[k])) << what;
          ASSERT_TRUE(replay.data == fresh.data) << what << " (replayed)";
          px = fresh.data;
        }
        if (k == 0) first_wide = px;
        ASSERT_EQ(px.size(), 160u * 128u);
        int nonzero = 0;
        for (uint8_t v : px) nonzero += v != 0;
        EXPECT_GT(nonzero, 1000) << what;
      }
    }
  }
}

TEST_F(RemapPlan, ImagesWhoseNavigationDiffersAreNavigatedAgain) {
  // A series: the second file is the first with its lines moved by 40
  // satellite lines (directory word 5). Its domain is forced to the first
  // one's, so only the navigation tells the two apart.
  TempDir dir;
  std::string bytes = read_file(kGvar);
  std::string moved = bytes;
  uint32_t lcor = uint32_t(uint8_t(moved[20])) << 24 | uint32_t(uint8_t(moved[21])) << 16 |
                  uint32_t(uint8_t(moved[22])) << 8 | uint8_t(moved[23]);
  lcor += 40;
  for (int i = 0; i < 4; ++i) moved[size_t(20 + i)] = char(lcor >> (24 - 8 * i));
  write_file(dir.file("b.area"), moved);
  const Domain out = domain("ps:60:-80,35,-80,160,128,0.5,0.5");

  IMG_report a, b;
  IMG_init(&a);
  IMG_init(&b);
  ASSERT_EQ(SAT_read_area_file(kGvar.c_str(), &a), 1);
  IMG_report ra;
  IMG_copy(&ra, &a);
  ASSERT_EQ(SAT_remap_image(&ra, &out), 1);  // keeps the plan of the first file

  ASSERT_EQ(SAT_read_area_file(dir.file("b.area").c_str(), &b), 1);
  b.domain = a.domain;
  b.data = a.data;  // the same pixels: any difference comes from navigation
  IMG_report cached, fresh;
  IMG_copy(&cached, &b);
  IMG_copy(&fresh, &b);
  EXPECT_FALSE(remap_replayed(&cached, out)) << "the plan of another navigation was replayed";
  SAT_remap_cache(0);
  ASSERT_EQ(SAT_remap_image(&fresh, &out), 1);
  EXPECT_TRUE(cached.data == fresh.data) << "the plan of another navigation was replayed";
  EXPECT_FALSE(fresh.data == ra.data) << "the moved navigation should move the picture";
}

TEST_F(RemapPlan, ImagesOfAnotherSizeOrSettingAreNavigatedAgain) {
  SAT_set_tran_sat(0);
  auto image = [](int w, int h, const char* dom) {
    IMG_report img;
    IMG_init(&img);
    img.source = 59;
    img.width = w;
    img.height = h;
    img.depth = img.bits_pixel = 8;
    img.bytes_line = w;
    EXPECT_EQ(DOM_decode(dom, &img.domain), 1);
    img.data.resize(size_t(w) * size_t(h));
    for (size_t i = 0; i < img.data.size(); ++i) img.data[i] = uint8_t(i * 13 / 7);
    return img;
  };
  const Domain out = domain("ll,20,-100,61,31,1.0,1.0");
  struct Step {
    IMG_report img;
    float min_lon;
  };
  std::vector<Step> steps;
  steps.push_back({image(101, 51, "ll,20,-100,101,51,0.5,0.5"), -9999.0f});
  steps.push_back({image(101, 51, "ll,20,-100,101,51,0.5,0.5"), -110.0f});  // longitude cut
  steps.push_back({image(121, 51, "ll,20,-100,121,51,0.5,0.5"), -9999.0f});  // wider image
  steps.push_back({image(101, 51, "ll,22,-100,101,51,0.5,0.5"), -9999.0f});  // moved domain
  for (size_t i = 0; i < steps.size(); ++i) {
    SAT_param().min_lon = steps[i].min_lon;
    remap_both(steps[i].img, out, "step " + std::to_string(i));
  }
}

}  // namespace
