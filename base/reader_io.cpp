/*
 * Low-level file reads for the image readers, built on stdio and fstat. reader_open is the one
 * opening point, and reader_load asks reader_file_size for the real length and compares it with
 * the caller's cap before allocating, then reads the whole file in a single fread.
 */
#include "base/reader_io.h"

#include <sys/stat.h>

ReaderFile reader_open(const char* name) {
  if (!name) return ReaderFile();
  FILE* f = fopen(name, "rb");
  if (!f) return ReaderFile();
  // Directories open fine on Linux but fail on the first read; refuse them
  // here so every reader reports "unable to open".
  struct stat st;
  // A failed fstat counts as a failed open too; the stream is closed before the empty handle is
  // returned.
  if (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) {
    fclose(f);
    return ReaderFile();
  }
  return ReaderFile(f);
}

int64_t reader_file_size(FILE* file) {
  struct stat st;
  if (!file || fstat(fileno(file), &st) != 0) return -1;
  // Pipes, devices and other non-regular files give -1, so reader_load refuses them.
  if (!S_ISREG(st.st_mode)) return -1;
  return int64_t(st.st_size);
}

int reader_load(const char* name, std::vector<uint8_t>& out, uint64_t max_bytes) {
  out.clear();
  ReaderFile f = reader_open(name);
  if (!f) return -1;
  int64_t size = reader_file_size(f.get());
  if (size < 0) return -1;
  if (uint64_t(size) > max_bytes) return -2;
  out.resize(size_t(size));
  // An empty file returns 0 with an empty vector; a short read clears out, so callers never see
  // part of a file.
  if (size > 0 && fread(out.data(), 1, out.size(), f.get()) != out.size()) {
    out.clear();
    return -1;
  }
  return 0;
}

size_t reader_read_at(FILE* file, int64_t offset, void* buffer, size_t n) {
  // A negative offset or a failed seek returns 0 before any read; a successful call moves the
  // stream's position.
  if (!file || offset < 0 || fseeko(file, off_t(offset), SEEK_SET) != 0) return 0;
  return fread(buffer, 1, n, file);
}
