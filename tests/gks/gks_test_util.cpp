/*
 * Reads pixels from a decoded raster, returning -1 for any coordinate outside it, and renders
 * PostScript to image files by running Ghostscript as a child process. render_ps builds the
 * argument list for the chosen page mode and returns the exit status, with stderr and stdout
 * joined.
 */
#include "gks/gks_test_util.h"

#include <vector>

int grey_at(const Raster& r, int x, int y) {
  if (x < 0 || y < 0 || x >= r.width || y >= r.height) return -1;
  const unsigned char* p = r.at(x, y);
  // Integer mean of the first three channel bytes, so (255, 0, 0) gives 85.
  return (p[0] + p[1] + p[2]) / 3;
}

void rgb_at(const Raster& r, int x, int y, int* red, int* green, int* blue) {
  *red = *green = *blue = -1;
  if (x < 0 || y < 0 || x >= r.width || y >= r.height) return;
  const unsigned char* p = r.at(x, y);
  *red = p[0];
  *green = p[1];
  *blue = p[2];
}

int render_ps(const std::string& ps, const std::string& png_pattern, bool eps_crop,
              const char* device, std::string* err) {
  std::vector<std::string> argv = {"/usr/bin/gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE",
                                   std::string("-sDEVICE=") + device, "-r72"};
  if (eps_crop) {
    argv.push_back("-dEPSCrop");
  } else {
    argv.push_back("-sPAPERSIZE=letter");
    argv.push_back("-dFIXEDMEDIA");
  }
  argv.push_back("-sOutputFile=" + png_pattern);
  argv.push_back(ps);
  RunResult r = run_program(argv);
  if (err) *err = r.err + r.out;
  return r.status;
}
