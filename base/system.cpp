/*
 * Process-level services: a flushing exit, detaching into the background, a wall-clock timer and
 * interactive prompts read from standard input. Every prompt goes through prompt_line, which lets
 * the user type "set name value" to change a resource, or "exit" to end the program, before
 * answering; the prompt then repeats. ZOR_init_time must run before ZOR_elapse_time, as both use
 * the start time kept in g_timer.
 */
#include "base/system.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/mess.h"
#include "base/resrc.h"
#include "base/string.h"

namespace {

struct Timer {
  long sec = 0;
  long usec = 0;
  float elapse = 0.0f;
};
// Zero until ZOR_init_time stores the start time.
Timer g_timer;

// Reads one line of at most 79 characters from standard input. Returns false
// at end of input.
bool read_prompt_line(std::string& line) {
  char buf[81];
  if (!fgets(buf, sizeof buf, stdin)) return false;
  size_t n = strlen(buf);
  // Drop the rest of an over-long line so it is not read as the next answer.
  if (n > 0 && buf[n - 1] != '\n') {
    int c;
    while ((c = getchar()) != EOF && c != '\n') {
    }
  }
  // Cuts at 79 characters; a line that filled the buffer loses its last byte or its newline here,
  // and wstrim_string drops any newline left.
  if (n > 79) buf[79] = '\0';
  wstrim_string(buf);
  line = buf;
  return true;
}

// The prompt loop shared by all prompts: prints the prompt, reads a line and
// repeats while it was a "set" command or empty. False at end of input.
bool prompt_line(const char* prompt, std::string& line) {
  for (;;) {
    MESS_print(MESS_PRINT, "%s", prompt);
    if (!read_prompt_line(line)) return false;
    // A handled set command re-prompts; "exit" never returns, as ZOR_set_command ends the process.
    if (ZOR_set_command(line.c_str())) continue;
    size_t i = line.find_first_not_of(' ');
    // Blank answers are ignored and the prompt shown again.
    if (i == std::string::npos) continue;
    line.erase(0, i);
    return true;
  }
}

}  // namespace

void ZOR_exit(int status) {
  fflush(stdout);
  fflush(stderr);
  exit(status);
}

const char* ZOR_version() { return "5.60.3-LINUX-X11"; }

int ZOR_back_proc() {
  // Flushing before fork keeps buffered output from being written twice, once by each process.
  fflush(stdout);
  fflush(stderr);
  pid_t pid = fork();
  // The parent leaves with _exit; only the child returns, with 1 once its standard streams point
  // at /dev/null, or 0 if /dev/null could not be opened.
  if (pid > 0) _exit(0);
  if (pid < 0) ZOR_exit(1);
  signal(SIGINT, SIG_IGN);
  int fd = open("/dev/null", O_RDWR);
  if (fd < 0) return 0;
  dup2(fd, 0);
  dup2(fd, 1);
  dup2(fd, 2);
  if (fd > 2) close(fd);
  setpgid(0, 0);
  return 1;
}

int ZOR_sleep(float seconds) {
  // Zero, negative and NaN durations return -1 without sleeping.
  if (!(seconds > 0.0f)) return -1;
  g_timer.elapse += seconds;
  usleep(useconds_t(seconds * 1e6f));
  return 0;
}

int ZOR_init_time() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  g_timer.sec = tv.tv_sec;
  g_timer.usec = tv.tv_usec;
  g_timer.elapse = 0.0f;
  return 0;
}

float ZOR_elapse_time() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  long sec = tv.tv_sec - g_timer.sec;
  long usec = tv.tv_usec - g_timer.usec;
  // Borrow example: started at 10.9 s and read at 12.1 s, sec = 2 and usec = -800000 become 1 and
  // 200000, giving 1.2.
  if (usec < 0) {
    usec += 1000000;
    --sec;
  }
  return float(sec) + float(usec) / 1e6f;
}

int ZOR_get_pid() { return int(getpid()); }

char* ZOR_prompts(const char* prompt, char* buffer, int n) {
  // n counts the terminator, so at most n-1 characters of the first word are kept.
  if (n < 2) n = 2;
  static std::string owned;
  std::string line;
  if (!prompt_line(prompt, line)) return nullptr;
  if (!buffer) {
    // Without a caller buffer the word lands in a static string that the next such call
    // overwrites.
    owned.assign(size_t(n) + 1, '\0');
    buffer = owned.data();
  }
  size_t end = line.find(' ');
  std::string word = line.substr(0, end);
  str_copy(buffer, word.c_str(), size_t(n));
  return buffer;
}

char* ZOR_promptl(const char* prompt, char* buffer) {
  static char owned[81];
  // Keeps at most 19 characters, so a caller's buffer must hold 20 bytes.
  return ZOR_prompts(prompt, buffer ? buffer : owned, 20);
}

float ZOR_promptf(const char* prompt) {
  std::string line;
  for (;;) {
    // -9999 marks end of input; answers that do not parse as numbers re-prompt.
    if (!prompt_line(prompt, line)) return -9999.0f;
    float v;
    if (sscanf(line.c_str(), "%f", &v) == 1) return v;
  }
}

int ZOR_promptd(const char* prompt) {
  std::string line;
  for (;;) {
    if (!prompt_line(prompt, line)) return -9999;
    int v;
    if (sscanf(line.c_str(), "%d", &v) == 1) return v;
  }
}

int ZOR_set_command(const char* line) {
  if (!line) return 0;
  while (*line == ' ') ++line;
  // Only four letters are compared, and a match ends the program with status 0.
  if (strnicmp(line, "exit", 4) == 0) ZOR_exit(0);
  if (strnicmp(line, "set", 3) != 0) return 0;
  const char* p = line + 3;
  while (*p == ' ') ++p;
  if (!*p) {
    MESS_print(0x800, "Set resources\n");
    RES_list();
    MESS_print(0x800, "\n");
    return 1;
  }
  // Example: "set device=ps" gives name "device" and value "ps"; spaces and '=' between them are
  // skipped in any mix.
  const char* name_end = p;
  while (*name_end && *name_end != ' ' && *name_end != '=') ++name_end;
  std::string name(p, name_end);
  const char* v = name_end;
  while (*v == ' ' || *v == '=') ++v;
  // Returns 1 so that prompt_line asks again instead of taking the line as an answer.
  RES_put(name.c_str(), v);
  return 1;
}
