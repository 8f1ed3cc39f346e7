// Converts a Hershey font (.jhf, as shipped by hershey-fonts-data) into the
// program's stroke font file.
//
// Hershey glyphs are given on a grid with y growing downward, the baseline at
// y = 9 and the cap line at y = -12; the glyphs of a .jhf file stand for the
// character codes 32, 33, ... in order. The stroke font uses 105 units for
// the cap height with the baseline at 35, so y maps to 35 + 5 (9 - y). The x
// of every glyph is measured from its leftmost point (the format's advance
// is the largest x, so a glyph must start at 0 for text to be laid out and
// centred on its ink) and scaled by 5, or less when the widest glyph would
// not fit the byte range of a stroke start (x + 128 must stay below 254).
//
// The output is labelled text: a header integer and label (the font's
// name), the glyph data as (x, y) byte pairs (x + 128 starts a stroke) each
// glyph closed by 255 and the label of the next glyph, the data end 254,
// then 256 start positions (-1 for a character without strokes).
//
// usage: mkfont INPUT.jhf OUTPUT.fnt
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int kMaxData = 15000;  // the reader's limit
constexpr int kMaxX = 125;       // a stroke start x + 128 stays below 254

struct Glyph {
  int left = 0;  // the leftmost x of the strokes
  // Strokes of Hershey points (x, y).
  std::vector<std::vector<std::pair<int, int>>> strokes;
};

// Reads the glyph records; a record may continue over several lines.
bool read_jhf(const char* path, std::vector<Glyph>& glyphs) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line, rec;
  int need = -1;
  auto finish = [&]() {
    Glyph g;
    std::string body = rec.substr(8);
    std::vector<std::pair<int, int>> cur;
    for (size_t i = 2; i + 1 < body.size(); i += 2) {
      if (body[i] == ' ' && body[i + 1] == 'R') {
        if (!cur.empty()) g.strokes.push_back(cur);
        cur.clear();
        continue;
      }
      cur.emplace_back(body[i] - 'R', body[i + 1] - 'R');
    }
    if (!cur.empty()) g.strokes.push_back(cur);
    bool first = true;
    for (const auto& st : g.strokes)
      for (const auto& p : st) {
        if (first || p.first < g.left) g.left = p.first;
        first = false;
      }
    glyphs.push_back(g);
    rec.clear();
    need = -1;
  };
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (need < 0) {
      if (line.size() < 10) return false;
      rec = line;
      need = 8 + 2 * std::stoi(line.substr(5, 3));
    } else {
      rec += line;
    }
    if (int(rec.size()) >= need) {
      rec.resize(size_t(need));
      finish();
    }
  }
  return need < 0 && !glyphs.empty();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: mkfont INPUT.jhf OUTPUT.fnt\n";
    return 2;
  }
  std::vector<Glyph> glyphs;
  if (!read_jhf(argv[1], glyphs)) {
    std::cerr << "mkfont: cannot read Hershey font " << argv[1] << "\n";
    return 1;
  }
  int extent = 1;
  for (const Glyph& g : glyphs)
    for (const auto& s : g.strokes)
      for (const auto& p : s) extent = std::max(extent, p.first - g.left);
  double sx = std::min(5.0, double(kMaxX) / extent);

  std::string name = argv[1];
  name = name.substr(name.find_last_of('/') + 1);
  name = name.substr(0, name.find('.'));

  std::vector<int> index(256, -1);
  std::string data;
  int pos = 0;
  int col = 0;
  auto put = [&](int v) {
    std::string t = std::to_string(v);
    if (col + t.size() + 1 > 76) {
      data += "\n";
      col = 0;
    } else if (col > 0) {
      data += " ";
      ++col;
    }
    data += t;
    col += int(t.size());
  };
  for (size_t k = 0; k < glyphs.size() && 32 + k < 256; ++k) {
    const Glyph& g = glyphs[k];
    if (g.strokes.empty()) continue;
    index[32 + k] = pos;
    for (const auto& s : g.strokes) {
      for (size_t i = 0; i < s.size(); ++i) {
        int x = int((s[i].first - g.left) * sx + 0.5);
        x = std::clamp(x, 0, kMaxX);
        int y = std::clamp(35 + 5 * (9 - s[i].second), 0, 253);
        put(i == 0 ? x + 128 : x);
        put(y);
        pos += 2;
      }
    }
    put(255);
    ++pos;
    // The label after each glyph end names the glyph that follows.
    size_t next = k + 1;
    while (next < glyphs.size() && glyphs[next].strokes.empty()) ++next;
    data += " " + (next < glyphs.size() ? "c" + std::to_string(32 + next) : std::string("end"));
    data += "\n";
    col = 0;
  }
  if (pos > kMaxData) {
    std::cerr << "mkfont: " << argv[1] << " needs " << pos << " data bytes, more than " << kMaxData << "\n";
    return 1;
  }
  std::ofstream out(argv[2]);
  out << "0 hershey_" << name << "\n" << data << "254\n";
  for (int i = 0; i < 256; ++i) out << index[size_t(i)] << ((i % 16 == 15) ? "\n" : " ");
  if (!out) {
    std::cerr << "mkfont: cannot write " << argv[2] << "\n";
    return 1;
  }
  std::cerr << "mkfont: " << name << ": " << pos << " bytes, x scale " << sx << "\n";
  return 0;
}
