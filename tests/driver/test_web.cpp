// The web loop directory (-pp web=DIR) as the program leaves it: frames that
// are the raster workstation's pictures byte for byte, values that are the
// image the frame shows, files of an earlier run replaced, failures
// reported. The page itself is tested in a browser (tests/web).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "image/img_tool.h"
#include "support/test_support.h"

namespace {

const std::vector<std::string> kLoop = {test_data("gini/EAST-CONUS_8km_13.3_20050912_2240.gini"),
                                        test_data("gini/HI-NATIONAL_10km_SOUND-6.51_20050918_1824.gini"),
                                        test_data("gini/TIGH05"),
                                        test_data("gini/SUPER-NATIONAL_1km_PW_20050923_1400.gini")};

// Per-test options go after the common ones and before the input files, so they apply to every
// file. The four-file loop is the default.
std::vector<std::string> args(std::vector<std::string> extra, const std::vector<std::string>& files = kLoop) {
  std::vector<std::string> a = {"-ba", "-input", "awip", "-pd", "us", "-cof", "ir_enh", "-me", "warn"};
  a.insert(a.end(), extra.begin(), extra.end());
  a.insert(a.end(), files.begin(), files.end());
  return a;
}

// Each run works in its own temporary directory with DISPLAY unset, so the program cannot open a
// window. SOURCE_DATE_EPOCH, the usual variable for a reproducible clock, is fixed so that two
// runs of one test see the same time.
RunOptions options(const TempDir& dir) {
  RunOptions opt;
  opt.cwd = dir.path();
  opt.unset_env = {"DISPLAY"};
  opt.env["SOURCE_DATE_EPOCH"] = "1126565000";
  return opt;
}

// The quoted values of `key` in the index, in order.
std::vector<std::string> index_values(const std::string& json, const std::string& key) {
  std::vector<std::string> out;
  // The pattern needs exactly one space after the colon and a value without quotes, so a value
  // holding an escaped quote is not found. `key` is put into the pattern as regex text, not as a
  // literal.
  const std::regex re("\"" + key + "\": \"([^\"]*)\"");
  for (auto it = std::sregex_iterator(json.begin(), json.end(), re); it != std::sregex_iterator(); ++it)
    out.push_back((*it)[1]);
  return out;
}

// Only the standard alphabet counts: padding '=', line breaks and any other character are skipped.
// Each character adds six bits to `acc`, and a byte is taken off the top whenever eight or more
// bits are waiting. For "TWE=", T (19) and W (22) give 12 bits and emit 1238 >> 4 = 77 ('M'). E
// (4) then brings 10 bits and emits 97 ('a'). The two bits left over are dropped. `acc` is never
// masked: its old high bits wrap, which is defined for unsigned values, and the uint8_t cast keeps
// only the wanted byte.
std::vector<uint8_t> from_base64(const std::string& s) {
  std::vector<uint8_t> out;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : s) {
    int v = c >= 'A' && c <= 'Z'   ? c - 'A'
            : c >= 'a' && c <= 'z' ? c - 'a' + 26
            : c >= '0' && c <= '9' ? c - '0' + 52
            : c == '+'             ? 62
            : c == '/'             ? 63
                                   : -1;
    if (v < 0) continue;
    acc = acc << 6 | uint32_t(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(uint8_t(acc >> bits));
    }
  }
  return out;
}

// Both runs share one directory. The first writes frame_00.png to frame_03.png as plain pictures,
// and the second writes the web loop from the same four files.
TEST(WebLoop, FramesAreTheRasterWorkstationsPicturesByteForByte) {
  TempDir dir;
  RunResult pictures = run_sat(args({"-de", "g,frame_%i.png"}), options(dir));
  ASSERT_EQ(pictures.status, 0) << pictures.err;
  RunResult web = run_sat(args({"-de", "g", "-pp", "web=loop"}), options(dir));
  ASSERT_EQ(web.status, 0) << web.err;
  EXPECT_FALSE(file_exists(dir.file("zor.gif"))) << "the web loop alone writes no other picture";
  // The index lists the frames' files in loop order, so entry i belongs to picture frame_0i.
  const std::vector<std::string> frames = index_values(read_file(dir.file("loop/index.json")), "file");
  ASSERT_EQ(frames.size(), 4u);
  for (size_t i = 0; i < frames.size(); ++i) {
    // Building the name as "frame_0" plus the index only works for fewer than ten frames.
    const std::string picture = read_file(dir.file("frame_0" + std::to_string(i) + ".png"));
    ASSERT_GT(picture.size(), 1000u);
    EXPECT_TRUE(read_file(dir.file("loop/" + frames[i])) == picture) << frames[i];
  }
  // The script form of the index holds the same text.
  EXPECT_EQ(read_file(dir.file("loop/index.js")),
            "satLoopIndex(" + read_file(dir.file("loop/index.json")) + ");\n");
}

