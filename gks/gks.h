// The graphics kernel: numbered normalization transforms, one open
// workstation at a time, and the output primitives with their attributes.
// World coordinates go through the selected transform to normalized device
// coordinates (NDC) and through the workstation window/viewport to the
// pixels or points of the device.
#pragma once

#include <cstdint>
#include <string>

typedef float Gfloat;
typedef int32_t Gint;
typedef int Gws_type;

struct Gpt {
  Gfloat x = 0, y = 0;
};

struct Glim {
  Gfloat x_min = 0, x_max = 0, y_min = 0, y_max = 0;
};

struct Gtran {
  Glim win;
  Glim vp;
};

// The kernel's own rectangle; the extents are kept next to the corners.
struct Gcoords {
  float x_min = 0, y_min = 0, x_max = 0, y_max = 0, x_ext = 0, y_ext = 0;
};

struct Gtransform {
  float x = 1, y = 1;
};

struct Grectangle {
  Gint x = 0, y = 0, width = 0, height = 0;
};

struct Gint_pt {
  Gint x_coord = 0, y_coord = 0;
};

enum Gcoord_unit { GMETER_UNIT = 0, GOTHER_UNIT = 1 };

struct Gdsp_size {
  Gcoord_unit coord_units = GOTHER_UNIT;
  Gpt coord_size;
  Gint_pt ras_size;
};

enum Gclear_flag { GCOND = 0, GALWAYS = 1 };

struct Gcolr_rep {
  float red = 0, green = 0, blue = 0;
};

// Pixel clip rectangle of the current viewport on the window types.
struct Gxrect {
  int16_t x = 0, y = 0;
  uint16_t width = 0, height = 0;
};

enum Gfill_int_style { GHOLLOW = 0, GSOLID = 1, GPAT = 2, GHATCH = 3 };

enum Gtext_hor { GNORMAL_HOR = 0, GLEFT_HOR = 1, GCENTER_HOR = 2, GRIGHT_HOR = 3 };
enum Gtext_ver {
  GNORMAL_VERT = 0, GTOP_VERT = 1, GCAP_VERT = 2, GHALF_VERT = 3, GBASE_VERT = 4, GBOTTOM_VERT = 5
};
struct Gtext_align {
  int hor = GNORMAL_HOR;
  int vert = GNORMAL_VERT;
};
enum Gtext_prec { GSTRING_PREC = 0, GCHAR_PREC = 1, GSTROKE_PREC = 2 };
struct Gfontprec {
  int font = 1;
  int prec = GSTROKE_PREC;
};
enum Gtext_path { GRIGHT_PATH = 0, GLEFT_PATH = 1, GUP_PATH = 2, GDOWN_PATH = 3 };

// Workstation type codes.
enum : int {
  GWS_WIN = 1,   // the program's own X11 window
  GWS_META = 3,  // text or CGM metafile
  GWS_PS = 4,    // PostScript file
  GWS_HPGL = 5,  // HPGL plotter file
  GWS_PIX = 6,   // a window of another process
  GWS_RAST = 7,  // pictures drawn in memory and written as image files
};

// ---- Kernel state and transforms (gks_tran) ----
int gopen_gks(const char* errname, int bufsize);
int gclose_gks();
int gchk_graphics();
void gset_open_graphics(int open);
int gset_win_type(Gws_type type);
Gws_type gget_win_type();
// What the open device can do (0 when none is open): keep frames (a
// picture of its own: own window, raster workstation), and draw satellite
// images in colours (0: grey levels of their indices).
int gget_has_frames();
int gget_grey_images();
// 0 when image bins are drawn without their dither patterns.
int gget_dithers();
// Says once per workstation, when the open device cannot draw satellite
// images, that they are left out ("HPGL: satellite images are not drawn");
// 1 when it can draw them.
int gcheck_draws_images();
int gget_win_size(int* w, int* h);
int gget_win_offset(int* x, int* y);
int gset_win_size(int w, int h);
// Sets the drawing surface and plot offset without re-initialising (used by
// the workstation openers before the transforms are initialised).
void gset_win_geometry(int w, int h, int x, int y);
// The part of the window name after the title ("[3]" while looping): the
// window shows "title extra", and pictures read back carry that name.
int gset_win_title_extra(const char* s);
// The whole window name: the title, and the extra part after a blank.
std::string gget_win_name();
int gerr_printf(const char* funcname, const char* format, ...) __attribute__((format(printf, 2, 3)));

