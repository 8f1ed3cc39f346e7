/*
 * Runs programs as child processes without a shell and gathers what they print and how they end,
 * along with small file, image and temporary-directory helpers. Both launchers build the child's
 * environment with child_environment and turn argument and environment strings into exec arrays
 * before forking, so the child only redirects, changes directory and calls execve. run_program
 * waits: it feeds stdin and drains stdout and stderr through pipes in one poll loop until both
 * close or the deadline passes. BackgroundRun leaves the child running with its output in files,
 * and its destructor kills and reaps a child that wait has not yet seen finish. render_postscript
 * is built on run_program and read_png.
 */
#include "support/test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "geo/region.h"
#include "image/img_tool.h"

extern char** environ;

namespace {

// A map sorts the keys and collapses duplicates, and the order of steps matters: zor* variables
// are dropped first when clean_env is set, then unset_env is removed, then env is applied, so a
// key that is both unset and set ends up set.
std::vector<std::string> child_environment(const RunOptions& opt) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    auto eq = kv.find('=');
    if (eq == std::string::npos) continue;
    std::string key = kv.substr(0, eq);
    if (opt.clean_env && key.rfind("zor", 0) == 0) continue;
    env[key] = kv.substr(eq + 1);
  }
  for (const auto& k : opt.unset_env) env.erase(k);
  for (const auto& [k, v] : opt.env) env[k] = v;
  std::vector<std::string> out;
  for (const auto& [k, v] : env) out.push_back(k + "=" + v);
  return out;
}

// A null-terminated array of pointers into `v`, as exec wants it.
std::vector<char*> c_strings(const std::vector<std::string>& v) {
  std::vector<char*> out;
  for (const auto& a : v) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

}  // namespace

RunResult run_program(const std::vector<std::string>& argv, const RunOptions& opt) {
  RunResult res;
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe)) return res;
  const std::vector<std::string> envs = child_environment(opt);
  std::vector<char*> cargv = c_strings(argv), cenv = c_strings(envs);

  pid_t pid = fork();
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    // The child must close its copies of the pipe ends; holding in_pipe[1] open would keep its own
    // stdin from ever reaching EOF.
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
    // Exit 126 reports a failed chdir and 127 a failed execve, following the shell's convention.
    if (!opt.cwd.empty() && chdir(opt.cwd.c_str()) != 0) _exit(126);
    // A process group of its own lets kill(-pid) on timeout reach the programs the child starts as
    // well.
    setpgid(0, 0);
    execve(cargv[0], cargv.data(), cenv.data());
    _exit(127);
  }
  // The parent closes the child's ends so reading stdout and stderr sees EOF once the child and
  // its descendants exit.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  // Feed stdin then close it so a prompt at end of input sees EOF.
  signal(SIGPIPE, SIG_IGN);
  size_t written = 0;
  // With a non-blocking write, a full stdin pipe cannot stall the loop while the child is itself
  // waiting for its output to be drained.
  fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);
  bool in_open = true;
  if (opt.input.empty()) {
    close(in_pipe[1]);
    in_open = false;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(opt.timeout_s);
  bool out_open = true, err_open = true;
  char buf[65536];
  while (out_open || err_open) {
    std::vector<pollfd> fds;
    if (out_open) fds.push_back({out_pipe[0], POLLIN, 0});
    if (err_open) fds.push_back({err_pipe[0], POLLIN, 0});
    if (in_open) fds.push_back({in_pipe[1], POLLOUT, 0});
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      // The single-pid kill covers a child killed before its setpgid has run, when the group does
      // not exist yet.
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      res.err += "\n[test_support: timeout]\n";
      break;
    }
    int n = poll(fds.data(), fds.size(), int(left));
    if (n < 0 && errno == EINTR) continue;
    for (auto& p : fds) {
      if (!p.revents) continue;
      if (p.fd == in_pipe[1]) {
        ssize_t w = write(in_pipe[1], opt.input.data() + written, opt.input.size() - written);
        if (w > 0) written += size_t(w);
        // Because SIGPIPE is ignored, a child that stops reading makes write fail instead of
        // killing the test, and stdin is then closed.
        if (w < 0 || written >= opt.input.size()) {
          close(in_pipe[1]);
          in_open = false;
        }
        continue;
      }
      ssize_t r = read(p.fd, buf, sizeof buf);
      // A read of 0 or an error ends that stream; the loop runs until both stdout and stderr are
      // closed.
      if (r <= 0) {
        if (p.fd == out_pipe[0]) out_open = false;
        else err_open = false;
      } else if (p.fd == out_pipe[0]) {
        res.out.append(buf, size_t(r));
      } else {
        res.err.append(buf, size_t(r));
      }
    }
  }
  if (in_open) close(in_pipe[1]);
  close(out_pipe[0]);
  close(err_pipe[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  // A child that neither exited nor was signalled leaves status at -1.
  if (WIFEXITED(st)) res.status = WEXITSTATUS(st);
  else if (WIFSIGNALED(st)) res.status = 128 + WTERMSIG(st);
  return res;
}

RunResult run_sat(const std::vector<std::string>& args, const RunOptions& opt) {
  std::vector<std::string> argv{SAT_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  RunOptions o = opt;
  // Keep the run independent of defaults files in the user's directories.
  if (!o.env.count("zordefault")) o.env["zordefault"] = "/nonexistent";
  return run_program(argv, o);
}

// stdin comes from /dev/null and both output files are truncated; a failed fork leaves pid_ at -1,
// so started() returns false.
BackgroundRun::BackgroundRun(const std::vector<std::string>& argv, const RunOptions& opt,
                             const std::string& out_file, const std::string& err_file) {
  const std::vector<std::string> envs = child_environment(opt);
  std::vector<char*> cargv = c_strings(argv), cenv = c_strings(envs);
  pid_t pid = fork();
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (!opt.cwd.empty() && chdir(opt.cwd.c_str()) != 0) _exit(126);
    setpgid(0, 0);
    execve(cargv[0], cargv.data(), cenv.data());
    _exit(127);
  }
  pid_ = pid;
}

BackgroundRun::~BackgroundRun() {
  // Only a child whose status wait has not recorded is killed and then reaped, so no zombie is
  // left behind.
  if (pid_ > 0 && status_ < 0) {
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    int st = 0;
    waitpid(pid_, &st, 0);
  }
}

int BackgroundRun::wait(double seconds) {
  if (pid_ <= 0) return -1;
  if (status_ >= 0) return status_;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    int st = 0;
    if (waitpid(pid_, &st, WNOHANG) == pid_) {
      // The status is cached, so later calls return it without calling waitpid again; a state that
      // is neither an exit nor a signal gives 255.
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : 255;
      return status_;
    }
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    // Polls every 10 ms until the deadline, then returns -1 with the child still running.
    usleep(10000);
  }
}

