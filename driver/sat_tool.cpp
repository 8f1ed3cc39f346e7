#include "driver/sat_tool.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "base/date.h"
#include "base/files.h"
#include "base/flag.h"
#include "base/mess.h"
#include "base/resrc.h"
#include "base/string.h"
#include "base/system.h"
#include "display/sat_color.h"
#include "display/sat_image.h"
#include "display/sat_rgb.h"
#include "geo/region.h"
#include "gks/colors.h"
#include "imgfile/geotiff.h"
#include "gks/gks.h"
#include "gks/gks_img.h"
#include "gks/gks_loop.h"
#include "image/img_tool.h"
#include "plot/map.h"
#include "plot/plt_labl.h"
#include "plot/plt_tool.h"
#include "sat/abi.h"
#include "sat/hrit.h"
#include "sat/sat_read.h"
#include "sat/sat_readers.h"
#include "sat/sat_tran.h"
#include "sat/tiff.h"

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
    RES_title,       RES_icon,         RES_background,  RES_geometry,   RES_threads,
    RES_null,
};
const res_type SAT_positional[] = {RES_filenames, RES_null};

namespace {

// Driver state for the one run of the process.
struct DriverState {
  Date file_date;
  Date base_date;
  int64_t fsecs = 0;
  char filename[160] = "";
  Domain tmp_domain;
  Domain plot_domain;
  // An input type chosen by "input" or "in_file"; otherwise each file's
  // format is found from its content.
  bool input_given = false;
  IMG_report image;
  bool plot_started = false;
  bool first_pass = false;
  // Name convention of the GeoTIFF of each remapped image ("geotiff=NAME").
  std::string geotiff;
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
  g.input_given = false;
  auto choose = [](int type) {
    FLAG_set(FLAG_INPUT, type);
    g.input_given = true;
  };

  std::vector<std::string> words;
  RES_getvals("input", words);
  for (const std::string& w : words) {
    const SAT_input_word* it = SAT_input_word_of(w.c_str());
    if (!it) continue;
    choose(it->type);
    if (it->conv) FILE_set_name(it->conv);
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
      choose(51);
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
      // "abi" alone, or "abi_" and a convention.
      if (strnicmp(s, "abi", 3) == 0 && (w.size() == 3 || s[3] == '_' || s[3] == ':')) {
        choose(SAT_ABI_SOURCE);
        FILE_set_name(w.size() > 4 ? s + 4 : "sat_abi");
        done = true;
      }
      for (const WordType& it : prefixed) {
        if (done) break;
        if (strnicmp(s, it.word, int(strlen(it.word))) != 0) continue;
        choose(it.type);
        if (w.size() > 5) FILE_set_name(s + 5);
        done = true;
        break;
      }
      if (!done) FILE_set_name(s);
    }
  }
  return 0;
}

namespace {

// True when out_file asks for a native image file (which SAT_out_file then
// sets up).
bool native_output_asked() {
  std::vector<std::string> words;
  RES_getvals("out_file", words);
  for (const std::string& w : words) {
    if (stricmp(w.c_str(), "none") != 0 && strnicmp(w.c_str(), "gif", 3) != 0) return true;
  }
  return false;
}

}  // namespace

int SAT_out_file() {
  int type = 0;
  std::vector<std::string> words;
  RES_getvals("out_file", words);
  for (const std::string& w : words) {
    const char* s = w.c_str();
    if (stricmp(s, "none") == 0 || strnicmp(s, "gif", 3) == 0) continue;
    if (strnicmp(s, "imgz", 4) == 0) {
      type = 2;
      FILE_set_name(w.size() > 4 ? s + 5 : "sat_img");
    } else if (strnicmp(s, "img", 3) == 0) {
      type = 1;
      FILE_set_name(w.size() > 3 ? s + 4 : "sat_img");
    } else {
      type = 1;
      FILE_set_name(s);
    }
  }
  return type;
}

