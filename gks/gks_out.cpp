/*
 * Opens, closes and discards the output stream of the file workstations, and formats printf-style
 * text into strings of any length. A name starting with "|" is spooled through popen with SIGPIPE
 * ignored until pclose puts the saved handler back; any other name goes through an AtomicFile,
 * committed at close only when the flush found no error and discarded otherwise. Opening a stream
 * that is still open closes it first, so each open should end in gks_stream_close or
 * gks_stream_discard.
 */
#include "gks/gks_out.h"

namespace {

void restore_sigpipe(GksStream* s) {
  if (s->sigpipe_saved) sigaction(SIGPIPE, &s->old_sigpipe, nullptr);
  s->sigpipe_saved = false;
}

}  // namespace

const char* gks_stream_target(const char* name) {
  return (name[0] == '|' || name[0] == '+') ? name + 1 : name;
}

FILE* gks_stream_open(GksStream* s, const char* name) {
  if (s->file) gks_stream_close(s);
  s->append = false;
  s->is_pipe = false;
  if (!name || !*name) return nullptr;
  if (name[0] == '|') {
    struct sigaction ign = {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    // sigpipe_saved records whether the old handler was really saved, so restore_sigpipe puts back
    // only one it has; it is cleared again when popen fails.
    s->sigpipe_saved = sigaction(SIGPIPE, &ign, &s->old_sigpipe) == 0;
    s->file = popen(name + 1, "w");
    s->is_pipe = s->file != nullptr;
    if (!s->file) restore_sigpipe(s);
  } else if (name[0] == '+') {
    if (s->out.open(name + 1, AtomicFile::Mode::append)) s->file = s->out.get();
    s->append = s->file != nullptr;
  } else {
    if (s->out.open(name)) s->file = s->out.get();
  }
  return s->file;
}

int gks_stream_close(GksStream* s, int* pipe_status) {
  if (pipe_status) *pipe_status = 0;
  if (!s->file) return 0;
  // The flush and error check come first: a file whose writes failed is discarded instead of
  // committed, and for a pipe the result still decides the -1.
  bool ok = fflush(s->file) == 0 && !ferror(s->file);
  if (s->is_pipe) {
    int rc = pclose(s->file);
    restore_sigpipe(s);
    if (pipe_status) *pipe_status = rc;
  } else if (ok) {
    ok = s->out.commit();
  } else {
    s->out.discard();
  }
  s->file = nullptr;
  s->is_pipe = false;
  return ok ? 0 : -1;
}

void gks_stream_discard(GksStream* s) {
  // A command has already read what was sent, so a pipe can only be closed.
  if (s->is_pipe) {
    gks_stream_close(s);
    return;
  }
  s->out.discard();
  s->file = nullptr;
  s->append = false;
}

std::string gks_vformat(const char* fmt, va_list ap) {
  va_list copy;
  va_copy(copy, ap);
  // The length is measured on a copy because vsnprintf uses up the va_list it is given; the second
  // call then writes n characters plus the terminator into size()+1 bytes, which std::string
  // provides. Example: "%d" with 42 gives n = 2 and the string "42".
  int n = vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  // A formatting error (negative n) and empty output both give an empty string.
  if (n <= 0) return std::string();
  std::string s(size_t(n), '\0');
  vsnprintf(s.data(), s.size() + 1, fmt, ap);
  return s;
}

std::string gks_format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = gks_vformat(fmt, ap);
  va_end(ap);
  return s;
}
