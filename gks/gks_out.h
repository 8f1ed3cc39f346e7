// The output stream of the file workstations (PostScript, HPGL, metafile):
// a file created, a file appended to ("+name") or a command spooled to
// ("|command", the user's own output setting).
#pragma once

#include <signal.h>

#include <cstdarg>
#include <cstdio>
#include <string>

struct GksStream {
  FILE* file = nullptr;
  bool is_pipe = false;
  bool append = false;
  bool sigpipe_saved = false;
  struct sigaction old_sigpipe = {};
};

// Opens the stream named by `name`; a command that ends early must not kill
// the program, so SIGPIPE is ignored while spooling. Null on failure (errno
// tells why); the caller reports it.
FILE* gks_stream_open(GksStream* s, const char* name);
// The file or command of a stream name, without its "|" or "+".
const char* gks_stream_target(const char* name);
// Flushes and closes the stream. Returns 0 when everything written reached
// its target, -1 otherwise; *pipe_status receives the command's status (0
// for files).
int gks_stream_close(GksStream* s, int* pipe_status = nullptr);

// printf-style text of any length for the drivers' output records.
std::string gks_vformat(const char* fmt, va_list ap);
std::string gks_format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