namespace {

// The value of a plot-parameter word: the text after the keyword and one
// separator character, or null when the word carries none.
const char* word_value(const std::string& word, size_t keylen) {
  return word.size() > keylen + 1 ? word.c_str() + keylen + 1 : nullptr;
}

bool starts_with(const std::string& word, const char* key) {
  return strnicmp(word.c_str(), key, int(strlen(key))) == 0;
}

}  // namespace

int SAT_plot_param() {
  SAT_settings& p = SAT_param();
  std::vector<std::string> words;
  RES_getvals("plot_param", words);
  for (const std::string& w : words) {
    const char* v = nullptr;
    if (starts_with(w, "remap")) {
      if (w.size() < 6) p.remap_inc = 20;
      else if ((v = word_value(w, 5))) p.remap_inc = atoi(v);
    } else if (starts_with(w, "tran_sat")) {
      SAT_set_tran_sat(1);
      SAT_set_tran_zor_requested(0);
    } else if (starts_with(w, "tran_zor")) {
      SAT_set_tran_sat(0);
      SAT_set_tran_zor_requested(1);
    } else if (starts_with(w, "no_pixav")) {
      p.pix_ave = 0;
    } else if (starts_with(w, "zoom")) {
      if ((v = word_value(w, 4))) p.zoom = float(atof(v));
    } else if (starts_with(w, "fill")) {
      if ((v = word_value(w, 4))) p.fill = ATTR_parse_fill_pat(v);
    } else if (starts_with(w, "over")) {
      p.over = 1;
    } else if (starts_with(w, "bar")) {
      p.bar = 1;
    } else if (starts_with(w, "irb")) {
      p.bar = 2;
    } else if (starts_with(w, "pixoff")) {
      if ((v = word_value(w, 6))) p.pix_off = atoi(v);
    } else if (starts_with(w, "minlon")) {
      if ((v = word_value(w, 6))) p.min_lon = float(atof(v));
    } else if (starts_with(w, "maxlon")) {
      if ((v = word_value(w, 6))) p.max_lon = float(atof(v));
    } else if (starts_with(w, "shift")) {
      if ((v = word_value(w, 5))) SAT_set_bit_shift(atoi(v));
    } else if (starts_with(w, "segment")) {
      HRIT_set_one_segment(1);
    } else if (starts_with(w, "channel")) {
      if ((v = word_value(w, 7))) SAT_set_abi_channel(atoi(v));
    } else if (starts_with(w, "rgb")) {
      RGB_param().day = (v = word_value(w, 3)) ? v : "";
    } else if (starts_with(w, "night")) {
      RGB_param().night = (v = word_value(w, 5)) ? v : "";
    } else if (starts_with(w, "twilight")) {
      float lo, hi;
      if ((v = word_value(w, 8)) && sscanf(v, "%f:%f", &lo, &hi) == 2 && lo < hi) {
        RGB_param().twilight_lo = lo;
        RGB_param().twilight_hi = hi;
      } else {
        MESS_print(MESS_WARN, "SAT_plot_param: %s: give the solar zenith range as twilight=LO:HI\n", w.c_str());
      }
    } else if (starts_with(w, "geotiff")) {
      g.geotiff = (v = word_value(w, 7)) ? v : "sat_%y%m%d_%H%M.tif";
    } else if (starts_with(w, "range")) {
      // The display stretch of wide and floating TIFF samples.
      double low = 0.0, high = 0.0;
      if ((v = word_value(w, 5)) && sscanf(v, "%lf:%lf", &low, &high) == 2 && low < high)
        SAT_set_tiff_range(low, high);
      else
        MESS_print(MESS_WARN, "SAT_plot_param: range needs LOW:HIGH with LOW below HIGH: %s\n", w.c_str());
    } else if (stricmp(w.c_str(), "refresh") == 0) {
      p.refresh = 1;
    } else if (starts_with(w, "refresh") && w.size() > 8 && (w[7] == '=' || w[7] == ':')) {
      // "refresh=SECONDS": the newest file is looked for that often.
      const int n = atoi(w.c_str() + 8);
      p.refresh = 1;
      p.refresh_seconds = n > 0 ? n : 60;
    } else if (starts_with(w, "cutoff")) {
      int vals[4];
      int k = (v = word_value(w, 6)) ? sscanf(v, "%d:%d:%d:%d", &vals[0], &vals[1], &vals[2], &vals[3]) : 0;
      // Applied only when a value could be read, so the list end never
      // lands before the array.
      if (k >= 1) {
        p.cutbase = vals[0];
        for (int i = 1; i < k; ++i) p.cutoff[i] = vals[i];
        p.numcut = k - 1;
        p.cutoff[0] = 0;
        p.cutoff[k] = 256;
      }
    }
  }
  return 0;
}

