// Plot control.
#include "plot/plt_tool.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/cty_tool.h"
#include "base/date.h"
#include "base/files.h"
#include "base/flag.h"
#include "base/mess.h"
#include "base/resrc.h"
#include "base/string.h"
#include "base/system.h"
#include "geo/maptran.h"
#include "gks/gks_colr.h"
#include "gks/gks_evnt.h"
#include "gks/gks_img.h"
#include "gks/gks_loop.h"
#include "gks/gks_window.h"
#include "gks/gks_zoom.h"
#include "gks/gph.h"
#include "image/img_tool.h"
#include "imgfile/anigif.h"
#include "imgfile/geotiff.h"
#include "imgfile/gif.h"
#include "imgfile/img_read.h"
#include "imgfile/png.h"
#include "imgfile/raster.h"
#include "imgfile/web_loop.h"
#include "imgfile/xdump.h"
#include "plot/map.h"
#include "plot/plt_labl.h"
#include "plot/rawfile.h"
#include "plot/stn_plot.h"

namespace {

Glim make_lim(float l, float r, float b, float t) {
  Glim g;
  g.x_min = l;
  g.x_max = r;
  g.y_min = b;
  g.y_max = t;
  return g;
}

struct PlotState {
  int work_id = 1;
  int wk_type = 0;
  bool open = false;
  Glim view_off = make_lim(0.0f, 0.0f, 0.04f, 0.04f);
  Glim dis_view = make_lim(0.0f, 0.0f, 0.04f, 0.04f);
  float view_offset = 0.04f;
  int border = 1;
  int bar = 0;
  int zoom = 0;
  int dump = PLT_DUMP_NONE;
  std::string dump_file;
  // Animated GIF of the frames: its name convention, the name it got and
  // the frames taken so far.
  std::string anigif;
  std::string anigif_name;
  GifAnimation anim;
  // The loop for web browsers ("web=DIR"): its directory, the writer, and
  // the image values of the frame being drawn.
  std::string web_dir;
  WebLoop web;
  WebValues values;
  // Loop speed given with "delay" (negative: the kernel's own).
  float loop_delay = -1.0f, loop_pause = -1.0f;
  int full_lab = 0;
  bool output_failed = false;
  bool map_failed = false;
  PLT_callback_func callback = nullptr;
  PLT_domain_func zoom_func = nullptr;
  PLT_domain_func resize_func = nullptr;
  PLT_refresh_func refresh_func = nullptr;
  int refresh_period = 0;
  // The domain asked for (see PLT_set_domain).
  Domain asked;
  bool have_asked = false;
  // Zoom memory.
  Domain first_domain;
  int zoom_count = 0;
  bool band_pending = false;
  float band_x = 0.0f, band_y = 0.0f;
};

PlotState ps;

bool plotting_off() { return FLAG_getplot(12) == 0 || FLAG_get(FLAG_PLOT_TYPE) == 99; }

// Case-insensitive prefix test.
bool starts(const std::string& w, const char* key) {
  return strnicmp(w.c_str(), key, int(strlen(key))) == 0;
}

bool same(const std::string& w, const char* key) { return stricmp(w.c_str(), key) == 0; }

// The value after a keyword and one separator character; null when the word
// ends at the keyword or right after the separator.
const char* value_after(const std::string& w, const char* key) {
  const size_t n = strlen(key) + 1;
  if (w.size() <= n) return nullptr;
  return w.c_str() + n;
}

int int_after(const std::string& w, const char* key, int missing) {
  const char* v = value_after(w, key);
  return v ? atoi(v) : missing;
}

// The dump words: "gif", "gif=name" and the like.
void dump_word(const std::string& w, const char* key, int type) {
  const char* name = w.size() > 3 ? value_after(w, key) : nullptr;
  PLT_set_dump(type, name);
}

// Calls a re-plot function of the program with the busy cursor shown.
template <typename F>
int replot(F f) {
  gset_cursor(8);
  GPH_trans(0);
  const int r = f();
  GPH_trans(2);
  gupdate_window();
  gset_cursor(0);
  return r;
}

// The domain a redraw starts from: the one asked for, else the current one.
Domain replot_domain() {
  Domain d;
  if (ps.have_asked) return ps.asked;
  MAP_get_domain(&d);
  return d;
}

int call_domain_func(PLT_domain_func f, Domain* d) {
  if (!f) return -1;
  return replot([&] { return f(d); });
}

// The window layer's mouse and key callback, handed on to the program's.
int mouse_callback(int type, const char* name, const char* name2, float x, float y) {
  if (!ps.callback) return 0;
  char event[64];
  str_copy(event, name ? name : "", sizeof event);
  return ps.callback(type, event, x, y);
}

const char* dump_kind(int type) {
  switch (type) {
    case PLT_DUMP_GIF: return "GIF";
    case PLT_DUMP_IMG: return "IMG";
    case PLT_DUMP_PNG: return "PNG";
    case PLT_DUMP_TIFF: return "GeoTIFF";
    default: return "xdump";
  }
}

// The name a dump convention gives for the date of the current file; key
// "i" is `frame` ("%2.2d") or `what` when no frames exist.
std::string dump_name(const std::string& conv, int frame, const char* what) {
  Date date;
  FILE_get_date(&date);
  // A file named on the command line has no date from the file search: the
  // image's own date (as the labels have it) names the dump then.
  Date label;
  PLT_get_label_date(&label);
  if ((date.year <= 0 || date.year == -9999) && label.year > 0) date = label;
  FILE_save_name_conv();
  FILE_set_name(conv.c_str());
  if (FILE_get_num_file() != 0 && frame != -9999) {
    char num[16];
    snprintf(num, sizeof num, "%2.2d", frame < 0 ? 0 : frame);
    FILE_set_key('i', num);
  } else {
    FILE_set_key('i', what);
  }
  const char* title = gget_win_title();
  FILE_set_key('p', title ? title : "");
  char name[FILE_NAME_SIZE] = "";
  FILE_set_date(&date, name);
  const char* path = RES_get("image_path");
  const std::string file = FILE_add_path(path ? path : "", name);
  FILE_restore_name_conv();
  return file;
}

// The picture type of a file name's extension.
int dump_type_of(const std::string& name) {
  const size_t dot = name.rfind('.');
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (stricmp(ext.c_str(), "png") == 0) return PLT_DUMP_PNG;
  if (stricmp(ext.c_str(), "xwd") == 0) return PLT_DUMP_XWD;
  if (stricmp(ext.c_str(), "tif") == 0 || stricmp(ext.c_str(), "tiff") == 0) return PLT_DUMP_TIFF;
  if (stricmp(ext.c_str(), "img") == 0 || stricmp(ext.c_str(), "zor") == 0) return PLT_DUMP_IMG;
  if (stricmp(ext.c_str(), "gif") != 0)
    MESS_print(MESS_WARN, "PLT_open: no picture type for the name %s: writing GIF\n", name.c_str());
  return PLT_DUMP_GIF;
}

// The raster workstation draws in memory and writes its pictures through
// the dumps. It is the device "g" ("-de g,NAME": NAME is the dump name
// convention, its extension the picture type; "-de g" alone writes the
// dumps of plot_param, or "zor.gif"), and it stands in for the window when
// pictures are asked for and no display is named.
void choose_raster() {
  const int flag = FLAG_get(FLAG_DEVICE);
  const char* display = getenv("DISPLAY");
  const bool window = flag == GWS_WIN || (flag <= 0 && FLAG_batch());
  const bool pictures = ps.dump != PLT_DUMP_NONE || !ps.anigif.empty() || !ps.web_dir.empty();
  if (window && pictures && (!display || !*display)) FLAG_set(FLAG_DEVICE, GWS_RAST);
  if (FLAG_get(FLAG_DEVICE) != GWS_RAST) return;
  std::string name;
  if (const char* device = RES_get("device"))
    if (const char* comma = strchr(device, ',')) name = std::string(comma + 1).substr(0, std::string(comma + 1).find(','));
  if (!name.empty()) {
    PLT_set_dump(dump_type_of(name), name.c_str());
  } else if (!pictures) {
    PLT_set_dump(PLT_DUMP_GIF, nullptr);
  }
}

// The kernel's loop speed, when "delay" gave one.
void apply_loop_speed() {
  if (ps.loop_delay >= 0.0f || ps.loop_pause >= 0.0f) gset_loop_delays(ps.loop_delay, ps.loop_pause);
}

// Writes the frames taken so far as one animated GIF.
void write_animation() {
  if (ps.anigif.empty() || ps.anim.frames() == 0) return;
  const std::string& file = ps.anigif_name;
  if (ps.anim.write(file.c_str(), gget_loop_delay(), gget_loop_pause()) == 1) {
    MESS_print(MESS_MESS, "Wrote animated GIF file: %s\n", file.c_str());
  } else {
    MESS_print(MESS_WARN, "PLT_close: Unable to write animated GIF file: %s\n", file.c_str());
    ps.output_failed = true;
  }
  ps.anim.clear();
}

// The plot panel: the viewport of transform 2 in picture pixels.
Grectangle plot_panel() {
  int err = 0, keep = 0;
  ginq_cur_norm_tran_num(&err, &keep);
  gsel_norm_tran(2);
  Grectangle vp{};
  gget_gviewport(&vp);
  gsel_norm_tran(keep);
  return vp;
}

// What the frames of the web loop share: picture size, panel, plot domain
// and the latitude/longitude of every 8th picture pixel, from the plot
// domain's grid (its point (0, 0) is the panel's upper left pixel).
WebView web_view(int width, int height) {
  WebView v;
  v.title = gget_win_title();
  v.width = width;
  v.height = height;
  const Grectangle vp = plot_panel();
  v.panel_x = vp.x;
  v.panel_y = vp.y;
  v.panel_width = vp.width;
  v.panel_height = vp.height;
  MAP_get_domain(&v.domain);
  v.domain_text = DOM_string(&v.domain);
  if (v.domain.proj < 1 || v.domain.proj > 9 || width < 1 || height < 1) return v;
  const int step = 8;
  v.lattice_step = step;
  v.lattice_nx = (width - 1 + step - 1) / step + 1;
  v.lattice_ny = (height - 1 + step - 1) / step + 1;
  v.lat.reserve(size_t(v.lattice_nx) * size_t(v.lattice_ny));
  v.lon.reserve(v.lat.capacity());
  for (int j = 0; j < v.lattice_ny; ++j)
    for (int i = 0; i < v.lattice_nx; ++i) {
      float x = -9999.0f, y = -9999.0f, lat = -9999.0f, lon = -9999.0f;
      if (MAP_grid_tran(float(i * step - vp.x), float(j * step - vp.y), &x, &y) == 0 &&
          MAP_untran(x, y, &lat, &lon) != 1)
        lat = lon = -9999.0f;
      v.lat.push_back(lat);
      v.lon.push_back(lon);
    }
  return v;
}

// The picture of the frame drawn last joins the web loop, and the index
// is rewritten.
void web_frame() {
  IMG_report img;
  bool ok = gget_image(&img) == 1;
  if (ok) {
    ps.web.set_view(web_view(img.width, img.height));
    ps.web.set_timing(gget_loop_delay(), gget_loop_pause(), ps.refresh_func ? ps.refresh_period : 0);
    Date d;
    PLT_get_label_date(&d);
    char stem[32] = "frame";
    if (d.year > 0 && d.year != -9999)
      snprintf(stem, sizeof stem, "%04d%02d%02d_%02d%02d", d.year, d.month, d.day, d.hour, d.min);
    const WebValues* values = ps.values.data.empty() ? nullptr : &ps.values;
    ok = ps.web.add(img, stem, PLT_get_label(PLT_UP_RIGHT, PLT_get_overlay()), values) && ps.web.write_index();
  }
  IMG_free(&img);
  ps.values = WebValues{};
  if (ok) {
    MESS_print(MESS_MESS, "Wrote web loop: %s (%d frames)\n", ps.web.dir().c_str(), ps.web.frames());
  } else {
    MESS_print(MESS_WARN, "PLT_dump: Unable to write the web loop: %s\n", ps.web.dir().c_str());
    ps.output_failed = true;
  }
}

// Image files for the kernel (map overlays of pictures): the depth of the
// window bounds what an X window dump may hold.
int read_image_file(const char* name, IMG_report* img) {
  return IMG_read(name, img, 0, gget_win_depth());
}

int write_dump(int kind, const char* name) {
  return kind == GDUMP_GIF ? GIF_dump(name) : XWD_dump(name);
}

}  // namespace

