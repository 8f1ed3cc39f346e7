/*
 * Opens a shared library under a process-wide lock and resolves each named function into the
 * vector in order. On failure it stops and puts a readable reason in `why`.
 */
#include "base/lazy_lib.h"

#include <dlfcn.h>

#include <mutex>

bool LAZY_open(const char* const* names, int count, const char* soname, const char* what,
               std::vector<void*>* functions, std::string* why) {
  // dlerror() is one text for the whole process.
  static std::mutex lock;
  std::lock_guard<std::mutex> hold(lock);
  void* lib = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    const char* e = dlerror();
    *why = std::string(what) + " is not installed (" + (e ? e : soname) + ")";
    return false;
  }
  functions->assign(size_t(count), nullptr);
  for (int i = 0; i < count; ++i) {
    (*functions)[size_t(i)] = dlsym(lib, names[i]);
    // Stops at the first name the library lacks, so `why` names that function.
    if (!(*functions)[size_t(i)]) {
      *why = std::string(what) + " (" + soname + ") has no function " + names[i];
      return false;
    }
  }
  return true;
}