namespace {

// The domain the image will be remapped onto, sized as the plot's image
// area; false when the plot shows no map.
bool plot_area(Domain* plot) {
  *plot = g.tmp_domain;
  if (plot->proj < 1 || plot->proj > 9) return false;
  SAT_domain_image(plot);
  return true;
}

// The format that reads `filename`: the input type's when one was given
// (unless the file plainly is of another format), else the first whose
// test accepts the file. Null after one message.
const SAT_reader* choose_reader(const char* filename, const std::string& path) {
  const SAT_reader* given = g.input_given ? SAT_reader_of_type(FLAG_get(FLAG_INPUT)) : nullptr;
  // Standard input and a command's output cannot be looked at twice: they
  // are read as the input type says (AREA by default).
  if (FILE_is_stdio(filename) || filename[0] == '|') return given ? given : SAT_reader_of_type(51);
  std::vector<uint8_t> head;
  if (SAT_probe_load(FILE_add_user_path(path.c_str()).c_str(), head) != 0) {
    MESS_print(MESS_ERROR, "SAT_read_file: Unable to open file:%s\n", path.c_str());
    return nullptr;
  }
  const SAT_probe probe{path.c_str(), head.data(), head.size()};
  const SAT_reader* found = SAT_identify(probe);
  if (!given) {
    if (!found)
      MESS_print(MESS_ERROR, "SAT_read_file: %s: not an image file of a known format\n", path.c_str());
    return found;
  }
  // A file that fits no format goes to the given reader, which says what
  // is wrong with it; so does one that fits the given format as well.
  if (!found || found == given || given->identify(probe)) return given;
  if (!found->reads()) return found;  // refused with its own message
  MESS_print(MESS_ERROR, "SAT_read_file: %s looks like %s; read it with -input %s or without -input\n",
             path.c_str(), found->a_file, found->word());
  return nullptr;
}

}  // namespace

int SAT_read_file(const char* filename, IMG_report* image) {
  // A name found through a convention with wildcards is shown as found.
  const std::string path = FILE_resolve_pattern(filename);
  const SAT_reader* reader = choose_reader(filename, path);
  if (!reader) return 0;
  MESS_print(MESS_MESS, "Reading image file: %s\n", path.c_str());
  // The values behind the last image are those of this file or none.
  SAT_abi_clear();
  SAT_hrit_clear();
  SAT_tiff_clear();
  SAT_read_settings settings;
  settings.plot_area = plot_area;
  if (RGB_active()) {
    // A colour composite: the channels of the file's scan.
    if (reader != SAT_reader_of_type(SAT_ABI_SOURCE) && reader != SAT_reader_of_type(60)) {
      MESS_print(MESS_ERROR,
                 "SAT_read_file: %s: colour composites are made from ABI files and HRIT/LRIT segments; this is "
                 "%s\n",
                 path.c_str(), reader->a_file);
      return 0;
    }
    SAT_set_tran_sat(0);
    Domain plot;
    const bool map = plot_area(&plot);
    if (RGB_read(filename, image, map ? &plot : nullptr) != 0) return 0;
  } else if (reader->read(filename, image, settings) != 0) {
    return 0;
  }
  PLT_label_up_left(image->info);
  PLT_label_up_right(image->datim);
  SAT_set_imager(image->source, image->type);
  return 1;
}