void PLT_reset_state() { ps = PlotState{}; }

int PLT_set_kernel_hooks() {
  gset_image_reader(read_image_file);
  gset_dump_func(write_dump);
  return 0;
}

int PLT_set_domain(const Domain* d) {
  ps.have_asked = d != nullptr;
  if (d) ps.asked = *d;
  return 0;
}

int PLT_open(float aspect) {
  PLT_set_kernel_hooks();
  PLT_param_decode();
  ps.dis_view = ps.view_off;
  ps.anim.clear();
  ps.map_failed = false;  // maps are drawn on the plot opened here
  if (!ps.web_dir.empty()) ps.web.set_dir(ps.web_dir);
  if (plotting_off()) return -1;
  choose_raster();
  GPH_setup(&ps.work_id, &ps.wk_type, aspect, &ps.dis_view);
  apply_loop_speed();
  ps.open = true;
  return 0;
}

int PLT_reset(float aspect) {
  ps.dis_view = ps.view_off;
  const int t = PLT_get_label_type();
  PLT_set_label_type(t < 0 ? -1 : t > 0 ? 1 : 0);
  // A re-plot draws the frames again: the animation and the web loop start
  // over.
  ps.anim.clear();
  ps.web.restart();
  if (plotting_off()) return -1;
  GPH_reset(&ps.work_id, &ps.wk_type, aspect, &ps.dis_view);
  apply_loop_speed();
  return 0;
}