int ginit_tran(int cls);
int gset_win(int n, const Glim* w);
int gset_vp(int n, const Glim* v);
int gset_ws_win(int ws, const Glim* w);
int gset_ws_vp(int ws, const Glim* v);
int gsel_norm_tran(int n);
int ginq_norm_tran(int n, int* err, Gtran* t);
int ginq_cur_norm_tran_num(int* err, int* n);
int ginq_disp_space_size(int ws, int* err, Gdsp_size* d);
int gpts_in_win(int n, const Gpt* pts);
int gget_xviewport(Gxrect* r);
int gget_gviewport(Grectangle* r);
// The device clip rectangle of the current viewport in print units
// (x_min, x_max, y_min, y_max).
Glim gget_print_clip();
// The pixel clip rectangle last computed and the device rectangle in use.
Gxrect gget_clip_rect();
Glim gget_plt();

float xW_NDC(float x);
float yW_NDC(float y);
float xW_p(float x);
float yW_p(float y);
float xp_W(float p);
float yp_W(float p);
float xNDC_p(float x);
float yNDC_p(float y);
float xW_ps(float x);
float yW_ps(float y);
float xNDC_ps(float x);
float yNDC_ps(float y);
float xW_trans(float v, int from, int to);
float yW_trans(float v, int from, int to);

// ---- Polylines (gks_line) ----
int gpolyline(int n, const Gpt* pts);
int gset_line_colr_ind(int i);
int gset_linetype(int t);
int gset_linewidth(float w);
int gset_line_print_bold(int n);
int gget_line_print_bold();
int gset_line_gc_func(int f);
int gget_line_gc_func();
int gget_line_colr();
int gget_linetype();
float gget_linewidth();
int greset_line();

// ---- Polymarkers (gks_mark) ----
int gpolymarker(int n, const Gpt* pts);
int gset_marker_colr_ind(int i);
int gset_marker_type(int t);
int gset_marker_size(float s);
int gset_marker_width(float w);
int gget_marker_colr();
int gget_marker_type();
float gget_marker_size();
float gget_marker_width();
int greset_marker();

// ---- Fill areas (gks_fill) ----
int gfill_area(int n, const Gpt* pts);
int gset_fill_colr_ind(int i);
int gset_fill_int_style(int s);
int gset_fill_style_ind(int n);
int gset_fill_print_solid(int f);
int gget_fill_print_solid();
int gget_fill_colr();
int gget_fill_int_style();
int gget_fill_style_ind();
int gfill_test(int pattern, int x, int y);
int greset_fill();

// ---- Text attributes and text (gks_text) ----
int gtext(const Gpt* pos, const char* str);
int gset_text_colr_ind(int i);
int gset_expan(float e);
int gset_text_width(float w);
int gset_char_ht(float h);
int gset_char_up_vec(const Gpt* up);
int gset_text_align(const Gtext_align* a);
int gset_space(float s);
int gset_char_space(float s);
int gset_fontprec(const Gfontprec* f);
int ginq_text_align(int* err, Gtext_align* a);
int gget_text_colr();
float gget_text_width();
int gget_font_index(const char* str);
// Builds the font list and loads the selected font (at workstation open).
int gsetup_fonts();
// The font list set by the program, before the "font_list"
// resource.
int gset_font_list(const char* list);
// Loads one font file (or "#" and an X server font name); 0 or -1.
int read_font(const char* name);
int gset_font_drop(int n);
int gget_font_drop();
int greset_text();

