// Minimal file search until the name-convention module is written: the
// files are the positional arguments, taken in order.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "base/files.h"
#include "base/flag.h"
#include "base/mess.h"
#include "base/resrc.h"
#include "base/string.h"
#include "base/system.h"

namespace {

// Input names, filled from the "filename" resource by FILE_get_file; g_next is the cursor that
// FILE_first resets and FILE_get_next advances.
std::vector<std::string> g_files;
size_t g_next = 0;
Date g_date;

bool exists(const std::string& name) {
  struct stat sb;
  return stat(name.c_str(), &sb) == 0;
}

}  // namespace

int FILE_set_time(const Date*) { return 0; }

// Takes the positional file list when there is one: the first name is copied into name (at most
// 160 bytes) either way, and the result is 1 when it exists, 0 when it does not. With no names,
// batch mode exits; otherwise the user is asked up to four times.
int FILE_get_file(const char* prompt, char* name) {
  RES_getvals("filename", g_files);
  if (!g_files.empty()) {
    str_copy(name, g_files[0].c_str(), 160);
    return exists(g_files[0]) ? 1 : 0;
  }
  if (FLAG_batch()) {
    MESS_print(MESS_WARN, "File not found: %s\n", "");
    ZOR_exit(10);
  }
  for (int tries = 0; tries < 4; ++tries) {
    char buf[80];
    // A failed prompt ends the asking early and falls through to the exit.
    if (!ZOR_prompts(prompt, buf, 79)) break;
    if (exists(buf)) {
      str_copy(name, buf, 160);
      g_files.assign(1, buf);
      return 1;
    }
    MESS_print(MESS_WARN, "File not found: %s\n", buf);
  }
  ZOR_exit(10);
}

int FILE_get_date(Date* date) {
  *date = g_date;
  return 0;
}

int FILE_first(const Date*) {
  g_next = 0;
  return 0;
}

int FILE_get_next(char* name) {
  if (g_next >= g_files.size()) return 0;
  str_copy(name, g_files[g_next++].c_str(), 160);
  return 1;
}

// Counts the files after the first: three names give 2, and none gives 0.
int FILE_get_num_file() { return g_files.empty() ? 0 : int(g_files.size()) - 1; }
int FILE_get_late_off() { return 3600; }
int FILE_set_name(const char*) { return 0; }
int FILE_save_name_conv() { return 0; }
int FILE_restore_name_conv() { return 0; }
FILE* FILE_open(const char* name, const char* mode) { return fopen(name, mode); }
