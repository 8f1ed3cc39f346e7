// One drawing interface for every workstation type. The kernel's primitives
// and setters do the device-independent work (checks, transforms, redraw
// recording) and hand the device-specific part to the open device. A new
// device is a new driver file implementing GksDevice plus one line in the
// factory table of gks_ws.cpp.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gks/gks.h"

// The pixels of an image as the drivers need them: rows from the top,
// one byte per pixel, and an optional colour table.
struct GksImage {
  int width = 0;
  int height = 0;
  int bytes_line = 0;
  const uint8_t* data = nullptr;
  int num_colors = 0;
  const float* rgb = nullptr;  // num_colors triples of red, green, blue (0..1)
  int channels = 1;            // 3: direct colour, red, green, blue bytes a pixel
};

struct IMG_report;

// A recorded overlay: what a device needs to set the same pixels again.
class GksOverlay {
 public:
  virtual ~GksOverlay() = default;
};

// Describes an 8-bit image record for the drivers; `rgb` receives the
// colour table as floats. False (after a message under `fn`) when the record
// is not an 8-bit image or its buffer is shorter than its size says.
bool gks_image_view(const char* fn, const IMG_report* img, GksImage* view, std::vector<float>* rgb);

// Units of a device's drawing surface.
enum class GksUnits { pixels, print, none };

class GksDevice {
 public:
  virtual ~GksDevice() = default;

  // Opens the output named by the connection items (the connection string
  // split at commas) and sets the drawing surface. Returns 0 or -1 after
  // reporting the problem.
  virtual int open(int ws, const std::vector<std::string>& items) = 0;
  // Finishes and closes the output. Returns 0 or -1.
  virtual int close() = 0;
  // Class handed to the plot initialisation (0 window, 2 PostScript,
  // 3 HPGL, 4 metafile).
  virtual int init_class() const = 0;
  // True for the devices that keep the redraw list (the window types).
  virtual bool keeps_redraw() const { return false; }

  // What the kernel needs to know of the device.
  // The width a requested line, marker or text width of 0 is drawn with.
  virtual float min_line_width() const { return 0.0f; }
  // True for the devices that know the print colours 500 to 508 (black,
  // white and grey at three widths); the others draw them in colour 1.
  virtual bool print_colors() const { return true; }
  // The device units of the drawing surface: pixels (rows growing
  // downward), print units (points or plotter units, growing upward), or
  // none that a caller could place pixels in.
  virtual GksUnits units() const { return GksUnits::print; }
  // True for paper: the background is white.
  virtual bool white_paper() const { return false; }
  // True for the devices that hold a picture of their own (clearing,
  // frames and reading the picture back make sense).
  virtual bool has_picture() const { return false; }
  // False for the devices that cannot put a satellite image on their
  // output; device_name names them in the message saying so.
  virtual bool draws_images() const { return true; }
  virtual const char* device_name() const { return ""; }
  // True when images are drawn in the grey levels of their colour indices
  // (grey PostScript) rather than in their colours.
  virtual bool grey_images() const { return false; }
  // False when the image bins that mix two colours in a dither pattern are
  // drawn in their first colour alone (paper images).
  virtual bool dithers() const { return true; }

  // Plot initialisation of class cls, after the kernel reset its
  // attributes and transforms (frames and events on the window types).
  virtual void init_plot(int cls) {}

  // The kernel's recording step: every call that changes a transform, an
  // attribute or the picture, as the redraw object it makes (code, count
  // or value, data). The metafile writes its records from here.
  virtual void record(int code, int values, int size, const void* data) {}
  // Installs the clip of the current viewport.
  virtual void clip() {}

  // Primitives in world coordinates of the current transform.
  virtual void polyline(int n, const Gpt* pts) {}
  virtual void fill_area(int n, const Gpt* pts) {}
  // Markers: begin is called once per polymarker call; shape draws one
  // marker outline given in device units; shadow switches the marker
  // colour to black (on) and back (off).
  virtual void marker_begin(int n, const Gpt* pts) {}
  virtual void marker_shape(int n, const Gpt* dev) {}
  virtual void marker_shadow(bool on) {}
  // Converts a world point to the device units the marker shapes use.
  virtual Gpt marker_point(const Gpt& w) const = 0;

  // Stroke text. text_begin is called once per string (position and
  // string, for the devices that note them); each glyph's strokes (world coordinates, two
  // or more points each) come between text_glyph_begin and text_glyph_end;
  // text_shadow switches the text colour to black (on) and back (off).
  virtual void text_begin(const Gpt& pos, const char* str) {}
  virtual void text_glyph_begin() {}
  virtual void text_stroke(int n, const Gpt* pts) {}
  virtual void text_glyph_end() {}
  virtual void text_shadow(bool on) {}
  // Attribute changes, after the kernel stored the new value.
  virtual void line_color(int i) {}
  virtual void line_type(int t) {}
  virtual void line_width(float w) {}
  virtual void marker_color(int i) {}
  virtual void marker_type(int t) {}
  virtual void marker_size(float s) {}
  virtual void marker_width(float w) {}
  virtual void fill_color(int i) {}
  virtual void fill_int_style(int s) {}
  virtual void fill_style_ind(int n) {}