int PLT_panel(float aspect) {
  ps.dis_view = ps.view_off;
  const int t = PLT_get_label_type();
  PLT_set_label_type(t < 0 ? -1 : t > 0 ? 1 : 0);
  if (plotting_off()) return -1;
  if (aspect == 0.0f) {
    Glim v;
    GPH_get_view(2, &v);
    const float h = v.y_max - v.y_min;
    if (h > 0.0f) aspect = (v.x_max - v.x_min) / h;
  }
  GPH_panel(ps.work_id, ps.wk_type, aspect, &ps.dis_view);
  return 0;
}

int PLT_close() {
  const bool window = ps.open && ps.wk_type == GWS_WIN && ps.dump == PLT_DUMP_NONE;
  // Only a window that stays up is worth a background process: a file
  // workstation must be complete when the command returns.
  // A run that is to end with a failure status stays in the foreground.
  if (FLAG_batch() && window && !ps.output_failed && !ps.map_failed) ZOR_back_proc();
  if (FLAG_get(FLAG_PLOT_TYPE) == 99 || !ps.open) {
    if (ps.output_failed) PLT_exit(PLT_EXIT_OUTPUT);
    return -1;
  }
  GPH_trans(2);
  write_animation();
  if (ps.dump == PLT_DUMP_NONE && ps.anigif.empty()) GPH_hold(ps.work_id);
  // Without a window the web loop is kept current here, until the process
  // is ended (every file of the loop is whole at any moment).
  if (ps.web.active() && ps.refresh_func && ps.refresh_period > 0 && ps.wk_type != GWS_WIN &&
      !ps.output_failed) {
    MESS_print(MESS_MESS, "Keeping the web loop %s current every %d s\n", ps.web.dir().c_str(),
               ps.refresh_period);
    for (;;) {
      std::this_thread::sleep_for(std::chrono::seconds(ps.refresh_period));
      PLT_plot_refresh();
    }
  }
  gclear_ws(ps.work_id, 1);
  if (GPH_end(ps.work_id) != 0) ps.output_failed = true;
  ps.open = false;
  PLT_init_labels();
  if (ps.output_failed) {
    MESS_print(MESS_ERROR, "PLT_close: an output file could not be written\n");
    ZOR_exit(PLT_EXIT_OUTPUT);
  }
  if (ps.map_failed) {
    MESS_print(MESS_ERROR, "PLT_close: an entry of the map list could not be drawn\n");
    ZOR_exit(PLT_EXIT_OUTPUT);
  }
  return 0;
}

