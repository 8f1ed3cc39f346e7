// File name conventions and file search.
#pragma once

#include <cstdio>
#include "base/date.h"

int FILE_set_time(const Date* date);
// Chooses the first file: positional arguments, the current resource, the
// latest file in batch mode, or a prompt. Ends the program with 10 when no
// file can be found. Returns 1 when the file exists.
int FILE_get_file(const char* prompt, char* name);
int FILE_get_date(Date* date);
int FILE_first(const Date* date);
int FILE_get_next(char* name);
int FILE_get_num_file();
int FILE_get_late_off();
int FILE_set_name(const char* conv);
int FILE_save_name_conv();
int FILE_restore_name_conv();
FILE* FILE_open(const char* name, const char* mode);
