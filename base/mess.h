// Messages: every printed line of the program goes through MESS_print, which
// filters by a bit mask of levels, routes to stdout/stderr, copies to log
// files and pages long output.
#pragma once

#include <cstdint>

// Level masks, one 4-bit group per keyword.
enum : uint32_t {
  MESS_NONE = 0,
  MESS_PRINT = 0xf,
  MESS_ERROR = 0x30,
  MESS_WARN = 0xc0,
  MESS_MESS = 0xf00,
  MESS_OUT1 = 0xf000,
  MESS_OUT2 = 0xf0000,
  MESS_OUT3 = 0xf00000,
  MESS_OUT4 = 0xf000000,
  MESS_DEBUG = 0xf0000000u,
};

int MESS_print(uint32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));
int MESS_set(int mode, uint32_t bits);
int MESS_set_str(const char* text);
uint32_t MESS_get();
int MESS_check(uint32_t bits);
int MESS_check_set();
int MESS_get_max_lines();
int MESS_file(const char* name, const char* mode);
int MESS_file_close();
int MESS_set_out(int v);
int MESS_set_page(int v);
int MESS_hold(uint32_t level, const char* text);
int MESS_print_prog(const char* title);

// Puts the module back to its start-up state (tests run many programs' worth
// of settings in one process).
void MESS_reset();