// ---- Workstation and colours (gks_ws, gks_colr) ----
int gopen_ws(int ws, const char* conn, int type);
int gclose_ws(int ws);
int gactivate_ws(int ws);
int gdeactivate_ws(int ws);
int gclear_ws(int ws, int flag);
int gclear_region(const Glim* lim);
int gupdate_window();
int ghold(int flag);
int gmessage(int ws, const char* text);
int ginit_plot(int cls);
int gset_prog_name(const char* s);
const char* gget_prog_name();
int gset_win_title(const char* s);
const char* gget_win_title();

int gset_colr_rep(int ws, int i, const Gcolr_rep* rgb);
int galloc_colr(float r, float g, float b, int i);
int gis_valid_colr(int i);
int gget_color_ind(int i);
int gget_color_rgb(int i, float* r, float* g, float* b);
int gis_color_near(int i, float r, float g, float b, int by_pixel);
int gset_inverse(int on);
int gget_inverse();
// Grey level (0 black to 1 white) of colour index i on grey print devices,
// set with the colour; reversed (white black) with gset_print_reverse on.
float gget_color_gray(int i);
int gset_print_reverse(int on);
// Colour instead of grey levels on the print devices that know both
// (PostScript); kept until such a workstation closes.
int gset_print_color(int on);
int gget_print_color();
int gset_background(const char* name);
// Puts the colour table back to its start-up state (every slot unset).
void ginit_colors();

// ---- Overlay reuse (gks_ovl) ----
// Drawing an overlay that depends only on `key` (everything the caller
// draws from) and on the kernel's state: gbegin_overlay returns 1 when the
// pixels kept from the last drawing with the same key and state were put
// onto the picture (draw nothing, do not call gend_overlay); otherwise 0:
// draw as usual, then call gend_overlay, and the device keeps the pixels
// where it can (the window and raster types while the redraw list is off).
int gbegin_overlay(const char* key);
int gend_overlay();
// Reuse on (default) or off; either drops the kept overlays. Returns the
// previous setting.
int gset_overlay_reuse(int on);
// How many overlays were put back instead of drawn since the start.
int gget_overlay_puts();

// ---- Redraw objects (gks_obj) ----
// Object codes of the redraw list.
enum : int {
  GOBJ_MESSAGE = 5, GOBJ_WS_VP = 10, GOBJ_WS_WIN = 11, GOBJ_TRAN = 15, GOBJ_VP = 16, GOBJ_WIN = 17,
  GOBJ_COLR_REP = 20, GOBJ_CLEAR_REGION = 25, GOBJ_PL = 30, GOBJ_PL_TYPE = 33, GOBJ_PL_WIDTH = 34,
  GOBJ_PL_COLR = 35, GOBJ_PL_BOLD = 36, GOBJ_PM = 40, GOBJ_PM_TYPE = 43, GOBJ_PM_SIZE = 44,
  GOBJ_PM_COLR = 45, GOBJ_PM_WIDTH = 46, GOBJ_TEXT = 50, GOBJ_TE_SPACE = 53, GOBJ_TE_CSPACE = 54,
  GOBJ_TE_EXPAN = 55, GOBJ_TE_COLR = 56, GOBJ_TE_HEIGHT = 57, GOBJ_TE_UP = 58, GOBJ_TE_FONT = 59,
  GOBJ_TE_ALIGN = 60, GOBJ_TE_WIDTH = 61, GOBJ_FA = 70, GOBJ_FA_INT = 73, GOBJ_FA_STYLE = 74,
  GOBJ_FA_COLR = 75, GOBJ_FA_SOLID = 76, GOBJ_SEG_START = 81, GOBJ_SEG_END = 82, GOBJ_FUNC = 999,
};

int ginit_objs();
// Appends a record; returns its data buffer of `size` bytes (filled from
// `data` when given), or null when recording is off or nothing to hold.
void* gnew_obj(int type, int values, int size, const void* data);
int gclear_objs();
int gset_redraw(int on);
int gget_redraw();
int gset_cache(int on);
int gget_cache();
