// The metafile workstation (type 3): every kernel call is written as one
// line of text (or, with the "cgm" option, polylines as binary CGM), and `gread_metafile` replays such a file through the kernel
// onto whatever workstation is open. The redraw list of a window can be
// written in the same form on the user's request (`gobj_print_meta`).
#pragma once

#include <memory>

#include "gks/gks_dev.h"

// Driver factory for the metafile workstation.
std::unique_ptr<GksDevice> gmeta_device();

// Opens the output: "|" first pipes to a command, "+" first appends to the
// file, otherwise the file is created. 0, or -1 after a message.
int gmeta_open_file(const char* name);
// Writes the header lines of a text metafile.
int gmeta_init_file();
// Closes the output; -1 when none is open.
int gmeta_close_file();
// Writes to an open text metafile.
int gmeta_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// 0 text metafile, 1 binary CGM (clip rectangles and polylines only).
int gmeta_set_type(int type);
int gmeta_get_type();

// Replays a text metafile through the kernel: 0, or -1 when the file cannot
// be read (records that cannot be read are reported as warnings and
// skipped).
int gread_metafile(const char* name);

// Writes the redraw list as a text metafile named by "METAOUT" (default
// "zor.meta"). 0, or -1 when the file cannot be made or the list is empty.
int gobj_print_meta();
