/*
 * Collects every program setting in one store keyed by name and converts the settings a program
 * declared. RES_init builds the program's table from the built-in descriptions. RES_decode then
 * fills the store from defaults files and loop windows along a search path, then from environment
 * variables, then from the command line; each later source overwrites the earlier one. Finally it
 * converts each table entry's value into its output variable, a flag or another module's state.
 * The store in st() is shared by every RES_ call: RES_get and the related calls read it
 * afterwards, and RES_reset empties it.
 */
#include "base/resrc.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/date.h"
#include "base/def_read.h"
#include "base/files.h"
#include "base/flag.h"
#include "base/mess.h"
#include "base/mqueue.h"
#include "base/string.h"
#include "base/system.h"

namespace {

// Index of a resource that belongs to no table entry; it is negative, so the final conversion in
// RES_decode skips it.
constexpr int kFreeIndex = -9999;
// Longest option key kept: parse_option cuts longer keys to 49 characters.
constexpr size_t kMaxKey = 49;
const char* const kDefaultPath = ".:/home/zor/etc:/usr/local/zor/etc";

// How the help text shows an entry beyond its one-line description.
enum HelpExtra { HELP_NONE, HELP_MESSAGE, HELP_DOMAIN, HELP_REGION, HELP_INPUT };

// Fixed description of one resource, which RES_enter copies into a program's table. pos is read
// only for entries without a key: 1 to 9 take that one positional argument, and 10 takes every
// positional argument. Several ids share a name (the two "input" entries, for one), and since the
// store is keyed by name they fill the same resource.
struct BuiltIn {
  res_type id;
  const char* name;
  const char* key;  // option key, or null for a positional entry
  int pos;          // position marker of a positional entry
  const char* env;
  DEF_convert cvt;
  const char* help_opt;
  const char* help_desc;
  HelpExtra extra;
};

// clang-format off
const BuiltIn kBuiltIns[] = {
  {RES_help, "help", "h", 0, "zorhelp", CV_help, "-h", "Print this help", HELP_NONE},
  {RES_batch, "batch", "ba", 0, "zorbatch", CV_batch, "-ba", "Run program in batch mode", HELP_NONE},
  {RES_message, "message", "me", 0, "zormess", CV_mess, "-me level", "Message level to be displayed:", HELP_MESSAGE},
  {RES_file_path, "file_path", "fp", 0, "zorfile", CV_path, "-fp path", "File path", HELP_NONE},
  {RES_data_path, "data_path", "dp", 0, "zordata", CV_path, "-dp path", "Raw data path", HELP_NONE},
  {RES_con_path, "con_path", "cp", 0, "zorcon", CV_path, "-cp path", "Converted data path", HELP_NONE},
  {RES_grid_path, "grid_path", "gp", 0, "zorgrid", CV_path, "-gp path", "Gridded data path", HELP_NONE},
  {RES_raw_path, "raw_path", "rp", 0, "zorraw", CV_path, "-rp path", "Raw files path", HELP_NONE},
  {RES_image_path, "image_path", "ip", 0, "zorimage", CV_string, "-ip path", "Image file path", HELP_NONE},
  {RES_watch_path, "watch_path", "wp", 0, "zorwatch", CV_path, "-wp path", "Watch file data path", HELP_NONE},
  {RES_text_path, "text_path", "tp", 0, "zortext", CV_path, "-tp path", "Text file path", HELP_NONE},
  {RES_model_path, "model_path", "mp", 0, "zormpath", CV_path, "-mp path", "Model file path", HELP_NONE},
  {RES_sat_path, "sat_path", "sp", 0, "zorsat", CV_path, "-sp path", "Satellite file path", HELP_NONE},
  {RES_city_file, "city_file", "cf", 0, "zorcity", CV_string, "-cf file", "City database file name", HELP_NONE},
  {RES_map_file, "map_file", "mf", 0, "zormap", CV_string, "-mf file[,file]", "Map database files", HELP_NONE},
  {RES_inputg, "input", "in", 0, "zorin", CV_string, "-in type", "Type of input (found from the file when not given)", HELP_INPUT},
  {RES_output, "output", "ou", 0, "zorout", CV_string, "-ou type", "Type of output", HELP_NONE},
  {RES_name_conv, "name_conv", "nc", 0, "zornameconv", CV_name, "-nc type", "Naming convention file name", HELP_NONE},
  {RES_in_file, "in_file", "if", 0, "zorinfile", CV_string, "-if type", "Input data file type", HELP_NONE},
  {RES_out_file, "out_file", "of", 0, "zoroutfile", CV_string, "-of type", "Output file type", HELP_NONE},
  {RES_file_param, "file_param", "pf", 0, "zorfileparam", CV_file_param, "-pf param", "File parameters: use,calc,over,app", HELP_NONE},
  {RES_current, "current", "cu", 0, "zorcurrent", CV_current, "-cu [hour]", "Use current data file", HELP_NONE},
  {RES_hour, "hour", "ho", 0, "zorhour", CV_hour, "-ho hour", "Actual hour of the file", HELP_NONE},
  {RES_num_hour, "num_hour", "nh", 0, "zornumhour", CV_string, "-nh hour[,step]", "Number of hours to view", HELP_NONE},
  {RES_plot_domain, "plot_domain", "pd", 0, "zordomain", CV_domain, "-pd region or [proj],clat,clon[,nx,ny][,dx,dy]", "Output plot domain", HELP_DOMAIN},
  {RES_grid_domain, "grid_domain", "gd", 0, "zorgrddomain", CV_domain, "-gd region or [proj],clat,clon[,nx,ny][,dx,dy]", "Grid domain", HELP_DOMAIN},
  {RES_region, "region", "re", 0, "zorregion", CV_region, "-re region or [proj],clat,clon[,nx,ny][,dx,dy]", "Region to be used for plotting and gridding", HELP_REGION},
  {RES_stat_prior, "stat_prior", "pr", 0, "zorprior", CV_int, "-pr prior", "Priority of stations used in the plot", HELP_NONE},
  {RES_plot_type, "plot_type", "pl", 0, "zorplot", CV_plot_type, "-pl type", "Plot type: cf,lcf,ln,dln,ndln,value,none", HELP_NONE},
  {RES_plot_scale, "plot_scale", "sc", 0, "zorscale", CV_float, "-sc scale", "Text and wind vector scale factor", HELP_NONE},
  {RES_plot_format, "plot_format", "fm", 0, "zorformat", CV_string, "-fm format", "Numeric format", HELP_NONE},
  {RES_plot_param, "plot_param", "pp", 0, "zorpltparam", CV_string, "-pp param", "Plot parameters", HELP_NONE},
  {RES_draw, "draw", "dr", 0, "zordraw", CV_draw, "-dr param[,...]", "Draw components: text,data,sum,map,none", HELP_NONE},
  {RES_label, "label", "la", 0, "zorlabel", CV_string, "-la label", "Plot labels", HELP_NONE},
  {RES_con_interval, "con_interval", "int", 0, "zorconint", CV_float, "-int intrvl", "Contour interval", HELP_NONE},
  {RES_con_base, "con_base", "cb", 0, "zorconbase", CV_float, "-cb base", "Color fill contour/vector base value", HELP_NONE},
  {RES_font_list, "font_list", "fl", 0, "zorfontlist", CV_string, "-fl list", "List of fonts to use", HELP_NONE},
  {RES_color_table, "color_table", "ct", 0, "zorclrtbl", CV_string, "-ct file", "Color table file name", HELP_NONE},
  {RES_color_text, "color_text", "cot", 0, "zorclrtext", CV_string, "-cot clr", "Text color", HELP_NONE},
  {RES_color_data, "color_data", "cod", 0, "zorclrdata", CV_string, "-cod clr", "Data plotting color", HELP_NONE},
  {RES_color_map, "color_map", "com", 0, "zorclrmap", CV_string, "-com clr", "line map color", HELP_NONE},
  {RES_color_grid, "color_grid", "cogr", 0, "zorclrgrid", CV_string, "-cogr clr", "grid color", HELP_NONE},
  {RES_color_line, "color_line", "coln", 0, "zorclrln", CV_string, "-coln clr", "Lat-lon line color", HELP_NONE},
  {RES_color_fill, "color_fill", "cof", 0, "zorclrfill", CV_string, "-cof clr[,...]", "Fill contour colors", HELP_NONE},
  {RES_device, "device", "de", 0, "zordevice", CV_device, "-de dev[,name]", "Output device: d,p,q,w,m,g (g,FILE.gif/png/xwd/img: picture without X)", HELP_NONE},
  {RES_title, "title", "ti", 0, "zortitle", CV_string, "-ti title", "Window title", HELP_NONE},
  {RES_icon, "icon", "ic", 0, "zoricon", CV_bool, "-ic", "Open window iconified", HELP_NONE},
  {RES_background, "background", "bg", 0, "zorback", CV_string, "-bg clr", "Background color", HELP_NONE},
  {RES_geometry, "geometry", "ge", 0, "zorgeometry", CV_string, "-ge wxh+x+y", "Window geometry", HELP_NONE},
  {RES_threads, "threads", "th", 0, "zorthreads", CV_int, "-th n", "Threads for remapping and pictures (default: one per core)", HELP_NONE},
  {RES_filenames, "filename", nullptr, 10, "zorfilename", CV_strings, "file [file...]", "Input file names", HELP_NONE},
  // Defined for the suite's other programs; this one does not enter them.
  {RES_ingestor, "ingestor", "ing", 0, "zoringestor", CV_ingestor, "-ing name", "Ingestor name", HELP_NONE},
  {RES_in_files, "in_file", "if", 0, "zorinfile", CV_strings, "-if file", "Input files", HELP_NONE},
  {RES_input, "input", "in", 0, "zorin", CV_string, "-in type", "Type of input", HELP_NONE},
  {RES_bull_file, "bull_file", "bf", 0, "zorbullfile", CV_string, "-bf file", "Bulletin file name", HELP_NONE},
  {RES_log_file, "log_file", "lf", 0, "zorlogfile", CV_string, "-lf file", "Log file name", HELP_NONE},
  {RES_decode_hour, "decode_hour", "dh", 0, "zordechour", CV_string, "-dh hour", "Hours to decode", HELP_NONE},
  {RES_model, "model", "mo", 0, "zormodel", CV_string, "-mo model", "Model name", HELP_NONE},
  {RES_grid_type, "grid_type", "gt", 0, "zorgridtype", CV_string, "-gt type", "Grid type", HELP_NONE},
  {RES_grid_num, "grid_num", "gn", 0, "zorgridnum", CV_int, "-gn num", "Grid number", HELP_NONE},
  {RES_identifier, "identifier", "id", 0, "zorid", CV_string, "-id id", "Identifier", HELP_NONE},
  {RES_product, "product", "prd", 0, "zorproduct", CV_string, "-prd prod", "Product", HELP_NONE},
  {RES_forecast, "forecast", "fc", 0, "zorforecast", CV_string, "-fc hour", "Forecast hour", HELP_NONE},
  {RES_state, "state", "st", 0, "zorstate", CV_string, "-st state", "State", HELP_NONE},
  {RES_time, "time", "tm", 0, "zortime", CV_string, "-tm time", "Time", HELP_NONE},
  {RES_level, "level", "lv", 0, "zorlevel", CV_string, "-lv level", "Level", HELP_NONE},
  {RES_variable, "variable", "va", 0, "zorvariable", CV_string, "-va var", "Variable", HELP_NONE},
  {RES_object_param, "object_param", "op", 0, "zorobjparam", CV_string, "-op param", "Object parameters", HELP_NONE},
  {RES_parameter, "parameter", "pa", 0, "zorparam", CV_string, "-pa param", "Parameters", HELP_NONE},
  {RES_table, "table", "tb", 0, "zortable", CV_string, "-tb file", "Table file name", HELP_NONE},
  {RES_color_cmap, "color_cmap", "cocm", 0, "zorclrcmap", CV_string, "-cocm clr", "Color map", HELP_NONE},
  {RES_color_cont, "color_cont", "coc", 0, "zorclrcont", CV_string, "-coc clr", "Contour color", HELP_NONE},
  {RES_color_label, "color_label", "col", 0, "zorclrlabel", CV_string, "-col clr", "Label color", HELP_NONE},
  {RES_color_clabel, "color_clabel", "cocl", 0, "zorclrclabel", CV_string, "-cocl clr", "Contour label color", HELP_NONE},
  {RES_color_front, "color_front", "cofr", 0, "zorclrfront", CV_string, "-cofr clr", "Front color", HELP_NONE},
  {RES_color_watch, "color_watch", "cow", 0, "zorclrwatch", CV_string, "-cow clr", "Watch color", HELP_NONE},
  {RES_color_wind, "color_wind", "cowi", 0, "zorclrwind", CV_string, "-cowi clr", "Wind color", HELP_NONE},
  {RES_color_cloud, "color_cloud", "cocd", 0, "zorclrcloud", CV_string, "-cocd clr", "Cloud color", HELP_NONE},
  {RES_color_wx, "color_wx", "cowx", 0, "zorclrwx", CV_string, "-cowx clr", "Weather color", HELP_NONE},
  {RES_color_pop, "color_pop", "cop", 0, "zorclrpop", CV_string, "-cop clr", "Probability color", HELP_NONE},
  {RES_color_sound, "color_sound", "cos", 0, "zorclrsound", CV_string, "-cos clr", "Sounding color", HELP_NONE},
  {RES_color_therm, "color_therm", "coth", 0, "zorclrtherm", CV_string, "-coth clr", "Thermodynamic diagram color", HELP_NONE},
  {RES_color_thrmtxt, "color_thrmtxt", "cott", 0, "zorclrthrmtxt", CV_string, "-cott clr", "Thermodynamic text color", HELP_NONE},
  {RES_color_hodo, "color_hodo", "coho", 0, "zorclrhodo", CV_string, "-coho clr", "Hodograph color", HELP_NONE},
  {RES_color_hodtxt, "color_hodtxt", "coht", 0, "zorclrhodtxt", CV_string, "-coht clr", "Hodograph text color", HELP_NONE},
  {RES_window_num, "window_num", "wn", 0, "zorwindow", CV_int, "-wn num", "Window number", HELP_NONE},
  {RES_command, "command", "cmd", 0, "zorcommand", CV_string, "-cmd command", "Command", HELP_NONE},
  {RES_commands, "command", "cmds", 0, "zorcommands", CV_strings, "-cmds command", "Commands", HELP_NONE},
  {RES_filename, "filename", nullptr, 1, "zorfilename", CV_string, "file", "Input file name", HELP_NONE},
  {RES_values, "value", nullptr, 10, "zorvalue", CV_strings, "value [value...]", "Values", HELP_NONE},
};
// clang-format on

const BuiltIn* find_builtin(res_type id) {
  // Linear scan in table order; an id not in kBuiltIns gives null, which RES_enter and
  // RES_help_item both turn into -1.
  for (const BuiltIn& b : kBuiltIns)
    if (b.id == id) return &b;
  return nullptr;
}

// One stored setting. data is nullopt for a resource named without a value, such as a bare switch;
// index is its table position or kFreeIndex, and each RES_new rewrites it.
struct Resource {
  int index;
  std::string name;
  std::optional<std::string> data;
  DEF_convert cvt;
};

// list keeps a resource at its first position even when it is redefined, so RES_list and the final
// conversion run in first-definition order.
struct ResState {
  std::vector<Resource> list;  // in order of first definition
  std::vector<RES_defobj> table;
  std::string prog;
  bool have_prog = false;
  std::vector<std::string> cmdline;
};

ResState& st() {
  static ResState s;
  return s;
}

// Exact, case-sensitive name match; a null name gives null.
Resource* find(const char* name) {
  if (!name) return nullptr;
  for (Resource& r : st().list)
    if (r.name == name) return &r;
  return nullptr;
}

// An argument is an option only when a letter follows '-' or '--': "-5" and "-" count as values or
// positional arguments, while "-x" and "--x" count as options.
bool is_option(const char* arg) {
  if (!arg || arg[0] != '-') return false;
  if (isalpha(static_cast<unsigned char>(arg[1]))) return true;
  return arg[1] == '-' && isalpha(static_cast<unsigned char>(arg[2]));
}

// True for "n", "na", "nam" and "name" in any case: strnicmp compares only the key's own length,
// and the length test keeps "names" out.
bool is_name_key(const std::string& key) {
  return !key.empty() && key.size() <= 4 && strnicmp(key.c_str(), "name", int(key.size())) == 0;
}

// Case-insensitive prefix tests: any key that starts with "default" or with "df" counts, so
// "-defaults" and "-dfile" both name the defaults path.
bool is_default_key(const std::string& key) {
  return strnicmp(key.c_str(), "default", 7) == 0 || strnicmp(key.c_str(), "df", 2) == 0;
}

// One option of the command line: key, optional value, and whether the value
// was taken from the following argument.
struct Option {
  std::string key;
  std::optional<std::string> value;
  bool value_from_next = false;
};

// Parses argv[i] as an option; advances i past a value taken from the next
// argument.
Option parse_option(int argc, char** argv, int& i) {
  Option o;
  // A leading "--" is skipped like "-", so "--ti=x" and "-ti x" both give key "ti" with value "x".
  const char* a = argv[i] + (argv[i][1] == '-' ? 2 : 1);
  std::string key = a;
  size_t eq = key.find('=');
  if (eq != std::string::npos) {
    o.value = key.substr(eq + 1);
    key = key.substr(0, eq);
  } else if (i + 1 < argc && !is_option(argv[i + 1])) {
    o.value = argv[i + 1];
    o.value_from_next = true;
    ++i;
  }
  // The key is cut after the split at '=', so the value keeps its full length.
  o.key = key.substr(0, kMaxKey);
  return o;
}

// Match order, all case-insensitive: exact short key (cmd), then exact full name (def), then the
// first def that starts with the key. Name and default keys never reach the prefix step, so "-na"
// cannot pick an entry named "name_conv". With "-mess" and no entry keyed "mess", the prefix step
// finds "message".
int find_entry_for_option(const std::vector<RES_defobj>& table, const std::string& key) {
  for (size_t i = 0; i < table.size(); ++i)
    if (!table[i].cmd.empty() && stricmp(table[i].cmd.c_str(), key.c_str()) == 0) return int(i);
  for (size_t i = 0; i < table.size(); ++i)
    if (!table[i].def.empty() && stricmp(table[i].def.c_str(), key.c_str()) == 0) return int(i);
  if (is_name_key(key) || is_default_key(key)) return -1;
  for (size_t i = 0; i < table.size(); ++i)
    if (!table[i].def.empty() && strnicmp(table[i].def.c_str(), key.c_str(), int(key.size())) == 0)
      return int(i);
  return -1;
}

void print_help_line(const char* opt, const char* desc) {
  MESS_print(MESS_PRINT, " %-10s  %s\n", opt, desc);
}

const char* const kDomainLines[] = {
    "region=predefined region:",
    "   us,ne,at,se,mw,sp,nw,sw,etc",
    "proj=projection, clat=central latitude, clon=central longitude,",
    "nx,ny=number of gridpoints and dx,dy=grid spacing",
};

// Parses the file time forms of the hour resource.
void convert_hour(const char* v) {
  Date d;
  // Every field starts at -9999 and keeps it unless the matched form sets it, so FILE_set_time
  // receives only the parts that were given.
  d.year = d.month = d.day = d.hour = d.min = -9999;
  size_t len = strlen(v);
  bool colon = strchr(v, ':') != nullptr;
  bool digit0 = isdigit(static_cast<unsigned char>(v[0]));
  // The digits after '#' are read in fixed widths: four for the year, then two each for month, day
  // and hour, and two for minutes only if all of those were digits. Reading stops at the first
  // group that holds a non-digit, and the later fields stay unset.
  if (v[0] == '#') {
    const char* p = v + 1;
    auto take = [&](int n, int& out) {
      int val = 0;
      for (int k = 0; k < n; ++k) {
        if (!isdigit(static_cast<unsigned char>(p[k]))) return false;
        val = val * 10 + (p[k] - '0');
      }
      out = val;
      p += n;
      return true;
    };
    if (take(4, d.year) && take(2, d.month) && take(2, d.day) && take(2, d.hour)) take(2, d.min);
  } else if (len == 6 && !colon) {
    sscanf(v, "%2d%2d%2d", &d.month, &d.day, &d.hour);
  } else if (len == 4 && digit0 && !colon) {
    sscanf(v, "%2d%2d", &d.day, &d.hour);
  } else if (len == 3 && digit0 && !colon) {
    sscanf(v, "%1d%2d", &d.day, &d.hour);
  } else if (strchr(v, 'd')) {
    sscanf(v, "%dd%d:%d", &d.day, &d.hour, &d.min);
  } else if (v[0] == ':') {
    sscanf(v, ":%d", &d.min);
  } else if (v[0] == '-' && v[1] == ':') {
    if (sscanf(v + 2, "%d", &d.min) == 1) d.min = -d.min;
  } else {
    // Otherwise the form is hour[:minute]. With a leading '-' and hour 0, as in "-0:30", the sign
    // cannot be kept in the hour, so the hour is dropped and the minute becomes -30.
    sscanf(v, "%d:%d", &d.hour, &d.min);
    if (v[0] == '-' && d.hour == 0) {
      d.hour = -9999;
      if (d.min != -9999) d.min = -d.min;
    }
  }
  FILE_set_time(&d);
}

void convert_draw(const char* v) {
  struct Item {
    const char* word;
    int slot;
    int slot2;
  };
  static const Item items[] = {
      {"none", 12, -1},   {"all", 12, -1},     {"text", 0, 11},     {"text_ul", 1, -1},
      {"text_uc", 2, -1}, {"text_ur", 3, -1},  {"text_ll", 4, -1},  {"text_lc", 5, -1},
      {"text_lr", 6, -1}, {"sum", 10, -1},     {"data", 7, -1},     {"grid", 9, -1},
      {"map", 8, -1},     {"bord", 11, -1},
  };
  // An unsigned first word clears slot 12 before anything is set: "data,map" clears it and then
  // turns on slots 7 and 8, while "+map,-text" changes only slot 8 and slots 0 and 11. "none"
  // clears slot 12 whatever its sign, and unknown words are skipped.
  std::vector<std::string> words = parse_string(std::string_view(v), ',');
  for (size_t i = 0; i < words.size(); ++i) {
    const char* w = words[i].c_str();
    int on = 1;
    if (*w == '+' || *w == '-') {
      on = *w == '+';
      ++w;
    } else if (i == 0) {
      FLAG_setplot(12, 0);
    }
    for (const Item& it : items) {
      if (stricmp(w, it.word) != 0) continue;
      if (strcmp(it.word, "none") == 0) {
        FLAG_setplot(12, 0);
      } else if (strcmp(it.word, "all") == 0) {
        FLAG_setplot(12, on);
      } else {
        FLAG_setplot(it.slot, on);
        if (it.slot2 >= 0) FLAG_setplot(it.slot2, on);
      }
      break;
    }
  }
}

void convert_plot_type(const char* v) {
  struct Item {
    const char* word;
    int code;
  };
  static const Item items[] = {
      {"raw", 0},    {"none", 99},   {"value", 17}, {"gvalue", 17}, {"cf", 15},    {"lcf", 16},
      {"ln", 12},    {"dln", 13},    {"ndln", 14},  {"vect", 21},   {"barb", 22},  {"strm", 23},
      {"stream", 23}, {"an", 54},    {"number", 54}, {"pm", 55},    {"skewt", 62}, {"ema", 63},
      {"teph", 64},  {"rteph", 65},  {"stuve", 61}, {"hodo", 69},
  };
  // Whole-word, case-insensitive match; the first match sets FLAG_PLOT_TYPE, synonyms such as
  // "strm" and "stream" share a code, and an unknown word leaves the flag as it was.
  for (const Item& it : items) {
    if (stricmp(v, it.word) == 0) {
      FLAG_set(FLAG_PLOT_TYPE, it.code);
      return;
    }
  }
}

// A loop window connected during start-up: its queue and our channel.
struct Window {
  // Queue id from MQ_open and the channel that MQ_connect handed out; both go with every MQ_put
  // and MQ_get to this window.
  int qid;
  int channel;
};

// Reads the window's messages on our channel until one with a non-zero code
// closes the answer, and returns that code. Value lines (code 0, not empty,
// not starting with "!" or a newline) go to `value` less their last
// character.
int read_answer(const Window& w, std::optional<std::string>* value) {
  for (;;) {
    std::string text;
    // MQ_get returns -1 on a receive failure, and its timeout handler may end the program when the
    // window stays silent.
    int code = MQ_get(w.qid, w.channel, text);
    if (code != 0) return code;
    if (value && !text.empty() && text[0] != '!' && text[0] != '\n')
      *value = text.substr(0, text.size() - 1);
  }
}

// Connects to loop window `number`, takes its value of every defined
// resource and sends it the local values it lacks. A window that stays
// connected is added to `windows` for the command-line options and "quit".
void connect_window(const std::string& number, const std::vector<RES_defobj>& table,
                    std::vector<Window>& windows) {
  char* end = nullptr;
  errno = 0;
  long n = strtol(number.c_str(), &end, 10);
  // The text after '#' must be a whole decimal int; anything else, such as "" or "3x", is treated
  // like a missing queue.
  bool valid = !number.empty() && *end == '\0' && errno == 0 && n >= INT_MIN && n <= INT_MAX;
  int qid = valid ? MQ_open(int(n)) : -1;
  // MQ_open gives -1 for a queue that does not exist and MQ_OPEN_FAILED for one it refuses. Only
  // the first is reported as not running; for the second, channel is set to -1, so the
  // unable-to-connect message is printed.
  if (qid == -1) {
    MESS_print(MESS_WARN, "RUVizoz window: %s not running or no message queue exists\n", number.c_str());
    return;
  }
  int channel = qid < 0 ? -1 : MQ_connect(qid);
  if (channel < 0) {
    MESS_print(MESS_WARN, "RUVizoz window: %s unable to connect\n", number.c_str());
    return;
  }
  Window w{qid, channel};
  // Every query goes out before any answer is read. The loop below then reads one answer per
  // queried entry in the same table order, so it depends on the window answering in the order
  // asked.
  for (const RES_defobj& e : table)
    if (!e.def.empty()) MQ_put(qid, channel, "query res %s", e.def.c_str());
  int sets = 0;
  for (size_t i = 0; i < table.size(); ++i) {
    const RES_defobj& e = table[i];
    if (e.def.empty()) continue;
    std::optional<std::string> value;
    // An answer code of -3 ends the exchange; the window is never added, so it gets no options and
    // no quit.
    if (read_answer(w, &value) == -3) {
      MESS_print(MESS_WARN, "RUVizoz not running!\n");
      return;
    }
    // A value the window holds overrides the local one. Otherwise a non-empty local value is sent
    // to the window, and each such set is counted so that its answer can be read below.
    if (value) {
      RES_new(int(i), e.def.c_str(), value->c_str(), e.cvt);
    } else if (const char* local = RES_get(e.def.c_str()); local && *local) {
      MQ_put(qid, channel, "set res %s %s", e.def.c_str(), local);
      ++sets;
    }
  }
  signal(SIGALRM, SIG_IGN);
  // One answer per set sent, read only after all the query answers, so the two kinds never mix.
  for (int k = 0; k < sets; ++k) read_answer(w, nullptr);
  // Only a window that came through every step gets the command-line options and the final quit.
  windows.push_back(w);
}

}  // namespace

