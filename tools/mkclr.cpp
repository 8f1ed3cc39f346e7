// Builds the default colour table file from X11's rgb.txt.
//
// Entries 0-15 are an ordered grey ramp from black to white (the X11 names
// gray0, gray7, ... gray100 nearest to i/15), which the default 16-bin image
// enhancement uses. They are followed by every X11 colour name that has no
// blank and no digit (the usual names: white, black, red, SkyBlue...), first
// spelling kept, duplicates ignored without regard to case. Names longer
// than the table's 19 characters are left out. The table holds at most 256
// entries.
//
// usage: mkclr RGB_TXT OUTPUT
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Entry {
  std::string name;
  int r, g, b;
};

std::string lower(std::string s) {
  for (char& c : s) c = char(tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: mkclr RGB_TXT OUTPUT\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "mkclr: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::vector<Entry> all;
  std::map<std::string, size_t> by_name;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '!') continue;
    std::istringstream ls(line);
    Entry e;
    if (!(ls >> e.r >> e.g >> e.b)) continue;
    std::string rest, word;
    while (ls >> word) rest += rest.empty() ? word : " " + word;
    e.name = rest;
    if (e.name.empty()) continue;
    if (!by_name.count(lower(e.name))) {
      by_name[lower(e.name)] = all.size();
      all.push_back(e);
    }
  }

  std::vector<Entry> table;
  std::map<std::string, bool> used;
  for (int i = 0; i < 16; ++i) {
    std::string name = "gray" + std::to_string(int(std::lround(i * 100.0 / 15.0)));
    auto it = by_name.find(name);
    if (it == by_name.end()) {
      std::cerr << "mkclr: " << name << " missing from " << argv[1] << "\n";
      return 1;
    }
    table.push_back(all[it->second]);
    used[name] = true;
  }
  int skipped = 0;
  for (const Entry& e : all) {
    bool plain = true;
    for (char c : e.name)
      if (isspace(static_cast<unsigned char>(c)) || isdigit(static_cast<unsigned char>(c))) plain = false;
    if (!plain || used.count(lower(e.name))) continue;
    if (e.name.size() > 19) {
      ++skipped;
      continue;
    }
    if (table.size() >= 256) break;
    used[lower(e.name)] = true;
    table.push_back(e);
  }
  for (const char* need : {"white", "black", "red", "magenta"}) {
    if (!used.count(need)) {
      std::cerr << "mkclr: required colour " << need << " missing\n";
      return 1;
    }
  }

  std::ofstream out(argv[2]);
  // Comments only at the top: a comment line takes a slot when more
  // entries follow, but one after the last entry would add an empty slot.
  out << "# Default colour table: name and red, green, blue as hexadecimal bytes.\n"
         "# Entries 0-15: grey ramp of the default enhancement. Built by tools/mkclr\n"
         "# from X11 rgb.txt (x11-common).\n";
  char buf[64];
  for (const Entry& e : table) {
    snprintf(buf, sizeof buf, "%-19s #%02X%02X%02X\n", e.name.c_str(), e.r, e.g, e.b);
    out << buf;
  }
  if (!out) {
    std::cerr << "mkclr: cannot write " << argv[2] << "\n";
    return 1;
  }
  std::cerr << "mkclr: " << table.size() << " entries, " << skipped << " long names left out\n";
  return 0;
}