namespace {

// The remapped image in its enhancement colours, without overlays, as a
// GeoTIFF named by the "geotiff" convention for the image's date.
void write_geotiff(const IMG_report* image) {
  FILE_save_name_conv();
  FILE_set_name(g.geotiff.c_str());
  Date when = g.file_date.year == -9999 && image->date.year != -9999 ? image->date : g.file_date;
  char name[FILE_NAME_SIZE] = "";
  FILE_set_date(&when, name);
  FILE_restore_name_conv();
  std::vector<uint8_t> palette(256 * 3, 0);
  for (int i = 0; i < std::min(image->num_colors, 256); ++i) {
    const IMG_color& c = image->colors[size_t(i)];
    palette[size_t(3 * i)] = uint8_t(std::clamp(c.r, 0.0f, 1.0f) * 255.0f);
    palette[size_t(3 * i + 1)] = uint8_t(std::clamp(c.g, 0.0f, 1.0f) * 255.0f);
    palette[size_t(3 * i + 2)] = uint8_t(std::clamp(c.b, 0.0f, 1.0f) * 255.0f);
  }
  std::vector<uint8_t> index(size_t(image->width) * size_t(std::max(image->height, 0)));
  for (int r = 0; r < image->height; ++r)
    for (int c = 0; c < image->width; ++c) {
      const size_t at = size_t(r) * size_t(image->bytes_line) + size_t(c);
      index[size_t(r) * size_t(image->width) + size_t(c)] = at < image->data.size() ? image->data[at] : 0;
    }
  const Date* date = image->date.year != -9999 ? &image->date : &when;
  if (image->depth == 8 && GEOTIFF_write(name, index, image->width, image->height, palette, image->domain, date) == 1)
    MESS_print(MESS_MESS, "Wrote GeoTIFF file: %s\n", name);
  else
    PLT_set_output_failed();
}

}  // namespace

int SAT_plot_frame() {
  IMG_report* image = &g.image;
  Domain& dom = g.tmp_domain;
  const SAT_settings& p = SAT_param();
  SAT_color_setup();
  // A device that cannot draw the image says so (once). Unless its pixels
  // are written or zoomed, the image is then only given the plot domain:
  // remapping it at plotter resolution would take some 70 million pixels a
  // page for nothing.
  const bool can_draw = !(gchk_graphics() && FLAG_getplot(7)) || gcheck_draws_images();
  const bool pixels = can_draw || native_output_asked() || dom.proj == 50 || p.zoom != 1.0f;
  // A colour composite's planes share the image's navigation: each is
  // shaped by the same calls, so the remap plan of the first is replayed.
  const bool rgb = RGB_active() && RGB_num_planes() > 0;
  auto shape = [&](const std::function<void(IMG_report*)>& f) {
    if (rgb) RGB_for_planes(image, f);
    else f(image);
  };
  if (dom.proj >= 1 && dom.proj <= 9) {
    if (SAT_image_navigated(image)) {
      SAT_domain_image(&dom);
      if (pixels) {
        shape([&](IMG_report* im) { SAT_remap_image(im, &dom); });
      } else {
        shape([&](IMG_report* im) { SAT_place_image(im, &dom); });
      }
    } else {
      // Remapping would leave an empty map: show the pixels as they are.
      MESS_print(MESS_WARN, "SAT_plot_frame: %s has no navigation: drawn on its own grid\n", g.filename);
    }
  }
  // Pixels a reader left mapped in their file were for the remap only.
  IMG_own(image);
  if (dom.proj == 50) shape([&](IMG_report* im) { SAT_zoom_image(im, dom.clat, dom.clon, dom.dx); });
  if (p.zoom != 1.0f) shape([&](IMG_report* im) { SAT_zoom_image(im, -9999.0f, -9999.0f, p.zoom); });
  if (rgb) RGB_combine(image);

  // Native image output under the output convention; the current file name
  // becomes the output name.
  FILE_save_name_conv();
  int out_type = SAT_out_file();
  if (out_type != 0 && image->depth == 24) {
    MESS_print(MESS_ERROR,
               "SAT_plot_frame: a colour composite cannot be written as a native image file (one "
               "channel a pixel); write it with -device g,NAME.png\n");
    PLT_set_output_failed();
  } else if (out_type != 0) {
    // A file found by its name carries no date of its own: name the output
    // after the image's date then.
    Date when = g.file_date.year == -9999 && image->date.year != -9999 ? image->date : g.file_date;
    FILE_set_date(&when, g.filename);
    int mode = FILE_overwrite(g.filename, 1);
    if (mode == 0 || mode == 1) {
      MESS_print(MESS_PRINT, "Writing image file: %s\n", g.filename);
      if (IMG_write(g.filename, image, out_type == 2 ? 1 : 0) != 1) PLT_set_output_failed();
    }
  }
  FILE_restore_name_conv();

  SAT_image_setup(image, &g.plot_domain);
  PLT_set_frame_values(image);
  if (!rgb) SAT_color_image(image);
  if (!g.geotiff.empty()) {
    if (rgb)
      MESS_print(MESS_WARN, "SAT_plot_frame: a colour composite is not written as a GeoTIFF: %s\n", g.geotiff.c_str());
    else
      write_geotiff(image);
  }
  if (gchk_graphics()) {
    MAP_draw(1);
    if (FLAG_getplot(7) && can_draw) {
      gsel_norm_tran(2);
      if (p.over) goverlay_image(image, "black", 0, 0);
      else gload_image(image, 0, 0);
    }
    if (p.bar != 0) SAT_color_bar(p.bar - 1);
  }
  IMG_free(image);
  if (gchk_graphics()) {
    MAP_setup(&g.plot_domain);
    MAP_draw(6);
    PLT_labels();
  }
  return 0;
}