  // Sets up the device colour of index i; returns its pixel, or -2 for the
  // devices that have no pixels (print types).
  virtual long alloc_pixel(int i, float r, float g, float b) { return -2; }
  virtual void color_rep(int ws, int i, float r, float g, float b) {}
  virtual void clear_region(const Glim& lim) {}
  virtual void message(const char* text) {}
  // Puts an image record into the current viewport, offset by (x, y)
  // pixels (negative offsets align it to the right or bottom edge). With
  // `overlay` the pixels of the colour `background` (a colour name; empty
  // or null for the kernel background) stay transparent where the device
  // can keep them so. The device may map the record's colours in place.
  // Returns 0, or -1 when the image cannot be drawn.
  virtual int image(IMG_report* img, int x, int y, bool overlay, const char* background) { return 0; }
  // Reads the picture of the drawable in use back into `img` (already
  // reset) for the image file writers: 1, or 0 when the device has no
  // picture or it cannot be read.
  virtual int capture(IMG_report* img) { return 0; }
  // Describes the picture of the drawable in use in `img` (already reset)
  // without copying it: the pixels are borrowed from the device
  // (`img->mapped`) and stay as they are until the next drawing call. False
  // when the device keeps no picture in memory (capture copies it then).
  virtual bool view(IMG_report* img) { return false; }
  // Clears the whole picture (own window only).
  virtual void clear() {}
  // Brings the visible window up to date; -1 when the device has no window.
  virtual int update() { return -1; }
  // Waits for the user in the window (own window only).
  virtual int hold(int flag) { return 0; }
  // The window's name changed (title and extra part).
  virtual void name_changed(const std::string& name) {}
  // The title changed: the window and icon take it.
  virtual void title_changed(const std::string& title) {}

  // Frames: surfaces of the picture's size named by ids other than 0
  // (pixmaps on the X11 window). The base surface is the picture the
  // device shows or writes; the draw surface takes the primitives.
  virtual unsigned long new_surface() { return 0; }
  virtual void free_surface(unsigned long id) {}
  // Fills the surface with the background.
  virtual void clear_surface(unsigned long id) {}
  // Copies the rectangle (x, y, w, h) of one surface to the same place in
  // another.
  virtual void copy_surface(unsigned long from, unsigned long to, int x, int y, int w, int h) {}
  virtual unsigned long base_surface() const { return 0; }
  // Makes `id` the base surface, which the device then owns; drawing that
  // went to the old base goes to the new one.
  virtual void set_base_surface(unsigned long id) {}
  virtual unsigned long draw_surface() const { return 0; }
  virtual void set_draw_surface(unsigned long id) {}
  // The last frame is gone: the window no longer shows frames.
  virtual void frames_gone() {}

  // Overlay reuse (devices that hold a picture). After overlay_begin
  // returns true, every pixel the following calls set is also kept with its
  // final colour; overlay_end stops and hands the record over (null when
  // nothing could be kept); overlay_put sets those pixels again in the
  // drawable in use, the rest untouched. Devices without a picture keep the
  // defaults (no recording).
  virtual bool overlay_begin() { return false; }
  virtual std::unique_ptr<GksOverlay> overlay_end() { return nullptr; }
  virtual bool overlay_put(const GksOverlay& overlay) { return false; }
};

// Kernel state as bytes, for the overlay cache: what a drawing starts from
// (its key) and what it leaves behind (put back after a replay).
template <class T>
void gks_state_add(std::string* out, const T& value) {
  out->append(reinterpret_cast<const char*>(&value), sizeof value);
}
void gline_state(std::string* out);
void gmarker_state(std::string* out);
void gfill_state(std::string* out);
void gtext_state(std::string* out);
void gtran_state(std::string* out);
void gcolor_state(std::string* out);
// Put back the attributes saved by the functions above, from `*at` on;
// false when the bytes do not fit.
bool gline_restore(const std::string& in, size_t* at);
bool gmarker_restore(const std::string& in, size_t* at);
bool gfill_restore(const std::string& in, size_t* at);
bool gtext_restore(const std::string& in, size_t* at);
// Forgets the kept overlay (the workstation closes).
void gks_drop_overlay();

// The open device, or null.
GksDevice* gks_device();
// The kernel's recording step: the call goes into the redraw list (when it
// is kept) and to the open device.
void grecord(int code, int values, int size, const void* data);

// Driver factories. A type without a driver in this build has none.
std::unique_ptr<GksDevice> gps_device();
std::unique_ptr<GksDevice> gx11_device();
std::unique_ptr<GksDevice> gx11_pix_device();
std::unique_ptr<GksDevice> graster_device();