void PLT_exit(int status) {
  if (ps.open) GPH_end(ps.work_id);
  ps.open = false;
  ZOR_exit(status);
}

int PLT_mess(const char* format, ...) {
  char text[256];
  va_list ap;
  va_start(ap, format);
  vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  if (!ps.open || !gchk_graphics()) return 0;
  return gmessage(ps.work_id, text);
}

int PLT_border(int v) {
  ps.border = v;
  return 0;
}
int PLT_get_border() { return ps.border; }
int PLT_set_bar(int v) {
  ps.bar = v;
  return 0;
}
int PLT_bar() {
  // This program draws no contours, so no contour colour bar ever claims
  // the room below the plot.
  return 0;
}
int PLT_get_bar() { return ps.bar; }
int PLT_set_zoom(int v) {
  ps.zoom = v;
  return 0;
}
int PLT_get_zoom() { return ps.zoom; }
int PLT_get_work_type() { return ps.wk_type; }
int PLT_get_full_lab() { return ps.full_lab; }

int PLT_set_view_offset(float v) {
  ps.view_off = make_lim(0.0f, 0.0f, v, v);
  ps.view_offset = v;
  return 0;
}

int PLT_set_view_offsets(float left, float right, float bottom, float top) {
  ps.view_off = make_lim(left, right, bottom, top);
  return 0;
}

float PLT_get_view_offset() { return ps.view_offset; }

int PLT_get_view_offsets(Glim* v) {
  if (v) *v = ps.view_off;
  return 0;
}

int PLT_get_view(Glim* v) {
  if (v) *v = ps.dis_view;
  return 0;
}

int PLT_set_callback(PLT_callback_func f) {
  ps.callback = f;
  if (f) gset_mouse_callback(mouse_callback);
  return 0;
}
int PLT_set_zoom_func(PLT_domain_func f) {
  ps.zoom_func = f;
  return 0;
}
int PLT_set_resize_func(PLT_domain_func f) {
  ps.resize_func = f;
  return 0;
}
int PLT_set_refresh_func(int seconds, PLT_refresh_func f) {
  ps.refresh_func = f;
  ps.refresh_period = f && seconds > 0 ? seconds : 0;
  gset_refresh_callback(ps.refresh_period, f ? PLT_plot_refresh : nullptr);
  return 0;
}
int PLT_get_refresh_period() { return ps.refresh_period; }

