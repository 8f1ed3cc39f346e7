// Events of the program's own window: the hold loop, event dispatch, key
// and button bindings, rubber-band feedback and frame dumps.
#pragma once

// type 2 for keys and size changes, 3 for buttons; x, y world coordinates
// of the pointer (width and height for "size").
typedef int (*Gmouse_CB)(int type, const char* name, const char* name2, float x, float y);

int ginit_event(int cls);
// Frees the event module's X resources (workstation close).
void gclose_event();
int gcheck_event();
int gwait_event();
// The hold loop of the own window (called through ghold).
int gx11_hold(int flag);
int gset_input_mode(int m);
int gget_input_mode();
int gis_mapped();
int gset_rubber_band(int mode);
int gset_mouse_callback(Gmouse_CB fn);
// The window's picture is written to GIF and XWD files (keys Alt-g, Alt-x)
// through a function that the plot layer registers: it writes the drawable
// in use to the named file and returns 1, or 0 on failure.
enum { GDUMP_GIF = 1, GDUMP_XWD = 2 };
typedef int (*Gdump_func)(int kind, const char* name);
Gdump_func gset_dump_func(Gdump_func fn);
// Number of exposures that copied the picture to the window (tests).
int gget_expose_copies();
