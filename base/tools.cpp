/*
 * Reads text lines into fixed buffers and reverses the byte order of 2-, 4- and 8-byte values when
 * the mode last set by swap_setup asks for it. The three line readers share read_line. It skips
 * leading newlines and leaves the ending newline in the stream for the next call to skip. The swap
 * functions leave data unchanged and return -1 until swap_setup turns swapping on, and the
 * fread/fwrite wrappers ignore that result.
 */
#include "base/tools.h"

#include <algorithm>
#include <cstring>

namespace {

// 1 when values must be byte-reversed. Only swap_setup changes it, so each swap call follows the
// mode last set.
int g_swap = 0;

// The first byte of the 16-bit value 1 is 1 only on a host that stores the low byte first.
bool host_low_first() {
  const uint16_t one = 1;
  uint8_t b;
  memcpy(&b, &one, 1);
  return b == 1;
}

// Reverses each of n items of `size` bytes in place: for size 4, bytes 12 34 56 78 become 78 56 34
// 12.
void reverse_items(void* buffer, long n, size_t size) {
  auto* p = static_cast<uint8_t*>(buffer);
  for (long i = 0; i < n; ++i, p += size) std::reverse(p, p + size);
}

// Reads the next line into buffer (at most n characters). Leaves the newline
// in the stream, skipping it (and any empty lines) on entry.
int read_line(FILE* file, char* buffer, int n, int* taken) {
  buffer[0] = '\0';
  *taken = 0;
  int c = fgetc(file);
  while (c == '\n') c = fgetc(file);
  // Skipping newlines means an empty line never gives an empty result. End of input before any
  // text gives -1.
  if (c == EOF) return -1;
  int k = 0;
  while (c != EOF && c != '\n') {
    if (k < n) buffer[k++] = char(c);
    else {
      // A line longer than n is split. Its next character goes back, so the next call continues
      // the line. The terminator at buffer[n] needs n + 1 bytes.
      ungetc(c, file);
      break;
    }
    c = fgetc(file);
  }
  if (c == '\n') ungetc(c, file);
  buffer[k] = '\0';
  *taken = k;
  // With n of at least 1 the first character is always stored, so 0 comes only from n of 0.
  return k > 0 ? 1 : 0;
}

}  // namespace

int fgetstring(FILE* file, char* buffer, int n) {
  int taken;
  return read_line(file, buffer, n, &taken);
}

int fgetnline(FILE* file, char* buffer, int n) {
  int taken;
  if (read_line(file, buffer, n, &taken) < 0) return -1;
  return taken;
}

int fgetline(FILE* file, char* buffer) {
  int taken;
  if (read_line(file, buffer, 160, &taken) < 0) return -1;
  return taken;
}

int fskipline(FILE* file) {
  int c;
  while ((c = fgetc(file)) != EOF && c != '\n') {
  }
  return c == EOF ? -1 : 0;
}

// -1 turns swapping off, 1 swaps only on a low-byte-first host, 2 only on a high-byte-first host,
// and any other mode always swaps; on a low-first host, mode 1 gives 1.
int swap_setup(int mode) {
  bool low = host_low_first();
  if (mode == -1) g_swap = 0;
  else if (mode == 1) g_swap = low ? 1 : 0;
  else if (mode == 2) g_swap = low ? 0 : 1;
  else g_swap = 1;
  return g_swap;
}

int swap_long(void* item) { return swap_longs(item, 1); }
int swap_short(void* item) { return swap_shorts(item, 1); }

int swap_double(void* item) {
  if (g_swap != 1) return -1;
  reverse_items(item, 1, 8);
  return 0;
}

int swap_longs(void* buffer, long n) {
  if (g_swap != 1) return -1;
  reverse_items(buffer, n, 4);
  return 0;
}

int swap_shorts(void* buffer, long n) {
  if (g_swap != 1) return -1;
  reverse_items(buffer, n, 2);
  return 0;
}

size_t fread_long_swap(void* item, FILE* file) {
  size_t n = fread(item, 4, 1, file);
  // The swap runs even when fread read nothing; the result is fread's item count.
  swap_long(item);
  return n;
}

size_t fread_short_swap(void* item, FILE* file) {
  size_t n = fread(item, 2, 1, file);
  swap_short(item);
  return n;
}

size_t fread_double_swap(void* item, FILE* file) {
  size_t n = fread(item, 8, 1, file);
  swap_double(item);
  return n;
}

size_t fwrite_long_swap(void* item, FILE* file) {
  // The caller's item is swapped in place before writing and stays swapped after the call.
  swap_long(item);
  return fwrite(item, 4, 1, file);
}

size_t fwrite_short_swap(void* item, FILE* file) {
  swap_short(item);
  return fwrite(item, 2, 1, file);
}

void fswap(int32_t* a, int32_t* b) { std::swap(*a, *b); }