int PLT_set_dump(int type, const char* name) {
  ps.dump = type;
  if (name && *name) {
    ps.dump_file = name;
  } else {
    ps.dump_file = type == PLT_DUMP_GIF    ? "zor.gif"
                   : type == PLT_DUMP_PNG  ? "zor.png"
                   : type == PLT_DUMP_TIFF ? "zor.tif"
                                           : "zor.xwd";
  }
  return 0;
}
int PLT_get_dump() { return ps.dump; }
const char* PLT_get_dump_file() { return ps.dump_file.c_str(); }

int PLT_set_output_failed() {
  ps.output_failed = true;
  return 0;
}
int PLT_output_failed() { return ps.output_failed ? 1 : 0; }

int PLT_set_map_failed() {
  ps.map_failed = true;
  return 0;
}

int PLT_set_frame_values(const IMG_report* image) {
  ps.values = WebValues{};
  if (!ps.web.active() || !image || !gchk_graphics()) return -1;
  if (image->depth != 8 || image->bits_pixel != 8 || image->bytes_line < image->width) return -1;
  // The image is drawn from the panel's upper left corner, no larger than
  // the panel.
  const Grectangle vp = plot_panel();
  const int w = std::min(image->width, int(vp.width)), h = std::min(image->height, int(vp.height));
  if (w < 1 || h < 1 || image->data.size() < size_t(image->bytes_line) * size_t(h)) return -1;
  ps.values.x = vp.x;
  ps.values.y = vp.y;
  ps.values.width = w;
  ps.values.height = h;
  ps.values.data.reserve(size_t(w) * size_t(h));
  for (int row = 0; row < h; ++row) {
    const auto at = image->data.begin() + ptrdiff_t(row) * image->bytes_line;
    ps.values.data.insert(ps.values.data.end(), at, at + w);
  }
  return 0;
}

int PLT_dump_refresh(bool shifted) {
  if (!ps.web.active() || !gchk_graphics()) return -1;
  if (shifted) ps.web.drop_oldest();
  else ps.web.restart();
  web_frame();
  return 0;
}

int PLT_dump(int frame) {
  if (ps.web.active() && gchk_graphics()) web_frame();
  if (!ps.anigif.empty() && gchk_graphics()) {
    // The frame joins the animation; the file is named after the first.
    IMG_report img;
    if (gget_image_view(&img) && ps.anim.add(&img) && ps.anim.frames() == 1)
      ps.anigif_name = dump_name(ps.anigif, -9999, "loop");
    IMG_free(&img);
  }
  if (ps.dump == PLT_DUMP_NONE) return -1;
  const std::string file = dump_name(ps.dump_file, frame, "win");
  int ok = 0;
  switch (ps.dump) {
    case PLT_DUMP_GIF: ok = GIF_dump(file.c_str()); break;
    case PLT_DUMP_IMG: ok = IMG_dump(file.c_str()); break;
    case PLT_DUMP_PNG: ok = PNG_dump(file.c_str()); break;
    case PLT_DUMP_TIFF: ok = GEOTIFF_dump(file.c_str()); break;
    default: ok = XWD_dump(file.c_str()); break;
  }
  const bool written = ok == 1;
  if (written) {
    MESS_print(MESS_MESS, "Wrote %s file: %s\n", dump_kind(ps.dump), file.c_str());
  } else {
    MESS_print(MESS_WARN, "PLT_dump: Unable to write %s file: %s\n", dump_kind(ps.dump),
               file.c_str());
    ps.output_failed = true;
  }
  return 0;
}

namespace {

// The domain of a whole captured window of w x h pixels whose map panel
// (the viewport of transform 2) shows the map domain `d`: the same
// projection and spacing per pixel, widened to the window, centred on the
// window's middle pixel. So the labels around the panel do not squeeze the
// map when the dump is read back. False when the panel is not known.
bool window_domain(Domain* d, int w, int h) {
  if (d->proj < 1 || d->proj > 9 || w < 1 || h < 1) return false;
  const Grectangle vp = plot_panel();
  if (vp.width < 2 || vp.height < 2) return false;
  MAP_domain(d);
  MAP_limits lim;
  MAP_get_limits(&lim);
  const float sx = (lim.x_max - lim.x_min) / float(vp.width - 1);
  const float sy = (lim.y_max - lim.y_min) / float(vp.height - 1);
  const float x = lim.x_min + (float(w - 1) / 2.0f - float(vp.x)) * sx;
  const float y = lim.y_max - (float(h - 1) / 2.0f - float(vp.y)) * sy;
  float lat = -9999.0f, lon = -9999.0f;
  const bool ok = MAP_untran(x, y, &lat, &lon) == 1 && lat != -9999.0f && lon != -9999.0f;
  Domain out = *d;
  out.clat = lat;
  out.clon = lon;
  out.dx = sx;
  out.dy = sy;
  out.nx = w;
  out.ny = h;
  MAP_domain(d);  // the plot's domain stays the current one
  if (!ok || sx <= 0.0f || sy <= 0.0f) return false;
  *d = out;
  return true;
}

}  // namespace

