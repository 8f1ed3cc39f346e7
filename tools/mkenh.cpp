// Writes the enhancement files shipped with the program: a grey scale, a
// visible-channel stretch, infrared with coloured cold cloud tops and water
// vapour. The infrared file uses the Dvorak enhancement break points for
// cloud-top temperatures (-31, -42, -54, -64, -70, -76, -81 C); the water
// vapour file colours the dry (warm) upper troposphere brown and the moist
// (cold) one white to blue. Every colour name is checked against the colour
// table file given.
//
// usage: mkenh COLOR_TABLE OUTDIR
#include <cctype>
#include <cmath>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Table {
  const char* file;
  const char* label;
  const char* comment;
  std::vector<std::string> entries;
};

std::string lower(std::string s) {
  for (char& c : s) c = char(tolower(static_cast<unsigned char>(c)));
  return s;
}

// The colour names of an entry: the text after the break-off colon, split
// at the range dash or the dither mark.
std::vector<std::string> names_of(const std::string& entry) {
  std::string c = entry.substr(entry.find(':') == std::string::npos ? 0 : entry.find(':') + 1);
  std::vector<std::string> out;
  size_t dash = c.find('-');
  if (dash != std::string::npos && entry[0] != 'c') {
    out.push_back(c.substr(0, dash));
    out.push_back(c.substr(dash + 1));
  } else {
    out.push_back(c);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: mkenh COLOR_TABLE OUTDIR\n";
    return 2;
  }
  std::set<std::string> known;
  std::ifstream clr(argv[1]);
  std::string line;
  while (std::getline(clr, line)) {
    std::istringstream ls(line);
    std::string name;
    if (line.empty() || line[0] == '#' || !(ls >> name)) continue;
    known.insert(lower(name));
  }
  if (known.empty()) {
    std::cerr << "mkenh: cannot read colour table " << argv[1] << "\n";
    return 1;
  }

  std::vector<Table> tables;
  tables.push_back({"gray_enh", "Gray", "16 grey levels, equal steps", {"gray0-gray100"}});

  // Visible stretch: bin i of 16 starts at 256 (i/16)^2, giving the dark end
  // more grey levels than the bright end.
  Table vis{"vis_enh", "Visible", "grey levels stretched toward the dark end", {}};
  const char* ramp[16] = {"gray0",  "gray7",  "gray13", "gray20", "gray27", "gray33", "gray40", "gray47",
                          "gray53", "gray60", "gray67", "gray73", "gray80", "gray87", "gray93", "gray100"};
  for (int i = 0; i < 16; ++i) {
    int cut = int(std::lround(256.0 * (i / 16.0) * (i / 16.0)));
    vis.entries.push_back(std::to_string(cut) + ":" + ramp[i]);
  }
  tables.push_back(vis);

  tables.push_back({"ir_enh", "IR-Color", "warm grey ramp, cold cloud tops coloured at the Dvorak break points",
                    {"0:gray0", "c50:gray7", "c40:gray13", "c30:gray20", "c20:gray27", "c10:gray33", "c0:gray40",
                     "c-10:gray47", "c-20:gray60", "c-25:gray73", "c-31:DeepSkyBlue", "c-42:blue", "c-54:green",
                     "c-64:yellow", "c-70:orange", "c-76:red", "c-81:magenta", "c-90:white"}});
  tables.push_back({"wv_enh", "WaterVapor", "dry (warm) brown, moist (cold) white to blue",
                    {"0:black", "c0:SaddleBrown", "c-10:sienna", "c-20:peru", "c-25:burlywood", "c-30:gray67",
                     "c-35:gray80", "c-40:gray93", "c-45:white", "c-50:LightSkyBlue", "c-55:DeepSkyBlue",
                     "c-60:blue", "c-65:green"}});

  for (const Table& t : tables) {
    for (const std::string& e : t.entries)
      for (const std::string& n : names_of(e))
        if (!known.count(lower(n))) {
          std::cerr << "mkenh: " << t.file << ": colour " << n << " not in " << argv[1] << "\n";
          return 1;
        }
    std::string path = std::string(argv[2]) + "/" + t.file;
    std::ofstream out(path);
    // The label comes first; a "#" token hides only itself, so the comment
    // words are each marked.
    out << t.label << "\n";
    std::istringstream words(t.comment);
    std::string w;
    while (words >> w) out << "#" << w << " ";
    out << "\n";
    for (const std::string& e : t.entries) out << e << "\n";
    if (!out) {
      std::cerr << "mkenh: cannot write " << path << "\n";
      return 1;
    }
  }
  return 0;
}
