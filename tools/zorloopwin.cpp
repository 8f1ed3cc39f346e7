// zorloopwin: a stand-in for the suite's loop window on the message-queue
// side, to try the link and to drive every branch of the client in tests.
//
//   zorloopwin [-o offset] [-m mode] [-s store] [-l log] [-r name=value]... n
//
// Creates the queue with key n + offset (refusing one that already exists),
// accepts connections with a new channel, keeps a resource store and answers
// "query res NAME" (the value, then a closing message), "set res NAME VALUE"
// and "quit". Modes: answer (default); close (every query gets only its
// closing message); silent (accepts connections, then never answers); refuse
// (turns every connection down); gone (closes every query with the code of a
// window program that has gone away). `-s` writes the store as "name: value"
// lines after every change and at "quit"; `-l` logs each received message as
// its code, a blank and its text. SIGINT or SIGTERM removes the queue and
// ends the program.
//
// The peer frames its messages itself with msgsnd/msgrcv, from the
// protocol's description and not from the client's queue code, so that a
// framing fault of the client shows as a failed exchange: a received message
// that is not exactly one type and 120 text bytes is reported on standard
// error and not answered.
#include <sys/ipc.h>
#include <sys/msg.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include "base/mess.h"

namespace {

enum class Mode { answer, close, silent, refuse, gone };

// The queue protocol of the loop window.
constexpr size_t kTextSize = 120;   // text bytes of every message: the code, then the text
constexpr long kToWindow = 1;       // type of every message a client sends
constexpr long kConnectAnswer = 2;  // type of the answer to a connection
constexpr int kConnect = -1;        // code of a connection request (written "/")
constexpr int kAccept = 2;          // code of an accepted connection
constexpr int kClose = 1;           // code of a closing message
constexpr int kGone = -3;           // closing code: the window program went away
constexpr int kFirstChannel = 3;
constexpr int kMaxChannel = 127 - '0';  // the largest code one byte can carry

struct Wire {
  long type;
  char text[kTextSize];
};

volatile sig_atomic_t g_stop = 0;
void on_stop(int) { g_stop = 1; }

struct Peer {
  int qid = -1;
  Mode mode = Mode::answer;
  std::string store_file;
  std::string log_file;
  std::map<std::string, std::string> store;
  int next_channel = kFirstChannel;
  int last_channel = kFirstChannel;

  void save_store() const {
    if (store_file.empty()) return;
    std::string tmp = store_file + ".tmp";
    {
      std::ofstream out(tmp, std::ios::trunc);
      for (const auto& [name, value] : store) out << name << ": " << value << "\n";
    }
    rename(tmp.c_str(), store_file.c_str());
  }

  void log(int code, const std::string& text) const {
    if (log_file.empty()) return;
    std::ofstream out(log_file, std::ios::app);
    out << code << " " << text << "\n";
  }

  // One message of type `channel`: '0' + code, the text (cut to leave a
  // NUL at the end), NUL padding to the full size.
  void send(long channel, int code, const std::string& text) const {
    Wire m{};
    m.type = channel;
    m.text[0] = char('0' + code);
    memcpy(m.text + 1, text.data(), std::min(text.size(), kTextSize - 2));
    while (msgsnd(qid, &m, sizeof m.text, 0) != 0) {
      if (errno != EINTR || g_stop) {
        MESS_print(MESS_ERROR, "zorloopwin: send failed: %s\n", strerror(errno));
        return;
      }
    }
  }

  // Waits for the next message to the window: 1 with its code and text,
  // 0 when interrupted or when the message was not framed as the protocol
  // says (reported), -1 when the queue failed.
  int receive(int& code, std::string& text) const {
    Wire m{};
    const ssize_t n = msgrcv(qid, &m, sizeof m.text, kToWindow, 0);
    if (n < 0) {
      if (errno == EINTR) return 0;
      if (errno == E2BIG) {
        MESS_print(MESS_ERROR, "zorloopwin: a message longer than %zu text bytes\n", kTextSize);
        // Take it off the queue so the link goes on.
        msgrcv(qid, &m, sizeof m.text, kToWindow, MSG_NOERROR | IPC_NOWAIT);
        return 0;
      }
      return -1;
    }
    if (size_t(n) != kTextSize) {
      MESS_print(MESS_ERROR, "zorloopwin: a message of %zd text bytes, not %zu\n", n, kTextSize);
      return 0;
    }
    if (memchr(m.text + 1, '\0', kTextSize - 1) == nullptr) {
      MESS_print(MESS_ERROR, "zorloopwin: a message text without its NUL\n");
      return 0;
    }
    code = int(static_cast<unsigned char>(m.text[0])) - '0';
    text = m.text + 1;
    return 1;
  }

