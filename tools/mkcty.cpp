// mkcty: builds the station location file (share/sao.cty) from the public
// station list of the weather-util-data package.
//
//   mkcty OUTPUT [STATIONS.gz [ISO_3166-1.json]]
//
// The station list has one "[icao]" section per station with a description
// ("Name, ST, Country", "Name, Country" or "Airport, City, Region, CC") and a
// position in radians. Country names become two-letter codes through the
// iso-codes table. Stations without a position are left out. Names lose their
// blanks (the first field of a station line is one word) and are cut to 20
// characters after a few common words are abbreviated. The list carries no
// WMO numbers or elevations: they are written as missing (-9999, 9999).
#include <zlib.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base/mess.h"

namespace {

// Used when the command line names no station list or no country-code table.
const char* const default_stations = "/usr/share/weather-util/stations.gz";
const char* const default_iso = "/usr/share/iso-codes/json/iso_3166-1.json";

// Appends the decompressed bytes to `out` rather than replacing it, so the caller passes an empty
// string.
bool read_gz(const char* path, std::string& out) {
  gzFile f = gzopen(path, "rb");
  if (!f) return false;
  char buf[65536];
  int n;
  while ((n = gzread(f, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
  // gzread returns 0 at the end of the stream and a negative value on error. Only the first counts
  // as success; bytes read before an error stay in `out`.
  bool ok = n == 0;
  gzclose(f);
  return ok;
}

// Replaces `out` with the whole file, read as raw bytes so nothing is translated.
bool read_text(const char* path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

// A string of nothing but blanks, tabs and line ends gives "".
std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

std::string upper(std::string s) {
  for (auto& c : s) c = char(toupper(static_cast<unsigned char>(c)));
  return s;
}

// Country names (upper case) to ISO 3166 alpha-2 codes, from iso-codes plus
// the names the station list uses that the table spells differently.
std::map<std::string, std::string> country_codes(const std::string& json) {
  std::map<std::string, std::string> codes;
  // Each match is an innermost brace-delimited object, taken as one country entry; `field` then
  // pulls the code and every name spelling out of it.
  std::regex obj(R"(\{[^{}]*\})");
  std::regex field(R"re("(alpha_2|name|common_name|official_name)"\s*:\s*"([^"]*)")re");
  for (auto it = std::sregex_iterator(json.begin(), json.end(), obj); it != std::sregex_iterator();
       ++it) {
    std::string body = it->str();
    std::string code;
    std::vector<std::string> names;
    for (auto f = std::sregex_iterator(body.begin(), body.end(), field);
         f != std::sregex_iterator(); ++f) {
      if ((*f)[1] == "alpha_2")
        code = (*f)[2];
      else
        names.push_back((*f)[2]);
    }
    // Entries without a two-letter code add nothing.
    if (code.size() != 2) continue;
    for (const auto& n : names) {
      codes[upper(n)] = code;
      // "Iran, Islamic Republic of" is also known by its first part.
      size_t comma = n.find(',');
      // emplace keeps an existing key. A shortened name never overrides an exact one, whichever
      // entry comes first, because exact names are stored by assignment.
      if (comma != std::string::npos) codes.emplace(upper(n.substr(0, comma)), code);
    }
  }
  static const char* const aliases[][2] = {
      {"United States of America", "US"}, {"Russia", "RU"}, {"South Korea", "KR"},
      {"North Korea", "KP"}, {"Vietnam", "VN"}, {"Laos", "LA"}, {"Syria", "SY"},
      {"Czech Republic", "CZ"}, {"Macedonia", "MK"}, {"Ivory Coast", "CI"},
      {"Cote d'Ivoire", "CI"}, {"Cape Verde", "CV"}, {"Swaziland", "SZ"},
      {"Burma", "MM"}, {"East Timor", "TL"}, {"Vatican City", "VA"}, {"Turkey", "TR"},
      {"Bahamas", "BS"}, {"The Bahamas", "BS"}, {"Gambia", "GM"}, {"The Gambia", "GM"},
      {"Congo", "CG"}, {"Democratic Republic of the Congo", "CD"},
      {"Republic of the Congo", "CG"}, {"Micronesia", "FM"}, {"Falkland Islands", "FK"},
      {"Virgin Islands", "VI"}, {"British Virgin Islands", "VG"},
      {"U.S. Virgin Islands", "VI"}, {"Reunion", "RE"}, {"Curacao", "CW"},
      {"Saint Helena", "SH"}, {"Netherlands Antilles", "CW"}, {"Kosovo", "XK"},
      {"Palestine", "PS"}, {"Brunei", "BN"}, {"Tanzania", "TZ"}, {"Bolivia", "BO"},
      {"Venezuela", "VE"}, {"Iran", "IR"}, {"Moldova", "MD"}, {"Taiwan", "TW"},
      {"United Kingdom", "GB"}, {"Azores", "PT"}, {"Canary Islands", "ES"},
      {"Madeira Islands", "PT"}, {"Hong Kong", "HK"}, {"Macau", "MO"},
      {"Wallis and Futuna", "WF"}, {"Saint Kitts and Nevis", "KN"},
      {"Saint Vincent and the Grenadines", "VC"}, {"Antigua and Barbuda", "AG"},
      {"Trinidad and Tobago", "TT"}, {"Bosnia and Herzegovina", "BA"},
      {"Sao Tome and Principe", "ST"}, {"Heard and McDonald Islands", "HM"},
      {"Turks and Caicos Islands", "TC"}, {"South Georgia", "GS"},
      {"Korea, South", "KR"}, {"Korea, North", "KP"}, {"Serbia And Montenegro", "RS"},
      {"Micronesia, Federated States Of", "FM"}, {"Congo, Republic Of The", "CG"},
      {"Congo, Democratic Republic Of The", "CD"}, {"Macedonia, The Republic Of", "MK"},
      {"Falkland Islands, Islas Malvinas", "FK"}, {"Bahamas, The", "BS"}, {"Gambia, The", "GM"},
      {"South Georgia And The Islands", "GS"},
  };
  // Applied last by assignment, so these spellings win over any table entry with the same
  // upper-case name.
  for (const auto& a : aliases) codes[upper(a[0])] = a[1];
  return codes;
}

// Canadian province words of the station list that are not already codes.
const std::map<std::string, std::string>& province_codes() {
  // Built once, on the first call, and shared by every later call.
  static const std::map<std::string, std::string> m = {
      {"ALTA", "AB"}, {"ALBERTA", "AB"}, {"BC", "BC"}, {"BRITISH COLUMBIA", "BC"},
      {"MAN", "MB"}, {"MANITOBA", "MB"}, {"NB", "NB"}, {"NEW BRUNSWICK", "NB"},
      {"NFLD", "NL"}, {"NEWFOUNDLAND", "NL"}, {"NWT", "NT"}, {"NS", "NS"},
      {"NOVA SCOTIA", "NS"}, {"NU", "NU"}, {"NUNAVUT", "NU"}, {"ONT", "ON"},
      {"ONTARIO", "ON"}, {"PEI", "PE"}, {"QUE", "QC"}, {"QUEBEC", "QC"},
      {"SASK", "SK"}, {"SASKATCHEWAN", "SK"}, {"YUKON", "YT"}, {"YT", "YT"},
  };
  return m;
}

// ASCII letter for a UTF-8 Latin letter with a diacritic (U+00C0-U+017F), or
// 0 for any other character.
char fold(unsigned cp) {
  // Indexed by cp - 0xC0; positions holding a non-letter give 0 through the isalpha test below.
  static const char* const latin1 =
      "AAAAAAACEEEEIIIIDNOOOOO-OUUUUYTsaaaaaaaceeeeiiiidnooooo-ouuuuyty";
  static const char* const ext_a =
      "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIiIiJjKkkLlLlLlLlLlNnNnNnnNnOoOoOoOo"
      "RrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";
  if (cp >= 0xC0 && cp <= 0xFF) {
    char c = latin1[cp - 0xC0];
    return isalpha(static_cast<unsigned char>(c)) ? c : 0;
  }
  // Returned as it stands, with no letter test.
  if (cp >= 0x100 && cp <= 0x17F) return ext_a[cp - 0x100];
  return 0;
}

// A name as one word of at most 20 ASCII characters.
std::string station_name(const std::string& text) {
  // Applied in table order, so "Air Force Base" is replaced before "Air Base" and "Fort" can match
  // parts of it.
  static const char* const abbrev[][2] = {
      {"International", "Intl"}, {"Airport", "Arpt"}, {"Regional", "Rgnl"},
      {"Municipal", "Muni"},     {"County", "Co"},    {"Airfield", "Afld"},
      {"Air Force Base", "AFB"}, {"Air Base", "AB"},  {"Memorial", "Mem"},
      {"Executive", "Exec"},     {"Saint", "St"},     {"Mount", "Mt"},
      {"Fort", "Ft"},            {"Island", "Is"},    {"Lake", "Lk"},
  };
  std::string s = text;
  for (const auto& a : abbrev) {
    // After a replacement the search resumes past the inserted abbreviation. After a non-word
    // match, p + 1 plus the abbreviation length skips it. "Fortune" keeps its "Fort" because a
    // letter follows it.
    for (size_t p = s.find(a[0]); p != std::string::npos; p = s.find(a[0], p + strlen(a[1]))) {
      size_t end = p + strlen(a[0]);
      bool word = (p == 0 || !isalpha(static_cast<unsigned char>(s[p - 1]))) &&
                  (end == s.size() || !isalpha(static_cast<unsigned char>(s[end])));
      if (word)
        s.replace(p, strlen(a[0]), a[1]);
      else
        p += 1;
    }
  }
  std::string out;
  // Stops once 20 characters are out. ASCII blanks and control characters are dropped, which makes
  // the name one word.
  for (size_t i = 0; i < s.size() && out.size() < 20; i++) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (isgraph(c)) out += char(c);
      continue;
    }
    // Decode one UTF-8 sequence.
    unsigned cp = 0;
    // The lead byte sets the continuation count. A stray continuation byte (0x80-0xBF) is taken
    // alone. For example, 0xC3 0xA9 gives cp = (0x03 << 6) | 0x29 = 0xE9, which folds to 'e'.
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    cp = c & (0x3F >> extra);
    for (int k = 0; k < extra && i + 1 < s.size(); k++)
      cp = cp << 6 | (static_cast<unsigned char>(s[++i]) & 0x3F);
    // Characters that fold() does not know are dropped.
    if (char f = fold(cp)) out += f;
  }
  // Keeps the name column from ever being empty.
  return out.empty() ? std::string("Unknown") : out;
}

// Each field is trimmed. An empty string gives no fields at all, and a trailing comma adds no
// empty field.
std::vector<std::string> split_commas(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream ss(s);
  std::string item;
  while (std::getline(ss, item, ',')) out.push_back(trim(item));
  return out;
}

// True for 1 to `max` ASCII letters or digits.
bool is_code(const std::string& s, size_t max) {
  if (s.empty() || s.size() > max) return false;
  for (char c : s)
    if (!isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

// The NAN position marks a station whose location line never parsed, so the writing loop skips it.
struct Station {
  std::string id, desc;
  double lat = NAN, lon = NAN;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    MESS_print(MESS_ERROR, "Usage: mkcty OUTPUT [STATIONS.gz [ISO_3166-1.json]]\n");
    return 2;
  }
  const char* stations_path = argc > 2 ? argv[2] : default_stations;
  const char* iso_path = argc > 3 ? argv[3] : default_iso;
  std::string text, json;
  if (!read_gz(stations_path, text)) {
    MESS_print(MESS_ERROR, "mkcty: Unable to read station list: %s\n", stations_path);
    return 1;
  }
  if (!read_text(iso_path, json)) {
    MESS_print(MESS_ERROR, "mkcty: Unable to read country codes: %s\n", iso_path);
    return 1;
  }
  auto codes = country_codes(json);

  std::vector<Station> stations;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    line = trim(line);
    // A bracketed line opens a new station with its id in upper case; "[]" is ignored.
    if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
      stations.push_back({});
      stations.back().id = upper(line.substr(1, line.size() - 2));
      continue;
    }
    // Lines before the first section are ignored. Later keys go to the most recent section, and a
    // repeated key overwrites the earlier value.
    if (stations.empty()) continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = trim(line.substr(0, eq)), value = trim(line.substr(eq + 1));
    if (key == "description") {
      stations.back().desc = value;
    } else if (key == "location") {
      double la, lo;
      // Blanks in the format match any run of whitespace, including none. The radians become
      // degrees.
      if (sscanf(value.c_str(), "(%lf , %lf)", &la, &lo) == 2) {
        stations.back().lat = la * 180.0 / M_PI;
        stations.back().lon = lo * 180.0 / M_PI;
      }
    }
  }

  FILE* out = fopen(argv[1], "w");
  if (!out) {
    MESS_print(MESS_ERROR, "mkcty: Unable to write: %s\n", argv[1]);
    return 1;
  }
  int written = 0, unknown_country = 0;
  for (const auto& s : stations) {
    // Stations without a position, or whose id is not 1 to 9 alphanumerics, are left out.
    if (std::isnan(s.lat) || std::isnan(s.lon) || !is_code(s.id, 9)) continue;
    auto f = split_commas(s.desc);
    if (f.empty()) continue;
    std::string name = f[0], state = "--", country;
    // E.g. "Seoul, Korea, South": "KOREA, SOUTH" maps to KR through the aliases. The fields become
    // {"Seoul", "KR"}, so the shape tests below see one field fewer.
    if (f.size() >= 3) {
      // Country names such as "Korea, South" span two fields.
      auto it = codes.find(upper(f[f.size() - 2] + ", " + f.back()));
      if (it != codes.end()) {
        country = it->second;
        f.pop_back();
        f.back() = country;
      }
    }
    std::string last = f.back();
    if (country.empty() && f.size() >= 2) {
      // A last field of two capitals is taken as a code without lookup. A single-field description
      // never gets a country.
      if (last.size() == 2 && isupper(static_cast<unsigned char>(last[0])) &&
          isupper(static_cast<unsigned char>(last[1])))
        country = last;
      else if (auto it = codes.find(upper(last)); it != codes.end())
        country = it->second;
    }
    // Uses the field count after any two-field country was joined.
    if (f.size() >= 4) {
      // "Airport, City, Region, CC": the city names the station.
      name = f[1];
      if (is_code(f[2], 2)) state = upper(f[2]);
    } else if (f.size() == 3) {
      // Dots and blanks are removed, so "N.W.T." becomes "NWT". That maps to NT for Canada;
      // elsewhere a two-character code such as "TX" is used as it is.
      std::string st;
      for (char c : upper(f[1]))
        if (c != '.' && c != ' ') st += c;
      if (country == "CA" && province_codes().count(st))
        state = province_codes().at(st);
      else if (is_code(st, 2))
        state = st;
    }
    if (country.empty()) {
      country = "--";
      unknown_country++;
    }
    // Stations whose description mentions "International" get priority 3, all others 5.
    int prior = s.desc.find("International") != std::string::npos ? 3 : 5;
    // Fixed-width columns: name, state, country and id padded to 20, 2, 2 and 9. The two
    // missing-value markers and a trailing 0 follow the position.
    fprintf(out, "%-20s %-2s %-2s %-9s %d %8.4f %9.4f %5d %6d %d\n", station_name(name).c_str(),
            state.c_str(), country.c_str(), s.id.c_str(), prior, s.lat, s.lon, 9999, -9999, 0);
    written++;
  }
  // Checked because buffered write errors may only show when the file is closed.
  if (fclose(out) != 0) {
    MESS_print(MESS_ERROR, "mkcty: Unable to write: %s\n", argv[1]);
    return 1;
  }
  MESS_print(MESS_MESS, "mkcty: %d stations written to %s (%d without a country code)\n", written,
             argv[1], unknown_country);
  return 0;
}
