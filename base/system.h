// Process and prompt utilities: exit, detaching, sleeping, elapsed time,
// the version string and the terminal prompts with their "set"/"exit"
// command interpreter.
#pragma once

#include <string>

[[noreturn]] void ZOR_exit(int status);
const char* ZOR_version();
int ZOR_back_proc();
int ZOR_sleep(float seconds);
int ZOR_init_time();
float ZOR_elapse_time();
int ZOR_get_pid();

// Prompts print `prompt` at level print and read one line of standard input,
// repeating while the line is a "set" command or empty. At end of input they
// return null / the missing value so callers never loop forever.
char* ZOR_prompts(const char* prompt, char* buffer, int n);
char* ZOR_promptl(const char* prompt, char* buffer);
float ZOR_promptf(const char* prompt);
int ZOR_promptd(const char* prompt);
// Returns 1 when `line` was a "set" command; "exit" ends the program with 0.
int ZOR_set_command(const char* line);