int GEOTIFF_dump(const char* name) {
  IMG_report img;
  if (!gget_image_view(&img)) return 0;
  std::vector<uint8_t> index;
  RasterPalette palette;
  if (!RASTER_index(&img, "GEOTIFF_dump", index, palette)) return 0;
  // The map panel: the viewport of the image transform.
  int err = 0, keep = 0;
  ginq_cur_norm_tran_num(&err, &keep);
  gsel_norm_tran(2);
  Grectangle vp{};
  gget_gviewport(&vp);
  gsel_norm_tran(keep);
  const int x0 = std::max(vp.x, 0), y0 = std::max(vp.y, 0);
  const int w = std::min(vp.width, img.width - x0), h = std::min(vp.height, img.height - y0);
  if (w < 2 || h < 2) {
    MESS_print(MESS_WARN, "GEOTIFF_dump: %s: the picture has no map panel\n", name);
    return 0;
  }
  std::vector<uint8_t> panel(size_t(w) * size_t(h));
  for (int r = 0; r < h; ++r)
    std::copy_n(index.begin() + long(size_t(y0 + r) * size_t(img.width) + size_t(x0)), w,
                panel.begin() + long(size_t(r) * size_t(w)));
  // The map domain over the panel, one grid point a pixel.
  Domain d;
  MAP_get_domain(&d);
  if (d.proj >= 1 && d.proj <= 9 && (d.nx != w || d.ny != h)) {
    MAP_limits lim;
    MAP_get_limits(&lim);
    d.dx = (lim.x_max - lim.x_min) / float(w - 1);
    d.dy = (lim.y_max - lim.y_min) / float(h - 1);
    d.nx = w;
    d.ny = h;
  }
  Date date;
  PLT_get_label_date(&date);
  return GEOTIFF_write(name, panel, w, h, palette.rgb, d, &date);
}

int IMG_dump(const char* name) {
  IMG_report img;
  if (!gget_image(&img)) return 0;
  // A plot that fills the window carries the map domain, widened to the
  // whole window the picture holds (labels included).
  if (PLT_get_view_offset() <= 0.7f) {
    Domain d;
    MAP_get_domain(&d);
    if (window_domain(&d, img.width, img.height)) {
      img.domain = d;
    } else if (d.proj != DOM_MISSING && (d.nx != img.width || d.ny != img.height)) {
      if (img.width > 1 && d.nx > 1) d.dx = float(d.nx - 1) / float(img.width - 1) * d.dx;
      if (img.height > 1 && d.ny > 1) d.dy = float(d.ny - 1) / float(img.height - 1) * d.dy;
      d.nx = img.width;
      d.ny = img.height;
      img.domain = d;
    } else {
      img.domain = d;
    }
  }
  const int over = PLT_get_overlay();
  const std::string info = std::string(PLT_get_label(PLT_UP_LEFT, over)) + " [" +
                           PLT_get_label(PLT_LOW_RIGHT, over) + "]";
  str_copy(img.info, info.c_str(), sizeof img.info);
  str_copy(img.datim, PLT_get_label(PLT_UP_RIGHT, over), sizeof img.datim);
  const int ok = IMG_write(name, &img, 0);
  IMG_free(&img);
  return ok;
}