// Empties the store, the program's table, its name and the saved command line, and resets the flag
// and defaults-reader modules, so the next RES_init starts as at program start.
void RES_reset() {
  ResState& s = st();
  s.list.clear();
  s.table.clear();
  s.prog.clear();
  s.have_prog = false;
  s.cmdline.clear();
  FLAG_reset(-9999);
  FLAG_resetplot(1);
  DEF_reset();
}

// Null strings become empty ones; an empty def marks an entry that decoding and window exchanges
// skip.
int RES_fill_obj(RES_defobj& entry, const char* def, const char* env, const char* cmd,
                 DEF_convert cvt, void* out, int* num) {
  entry.def = def ? def : "";
  entry.env = env ? env : "";
  entry.cmd = cmd ? cmd : "";
  entry.cvt = cvt;
  entry.out = out;
  entry.num = num;
  return 0;
}

// Copies the built-in's name, key, variable, converter and position. out and num stay null, and
// the value converters write nothing through a null out, so only the flag-setting converters act
// on such an entry. An unknown id leaves an entry with empty strings and prints the id.
int RES_enter(RES_defobj& entry, res_type id) {
  const BuiltIn* b = find_builtin(id);
  if (!b) {
    RES_fill_obj(entry, "", "", "", CV_none, nullptr, nullptr);
    MESS_print(MESS_PRINT, "%d\n", int(id));
    return -1;
  }
  RES_fill_obj(entry, b->name, b->env, b->key, b->cvt, nullptr, nullptr);
  entry.pos = b->pos;
  return 0;
}

