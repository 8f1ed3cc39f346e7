// Resource system: every setting is a named string built once at start-up
// from defaults files, the loop window, the environment and the command line.
#pragma once

#include <string>
#include <vector>

enum res_type {
  RES_null = 0,
  RES_help, RES_batch, RES_message, RES_file_path, RES_data_path, RES_con_path,
  RES_grid_path, RES_raw_path, RES_image_path, RES_watch_path, RES_text_path,
  RES_model_path, RES_city_file, RES_map_file, RES_inputg, RES_output,
  RES_name_conv, RES_in_file, RES_out_file, RES_file_param, RES_current,
  RES_hour, RES_num_hour, RES_plot_domain, RES_grid_domain, RES_region,
  RES_stat_prior, RES_plot_type, RES_plot_scale, RES_plot_format,
  RES_plot_param, RES_draw, RES_label, RES_con_interval, RES_con_base,
  RES_font_list, RES_color_table, RES_color_text, RES_color_data,
  RES_color_map, RES_color_grid, RES_color_line, RES_color_fill, RES_device,
  RES_title, RES_icon, RES_background, RES_geometry, RES_filenames,
  // Built-in identifiers this program does not ask for.
  RES_ingestor, RES_in_files, RES_input, RES_bull_file, RES_log_file,
  RES_decode_hour, RES_model, RES_grid_type, RES_grid_num, RES_identifier,
  RES_product, RES_forecast, RES_state, RES_time, RES_level, RES_variable,
  RES_object_param, RES_parameter, RES_table, RES_color_cmap, RES_color_cont,
  RES_color_label, RES_color_clabel, RES_color_front, RES_color_watch,
  RES_color_wind, RES_color_cloud, RES_color_wx, RES_color_pop,
  RES_color_sound, RES_color_therm, RES_color_thrmtxt, RES_color_hodo,
  RES_color_hodtxt, RES_window_num, RES_command, RES_commands, RES_filename,
  RES_values,
  RES_sat_path = 114,
  RES_threads = 115,
};

enum DEF_convert {
  CV_none = 0, CV_bool, CV_int, CV_short, CV_long, CV_float, CV_string,
  CV_strcpy, CV_path, CV_mess, CV_draw, CV_current, CV_hour, CV_region,
  CV_name, CV_ingestor, CV_file_param, CV_device, CV_plot_type, CV_color,
  CV_domain, CV_strings, CV_batch, CV_help,
};
// Resources marked CV_region and CV_domain keep their domain text as given:
// the caller decodes it (DOM_decode); RES_conv_data leaves them alone.

// One definition entry. `cmd` is the option key; `pos` is the position
// marker of a positional entry (1-9 the n-th argument, 10 every argument).
struct RES_defobj {
  std::string def;
  std::string env;
  std::string cmd;
  int pos = 0;
  DEF_convert cvt = CV_none;
  void* out = nullptr;
  int* num = nullptr;
};

int RES_init(int argc, char** argv, const res_type* keyed, const res_type* positional);
int RES_enter(RES_defobj& entry, res_type id);
int RES_fill_obj(RES_defobj& entry, const char* def, const char* env, const char* cmd,
                 DEF_convert cvt, void* out, int* num);
int RES_decode(const char* prog, const char* cls, int argc, char** argv,
               std::vector<RES_defobj>& table);
int RES_new(int index, const char* name, const char* value, DEF_convert cvt);
int RES_append(int index, const char* name, const char* value, DEF_convert cvt);
int RES_put(const char* name, const char* value);
// The value of a resource; "" when it exists without value; null when absent.
const char* RES_get(const char* name);
int RES_getval(const char* name, void* out, DEF_convert cvt);
// A flag resource: 1 when it is set bare ("-ic") or with any value but
// "off", "false" or "no"; 0 when it is absent or switched off.
int RES_getflag(const char* name);
// Splits the value at "\n" (CV_strings resources) or ","; returns the count.
int RES_getvals(const char* name, std::vector<std::string>& values);
int RES_conv_data(const char* value, void* out, DEF_convert cvt);
int RES_list();
int RES_set_device(const char* string);
const char* RES_get_prog();
std::string RES_get_progname();
int RES_setCL(int argc, char** argv);
int RES_help_print(const char* prog, const res_type* keyed, const res_type* positional);
int RES_help_item(res_type id);

// Clears the resource list, the definition table and the flags (tests).
void RES_reset();
