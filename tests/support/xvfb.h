// A virtual X server for the tests of the window workstation: Xvfb on a
// free display (chosen by the server itself through -displayfd), DISPLAY set
// for this process and the programs it runs, the server stopped at the end.
// Tests skip when Xvfb is not installed.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

class XvfbServer {
 public:
  // screen: the -screen argument ("1280x1024x24").
  explicit XvfbServer(const std::string& screen = "1280x1024x24") { start(screen); }
  ~XvfbServer() { stop(); }
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  bool ok() const { return !display_.empty(); }
  const std::string& display() const { return display_; }
  const std::string& error() const { return error_; }
  // Makes this server the one DISPLAY names.
  void use() const {
    if (ok()) setenv("DISPLAY", display_.c_str(), 1);
  }

  // The server shared by the tests of this program (24-bit TrueColor).
  static XvfbServer& shared() {
    static XvfbServer server;
    server.use();
    return server;
  }

 private:
  pid_t pid_ = -1;
  pid_t owner_ = -1;  // a forked child (death test) must not stop the server
  std::string display_;
  std::string error_;

  static std::string find_xvfb() {
    const char* path = getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    dirs += ":/usr/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
      size_t colon = dirs.find(':', start);
      std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
      std::string cand = (dir.empty() ? "." : dir) + "/Xvfb";
      if (access(cand.c_str(), X_OK) == 0) return cand;
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
    return "";
  }

  void start(const std::string& screen) {
    const std::string bin = find_xvfb();
    if (bin.empty()) {
      error_ = "Xvfb not installed";
      return;
    }
    int fds[2];
    if (pipe(fds) != 0) {
      error_ = "pipe failed";
      return;
    }
    pid_t pid = fork();
    if (pid < 0) {
      close(fds[0]);
      close(fds[1]);
      error_ = "fork failed";
      return;
    }
    if (pid == 0) {
      close(fds[0]);
      int null = open("/dev/null", O_RDWR);
      if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
      }
      // A process group of its own: the test's terminal signals stay ours;
      // the server ends with the test even when the test is killed.
      setpgid(0, 0);
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      std::string fd = std::to_string(fds[1]);
      execl(bin.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
            "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    pid_ = pid;
    owner_ = getpid();
    std::string number;
    // The server writes its display number once it accepts connections.
    for (int waited = 0; waited < 200; ++waited) {
      pollfd p = {fds[0], POLLIN, 0};
      if (poll(&p, 1, 100) > 0) {
        char buf[32];
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        number.append(buf, size_t(n));
        if (number.find('\n') != std::string::npos) break;
      }
    }
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == '\r')) number.pop_back();
    if (number.empty()) {
      error_ = "Xvfb did not start";
      stop();
      return;
    }
    display_ = ":" + number;
  }

  void stop() {
    if (pid_ > 0 && getpid() == owner_) {
      kill(pid_, SIGTERM);
      int status = 0;
      for (int i = 0; i < 50; ++i) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
          pid_ = -1;
          return;
        }
        usleep(100000);
      }
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    pid_ = -1;
  }
};
