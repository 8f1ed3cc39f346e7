// Calls that act on the X11 workstation as a window (size, cursor, bell,
// foreign-window mode, error counting, periodic refresh), for the layers
// above the kernel. The X11 device implements them; they do nothing while
// no window is open. No X types: the X11 headers stay inside the device.
#pragma once

// Depth of the window's visual (0 when none is open).
int gget_win_depth();
int gresize_window(int w, int h);
int gset_cursor(int n);
int gbell(int percent);
int gsync();
int gset_pix_mode(int mode);
int gset_geometry(const char* g);
// Copies the part of the window name after the title and a blank into buf
// (at least 80 bytes).
int gget_win_title_extra(char* buf);
// Periodic refresh during a hold: fn is called every `seconds`.
typedef int (*Grefresh_CB)();
int gset_refresh_callback(int seconds, Grefresh_CB fn);
int gget_refresh(Grefresh_CB* fn);

// Error handling: X protocol errors are counted (the 25th ends the program
// with status 4), a lost server ends it at once. gset_xerror_print turns
// the per-error report on or off; the count can be read and reset.
int gset_xerror_print(int on);
int gget_xerror_count();
int gget_xerror();
void greset_xerror();

// Parses a foreign-window description (the forms "+w:d:WxH:c",
// "0xD:WxH:c" and "d:WxH:c"). Returns 0, or -1 with no drawable.
struct GxWinDesc {
  unsigned long window = 0, drawable = 0, colormap = 0;
  int width = 640, height = 512;
  bool has_colormap = false;
};
int gparse_win_desc(const char* text, GxWinDesc* out);