int PLT_param_decode() {
  std::vector<std::string> words;
  const char* param = RES_get("plot_param");
  if (param && *param) words = parse_string(param, ',');
  for (const std::string& w : words) {
    if (w.empty()) continue;
    if (same(w, "full")) {
      PLT_set_view_offset(0.0f);
    } else if (same(w, "fullab")) {
      PLT_set_view_offset(0.0f);
      ps.full_lab = 1;
    } else if (same(w, "nopage")) {
      MESS_set_page(0);
    } else if (same(w, "page")) {
      MESS_set_page(1);
    } else if (same(w, "noredraw")) {
      gset_redraw(0);
    } else if (same(w, "id")) {
      CTY_set_id_type(0);
    } else if (same(w, "wmo")) {
      CTY_set_id_type(1);
    } else if (same(w, "cod_wmo")) {
      CTY_set_id_type(2);
    } else if (starts(w, "tz")) {
      if (const char* v = value_after(w, "tz")) DATE_set_TZ(v);
    } else if (starts(w, "over")) {
      if (const char* v = value_after(w, "over")) {
        int base = 0, num = 0;
        const int n = sscanf(v, "%d:%d", &base, &num);
        if (n >= 1) PLT_set_overlay_base(base);
        if (n >= 2) PLT_set_num_overlay(num);
      }
    } else if (starts(w, "lalo")) {
      if (const char* v = value_after(w, "lalo")) {
        float lat = 0.0f, lon = 0.0f;
        int dot = 0, extra = 0;
        const int n = sscanf(v, "%f:%f:%d:%d", &lat, &lon, &dot, &extra);
        if (n >= 1) MAP_latlon(lat, n >= 2 ? lon : lat, dot, extra);
      }
    } else if (starts(w, "plt_grid")) {
      MAP_set_plot_limit(int_after(w, "plt_grid", 1));
    } else if (starts(w, "loc_pr")) {
      if (const char* v = value_after(w, "loc_pr")) DOM_set_loc_prior(atoi(v));
    } else if (starts(w, "vp_size")) {
      if (const char* v = value_after(w, "vp_size")) PLT_panel_decode(v);
    } else if (starts(w, "font")) {
      if (const char* v = value_after(w, "font")) GPH_set_def_font(v);
    } else if (same(w, "gif_inter")) {
      GIF_interlace(1);
    } else if (same(w, "gif_norm")) {
      GIF_interlace(0);
    } else if (same(w, "gif_trans")) {
      GIF_transparent(1);
    } else if (same(w, "inv")) {
      gset_inverse(1);
    } else if (same(w, "lcmap")) {
      gset_local_colormap(1);
    } else if (same(w, "nolcmap")) {
      gset_local_colormap(0);
    } else if (same(w, "rwclr")) {
      gset_rw_colors(1);
    } else if (same(w, "norwclr")) {
      gset_rw_colors(0);
    } else if (same(w, "nolooptitle")) {
      gset_loop_title(0);
    } else if (same(w, "pscolor")) {
      gset_print_color(1);
      gset_inverse(1);
    } else if (same(w, "psrev")) {
      gset_print_reverse(1);
    } else if (same(w, "clear")) {
      gset_pix_mode(1);
    } else if (same(w, "new")) {
      gset_pix_mode(2);
    } else if (same(w, "kill")) {
      gset_pix_mode(9);
    } else if (starts(w, "shadow")) {
      const int n = int_after(w, "shadow", 0);
      gset_font_drop(n < 1 ? 4 : n);
    } else if (starts(w, "obs_hours")) {
      if (const char* v = value_after(w, "obs_hours")) STN_set_hours(float(atof(v)));
    } else if (starts(w, "obs_units")) {
      if (const char* v = value_after(w, "obs_units")) STN_set_units(*v);
    } else if (starts(w, "min_size")) {
      const int n = int_after(w, "min_size", 0);
      FILE_set_min_size(n < 1 ? 0 : n);
    } else if (starts(w, "anigif")) {
      const char* v = w.size() > 6 ? value_after(w, "anigif") : nullptr;
      ps.anigif = v && *v ? v : "zor_loop.gif";
    } else if (starts(w, "web")) {
      const char* v = w.size() > 3 ? value_after(w, "web") : nullptr;
      ps.web_dir = v && *v ? v : "zor_web";
    } else if (starts(w, "delay")) {
      if (const char* v = value_after(w, "delay")) {
        float d = -1.0f, p = -1.0f;
        if (sscanf(v, "%f:%f", &d, &p) >= 1) {
          ps.loop_delay = d >= 0.0f ? d : -1.0f;
          ps.loop_pause = p >= 0.0f ? p : -1.0f;
        }
      }
    } else if (starts(w, "gif")) {
      dump_word(w, "gif", PLT_DUMP_GIF);
    } else if (starts(w, "png")) {
      dump_word(w, "png", PLT_DUMP_PNG);
    } else if (starts(w, "img")) {
      dump_word(w, "img", PLT_DUMP_IMG);
    } else if (starts(w, "xwd")) {
      dump_word(w, "xwd", PLT_DUMP_XWD);
    }
  }
  const char* out = RES_get("out_file");
  if (out && *out) {
    for (const std::string& w : parse_string(out, ',')) {
      if (starts(w, "gif")) {
        dump_word(w, "gif", PLT_DUMP_GIF);
      } else if (starts(w, "png")) {
        dump_word(w, "png", PLT_DUMP_PNG);
      }
    }
  }
  return 0;
}

