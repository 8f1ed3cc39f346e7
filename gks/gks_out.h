// The output stream of the file workstations (PostScript, HPGL, metafile):
// a file created, a file appended to ("+name") or a command spooled to
// ("|command", the user's own output setting).
#pragma once

#include <signal.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "base/atomic_file.h"

// A file (created or appended to) is written through a temporary renamed
// onto its name at the close, so readers never see it half written.
struct GksStream {
  FILE* file = nullptr;
  AtomicFile out;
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
// Flushes and closes the stream (a file gets its name here). Returns 0 when
// everything written reached its target, -1 otherwise (a file keeps its
// previous content); *pipe_status receives the command's status (0 for
// files).
int gks_stream_close(GksStream* s, int* pipe_status = nullptr);

// Closes the stream and drops what was written: a file keeps its previous
// content (a command has already received its input).
void gks_stream_discard(GksStream* s);

// printf-style text of any length for the drivers' output records.
std::string gks_vformat(const char* fmt, va_list ap);
std::string gks_format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
