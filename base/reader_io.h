// File access shared by the image readers: an owning FILE handle, the file
// size, and whole-file reads with a size cap, so each reader checks its
// header fields against the real length before allocating.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "base/files.h"

using ReaderFile = FILE_handle;

// Opens `name` for binary reading; null on failure (errno set).
ReaderFile reader_open(const char* name);
// Size of an open file in bytes, -1 when it cannot be found.
int64_t reader_file_size(FILE* file);
// Reads the whole of `name` into `out`. Returns 0, -1 when the file cannot be
// opened or read, -2 when it is larger than `max_bytes`.
int reader_load(const char* name, std::vector<uint8_t>& out, uint64_t max_bytes);
// Reads at most `n` bytes at `offset`; returns the count read (short at end
// of file, 0 when the offset cannot be reached).
size_t reader_read_at(FILE* file, int64_t offset, void* buffer, size_t n);