int SAT_plot(Domain* domain) {
  g.tmp_domain = *domain;
  PLT_set_domain(domain);
  const bool no_domain = domain->proj == -9999 && domain->nx == -9999;
  if (!gchk_graphics() && !g.plot_started) {
    // First pass: the plot is opened once and the callbacks registered.
    g.plot_started = true;
    SAT_plot_param();
    // The information modes only print a line about each file: they need
    // no workstation (and so no display).
    const char* output = RES_get("output");
    const bool info_mode = output && (stricmp(output, "date") == 0 || stricmp(output, "seq") == 0 ||
                                      stricmp(output, "file") == 0);
    if (!info_mode) PLT_open(no_domain ? 1.5f : DOM_aspect(domain));
    PLT_set_callback(SAT_callback);
    PLT_set_zoom_func(SAT_plot);
    PLT_set_resize_func(SAT_plot);
    if (SAT_param().refresh) PLT_set_refresh_func(SAT_param().refresh_seconds, SAT_plot_nextfile);
    g.first_pass = true;
  } else {
    PLT_reset(domain->proj == -9999 ? 1.5f : DOM_aspect(domain));
    g.first_pass = false;
  }
  const bool first_pass = g.first_pass;
  FILE_first(&g.base_date);
  if (first_pass) {
    // The remap plan and the kept map overlays serve the frames after the
    // first (a loop, new files of a refresh) and the other channels of a
    // composite. A single picture has nothing to replay them on, and
    // recording them costs a pass over fresh memory each.
    const bool series = FILE_get_num_file() != 0 || SAT_param().refresh || RGB_active();
    SAT_remap_cache(series ? 1 : 0);
    gset_overlay_reuse(series ? 1 : 0);
  }
  // A colour composite takes its channels from the files given together
  // first: the files of one scan make one frame, drawn for the first of
  // them.
  std::set<std::string> shown;
  const bool combine = RGB_active() && FILE_get_num_file() != 0;
  if (combine) {
    std::vector<std::string> names;
    while (FILE_get_next(g.filename)) names.push_back(g.filename);
    RGB_set_files(names);
    FILE_first(&g.base_date);
  } else {
    RGB_set_files({});
  }
  int frame = 0;
  int drawn = 0;
  // Files past the frame table's size: a loop keeps the first GMAX_FRAMES
  // and names the rest.
  int dropped = 0;
  std::string first_dropped, last_dropped;
  while (FILE_get_next(g.filename)) {
    if (combine && shown.count(g.filename)) continue;
    if (frame >= GMAX_FRAMES && FILE_get_num_file() != 0 && gchk_graphics() && gget_has_frames()) {
      if (dropped++ == 0) first_dropped = g.filename;
      last_dropped = g.filename;
      continue;
    }
    FILE_get_date(&g.file_date);
    IMG_init(&g.image);
    if (combine) RGB_clear();
    const int read = SAT_read_file(g.filename, &g.image);
    if (combine)
      for (const std::string& f : RGB_scan_files()) shown.insert(f);
    if (!read) {
      IMG_free(&g.image);
      if (FILE_get_num_file() == 0) PLT_exit(10);
      continue;
    }
    // Label escapes and dump names use the image's date (the file search
    // has none for a file given by name).
    PLT_label_date(g.image.date.year != -9999 ? &g.image.date : &g.file_date);
    Date when = g.file_date;  // the conversion normalises its argument
    g.fsecs = DATE_num_sec(&when);
    int late = FILE_get_late_off();
    if (late > 0) g.fsecs = (g.fsecs / late) * late;
    // Several files: each becomes a frame of its own (on the window and the
    // raster workstation; other workstations draw straight onto their page).
    const bool frames = FILE_get_num_file() != 0 && gchk_graphics() && gget_has_frames();
    if (frames) gselect_frame(gcreate_frame(frame));
    SAT_plot_frame();
    if (frames) gdisplay_frame(frame);
    PLT_dump(frame);
    ++frame;
    ++drawn;
  }
  if (dropped > 0)
    MESS_print(MESS_WARN,
               "SAT_plot: a loop holds at most %d frames: frames %d to %d dropped (files %s to %s)\n",
               GMAX_FRAMES, GMAX_FRAMES + 1, GMAX_FRAMES + dropped, first_dropped.c_str(),
               last_dropped.c_str());
  if (FILE_get_num_file() != 0 && gchk_graphics() && gget_has_frames()) gset_looping(1);
  // A series none of whose files could be read is as much a failure as a
  // single unreadable file.
  if (drawn == 0) PLT_exit(10);
  if (first_pass) PLT_close();
  return 0;
}