// A single file is used, so the index has exactly one values file, and it belongs to frame 0.
TEST(WebLoop, ValuesAreTheImageOfTheFrameBeforeColouring) {
  TempDir dir;
  // The native image output is the remapped image, the values' source.
  RunResult r =
      run_sat(args({"-de", "g", "-pp", "web=loop", "-of", "img:native.img"}, {kLoop[0]}), options(dir));
  ASSERT_EQ(r.status, 0) << r.err;
  IMG_report native;
  IMG_init(&native);
  ASSERT_EQ(IMG_read_zor(dir.file("native.img").c_str(), &native, 0), 1);
  const std::string json = read_file(dir.file("loop/index.json"));
  const std::vector<std::string> values = index_values(json, "values");
  ASSERT_EQ(values.size(), 1u);
  // satLoopValues("FRAME.png",X,Y,W,H,"BASE64");
  const std::string text = read_file(dir.file("loop/" + values[0]));
  // `open` is the first `,"`, which is where the base64 text begins, as long as the frame's name
  // holds no `,"`. `close` is the last `");` and newline, the end of the call.
  const size_t open = text.find(",\""), close = text.rfind("\");\n");
  ASSERT_TRUE(open != std::string::npos && close != std::string::npos && close > open) << text.substr(0, 200);
  std::smatch m;
  const std::string head_text = text.substr(0, open);
  ASSERT_TRUE(
      std::regex_match(head_text, m, std::regex(R"re(satLoopValues\("([^"]+)",(\d+),(\d+),(\d+),(\d+))re")))
      << head_text;
  EXPECT_EQ(m[1], index_values(json, "file")[0]);
  // Groups 2 to 5 are X, Y, W and H in the order satLoopValues takes them.
  const int w = std::stoi(m[4]), h = std::stoi(m[5]);
  ASSERT_EQ(w, native.width);
  ASSERT_EQ(h, native.height);
  // Placed at the panel's corner.
  std::smatch panel;
  ASSERT_TRUE(std::regex_search(json, panel, std::regex(R"re("panel": \{"x": (\d+), "y": (\d+))re")));
  EXPECT_EQ(m[2], panel[1]);
  EXPECT_EQ(m[3], panel[2]);
  // The +2 steps over the comma and the opening quote.
  const std::vector<uint8_t> packed = from_base64(text.substr(open + 2, close - open - 2));
  // The buffer holds exactly one byte per pixel. uncompress fails if the data would be larger, and
  // the size check below catches data that is shorter.
  std::vector<uint8_t> data(size_t(w) * size_t(h));
  uLongf size = uLongf(data.size());
  ASSERT_EQ(uncompress(data.data(), &size, packed.data(), uLong(packed.size())), Z_OK);
  ASSERT_EQ(size, data.size());
  size_t differ = 0;
  // Native rows may be padded out to bytes_line, so the native index uses that stride, while the
  // packed values are w bytes per row.
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col)
      differ +=
          data[size_t(row * w + col)] != native.data[size_t(row) * size_t(native.bytes_line) + size_t(col)];
  EXPECT_EQ(differ, 0u);
}

// The first run leaves four frames and a file of the user's. The second run shows only kLoop[2],
// so the listing must hold just that frame's picture and values, the three index files, and
// notes.txt.
TEST(WebLoop, ANewRunReplacesTheFramesOfThePreviousOneAndLeavesOtherFiles) {
  TempDir dir;
  ASSERT_EQ(run_sat(args({"-de", "g", "-pp", "web=loop"}), options(dir)).status, 0);
  write_file(dir.file("loop/notes.txt"), "mine");
  RunResult r = run_sat(args({"-de", "g", "-pp", "web=loop"}, {kLoop[2]}), options(dir));
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.file("loop")))
    names.push_back(e.path().filename().string());
  // directory_iterator gives no fixed order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"20150716_1745.png", "20150716_1745.values.js", "index.html",
                                             "index.js", "index.json", "notes.txt"}));
}

TEST(WebLoop, AnUnwritableDirectoryFailsTheBatchRun) {
  TempDir dir;
  // "plain" is an ordinary file, so plain/loop cannot be made as a directory.
  write_file(dir.file("plain"), "a file, not a directory");
  RunResult r = run_sat(args({"-de", "g", "-pp", "web=plain/loop"}, {kLoop[0]}), options(dir));
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("Unable to write the web loop: plain/loop"), std::string::npos) << r.err;
}

}  // namespace