int PLT_panel_decode(const char* text) {
  float w = 1.0f, h = 1.0f, x = 0.0f, y = 0.0f;
  const int n = sscanf(text ? text : "", "%fx%f+%f+%f", &w, &h, &x, &y);
  if (w > 1.0f) {
    auto clamp = [](float v) { return v < 1.0f ? 1.0f : v > 8.0f ? 8.0f : v; };
    w = clamp(w);
    h = clamp(h);
    x = x / w;
    y = 1.0f - (1.0f + y) / h;
    w = 1.0f / w;
    h = 1.0f / h;
  }
  if (n == 4) GPH_set_view_size(w, h, x, y);
  return n == 4 ? 0 : -1;
}

int PLT_print_location(const char* event, float x, float y) {
  float lat = -9999.0f, lon = -9999.0f, i = -9999.0f, j = -9999.0f;
  MAP_untran(x, y, &lat, &lon);
  MAP_grid_untran(x, y, &i, &j);
  MESS_print(0x8, "Lat: %6.2f Lon: %7.2f XY: %6.2f %6.2f Pixel: %6.2f %6.2f\n", double(lat),
             double(lon), double(x), double(y), double(i), double(j));
  CTY_data station;
  if (lat != -9999.0f && CTY_search_loc(lat, lon, &station) == 1) {
    MESS_print(0x8, "Id: %s Lat: %6.2f Lon: %7.2f \n", station.id, double(station.lat),
               double(station.lon));
  }
  return 0;
}

int PLT_print_values(const char* event, float x, float y) {
  if (!event || strcmp(event, "v-Alt") != 0) return -1;
  return PLT_print_location(event, x, y);
}

int PLT_plot_zoom(const char* event, float x, float y) {
  if (!event) return -1;
  if (strcmp(event, "B1-P-Shft") == 0) {
    ps.band_x = x;
    ps.band_y = y;
    ps.band_pending = true;
    gset_rubber_band(2);
    return 0;
  }
  if (strncmp(event, "B1-R", 4) == 0 && ps.band_pending) {
    ps.band_pending = false;
    if (x == ps.band_x || y == ps.band_y) return -1;
    Domain d;
    MAP_get_domain(&d);
    const float x0 = std::min(x, ps.band_x), x1 = std::max(x, ps.band_x);
    const float y0 = std::min(y, ps.band_y), y1 = std::max(y, ps.band_y);
    const Domain before = replot_domain();
    if (d.proj >= 1 && d.proj <= 9) {
      float lat, lon;
      if (MAP_untran((x0 + x1) / 2.0f, (y0 + y1) / 2.0f, &lat, &lon) != 1 || lat == -9999.0f)
        return -1;
      d.clat = lat;
      d.clon = lon;
      const float sx = d.nx > 1 ? (x1 - x0) / float(d.nx - 1) : x1 - x0;
      const float sy = d.ny > 1 ? (y1 - y0) / float(d.ny - 1) : y1 - y0;
      d.dx = d.dy = std::max(sx, sy);
      DOM_set_base_prior(float(d.ny - 1) * d.dy);
    } else {
      float lat0, lon0, lat1, lon1;
      MAP_untran(x0, y0, &lat0, &lon0);
      MAP_untran(x1, y1, &lat1, &lon1);
      d.clat = lat0;
      d.clon = lon0;
      d.dx = lat1 - lat0;
      d.dy = lon1 - lon0;
    }
    if (ps.zoom_count == 0) ps.first_domain = before;
    ++ps.zoom_count;
    MESS_print(0x200, "New domain: ");
    DOM_print(0x100, &d);
    return call_domain_func(ps.zoom_func, &d);
  }
  ps.band_pending = false;
  if (strcmp(event, "u-Alt") == 0) {
    // A pixel zoom of the window is undone by the window itself.
    if (ps.zoom_count == 0 || gget_zoom() != 1) return -1;
    Domain d = ps.first_domain;
    MESS_print(0x200, "Original domain: ");
    if (d.proj >= 1 && d.proj <= 9) DOM_set_base_prior(float(d.ny - 1) * d.dy);
    DOM_print(0x100, &d);
    ps.zoom_count = 0;
    return call_domain_func(ps.zoom_func, &d);
  }
  if (strcmp(event, "r-Alt") == 0) {
    Domain d = replot_domain();
    return call_domain_func(ps.zoom_func, &d);
  }
  return -1;
}

int PLT_plot_resize(const char* event, float x, float y) {
  if (!event || strcmp(event, "size") != 0) return -1;
  Domain d = replot_domain();
  return call_domain_func(ps.resize_func, &d);
}

int PLT_plot_refresh() {
  if (!ps.refresh_func) return -1;
  return replot(ps.refresh_func);
}