int SAT_plot_nextfile() {
  char file[FILE_NAME_SIZE];
  int64_t nsecs = FILE_set_current(nullptr, file);
  if (nsecs == g.fsecs) return 0;
  IMG_init(&g.image);
  if (!SAT_read_file(file, &g.image)) {
    IMG_free(&g.image);
    return 0;
  }
  str_copy(g.filename, file, sizeof g.filename);
  SAT_set_date(nullptr);
  FILE_get_date(&g.file_date);
  g.fsecs = nsecs;
  // A loop drops its oldest frame and draws the newest file in the last one.
  int n = gget_num_images();
  if (n > 0) {
    for (int i = 0; i < n - 1; ++i) gcopy_frame(i, i + 1);
    gselect_frame(gcreate_frame(n - 1));
  } else {
    gclear_frame(-3);
  }
  SAT_plot_frame();
  if (n > 0) gdisplay_frame(n - 1);
  PLT_dump_refresh(n > 0);
  return 0;
}

int SAT_callback(int type, char* str, float x, float y) {
  (void)type;
  // The location readout, with the value under the cursor for images that
  // carry physical values.
  if (PLT_print_values(str, x, y) == 0 && RGB_print_value(x, y) != 0 && SAT_abi_print_value(x, y) != 0 &&
      SAT_hrit_print_value(x, y) != 0)
    SAT_tiff_print_value(x, y);
  PLT_plot_zoom(str, x, y);
  PLT_plot_resize(str, x, y);
  return 0;
}
