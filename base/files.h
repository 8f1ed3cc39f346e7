// File name conventions and file search.
//
// A kind of file is named by a label ("sat_vis", "sat_img"...); the name
// convention file maps the label to a template with date specifiers (%Y %y
// %m %b %d %j %h %n, an optional step such as %3h), path specifiers (%S the
// sat_path resource, %F file_path...), %e (the label's extension), %{res}
// (a resource value) and key characters set with FILE_set_key. This module
// holds the current convention (one per process), expands it for a date,
// reads a typed name back against it, finds the newest file and walks the
// time series of files that becomes an animation.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "base/date.h"

// File name buffers handed to this module hold FILE_NAME_SIZE bytes: names
// are at most 159 characters; longer ones are refused with a message.
constexpr int FILE_NAME_SIZE = 160;

int FILE_set_time(const Date* date);
int FILE_get_time(Date* date);
int FILE_reset_time();
// Chooses the first file: positional arguments, the current resource, the
// latest file in batch mode, or a prompt. Ends the program with 10 when no
// file can be found. Returns 1 when the file exists.
int FILE_get_file(const char* prompt, char* name);
int FILE_get_date(Date* date);
int FILE_first(const Date* date);
int FILE_get_next(char* name);
int FILE_get_num_file();
int FILE_num_hour();
int FILE_get_skip();
int FILE_get_offset();
// The period of the file series in seconds (3600 at start; 100000 when the
// template has no date field).
int FILE_get_late_off();
int FILE_set_late_off(int seconds);
int FILE_set_min_size(int n);
int FILE_get_min_size();

// Loads the convention for `conv` ("label[:c=value...]", "@template" or
// "none"); 1 when a convention line or a literal template was found.
int FILE_set_name(const char* conv);
int FILE_set_name_conv(const char* text);
std::string FILE_get_name_conv();
int FILE_save_name_conv();
int FILE_restore_name_conv();
// Header mode expands and reads the header template instead of the file's.
int FILE_set_header_mode(int on);
int FILE_set_key(int c, const char* value);
int FILE_get_key(int c, char* buffer);  // buffer of at least 30 bytes
const char* FILE_get_ext();

// Expands the template for `date` (null: the date of the current file).
// Returns 1 when `name` is not a generated name, 0 for a generated one.
int FILE_set_date(const Date* date, char* name);
int FILE_set_date_off(const Date* date, int seconds, char* name);
// Interprets a file name given by the user; 0, or -1 when it is refused.
int FILE_set_file(const char* text, char* name);
// Finds the current or latest file ("la", "cu", "#yyyymmddhhnn", shifts);
// returns its time in seconds truncated to a multiple of the late offset.
int64_t FILE_set_current(const char* text, char* name);
// Prints the available files of the current convention in columns.
int FILE_list_file();
// 1 write, 2 append, 3 use the existing file, 0 not decided.
int FILE_overwrite(const char* name, int mode);
// The current file name and whether the user gave it (1) or it was generated.
const char* FILE_get_filename();
int FILE_get_filename_type();
// Puts the module back to its start-up state (tests).
void FILE_reset();

// Path helpers.
int FILE_fullpath(const char* name);
std::string FILE_add_path(const char* dir, const char* name);
char* FILE_add_path(const char* dir, const char* name, char* result);  // FILE_NAME_SIZE bytes
std::string FILE_add_path_delim(const char* dir);
std::string FILE_add_user_path(const char* name);
// A data file of the suite (name conventions, stations, colour tables, maps)
// looked up along the directories of `file_path` (":"-separated), then in the
// share directory of the source tree this program was built from. Full
// paths are kept. When nothing exists the first candidate is returned.
std::string FILE_data_file(const char* name);
// A file the user names in a map list entry or an option (station data,
// image and metafile overlays, map and list files, enhancement files): a
// full path as it is; otherwise the current directory first, then each
// directory of the ':'-separated resource `path_resource` and, for
// "file_path", the shipped data directory. The path found, or "" with
// `looked` (when given) listing every place tried, separated by ", ".
std::string FILE_find_user_file(const char* name, std::string* looked = nullptr,
                                const char* path_resource = "file_path");
// The directory of the suite's data files shipped with the program.
const char* FILE_share_dir();
int FILE_exist(const char* name);
// A name holding the wildcards "*", "?" or "[" that names no file itself
// (templates of files whose names carry fields the date does not give,
// such as the seconds of a scan start) stands for its first match in
// sorted order; the name itself when nothing matches. FILE_exist and
// FILE_size see through it.
std::string FILE_resolve_pattern(const char* name);
int FILE_is_stdio(const char* name);
int FILE_is_dir(const char* name);
int64_t FILE_size(const char* name);
int FILE_delete(const char* name);
int FILE_make_dir(const char* name);

// Opens a file: standard input or output for a standard-stream name, a
// command after a leading "|" (only for a name the user gave: the current
// file name typed by the user, or names passed to FILE_open_user), otherwise
// the file, with missing directories created for modes "w" and "a".
// Close with FILE_close so pipes are waited for and the standard streams
// stay open.
FILE* FILE_open(const char* name, const char* mode);
// For names taken straight from the user (command line, prompt, resources):
// a leading "|" runs the command through /bin/sh.
FILE* FILE_open_user(const char* name, const char* mode);
// For names found inside data files: never runs a command.
FILE* FILE_open_data(const char* name, const char* mode);
int FILE_close(FILE* file);

struct FILE_closer {
  void operator()(FILE* f) const { FILE_close(f); }
};
using FILE_handle = std::unique_ptr<FILE, FILE_closer>;