  void handle(int code, const std::string& text) {
    log(code, text);
    if (code == kConnect) {
      if (mode == Mode::refuse) {
        send(kConnectAnswer, 0, "");
        return;
      }
      last_channel = next_channel;
      next_channel = next_channel >= kMaxChannel ? kFirstChannel : next_channel + 1;
      send(kConnectAnswer, kAccept, std::to_string(last_channel));
      return;
    }
    if (mode == Mode::silent) return;
    // Clients send their channel as the code.
    int channel = code >= kFirstChannel && code <= kMaxChannel ? code : last_channel;
    if (text.rfind("query res ", 0) == 0) {
      if (mode == Mode::gone) {
        send(channel, kGone, "");
        return;
      }
      auto it = store.find(text.substr(10));
      if (mode == Mode::answer && it != store.end())
        send(channel, 0, it->second.substr(0, kTextSize - 3) + "\n");
      send(channel, kClose, "");
    } else if (text.rfind("set res ", 0) == 0) {
      std::string rest = text.substr(8);
      size_t blank = rest.find(' ');
      std::string name = rest.substr(0, blank);
      store[name] = blank == std::string::npos ? "" : rest.substr(blank + 1);
      save_store();
      send(channel, kClose, "");
    } else {
      if (text == "quit") save_store();
      send(channel, kClose, "");
    }
  }
};

[[noreturn]] void usage() {
  MESS_print(MESS_ERROR,
             "usage: zorloopwin [-o offset] [-m answer|close|silent|refuse|gone] [-s store] [-l log] "
             "[-r name=value]... n\n");
  exit(2);
}

bool parse_int(const char* s, long& out) {
  char* end = nullptr;
  out = strtol(s, &end, 10);
  return *s && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  Peer peer;
  long offset = 0;
  int opt;
  while ((opt = getopt(argc, argv, "o:m:s:l:r:")) != -1) {
    switch (opt) {
      case 'o':
        if (!parse_int(optarg, offset)) usage();
        break;
      case 'm': {
        static const std::map<std::string, Mode> modes = {{"answer", Mode::answer},
                                                          {"close", Mode::close},
                                                          {"silent", Mode::silent},
                                                          {"refuse", Mode::refuse},
                                                          {"gone", Mode::gone}};
        auto it = modes.find(optarg);
        if (it == modes.end()) usage();
        peer.mode = it->second;
        break;
      }
      case 's':
        peer.store_file = optarg;
        break;
      case 'l':
        peer.log_file = optarg;
        break;
      case 'r': {
        const char* eq = strchr(optarg, '=');
        if (!eq || eq == optarg) usage();
        peer.store[std::string(optarg, size_t(eq - optarg))] = eq + 1;
        break;
      }
      default:
        usage();
    }
  }
  long n;
  if (optind + 1 != argc || !parse_int(argv[optind], n)) usage();
  long long key = n + static_cast<long long>(offset);
  if (key == IPC_PRIVATE || key < INT32_MIN || key > INT32_MAX) {
    MESS_print(MESS_ERROR, "zorloopwin: %lld is not a usable queue key\n", key);
    return 1;
  }

  struct sigaction sa {};
  sa.sa_handler = on_stop;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);

  peer.qid = msgget(static_cast<key_t>(key), IPC_CREAT | IPC_EXCL | 0600);
  if (peer.qid < 0) {
    MESS_print(MESS_ERROR, "zorloopwin: cannot create message queue %lld: %s\n", key, strerror(errno));
    return 1;
  }
  peer.save_store();
  MESS_print(MESS_PRINT, "zorloopwin: window %ld ready (queue key %lld)\n", n, key);
  fflush(stdout);

  while (!g_stop) {
    int code = 0;
    std::string text;
    int r = peer.receive(code, text);
    if (r < 0) {
      MESS_print(MESS_ERROR, "zorloopwin: receive failed: %s\n", strerror(errno));
      break;
    }
    if (r == 1) peer.handle(code, text);
  }
  msgctl(peer.qid, IPC_RMID, nullptr);
  return g_stop ? 0 : 1;
}