// The table holds the keyed entries, then the positional ones, each list ending at RES_null (a
// null list adds nothing); an entry's store index is its place in this order. Always returns 1,
// and the zortz time zone is applied after decoding.
int RES_init(int argc, char** argv, const res_type* keyed, const res_type* positional) {
  ResState& s = st();
  FLAG_reset(-9999);
  s.table.clear();
  for (const res_type* p = keyed; p && *p != RES_null; ++p) {
    s.table.emplace_back();
    RES_enter(s.table.back(), *p);
  }
  for (const res_type* p = positional; p && *p != RES_null; ++p) {
    s.table.emplace_back();
    RES_enter(s.table.back(), *p);
  }
  RES_decode(argc > 0 ? argv[0] : "", "Zor", argc, argv, s.table);
  if (const char* tz = getenv("zortz")) DATE_set_TZ(tz);
  return 1;
}

// Keeps a copy of every argument, argv[0] included, replacing any earlier copy.
int RES_setCL(int argc, char** argv) {
  ResState& s = st();
  s.cmdline.clear();
  for (int i = 0; i < argc; ++i) s.cmdline.emplace_back(argv[i]);
  return 0;
}

// Sources are applied in a fixed order, each RES_new overwriting the value before: defaults files
// and windows in path order, then environment variables, then the command line, so a command-line
// option wins. cls is not used.
int RES_decode(const char* prog, const char* cls, int argc, char** argv,
               std::vector<RES_defobj>& table) {
  ResState& s = st();
  (void)cls;
  RES_setCL(argc, argv);
  s.prog = prog ? prog : "";
  s.have_prog = true;
  DEF_prog(s.prog.c_str());

  // zordefault gives the search path before any option is read; a -df option in the first scan
  // overwrites it.
  if (const char* def = getenv("zordefault")) RES_new(kFreeIndex, "default", def, CV_string);

  // First scan: the program title and the defaults search path.
  for (int i = 1; i < argc; ++i) {
    if (!is_option(argv[i])) continue;
    Option o = parse_option(argc, argv, i);
    if (!o.value) continue;
    if (is_name_key(o.key)) {
      RES_new(kFreeIndex, "name", o.value->c_str(), CV_string);
      DEF_name(o.value->c_str());
    } else if (is_default_key(o.key)) {
      RES_new(kFreeIndex, "default", o.value->c_str(), CV_string);
    }
  }

  // Defaults files along the search path.
  const char* path = RES_get("default");
  std::vector<std::string> entries = parse_string(std::string_view(path ? path : kDefaultPath), ':');
  // An empty entry list still gets one empty entry, so DEF_open is tried once with an empty name.
  if (entries.empty()) entries.emplace_back();
  DEF_clr_tag();
  std::vector<Window> windows;
  for (const std::string& entry : entries) {
    // "+name" entries go to DEF_tag and read no file; "#n" entries connect to loop window n
    // instead of reading a file.
    if (!entry.empty() && entry[0] == '+') {
      DEF_tag(entry.c_str() + 1);
      continue;
    }
    if (!entry.empty() && entry[0] == '#') {
      connect_window(entry.substr(1), table, windows);
      continue;
    }
    // An entry that DEF_open cannot open is skipped without a message.
    if (DEF_open(entry.c_str()) != 0) continue;
    std::string key, value;
    while (DEF_get(key, value) == 1) {
      bool matched = false;
      // DEF_cmp may match one key to several entries, and each of them is set; a key that matches
      // none is kept as a free resource under DEF_parse_name's form of it, if DEF_valid accepts
      // the key.
      for (size_t i = 0; i < table.size(); ++i) {
        if (table[i].def.empty() || !DEF_cmp(table[i].def.c_str(), key.c_str())) continue;
        RES_new(int(i), table[i].def.c_str(), value.c_str(), table[i].cvt);
        // 0x80000000 is one bit of the MESS_DEBUG group, so this trace appears only when debug
        // messages are on.
        MESS_print(0x80000000u, "RESRC: %s=%s\n", table[i].def.c_str(), value.c_str());
        matched = true;
      }
      if (!matched && DEF_valid(key.c_str()))
        RES_new(kFreeIndex, DEF_parse_name(key.c_str()).c_str(), value.c_str(), CV_string);
    }
    DEF_close();
  }

  // Environment variables.
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i].def.empty()) continue;
    std::string value;
    // DEF_env decides from the entry's name and variable whether there is a value; a value found
    // here overwrites what the files or windows gave.
    if (DEF_env(table[i].def.c_str(), table[i].env.c_str(), value))
      RES_new(int(i), table[i].def.c_str(), value.c_str(), table[i].cvt);
  }

  // Second scan: options and positional arguments.
  int position = 0;
  // The first argument for the collecting entry replaces any earlier value from a file or the
  // environment; later ones are appended with newlines, so "a b c" gives "a\nb\nc".
  bool first_multi = true;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (strcmp(arg, "--") == 0) continue;
    if (!is_option(arg)) {
      ++position;
      int target = -1;
      // Markers 1 to 9 name one position; 10 is the entry that takes every
      // argument, so the tenth argument is appended like the others.
      for (size_t k = 0; k < table.size() && target < 0; ++k)
        if (table[k].cmd.empty() && table[k].pos == position && position < 10) target = int(k);
      bool multi = false;
      for (size_t k = 0; k < table.size() && target < 0; ++k) {
        if (table[k].cmd.empty() && table[k].pos == 10) {
          target = int(k);
          multi = true;
        }
      }
      // An argument that no entry takes is dropped without a message.
      if (target < 0) continue;
      const RES_defobj& e = table[size_t(target)];
      if (multi && !first_multi) {
        RES_append(target, e.def.c_str(), arg, e.cvt);
      } else {
        RES_new(target, e.def.c_str(), arg, e.cvt);
        if (multi) first_multi = false;
      }
      continue;
    }
    int start = i;
    Option o = parse_option(argc, argv, i);
    // Name and default options that have a value were handled in the first scan; without a value
    // they go on to the table lookup below.
    if (o.value && (is_name_key(o.key) || is_default_key(o.key))) continue;
    int idx = find_entry_for_option(table, o.key);
    std::string name = o.key;
    if (idx < 0) {
      // An option that matches no entry is still stored under its own key, so RES_get can read
      // options the program never declared.
      RES_new(kFreeIndex, o.key.c_str(), o.value ? o.value->c_str() : nullptr, CV_string);
    } else {
      const RES_defobj& e = table[size_t(idx)];
      // Switch-like entries never take the next argument: "-ic file" sets icon with no value (true
      // through CV_bool). Moving i back to start lets "file" be read next as a positional
      // argument.
      if (o.value_from_next && (e.cvt == CV_bool || e.cvt == CV_batch || e.cvt == CV_help)) {
        o.value.reset();
        i = start;  // the following argument is read again on its own
      }
      RES_new(idx, e.def.c_str(), o.value ? o.value->c_str() : nullptr, e.cvt);
      name = e.def;
    }
    // Each option is sent to every connected window under the entry's full name, and one answer is
    // awaited per message so answers never pile up on the channel.
    for (const Window& w : windows) {
      MQ_put(w.qid, w.channel, "set res %s %s", name.c_str(), o.value ? o.value->c_str() : "");
      read_answer(w, nullptr);
    }
  }
  // quit ends the session on each window, and its answer is awaited before conversion starts.
  for (const Window& w : windows) {
    MQ_put(w.qid, w.channel, "quit");
    read_answer(w, nullptr);
  }

  // Final conversion of every defined resource.
  for (const Resource& r : s.list) {
    // Free resources and indices outside this table are skipped; conversions run in the order the
    // resources were first defined, not in table order.
    if (r.index < 0 || size_t(r.index) >= table.size()) continue;
    const RES_defobj& e = table[size_t(r.index)];
    // A collecting entry is split on newlines into the caller's vector, and the count goes to num;
    // a resource without data leaves both as they were.
    if (e.cvt == CV_strings) {
      if (e.out && r.data) {
        auto* out = static_cast<std::vector<std::string>*>(e.out);
        *out = parse_string(std::string_view(*r.data), '\n');
        if (e.num) *e.num = int(out->size());
      }
      continue;
    }
    // A resource defined without a value is converted with a null value, which only the batch,
    // help and bool converters act on.
    RES_conv_data(r.data ? r.data->c_str() : nullptr, e.out, e.cvt);
  }
  return 0;
}

