// Output files that are never seen half written: the bytes go to a
// temporary file beside the final name (".NAME.XXXXXX", unique per process
// and per file), which is renamed onto the name only after it was written
// and closed without error. A failure, or destruction without `commit`,
// removes the temporary and leaves a file already under the name as it was.
// Appending ("+name") works on a copy of the existing file the same way.
// Names that are not regular files (the null device, a named pipe, a
// terminal) are written in place: there is nothing to replace.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

class AtomicFile {
 public:
  enum class Mode { create, append };

  AtomicFile() = default;
  // Opens at once; see `open`.
  explicit AtomicFile(const char* name, Mode mode = Mode::create) { open(name, mode); }
  ~AtomicFile() { discard(); }
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Starts writing `name`; for Mode::append the stream holds a copy of the
  // existing file (when there is one) and stands at its end. The stream is
  // open for reading too. False, with errno set, when the temporary cannot
  // be made (or the existing file cannot be copied).
  bool open(const char* name, Mode mode = Mode::create);
  FILE* get() const { return file_; }
  explicit operator bool() const { return file_ != nullptr; }
  // Flushes, closes and renames the temporary onto the name. False (errno
  // set, temporary removed, an existing file untouched) when anything
  // written did not reach the disk or the rename failed.
  bool commit();
  // Closes and removes the temporary without touching the name.
  void discard();
  // The final name and the temporary's name.
  const std::string& name() const { return name_; }
  const std::string& temp_name() const { return temp_; }

 private:
  FILE* file_ = nullptr;
  std::string name_;
  std::string temp_;  // empty when writing in place
};
