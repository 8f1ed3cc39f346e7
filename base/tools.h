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

// The channel `mask` selects in a direct-colour pixel, as 8 bits: narrower
// channels are widened by repeating their bits (5 bits 11111 give FF, not
// F8), wider ones keep their top 8 bits. 0 for an empty mask.
inline uint8_t channel_8bit(uint32_t pixel, uint32_t mask) {
  if (!mask) return 0;
  int shift = 0, bits = 0;
  while (!((mask >> shift) & 1u)) ++shift;
  while (shift + bits < 32 && ((mask >> (shift + bits)) & 1u)) ++bits;
  const uint32_t v = (pixel & mask) >> shift;
  if (bits >= 8) return uint8_t(v >> (bits - 8));
  uint32_t out = 0;
  int have = 0;
  for (; have < 8; have += bits) out = (out << bits) | v;
  return uint8_t(out >> (have - 8));
}