// Redefining keeps the resource's list position but replaces its data, converter and index, so a
// later free definition of the same name (kFreeIndex) takes it out of the final conversion. A null
// value clears the data instead of keeping the old one.
int RES_new(int index, const char* name, const char* value, DEF_convert cvt) {
  if (!name) return -1;
  Resource* r = find(name);
  if (!r) {
    st().list.push_back({index, name, std::nullopt, cvt});
    r = &st().list.back();
  }
  if (value) r->data = value;
  else r->data.reset();
  r->cvt = cvt;
  r->index = index;
  return 0;
}

// Joins with '\n', the delimiter used by the CV_strings split and by RES_getvals. Appending null
// to an existing resource changes nothing, and the index and converter stay those of the first
// definition.
int RES_append(int index, const char* name, const char* value, DEF_convert cvt) {
  Resource* r = find(name);
  if (!r) return RES_new(index, name, value, cvt);
  if (!value) return 0;
  if (r->data) *r->data += std::string("\n") + value;
  else r->data = value;
  return 0;
}

// Stored under no table entry, so RES_decode never converts it; callers read it with RES_get or
// RES_getval.
int RES_put(const char* name, const char* value) { return RES_new(kFreeIndex, name, value, CV_string); }

// Returns nullptr when the name was never defined and "" when it was defined without a value. The
// pointer lies inside the stored string, so any later change to the store (RES_new, RES_append,
// RES_reset) may leave it dangling.
const char* RES_get(const char* name) {
  const Resource* r = find(name);
  if (!r) return nullptr;
  return r->data ? r->data->c_str() : "";
}

