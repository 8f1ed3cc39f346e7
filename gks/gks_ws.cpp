// Opening and closing of the single workstation, and the calls that act on
// the workstation as a whole (clearing, messages, title).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/mess.h"
#include "base/string.h"
#include "gks/gks.h"
#include "gks/gks_colr.h"
#include "gks/gks_dev.h"
#include "gks/gks_hpgl.h"
#include "gks/gks_meta.h"
#include "image/img_tool.h"

namespace {

// Driver and settings of the one workstation. A non-null device means a workstation is open, and
// gopen_ws refuses a second one. Both names are trimmed by their setters, and said_no_images is
// reset at each open.
struct WsState {
  std::unique_ptr<GksDevice> device;
  std::string prog_name = "D11_Edavi";
  std::string win_title = "D11_Edavi";
  std::string title_extra;
  bool said_no_images = false;  // the device's "not drawn" message is out
};

// Single instance read and written by every function below.
WsState ws_state;

// Splits the connection string at commas, keeping empty items.
std::vector<std::string> split_conn(const char* conn) {
  // A null or empty string gives no items at all, not one empty item. "a,,b" gives "a", "", "b";
  // "a," gives "a", "".
  std::vector<std::string> items;
  if (!conn || !*conn) return items;
  std::string s = conn;
  size_t start = 0;
  for (;;) {
    size_t comma = s.find(',', start);
    items.push_back(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return items;
}

// The type that serves a request: "zorprint=hpgl" sends print requests
// (PostScript) to the plotter driver.
int requested_type(int type) {
  // Only PostScript requests are redirected, and the variable's value is compared without regard
  // to case; every other type passes unchanged.
  const char* p = getenv("zorprint");
  return type == GWS_PS && p && stricmp(p, "hpgl") == 0 ? GWS_HPGL : type;
}

// The driver of each workstation type available in this build.
std::unique_ptr<GksDevice> make_device(int type) {
  // An unknown or unbuilt type yields null, which gopen_ws reports as not available.
  switch (type) {
    case GWS_PS:
      return gps_device();
    case GWS_HPGL:
      return ghpgl_device();
    case GWS_WIN:
      return gx11_device();
    case GWS_PIX:
      return gx11_pix_device();
    case GWS_META:
      return gmeta_device();
    case GWS_RAST:
      return graster_device();
    default:
      return nullptr;
  }
}

}  // namespace

// Null while no workstation is open, so callers must test the result.
GksDevice* gks_device() { return ws_state.device.get(); }

// Builds a view without copying pixels: view->data points into img->data and view->rgb into *rgb,
// so both must outlive the view. Depth 0 counts as 8-bit. A bytes_line of 0 or less means rows of
// exactly width bytes, and the size test is made in 64 bits so large images cannot wrap. Example:
// 100x50 with bytes_line 0 needs at least 5000 bytes of data.
bool gks_image_view(const char* fn, const IMG_report* img, GksImage* view, std::vector<float>* rgb) {
  if (!img || img->width <= 0 || img->height <= 0) return false;
  if (img->depth != 0 && img->depth != 8) {
    gerr_printf(fn, "only 8-bit images can be drawn here (depth %d)\n", img->depth);
    return false;
  }
  const int bpl = img->bytes_line > 0 ? img->bytes_line : img->width;
  if (bpl < img->width ||
      uint64_t(bpl) * uint64_t(img->height) > uint64_t(img->data.size())) {
    gerr_printf(fn, "image data shorter than its size %dx%d\n", img->width, img->height);
    return false;
  }
  // The palette is the smaller of the colours present and num_colors, and a negative count gives
  // none. Example: 256 colours with num_colors 16 yields 16 entries, 48 floats.
  const size_t n = std::min(img->colors.size(), size_t(img->num_colors > 0 ? img->num_colors : 0));
  rgb->clear();
  for (size_t i = 0; i < n; ++i) {
    rgb->push_back(img->colors[i].r);
    rgb->push_back(img->colors[i].g);
    rgb->push_back(img->colors[i].b);
  }
  view->width = img->width;
  view->height = img->height;
  view->bytes_line = bpl;
  view->data = img->data.data();
  view->num_colors = int(n);
  // A view without palette carries a null rgb pointer rather than one into an empty vector.
  view->rgb = n ? rgb->data() : nullptr;
  return true;
}

// Class -1 does nothing. The attribute resets come before the transformation and the device call
// comes last, so a device that reads the current attributes (as the X11 driver does) sees the
// reset ones. The status is that of ginit_tran alone.
int ginit_plot(int cls) {
  if (cls == -1) return 0;
  greset_text();
  greset_line();
  greset_marker();
  greset_fill();
  int status = ginit_tran(cls);
  if (GksDevice* d = gks_device()) d->init_plot(cls);
  return status;
}

// Opens the one workstation; conn is split at commas and the items go to the device (the X11
// driver reads the display name first, then a window description). On any failure -1 is returned
// and no device is kept.
int gopen_ws(int ws, const char* conn, int type) {
  if (ws_state.device) {
    gerr_printf("gopen_ws", "workstation already open\n");
    return -1;
  }
  std::vector<std::string> items = split_conn(conn);
  type = requested_type(type);
  std::unique_ptr<GksDevice> dev = make_device(type);
  if (!dev) {
    gerr_printf("gopen_ws", "workstation type %d is not available\n", type);
    return -1;
  }
  // The window type is set before colours and the device open, since both may depend on it, and is
  // put back if the device fails.
  const Gws_type old_type = gget_win_type();
  gset_win_type(type);
  ws_state.title_extra.clear();
  ws_state.said_no_images = false;
  ginit_colors();
  if (dev->open(ws, items) < 0) {
    gset_win_type(old_type);
    return -1;
  }
  // The device is stored only after it opened, so gks_device() stays null throughout its open;
  // calls made back into this file meanwhile (such as gset_win_title) do not reach it.
  ws_state.device = std::move(dev);
  gset_open_graphics(1);
  ginit_objs();
  // Devices that cannot redraw their picture turn the kernel's redraw and object cache off.
  if (!ws_state.device->keeps_redraw()) {
    gset_redraw(0);
    gset_cache(0);
  }
  ginit_plot(ws_state.device->init_class());
  gsetup_fonts();
  // Paper devices draw on white whatever background was set before.
  if (ws_state.device->white_paper()) gset_back_rgb(1.0f, 1.0f, 1.0f);
  return 0;
}

// The overlay is dropped while the device still exists. The device's close status is returned, but
// the device and the open state are reset even when it fails.
int gclose_ws(int ws) {
  if (!ws_state.device) return -1;
  gks_drop_overlay();
  int status = ws_state.device->close();
  ws_state.device.reset();
  gset_win_geometry(0, 0, 0, 0);
  gset_open_graphics(0);
  gset_win_type(0);
  return status;
}

// These queries answer 0 while no workstation is open.
int gget_has_frames() { return ws_state.device && ws_state.device->has_picture() ? 1 : 0; }

int gget_grey_images() { return ws_state.device && ws_state.device->grey_images() ? 1 : 0; }

int gget_dithers() { return ws_state.device && ws_state.device->dithers() ? 1 : 0; }

// The warning is printed at most once per open, since gopen_ws resets the flag.
int gcheck_draws_images() {
  GksDevice* d = ws_state.device.get();
  if (!d) return 0;
  if (d->draws_images()) return 1;
  if (!ws_state.said_no_images) {
    MESS_print(MESS_WARN, "%s: satellite images are not drawn\n", d->device_name());
    ws_state.said_no_images = true;
  }
  return 0;
}

// Both only report whether a workstation is open; nothing is switched.
int gactivate_ws(int ws) { return ws_state.device ? 0 : -1; }
int gdeactivate_ws(int ws) { return ws_state.device ? 0 : -1; }

int gclear_ws(int ws, int flag) {
  // The pictures of their own (window, raster) are cleared; other devices
  // are left as they are.
  if (!ws_state.device || !ws_state.device->has_picture()) return 0;
  ws_state.device->clear();
  // Recorded objects go with the picture they belong to.
  gclear_objs();
  return 0;
}

// lim must not be null: it is recorded and then dereferenced.
int gclear_region(const Glim* lim) {
  GksDevice* d = gks_device();
  if (!gchk_graphics() || !d) {
    gerr_printf("gclear_region", "GKS not opened\n");
    return -1;
  }
  // The region is recorded before it is drawn, so a replay of the record clears it at the same
  // point.
  grecord(GOBJ_CLEAR_REGION, 1, sizeof(Glim), lim);
  d->clear_region(*lim);
  return 0;
}

// hold answers 0 and update -1 while nothing is open.
int ghold(int flag) { return ws_state.device ? ws_state.device->hold(flag) : 0; }

int gupdate_window() { return ws_state.device ? ws_state.device->update() : -1; }

int gmessage(int ws, const char* text) {
  GksDevice* d = gks_device();
  if (!d || !text) return -1;
  // The recorded length includes the terminating NUL, so a replay gets a complete C string.
  grecord(GOBJ_MESSAGE, ws, int(strlen(text) + 1), text);
  d->message(text);
  return 0;
}

int gset_prog_name(const char* s) {
  // Keeps at most 19 characters; null gives an empty name.
  ws_state.prog_name = std::string(s ? s : "").substr(0, 19);
  return 0;
}

const char* gget_prog_name() { return ws_state.prog_name.c_str(); }

int gset_win_title(const char* s) {
  // Keeps at most 59 characters, and an open device is told the trimmed title.
  ws_state.win_title = std::string(s ? s : "").substr(0, 59);
  if (ws_state.device) ws_state.device->title_changed(ws_state.win_title);
  return 0;
}

const char* gget_win_title() { return ws_state.win_title.c_str(); }

int gset_win_title_extra(const char* s) {
  // The extra part is not trimmed, and the device receives the combined name, not the extra part.
  ws_state.title_extra = s ? s : "";
  if (ws_state.device) ws_state.device->name_changed(gget_win_name());
  return 0;
}

// Example: title "Map" with extra "+3" gives "Map +3"; without extra the title alone.
std::string gget_win_name() {
  std::string name = ws_state.win_title;
  if (!ws_state.title_extra.empty()) name += " " + ws_state.title_extra;
  return name;
}
