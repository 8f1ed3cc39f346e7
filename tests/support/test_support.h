// Helpers for end-to-end tests: run the built `sat` (or any program) without
// a shell, capture its output and status, and manage temporary directories.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

struct RunResult {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;
  std::string err;
};

struct RunOptions {
  std::string cwd;                           // working directory ("" = inherit)
  std::map<std::string, std::string> env;    // variables set for the child
  std::vector<std::string> unset_env;        // variables removed for the child
  bool clean_env = true;                     // remove every zor* variable first
  std::string input;                         // standard input text
  int timeout_s = 60;
};

// Runs `argv` (argv[0] is the program path) and waits for it.
RunResult run_program(const std::vector<std::string>& argv, const RunOptions& opt = {});
// Runs the built sat binary with the given arguments.
RunResult run_sat(const std::vector<std::string>& args, const RunOptions& opt = {});

// A program running in the background (a window the test talks to): its
// output goes to files, it is killed when the object goes out of scope.
class BackgroundRun {
 public:
  BackgroundRun(const std::vector<std::string>& argv, const RunOptions& opt, const std::string& out_file,
                const std::string& err_file);
  ~BackgroundRun();
  BackgroundRun(const BackgroundRun&) = delete;
  BackgroundRun& operator=(const BackgroundRun&) = delete;
  bool started() const { return pid_ > 0; }
  int pid() const { return pid_; }
  // Waits at most `seconds` for the end; the exit status (128 + signal
  // for a signal), or -1 when it still runs.
  int wait(double seconds);

 private:
  int pid_ = -1;
  int status_ = -1;
};
// Starts the built sat binary in the background.
std::unique_ptr<BackgroundRun> start_sat(const std::vector<std::string>& args, const RunOptions& opt,
                                         const std::string& out_file, const std::string& err_file);

struct IMG_report;
// Fills `img` as an 8-bit native image of width x height zero pixels on a
// 1-degree latlon grid centred at 20N 100W, dated 12 May `year` 18 UTC.
// False when the domain cannot be set.
bool latlon_test_image(int width, int height, int year, IMG_report* img);

// A fresh temporary directory removed (recursively) on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void write_file(const std::string& path, const std::string& content);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);
// Path of a file under the repository, tests/data or the shared samples.
std::string source_path(const std::string& rel);
std::string test_data(const std::string& name);

// An 8-bit RGB raster read from a PNG file (grey images are expanded).
struct Raster {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;  // width * height * 3
  const unsigned char* at(int x, int y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
  bool is_white(int x, int y) const { const unsigned char* p = at(x, y); return p[0] > 250 && p[1] > 250 && p[2] > 250; }
};
// Reads a PNG into `out`; false when the file is missing or unreadable.
bool read_png(const std::string& path, Raster& out);
// Rasterises a PostScript file with Ghostscript at `dpi` into a PNG beside it
// and reads it; false when gs is missing or fails (see `gs_error`).
bool render_postscript(const std::string& ps, int dpi, Raster& out, std::string* gs_error = nullptr,
                       bool eps_crop = false);