// Returns 0 when the name is unknown or out is null, otherwise the converter's result: 0 for a
// resource without a value under a converter that needs one, else 1.
int RES_getval(const char* name, void* out, DEF_convert cvt) {
  const Resource* r = find(name);
  if (!r || !out) return 0;
  return RES_conv_data(r->data ? r->data->c_str() : nullptr, out, cvt);
}

int RES_getflag(const char* name) {
  // on starts at 1, so a defined flag counts as set unless its value is false, off or no: an
  // undefined name gives 0, a bare "-ic" gives 1, and "maybe" gives 1.
  int on = 1;
  return RES_getval(name, &on, CV_bool) && on ? 1 : 0;
}

int RES_getvals(const char* name, std::vector<std::string>& values) {
  values.clear();
  const Resource* r = find(name);
  if (!r || !r->data) return 0;
  // Collected lists split on '\n' and all others on ',': a filename list "a\nb" gives two names,
  // and a map_file value "x,y" also gives two. An undefined or value-less resource gives 0 and an
  // empty vector.
  char delim = r->cvt == CV_strings ? '\n' : ',';
  parse_string(r->data->c_str(), delim, values);
  return int(values.size());
}

int RES_conv_data(const char* value, void* out, DEF_convert cvt) {
  // The first switch holds the converters that act without a value; every other converter returns
  // 0 for a null value and 1 otherwise, whether or not the text could be used.
  switch (cvt) {
    case CV_batch:
      FLAG_set(FLAG_BATCH, 1);
      // 255 is the union of the print, error and warn masks (0xf | 0x30 | 0xc0); it is passed only
      // when MESS_check_set reports 0.
      if (MESS_check_set() == 0) MESS_set(0, 255);
      return 1;
    case CV_help:
      FLAG_set(FLAG_HELP, 1);
      return 1;
    case CV_bool:
      if (out) {
        int* o = static_cast<int*>(out);
        // A missing or empty value, or true/on/yes, sets 1; false/off/no sets 0; any other word
        // leaves the variable as it was.
        if (!value || stricmp(value, "true") == 0 || stricmp(value, "on") == 0 ||
            stricmp(value, "yes") == 0 || !*value)
          *o = 1;
        else if (stricmp(value, "false") == 0 || stricmp(value, "off") == 0 || stricmp(value, "no") == 0)
          *o = 0;
      }
      return 1;
    default:
      break;
  }
  if (!value) return 0;
  switch (cvt) {
    case CV_mess:
      MESS_set_str(value);
      break;
    case CV_hour:
      convert_hour(value);
      break;
    case CV_file_param:
      // use/reuse give 3, over/calc/recalc give 1 and app gives 2; any other word leaves
      // FLAG_FILE_PARAM unchanged.
      if (stricmp(value, "use") == 0 || stricmp(value, "reuse") == 0) FLAG_set(FLAG_FILE_PARAM, 3);
      else if (stricmp(value, "over") == 0 || stricmp(value, "calc") == 0 || stricmp(value, "recalc") == 0)
        FLAG_set(FLAG_FILE_PARAM, 1);
      else if (stricmp(value, "app") == 0) FLAG_set(FLAG_FILE_PARAM, 2);
      break;
    case CV_plot_type:
      convert_plot_type(value);
      break;
    case CV_draw:
      convert_draw(value);
      break;
    case CV_device: {
      const char* comma = strchr(value, ',');
      std::string first = comma ? std::string(value, comma) : std::string(value);
      // The device letter comes from the text before any comma: "g,pic.png" sets FLAG_DEVICE to
      // RES_set_device("g") and out to "pic.png", and an empty value sets 1.
      FLAG_set(FLAG_DEVICE, *value ? RES_set_device(first.c_str()) : 1);
      // The connection (file, command, window) is everything after the first
      // comma, so names holding commas or of any length survive whole.
      if (comma && out) *static_cast<std::string*>(out) = comma + 1;
      break;
    }
    case CV_int:
      // Only text that starts with a digit or a sign is converted: "0x1F" is read as hex (31),
      // "+12" as 12, and anything else leaves out unchanged.
      if (out && (isdigit(static_cast<unsigned char>(value[0])) || value[0] == '+' || value[0] == '-')) {
        if (value[0] && (value[1] == 'x' || value[1] == 'X'))
          *static_cast<int*>(out) = int(strtol(value + 2, nullptr, 16));
        else
          *static_cast<int*>(out) = atoi(value);
      }
      break;
    case CV_short:
      // short and long accept no sign, so "-3" leaves the variable unchanged.
      if (out && isdigit(static_cast<unsigned char>(value[0]))) *static_cast<short*>(out) = short(atoi(value));
      break;
    case CV_long:
      if (out && isdigit(static_cast<unsigned char>(value[0]))) *static_cast<long*>(out) = atol(value);
      break;
    case CV_float:
      if (out) *static_cast<float*>(out) = float(atof(value));
      break;
    case CV_color:
      if (out) *static_cast<int64_t*>(out) = atoll(value);
      break;
    case CV_string:
      // Stores the pointer it was given, so the variable lives only as long as the text passed in.
      if (out) *static_cast<const char**>(out) = value;
      break;
    case CV_strcpy:
      if (out) *static_cast<std::string*>(out) = value;
      break;
    case CV_path:
      if (out) {
        // "none" gives an empty path; any other value gets a trailing '/', so "data" becomes
        // "data/" and "data/" stays as it is.
        std::string p = stricmp(value, "none") == 0 ? std::string() : std::string(value);
        if (!p.empty() && p.back() != '/') p += '/';
        *static_cast<std::string*>(out) = p;
      }
      break;
    default:
      break;
  }
  return 1;
}

