#include "driver/sat_tool.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/date.h"
#include "base/files.h"
#include "base/flag.h"
#include "base/mess.h"
#include "base/resrc.h"
#include "base/string.h"
#include "base/system.h"

// The program's resources: keyed ones in the order help prints them, then
// the positional file names.
const res_type SAT_keyed[] = {
    RES_help,        RES_batch,        RES_message,     RES_file_path,  RES_data_path,
    RES_con_path,    RES_grid_path,    RES_raw_path,    RES_image_path, RES_watch_path,
    RES_text_path,   RES_model_path,   RES_sat_path,    RES_city_file,  RES_map_file,
    RES_inputg,      RES_output,       RES_name_conv,   RES_in_file,    RES_out_file,
    RES_file_param,  RES_current,      RES_hour,        RES_num_hour,   RES_plot_domain,
    RES_grid_domain, RES_region,       RES_stat_prior,  RES_plot_type,  RES_plot_scale,
    RES_plot_format, RES_plot_param,   RES_draw,        RES_label,      RES_con_interval,
    RES_con_base,    RES_font_list,    RES_color_table, RES_color_text, RES_color_data,
    RES_color_map,   RES_color_grid,   RES_color_line,  RES_color_fill, RES_device,
    RES_title,       RES_icon,         RES_background,  RES_geometry,   RES_null,
};
const res_type SAT_positional[] = {RES_filenames, RES_null};

namespace {

// Driver state for the one run of the process.
struct DriverState {
  Date file_date;
  Date base_date;
  long long fsecs = 0;
  char filename[160] = "";
  Domain tmp_domain;
  Domain plot_domain;
  int imager_source = 0;
  int imager_type = 0;
};

DriverState g;

struct WordType {
  const char* word;
  int type;
  const char* conv;  // null keeps the current convention
};

}  // namespace

int SAT_set_date(const Date* date) {
  if (date) g.base_date = *date;
  else FILE_get_date(&g.base_date);
  return 0;
}

int SAT_in_file() {
  FILE_set_name("sat_vis");
  FLAG_set(FLAG_INPUT, 51);

  static const WordType input_words[] = {
      {"area", 51, nullptr}, {"img", 50, "sat_img"}, {"awipz", 54, nullptr}, {"awip", 53, nullptr},
      {"unisat", 55, nullptr}, {"tiff", 59, nullptr}, {"lrit", 60, nullptr},
  };
  std::vector<std::string> words;
  RES_getvals("input", words);
  for (const std::string& w : words) {
    for (const WordType& it : input_words) {
      if (stricmp(w.c_str(), it.word) != 0) continue;
      FLAG_set(FLAG_INPUT, it.type);
      if (it.conv) FILE_set_name(it.conv);
      break;
    }
  }

  // in_file words: plain conventions, or a reader prefix whose convention
  // follows after the fifth character.
  static const WordType prefixed[] = {
      {"awipz", 54, nullptr}, {"awip", 53, nullptr}, {"unis", 55, nullptr},
      {"tiff", 59, nullptr},  {"lrit", 60, nullptr},
  };
  RES_getvals("in_file", words);
  for (const std::string& w : words) {
    const char* s = w.c_str();
    if (stricmp(s, "area") == 0) {
      FLAG_set(FLAG_INPUT, 51);
    } else if (stricmp(s, "vis") == 0) {
      FILE_set_name("sat_vis");
    } else if (stricmp(s, "ir") == 0) {
      FILE_set_name("sat_ir");
    } else if (stricmp(s, "wv") == 0) {
      FILE_set_name("sat_wv");
    } else if (stricmp(s, "img") == 0) {
      FILE_set_name("sat_img");
    } else {
      bool done = false;
      for (const WordType& it : prefixed) {
        if (strnicmp(s, it.word, int(strlen(it.word))) != 0) continue;
        FLAG_set(FLAG_INPUT, it.type);
        if (w.size() > 5) FILE_set_name(s + 5);
        done = true;
        break;
      }
      if (!done) FILE_set_name(s);
    }
  }
  return 0;
}

int SAT_out_file() { return 0; }

int SAT_plot_param() { return 0; }

int SAT_read_file(const char* filename, IMG_report* image) {
  (void)image;
  switch (FLAG_get(FLAG_INPUT)) {
    default:
      MESS_print(MESS_WARN, "SAT_read_file: Unable to read image file\n");
      (void)filename;
      return 0;
  }
}

int SAT_plot_frame() { return 0; }

int SAT_plot(Domain* domain) {
  g.tmp_domain = *domain;
  SAT_plot_param();
  FILE_first(&g.base_date);
  int frame = 0;
  while (FILE_get_next(g.filename)) {
    FILE_get_date(&g.file_date);
    if (!SAT_read_file(g.filename, nullptr)) {
      if (FILE_get_num_file() == 0) ZOR_exit(10);
      continue;
    }
    SAT_plot_frame();
    ++frame;
  }
  return 0;
}

int SAT_plot_nextfile() { return 0; }

int SAT_callback(int, char*, float, float) { return 0; }
