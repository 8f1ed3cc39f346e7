// Output files are never seen half written: a run killed while writing a
// large picture leaves the previous picture under the name, a picture that
// cannot be written ends the run with the output failure status, and runs
// side by side writing into one directory (some to the same names) never
// leave a torn or mixed file for a reader that decodes every file it finds
// while they run.
#include <gtest/gtest.h>
#include <dirent.h>
#include <gif_lib.h>
#include <png.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "image/img_tool.h"
#include "support/test_support.h"

namespace {

std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d))
      if (e->d_name[0] != '.' || (std::string(e->d_name) != "." && std::string(e->d_name) != ".."))
        out.push_back(e->d_name);
    closedir(d);
  }
  return out;
}

bool ends_with(const std::string& s, const char* tail) {
  const size_t n = strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Decodes a whole GIF with giflib: every image of the file.
bool gif_decodes(const std::string& path, int* width) {
  int error = 0;
  GifFileType* g = DGifOpenFileName(path.c_str(), &error);
  if (!g) return false;
  const bool ok = DGifSlurp(g) == GIF_OK && g->ImageCount >= 1;
  *width = g->SWidth;
  DGifCloseFile(g, &error);
  return ok;
}

// Decodes a whole PNG with libpng.
bool png_decodes(const std::string& path, int* width) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
  img.format = PNG_FORMAT_RGB;
  std::vector<png_byte> buf(PNG_IMAGE_SIZE(img));
  *width = int(img.width);
  const bool ok = png_image_finish_read(&img, nullptr, buf.data(), 0, nullptr) != 0;
  png_image_free(&img);
  return ok;
}

RunOptions headless(const TempDir& dir) {
  RunOptions opt;
  opt.cwd = dir.path();
  opt.unset_env = {"DISPLAY"};
  return opt;
}

void write_input(const std::string& path, int shade) {
  IMG_report img;
  ASSERT_TRUE(latlon_test_image(20, 10, 2004, &img));
  for (size_t i = 0; i < img.data.size(); ++i) img.data[i] = uint8_t(shade + int(i % 20));
  ASSERT_EQ(IMG_write(path.c_str(), &img, 0), 1);
  IMG_free(&img);
}

const std::vector<std::string> kDomain = {"-input", "img", "-pd", "ll,20,-100,30,20,0.5,0.5"};

TEST(Outputs, KilledWhileWritingLeavesThePreviousPicture) {
  TempDir dir;
  write_input(dir.file("in.img"), 10);
  std::vector<std::string> args = {"-ba", "-de", "g,big.png", "-ge", "2400x1800"};
  args.insert(args.end(), kDomain.begin(), kDomain.end());
  args.push_back("in.img");
  const RunResult first = run_sat(args, headless(dir));
  ASSERT_EQ(first.status, 0) << first.err;
  std::string before = read_file(dir.file("big.png"));
  int width = 0;
  ASSERT_TRUE(png_decodes(dir.file("big.png"), &width));
  EXPECT_EQ(width, 2400);

  // Again with other pixels, killed as soon as its temporary appears (the
  // picture is being written then).
  write_input(dir.file("in.img"), 120);
  bool killed = false;
  for (int attempt = 0; attempt < 5 && !killed; ++attempt) {
    auto run = start_sat(args, headless(dir), dir.file("out.txt"), dir.file("err.txt"));
    ASSERT_TRUE(run->started());
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!killed && run->wait(0) < 0 && std::chrono::steady_clock::now() < end) {
      for (const std::string& e : entries(dir.path()))
        if (e.rfind(".big.png.", 0) == 0) {
          kill(run->pid(), SIGKILL);
          killed = true;
          break;
        }
    }
    if (killed) {
      EXPECT_EQ(run->wait(10), 128 + SIGKILL);
    } else {
      // The run finished before its temporary was seen: its picture is
      // now the previous one for the next attempt.
      EXPECT_EQ(run->wait(20), 0);
      before = read_file(dir.file("big.png"));
    }
  }
  ASSERT_TRUE(killed) << "the run never showed its temporary";
  EXPECT_TRUE(read_file(dir.file("big.png")) == before);
  ASSERT_TRUE(png_decodes(dir.file("big.png"), &width));
}

TEST(Outputs, UnwritablePictureIsAFailure) {
  TempDir dir;
  write_input(dir.file("in.img"), 10);
  std::vector<std::string> args = {"-ba", "-de", "g", "-pp", "gif=/dev/full"};
  args.insert(args.end(), kDomain.begin(), kDomain.end());
  args.push_back("in.img");
  const RunResult r = run_sat(args, headless(dir));
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_NE(r.err.find("Unable to write GIF file"), std::string::npos) << r.err;
}

// Six runs of 30 pictures each into one directory: three to the same GIF
// names, the others to names of their own (PNG and GIF). A reader decodes
// every picture it finds while they run; none may fail, and no temporary
// is left at the end.
TEST(Outputs, RunsSideBySideNeverLeaveATornFile) {
  TempDir dir;
  constexpr int kRuns = 6, kPictures = 30;
  for (int r = 0; r < kRuns; ++r) write_input(dir.file("in" + std::to_string(r) + ".img"), 20 * r);
  const char* names[kRuns] = {"same_%i.gif", "same_%i.gif", "same_%i.gif", "own3_%i.png", "own4_%i.png", "own5_%i.gif"};

  std::atomic<bool> done{false};
  std::atomic<int> decoded{0};
  std::vector<std::string> failures;
  std::thread reader([&] {
    while (!done) {
      for (const std::string& e : entries(dir.path())) {
        if (e[0] == '.') continue;
        int width = 0;
        bool ok;
        if (ends_with(e, ".gif")) {
          ok = gif_decodes(dir.file(e), &width);
        } else if (ends_with(e, ".png")) {
          ok = png_decodes(dir.file(e), &width);
        } else {
          continue;
        }
        if (!ok || width != 160) failures.push_back(e);
        ++decoded;
      }
    }
  });
  std::vector<std::unique_ptr<BackgroundRun>> runs;
  for (int r = 0; r < kRuns; ++r) {
    std::vector<std::string> args = {"-ba", "-de", std::string("g,") + names[r], "-ge", "160x120"};
    args.insert(args.end(), kDomain.begin(), kDomain.end());
    for (int i = 0; i < kPictures; ++i) args.push_back("in" + std::to_string(r) + ".img");
    const std::string tag = std::to_string(r);
    runs.push_back(start_sat(args, headless(dir), dir.file("out" + tag + ".log"), dir.file("err" + tag + ".log")));
  }
  for (int r = 0; r < kRuns; ++r) EXPECT_EQ(runs[size_t(r)]->wait(60), 0) << read_file(dir.file("err" + std::to_string(r) + ".log"));
  done = true;
  reader.join();
  EXPECT_TRUE(failures.empty()) << failures.size() << " pictures failed to decode, first " << failures[0];
  EXPECT_GT(decoded.load(), 0);

  // Every name once, whole; no temporary left.
  int pictures = 0;
  for (const std::string& e : entries(dir.path())) {
    EXPECT_NE(e[0], '.') << e;
    int width = 0;
    if (ends_with(e, ".gif")) {
      ++pictures;
      EXPECT_TRUE(gif_decodes(dir.file(e), &width)) << e;
    } else if (ends_with(e, ".png")) {
      ++pictures;
      EXPECT_TRUE(png_decodes(dir.file(e), &width)) << e;
    }
  }
  EXPECT_EQ(pictures, 4 * kPictures);
}

}  // namespace
