// Shared libraries opened the first time one of their functions is needed.
//
// GDAL, PROJ, netCDF and libtiff bring more than a hundred libraries with
// them, and loading and binding them costs more than drawing most pictures;
// a run that reads an AREA or GINI file never calls them. Their functions are reached
// through tables of pointers filled from the library on first use, typed
// from the library's own header (decltype), so a call site reads as a plain
// call and a changed signature is a compile error.
//
// A table is declared from a list of function names:
//
//   #define NETCDF_FUNCTIONS(X) X(nc_open) X(nc_close)
//   SAT_LAZY_TABLE(NetcdfApi, NETCDF_FUNCTIONS)
//
// and filled by LAZY_fill(table, lib, names) where `lib` names the library
// by its run-time name (soname). The library stays loaded until the process
// ends: some register handlers at exit.
#pragma once

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#define SAT_LAZY_MEMBER(name) decltype(&::name) name = nullptr;
#define SAT_LAZY_NAME(name) #name,
#define SAT_LAZY_TABLE(Table, FUNCTIONS)                                                   \
  struct Table {                                                                           \
    FUNCTIONS(SAT_LAZY_MEMBER)                                                             \
    static constexpr const char* names[] = {FUNCTIONS(SAT_LAZY_NAME)};                    \
    static constexpr int count = int(sizeof names / sizeof names[0]);                     \
  };

// Opens `soname` (once per process) and looks up the `count` functions
// `names`, in order, into `functions`. Returns true, or false with
// the reason in `why` ("libgdal.so.32: cannot open shared object file...",
// or a function the library lacks); `what` says what the library is for in
// that reason ("GDAL").
bool LAZY_open(const char* const* names, int count, const char* soname, const char* what,
               std::vector<void*>* functions, std::string* why);

// The same for a table declared with SAT_LAZY_TABLE: its pointers are
// filled in order.
template <class Table>
bool LAZY_fill(Table* table, const char* soname, const char* what, std::string* why) {
  static_assert(sizeof(Table) == sizeof(void*) * size_t(Table::count), "a table holds only function pointers");
  std::vector<void*> functions;
  if (!LAZY_open(Table::names, Table::count, soname, what, &functions, why)) return false;
  std::memcpy(static_cast<void*>(table), functions.data(), sizeof(Table));
  return true;
}

// One table of a library for the whole process, filled on the first load().
template <class Table>
class LazyTable {
 public:
  LazyTable(const char* soname, const char* what) : soname_(soname), what_(what) {}
  LazyTable(const LazyTable&) = delete;
  LazyTable& operator=(const LazyTable&) = delete;

  // True once the library's functions are in the table; false, with the
  // reason in `why` when given, when the library cannot be loaded.
  bool load(std::string* why = nullptr) {
    std::call_once(once_, [this] { ok_ = LAZY_fill(&table_, soname_, what_, &reason_); });
    if (!ok_ && why) *why = reason_;
    return ok_;
  }
  // The functions; only after load() returned true.
  const Table& operator*() const { return table_; }

 private:
  const char* soname_;
  const char* what_;
  std::once_flag once_;
  bool ok_ = false;
  std::string reason_;
  Table table_;
};