std::unique_ptr<BackgroundRun> start_sat(const std::vector<std::string>& args, const RunOptions& opt,
                                         const std::string& out_file, const std::string& err_file) {
  std::vector<std::string> argv{SAT_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  RunOptions o = opt;
  if (!o.env.count("zordefault")) o.env["zordefault"] = "/nonexistent";
  return std::make_unique<BackgroundRun>(argv, o, out_file, err_file);
}

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "sattest.XXXXXX").string();
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  // mkdtemp rewrites the XXXXXX in the writable copy in place; when it fails, path_ stays empty
  // and the destructor removes nothing.
  char* p = mkdtemp(buf.data());
  path_ = p ? p : "";
}

TempDir::~TempDir() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

void write_file(const std::string& path, const std::string& content) {
  std::ofstream f(path, std::ios::binary);
  f << content;
}

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  // A missing file gives an empty string rather than an error.
  ss << f.rdbuf();
  return ss.str();
}

bool file_exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string source_path(const std::string& rel) { return std::string(SAT_SOURCE_DIR) + "/" + rel; }
std::string test_data(const std::string& name) { return std::string(SAT_TEST_DATA) + "/" + name; }

#include <png.h>

bool read_png(const std::string& path, Raster& out) {
  png_image image;
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // The format is set after begin_read and before PNG_IMAGE_SIZE, so the buffer is sized for 3
  // bytes per pixel, and a row stride of 0 asks libpng for tightly packed rows.
  image.format = PNG_FORMAT_RGB;
  out.width = int(image.width);
  out.height = int(image.height);
  out.rgb.assign(PNG_IMAGE_SIZE(image), 0);
  if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  return true;
}

bool render_postscript(const std::string& ps, int dpi, Raster& out, std::string* gs_error, bool eps_crop) {
  const char* candidates[] = {"/usr/bin/gs", "/usr/local/bin/gs"};
  std::string gs;
  for (const char* c : candidates)
    if (file_exists(c)) gs = c;
  if (gs.empty()) return false;
  std::string png = ps + ".png";
  std::vector<std::string> argv{gs, "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m",
                                "-r" + std::to_string(dpi), "-sOutputFile=" + png};
  if (eps_crop) argv.push_back("-dEPSCrop");
  argv.push_back(ps);
  RunResult r = run_program(argv);
  if (r.status != 0 || !r.err.empty()) {
    if (gs_error) *gs_error = r.out + r.err;
    // Output on stderr with status 0 is reported through gs_error, but the PNG is still read.
    if (r.status != 0) return false;
  }
  return read_png(png, out);
}

bool latlon_test_image(int width, int height, int year, IMG_report* img) {
  IMG_init(img);
  img->width = width;
  img->height = height;
  img->depth = 8;
  img->bits_pixel = 8;
  img->bytes_line = width;
  img->source = 50;
  const std::string dom = "ll,20,-100," + std::to_string(width) + "," + std::to_string(height) + ",1.0,1.0";
  // The decoded string for a 10 x 5 image is "ll,20,-100,10,5,1.0,1.0", and DOM_decode must return
  // exactly 1.
  if (DOM_decode(dom.c_str(), &img->domain) != 1) return false;
  img->date.year = year;
  img->date.month = 5;
  img->date.day = 12;
  img->date.hour = 18;
  img->date.min = 0;
  // Only two digits of the year are kept, so 2005 gives "1800Z 12 MAY 05".
  snprintf(img->datim, sizeof img->datim, "1800Z 12 MAY %02d", year % 100);
  img->data.assign(size_t(width) * size_t(height), 0);
  return true;
}
