#include "base/mqueue.h"

#include <sys/ipc.h>
#include <sys/msg.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/mess.h"
#include "base/system.h"

namespace {

struct QueueState {
  int type = 0;  // 0 System V message queue; 1 (socket) is not built
  int offset = 0;
  int timeout = 20;
  MQ_handler to_func = nullptr;
  int msgqid = -1;
};

QueueState& qs() {
  static QueueState s;
  return s;
}

struct Message {
  long type;
  char text[MQ_TEXT_SIZE];
};

// The alarm only raises this flag; the waiting code sees it and calls the
// handler outside signal context, where printing and exiting are safe.
volatile sig_atomic_t g_alarm_fired = 0;

void on_alarm(int) { g_alarm_fired = 1; }

void install_alarm_handler() {
  struct sigaction sa {};
  sa.sa_handler = on_alarm;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart: a blocked send returns so the flag is seen
  sigaction(SIGALRM, &sa, nullptr);
}

// The window did not answer in time: the handler normally ends the program.
void timed_out() {
  MQ_disable_alarm();
  g_alarm_fired = 0;
  if (qs().to_func)
    qs().to_func();
  else
    MQ_intrp();
}

}  // namespace

int MQ_send(int qid, long type, int code, std::string_view text) {
  Message msg{};
  msg.type = type;
  msg.text[0] = static_cast<char>('0' + code);
  // A longer text is cut: the last byte always stays NUL.
  size_t n = std::min(text.size(), size_t(MQ_MAX_TEXT));
  memcpy(msg.text + 1, text.data(), n);
  for (;;) {
    if (msgsnd(qid, &msg, sizeof msg.text, 0) == 0) return 0;
    if (errno != EINTR || g_alarm_fired) return -1;
  }
}

int MQ_receive(int qid, long type, int& code, std::string& text, bool wait) {
  Message msg{};
  ssize_t n = msgrcv(qid, &msg, sizeof msg.text, type, (wait ? 0 : IPC_NOWAIT) | MSG_NOERROR);
  if (n < 0) return errno == ENOMSG || errno == EINTR ? 0 : -1;
  if (n == 0) return -1;  // no code byte: not a message of this link
  code = static_cast<unsigned char>(msg.text[0]) - '0';
  // The text need not end in NUL: read it within the bytes received.
  const char* t = msg.text + 1;
  text.assign(t, strnlen(t, size_t(n) - 1));
  return 1;
}

int MQ_open(int n) {
  QueueState& s = qs();
  install_alarm_handler();
  if (s.type != 0) {
    MESS_print(MESS_WARN, "MQ_open: only the message queue transport is available\n");
    return MQ_OPEN_FAILED;
  }
  long long key = static_cast<long long>(n) + s.offset;
  // Key 0 is IPC_PRIVATE, which would create a fresh queue instead of
  // opening the window's.
  if (key == IPC_PRIVATE || key < INT_MIN || key > INT_MAX) return -1;
  int id = msgget(static_cast<key_t>(key), 0);
  if (id < 0) {
    if (errno == ENOENT) return -1;
    MESS_print(MESS_WARN, "MQ_open: message queue %lld: %s\n", key, strerror(errno));
    return MQ_OPEN_FAILED;
  }
  struct msqid_ds ds {};
  if (msgctl(id, IPC_STAT, &ds) != 0) {
    MESS_print(MESS_WARN, "MQ_open: message queue %lld: %s\n", key, strerror(errno));
    return MQ_OPEN_FAILED;
  }
  // Another user's queue could feed resources (file names, commands) into
  // this run: only the user's own window is taken.
  if (ds.msg_perm.uid != getuid()) {
    MESS_print(MESS_WARN, "MQ_open: message queue %lld belongs to another user\n", key);
    return MQ_OPEN_FAILED;
  }
  s.msgqid = id;
  return id;
}

int MQ_connect(int qid) {
  MQ_clear(qid, MQ_CONNECT_ANSWER);
  if (MQ_put(qid, MQ_CODE_CONNECT, "%d", int(getuid())) != 0) return -1;
  std::string text;
  if (MQ_get(qid, MQ_CONNECT_ANSWER, text) != MQ_CODE_ACCEPT) return -1;
  char* end = nullptr;
  long c = strtol(text.c_str(), &end, 10);
  // Types 1 and 2 are the link's own; the channel must also fit the code byte.
  if (end == text.c_str() || c <= MQ_CONNECT_ANSWER || c > MQ_MAX_CHANNEL) return -1;
  MQ_clear(qid, c);
  return int(c);
}

int MQ_put(int qid, int code, const char* format, ...) {
  char text[MQ_TEXT_SIZE];
  va_list ap;
  va_start(ap, format);
  vsnprintf(text, MQ_MAX_TEXT + 1, format, ap);
  va_end(ap);
  MQ_enable_alarm();
  int r = MQ_send(qid, MQ_TO_WINDOW, code, text);
  bool fired = g_alarm_fired;
  MQ_disable_alarm();
  if (fired) timed_out();
  return r;
}

int MQ_get(int qid, int channel, std::string& buffer) {
  buffer.clear();
  MQ_enable_alarm();
  for (int retry = 0;; ++retry) {
    if (retry > 200)
      sleep(1);
    else if (retry > 2)
      usleep(100000);
    int code = 0;
    std::string text;
    int r = MQ_receive(qid, channel, code, text);
    if (r == 1) {
      MQ_disable_alarm();
      buffer = std::move(text);
      return code;
    }
    if (r < 0) {
      MQ_disable_alarm();
      return -1;
    }
    if (g_alarm_fired) {
      timed_out();
      return -1;
    }
  }
}

int MQ_clear(int qid, long type) {
  int code;
  std::string text;
  int count = 0;
  while (MQ_receive(qid, type, code, text) == 1) ++count;
  return count;
}

void MQ_enable_alarm() {
  // Installed again each time, so an earlier "ignore" never leaves a wait
  // without its guard.
  install_alarm_handler();
  g_alarm_fired = 0;
  alarm(unsigned(qs().timeout));
}

void MQ_disable_alarm() { alarm(0); }

void MQ_timeout(int seconds) {
  if (seconds > 0) qs().timeout = seconds;
}

void MQ_timeout_func(MQ_handler handler) { qs().to_func = handler; }

void MQ_offset(int n) { qs().offset = n; }

void MQ_settype(int type) { qs().type = type; }

void MQ_intrp() {
  MESS_print(MESS_WARN, "Queue not responding!!\n");
  ZOR_exit(7);
}