int RES_list() {
  for (const Resource& r : st().list) {
    // Level 8 lies in the MESS_PRINT group; a resource without a value prints its name and a
    // colon.
    if (r.data) MESS_print(8, "%s: %s\n", r.name.c_str(), r.data->c_str());
    else MESS_print(8, "%s:\n", r.name.c_str());
  }
  return 0;
}

int RES_set_device(const char* string) {
  // Chosen by the first letter in either case; a null, empty or unknown string gives 1, the same
  // as an empty device value.
  switch (string ? string[0] : '\0') {
    case 'P':
    case 'p':
      return 4;
    case 'H':
    case 'h':
    case 'Q':
    case 'q':
      return 5;
    case 'M':
    case 'm':
      return 3;
    case 'W':
    case 'w':
      return 6;
    case 'G':
    case 'g':
      return 7;
    default:
      return 1;
  }
}

// Null until RES_decode has run, even when the program name it stored is empty.
const char* RES_get_prog() { return st().have_prog ? st().prog.c_str() : nullptr; }

// Returns the text after the last '/', so "bin/prog" gives "prog"; it is empty before decoding.
std::string RES_get_progname() {
  const std::string& p = st().prog;
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

// Unknown ids print nothing and return -1. Domain and region entries print the option on a line of
// its own and the description indented beneath it, because their option text is too long for the
// ten-column layout.
int RES_help_item(res_type id) {
  const BuiltIn* b = find_builtin(id);
  if (!b) return -1;
  const char* indent15 = "               ";
  switch (b->extra) {
    case HELP_NONE:
      print_help_line(b->help_opt, b->help_desc);
      break;
    case HELP_MESSAGE:
      print_help_line(b->help_opt, b->help_desc);
      MESS_print(MESS_PRINT, "%snone,print,error,warn,mess,out1,*out2,out3,out4,debug\n", indent15);
      break;
    case HELP_INPUT:
      print_help_line(b->help_opt, b->help_desc);
      MESS_print(MESS_PRINT, "%sarea,img,awip,awipz,unisat,tiff,lrit,hrit,abi\n", indent15);
      break;
    case HELP_DOMAIN:
    case HELP_REGION:
      MESS_print(MESS_PRINT, " %s\n", b->help_opt);
      MESS_print(MESS_PRINT, "             %s\n", b->help_desc);
      for (const char* line : kDomainLines) MESS_print(MESS_PRINT, "%s%s\n", indent15, line);
      if (b->extra == HELP_REGION) MESS_print(MESS_PRINT, "%sus,ne,at,se,mw,sp,nw,sw,var\n", indent15);
      break;
  }
  return 0;
}

// -df and -na are printed first for every program, because RES_decode handles them itself rather
// than through a table entry.
int RES_help_print(const char* prog, const res_type* keyed, const res_type* positional) {
  MESS_print(MESS_PRINT, "%s syntax (version:%s)\n", prog, ZOR_version());
  MESS_print(MESS_PRINT, "   %s [options...]\n", prog);
  MESS_print(MESS_PRINT, "Keyed options...\n");
  print_help_line("-df file", "Resource/defaults file name");
  print_help_line("-na name", "Program name");
  for (const res_type* p = keyed; p && *p != RES_null; ++p) RES_help_item(*p);
  MESS_print(MESS_PRINT, "Positional options...\n");
  for (const res_type* p = positional; p && *p != RES_null; ++p) RES_help_item(*p);
  return 0;
}
