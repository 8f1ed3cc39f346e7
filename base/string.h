// Small string helpers used everywhere. They work in place on NUL-terminated
// strings, as the file parsers hand them fixed buffers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Splits `text` at `delimiter` after stripping trailing delimiters; empty
// fields in the middle stay. Returns -1 (and an empty list) for null/empty
// text, else 0. The count of fields is `fields.size()`.
int parse_string(const char* text, char delimiter, std::vector<std::string>& fields);
std::vector<std::string> parse_string(std::string_view text, char delimiter);

int stricmp(const char* a, const char* b);
int strnicmp(const char* a, const char* b, int n);
char* low_string(char* s);
char* fill_string(char* s, char from, char to);
char* trim_string(char* s);
char* trim_cr_string(char* s);
char* wstrim_string(char* s);
char* clean_line(char* s);
char* set_num(char* buffer, const char* format, float value);

// Copies at most size-1 bytes of src into dst and always terminates; the
// bounded copy every fixed-size field of the program goes through.
void str_copy(char* dst, const char* src, size_t size);

// Numbers read as leniently as "%f" and "%d": leading white space is skipped
// and text after the number ignored. False for text that does not start with
// a number and for values that are not finite or do not fit the type; with
// `whole`, also for text after the number.
bool str_to_float(const std::string& s, float* out);
bool str_to_int(const std::string& s, int* out);
bool str_to_long(const std::string& s, long* out, bool whole = false);
