/*
 * AtomicFile writes through a hidden temporary file created by mkstemp in the same directory as
 * the target. `open` gives the temporary the permission bits of the file it will replace, or the
 * umask default for a new name. `commit` renames the temporary onto the name, and `discard` (also
 * run by the destructor) closes and unlinks it. An existing name that is not a regular file is
 * opened directly, leaving `temp_` empty so that no rename happens. Every cleanup path preserves
 * errno, so callers still see the first error.
 */
#include "base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

// The permissions a newly created file would get (0666 less the umask);
// mkstemp makes its file readable by its owner only.
mode_t default_mode() {
  // umask can only be read by setting it, so it is set to 0 and put back at once; a umask of 022
  // gives 0644.
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Copies the whole of the file `from` into `to` (at its position).
bool copy_into(const char* from, FILE* to) {
  FILE* in = fopen(from, "rb");
  if (!in) return false;
  std::vector<char> buf(1 << 16);
  bool ok = true;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), in)) > 0)
    if (fwrite(buf.data(), 1, n, to) != n) {
      ok = false;
      break;
    }
  // A short fread means either end of file or a read error, and ferror tells the two apart.
  ok = ok && !ferror(in);
  // fclose may overwrite errno, so the error from the failing read or write is saved around it.
  const int saved = errno;
  fclose(in);
  errno = saved;
  return ok;
}

}  // namespace

bool AtomicFile::open(const char* name, Mode mode) {
  // A reused object first drops its previous temporary, before `name_` changes.
  discard();
  name_ = name ? name : "";
  if (name_.empty()) {
    errno = ENOENT;
    return false;
  }
  struct stat st;
  const bool exists = stat(name_.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    // Written in place: `temp_` stays empty, so `commit` only closes and `discard` unlinks
    // nothing.
    file_ = fopen(name_.c_str(), mode == Mode::append ? "ab" : "wb");
    return file_ != nullptr;
  }
  const size_t slash = name_.rfind('/');
  // The temporary sits in the target's directory so the later rename stays on one filesystem;
  // "out/a.txt" gives dir "out/" and temp "out/.a.txt.XXXXXX".
  const std::string dir = slash == std::string::npos ? "" : name_.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? name_ : name_.substr(slash + 1);
  std::string temp = dir + "." + base + ".XXXXXX";
  // mkstemp replaces the XXXXXX inside the buffer it is given, so `temp_` is recorded only after
  // it succeeds.
  const int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  temp_ = temp;
  // An existing file's mode bits carry over to the replacement; a new name gets 0666 less the
  // umask.
  fchmod(fd, exists ? (st.st_mode & 07777) : default_mode());
  file_ = fdopen(fd, "w+b");
  if (!file_) {
    const int saved = errno;
    close(fd);
    discard();
    errno = saved;
    return false;
  }
  // The copy is flushed so the size of the stream's file tells what it holds.
  if (mode == Mode::append && exists && (!copy_into(name_.c_str(), file_) || fflush(file_) != 0)) {
    const int saved = errno;
    discard();
    // The copy can stop without setting errno, and EIO is reported then.
    errno = saved ? saved : EIO;
    return false;
  }
  return true;
}

bool AtomicFile::commit() {
  if (!file_) {
    errno = EBADF;
    return false;
  }
  // ferror also catches write errors from earlier calls that this fflush would not report again.
  bool ok = fflush(file_) == 0 && !ferror(file_);
  int saved = ok ? 0 : (errno ? errno : EIO);
  // The first error is the one kept: a close failure replaces `saved` only when flushing went
  // well.
  if (fclose(file_) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  // The stream is gone after fclose even when it failed, so it is cleared before `discard` could
  // close it a second time.
  file_ = nullptr;
  // An empty `temp_` means the name was written in place and there is nothing to rename.
  if (ok && !temp_.empty() && rename(temp_.c_str(), name_.c_str()) != 0) {
    ok = false;
    saved = errno;
  }
  if (ok) {
    // Once renamed, the temporary's path is forgotten so the destructor's `discard` does not
    // unlink that path.
    temp_.clear();
    return true;
  }
  discard();
  errno = saved;
  return false;
}

void AtomicFile::discard() {
  const int saved = errno;
  if (file_) fclose(file_);
  file_ = nullptr;
  if (!temp_.empty()) unlink(temp_.c_str());
  temp_.clear();
  errno = saved;
}
