// GDAL for the readers and writers that go through it: set up once for the
// process, and its complaints kept as our messages instead of printed.
#pragma once

#include <string>

// Registers GDAL's drivers once. No side files are written next to the
// images, and opening a file does not list its directory.
void GDAL_start();

// GDAL's complaints while this lives: the first error is kept for the one
// message of the caller; warnings and later errors go to the debug level.
class GdalErrors {
 public:
  GdalErrors();
  ~GdalErrors();
  GdalErrors(const GdalErrors&) = delete;
  GdalErrors& operator=(const GdalErrors&) = delete;

  const std::string& first() const { return first_; }
  std::string or_else(const char* text) const { return first_.empty() ? text : first_; }
  bool failed() const { return !first_.empty(); }
  void keep(bool error, const char* msg);

 private:
  std::string first_;
};
