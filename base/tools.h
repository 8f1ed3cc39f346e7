// Line readers and byte-order helpers shared by every text parser and image
// format reader.
#pragma once

#include <cstdint>
#include <cstdio>

int fgetstring(FILE* file, char* buffer, int n);
int fgetnline(FILE* file, char* buffer, int n);
int fgetline(FILE* file, char* buffer);  // buffer of at least 161 bytes
int fskipline(FILE* file);

int swap_setup(int mode);
int swap_get();
int swap_long(void* item);
int swap_short(void* item);
int swap_double(void* item);
int swap_longs(void* buffer, long n);
int swap_shorts(void* buffer, long n);
size_t fread_long_swap(void* item, FILE* file);
size_t fread_short_swap(void* item, FILE* file);
size_t fread_double_swap(void* item, FILE* file);
size_t fwrite_long_swap(void* item, FILE* file);
size_t fwrite_short_swap(void* item, FILE* file);
void fswap(int32_t* a, int32_t* b);

// Unconditional big/little-endian loads from a byte buffer, for readers that
// decode headers from memory.
inline uint16_t get_be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
inline uint32_t get_be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
inline uint16_t get_le16(const uint8_t* p) { return uint16_t(p[1] << 8 | p[0]); }
inline uint32_t get_le32(const uint8_t* p) {
  return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}
// Stores of the same orders into a byte buffer.
inline void put_be16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
inline void put_be32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}
inline void put_le16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
