// Loop-window link: the start-up exchange end to end through the binary with
// the zorloopwin peer on a real message queue, the failure branches, and the
// message layout. Every queue a test creates is removed by a guard, also when
// the test fails; window numbers come from the test's process id so parallel
// runs never meet.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/mess.h"
#include "base/mqueue.h"
#include "base/resrc.h"
#include "driver/sat_tool.h"
#include "support/test_support.h"

namespace {

// A window number whose queue does not exist now.
int unused_window() {
  static int next = 0;
  for (;;) {
    int n = 0x5A000000 + (int(getpid()) % (1 << 22)) * 8 + (next++ % 8);
    if (msgget(n, 0) < 0 && errno == ENOENT) return n;
  }
}

// Removes the queue of `key` when the test ends, however it ends.
class QueueGuard {
 public:
  explicit QueueGuard(int key) : key_(key) {}
  ~QueueGuard() {
    int id = msgget(key_, 0);
    if (id >= 0) msgctl(id, IPC_RMID, nullptr);
  }
  QueueGuard(const QueueGuard&) = delete;
  QueueGuard& operator=(const QueueGuard&) = delete;

 private:
  int key_;
};

// The zorloopwin peer serving window `n`; stopped and its queue removed on
// destruction.
class Peer {
 public:
  Peer(int n, std::vector<std::string> args) : guard_(n) {
    args.insert(args.begin(), ZORLOOPWIN_BIN);
    args.push_back(std::to_string(n));
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      execv(argv[0], argv.data());
      _exit(127);
    }
    for (int i = 0; i < 500 && msgget(n, 0) < 0; ++i) usleep(10000);
    ready_ = msgget(n, 0) >= 0;
  }
  ~Peer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;
  bool ready() const { return ready_; }

 private:
  QueueGuard guard_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

bool has_line(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// Runs sat in `dir` with the defaults path `path`, lists the resources at the
// file prompt and leaves.
RunResult list_resources(const TempDir& dir, const std::string& path, std::vector<std::string> args = {},
                         RunOptions opt = {}) {
  args.insert(args.begin(), {"-df", path});
  opt.cwd = dir.path();
  opt.input = "set\nexit\n";
  opt.timeout_s = 30;
  return run_sat(args, opt);
}

TEST(LoopWindow, WindowValuesRankAboveFilesBelowEnvironmentAndCommandLine) {
  TempDir dir;
  write_file(dir.file("zor.cfg"), "*label file_label\n*title file_title\n*color_map file_map\n");
  int n = unused_window();
  Peer peer(n, {"-s", dir.file("store"), "-l", dir.file("log"), "-r", "label=win_label", "-r",
                "color_map=win_map", "-r", "geometry=win_geo", "-r", "color_grid=win_grid"});
  ASSERT_TRUE(peer.ready());
  RunOptions opt;
  opt.env["zorclrgrid"] = "env_grid";
  std::string w = std::to_string(n);
  RunResult r = list_resources(dir, ".:#" + w, {"-com", "cmd_map", "-ic"}, opt);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("RUVizoz"), std::string::npos) << r.err;
  EXPECT_TRUE(has_line(r.out, "label: win_label")) << r.out;      // window beats the file
  EXPECT_TRUE(has_line(r.out, "title: file_title")) << r.out;     // window lacks it
  EXPECT_TRUE(has_line(r.out, "geometry: win_geo")) << r.out;     // only the window has it
  EXPECT_TRUE(has_line(r.out, "color_grid: env_grid")) << r.out;  // environment beats window
  EXPECT_TRUE(has_line(r.out, "color_map: cmd_map")) << r.out;    // command line beats all

  // The window got the local value it lacked and the command-line options,
  // then "quit" last.
  std::string store = read_file(dir.file("store"));
  EXPECT_TRUE(has_line(store, "title: file_title")) << store;
  EXPECT_TRUE(has_line(store, "color_map: cmd_map")) << store;
  EXPECT_TRUE(has_line(store, "icon: ")) << store;
  std::string log = read_file(dir.file("log"));
  EXPECT_TRUE(has_line(log, "-1 " + std::to_string(getuid()))) << log;  // connection request with the user id
  size_t query = log.find(" query res filename\n");
  size_t set_title = log.find(" set res title file_title\n");
  size_t set_map = log.find(" set res color_map cmd_map\n");
  ASSERT_NE(query, std::string::npos) << log;
  EXPECT_LT(query, set_title);
  EXPECT_LT(set_title, set_map);
  EXPECT_EQ(log.substr(log.size() - 6), " quit\n") << log;
  EXPECT_EQ(log.find("set res label"), std::string::npos) << log;  // the window had it
}

TEST(LoopWindow, WindowWithOnlyClosingAnswersReceivesTheLocalValue) {
  TempDir dir;
  write_file(dir.file("zor.cfg"), "*label file_label\n");
  int n = unused_window();
  Peer peer(n, {"-m", "close", "-s", dir.file("store"), "-r", "label=win_label"});
  ASSERT_TRUE(peer.ready());
  RunResult r = list_resources(dir, ".:#" + std::to_string(n));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has_line(r.out, "label: file_label")) << r.out;
  EXPECT_TRUE(has_line(read_file(dir.file("store")), "label: file_label"));
}

// Every failure names the window, and the run goes on with the files.
TEST(LoopWindow, FailuresAreReportedAndTheRunGoesOn) {
  struct Case {
    const char* what;
    const char* mode;  // peer mode, null for no peer
    std::string message;
  };
  const std::string missing = "RUVizoz window: %s not running or no message queue exists\n";
  const std::string refused = "RUVizoz window: %s unable to connect\n";
  for (const Case& c : {Case{"no queue", nullptr, missing}, Case{"refused connection", "refuse", refused},
                        Case{"window gone", "gone", "RUVizoz not running!\n"}}) {
    TempDir dir;
    write_file(dir.file("zor.cfg"), "*label file_label\n");
    int n = unused_window();
    std::string w = std::to_string(n);
    std::unique_ptr<Peer> peer;
    if (c.mode) {
      peer = std::make_unique<Peer>(n, std::vector<std::string>{"-m", c.mode, "-r", "label=win_label"});
      ASSERT_TRUE(peer->ready()) << c.what;
    }
    RunResult r = list_resources(dir, "#" + w + ":.");
    std::string message = c.message;
    if (size_t at = message.find("%s"); at != std::string::npos) message.replace(at, 2, w);
    EXPECT_EQ(r.status, 0) << c.what << r.err;
    EXPECT_NE(r.err.find(message), std::string::npos) << c.what << "\n" << r.err;
    EXPECT_TRUE(has_line(r.out, "label: file_label")) << c.what << "\n" << r.out;
  }
  // Numbers that name no queue; key 0 would create a private queue.
  for (const char* w : {"0", "abc", "", "99999999999"}) {
    TempDir dir;
    RunResult r = list_resources(dir, std::string("#") + w);
    EXPECT_EQ(r.status, 0) << w;
    EXPECT_NE(r.err.find(std::string("RUVizoz window: ") + w + " not running"), std::string::npos) << r.err;
  }
}

TEST(LoopWindow, AnotherUsersQueueIsRefused) {
  int n = unused_window();
  QueueGuard guard(n);
  int id = msgget(n, IPC_CREAT | IPC_EXCL | 0666);
  ASSERT_GE(id, 0) << strerror(errno);
  struct msqid_ds ds {};
  ASSERT_EQ(msgctl(id, IPC_STAT, &ds), 0);
  ds.msg_perm.uid = getuid() == 65534 ? 65533 : 65534;
  if (msgctl(id, IPC_SET, &ds) != 0) GTEST_SKIP() << "cannot give the queue away: " << strerror(errno);
  TempDir dir;
  write_file(dir.file("zor.cfg"), "*label file_label\n");
  RunResult r = list_resources(dir, "#" + std::to_string(n) + ":.");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("MQ_open: message queue " + std::to_string(n) + " belongs to another user\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("RUVizoz window: " + std::to_string(n) + " unable to connect\n"), std::string::npos);
  EXPECT_TRUE(has_line(r.out, "label: file_label")) << r.out;
  struct msqid_ds after {};
  ASSERT_EQ(msgctl(id, IPC_STAT, &after), 0);
  EXPECT_EQ(after.msg_qnum, 0u);  // nothing was sent to it
}

// The program's start-up with `path` as the defaults search path.
void start_up(const std::string& path, int timeout) {
  RES_reset();
  MESS_reset();
  MQ_timeout(timeout);
  setenv("zordefault", path.c_str(), 1);
  char prog[] = "sat";
  char* argv[] = {prog, nullptr};
  RES_init(1, argv, SAT_keyed, SAT_positional);
}

// A window that accepts the connection and then never answers ends the run
// with status 7. The start-up runs in process here so the test can shorten
// the 20-second timeout.
TEST(LoopWindow, SilentWindowEndsTheRunWithSeven) {
  int n = unused_window();
  Peer peer(n, {"-m", "silent"});
  ASSERT_TRUE(peer.ready());
  EXPECT_EXIT(start_up("#" + std::to_string(n), 1), testing::ExitedWithCode(7), "Queue not responding!!\n");
}

// Codes travel as '0' + code; texts are cut at 118 characters and read within
// the 120 bytes when the sender left out the NUL.
TEST(LoopWindow, MessagesAreBoundedAndCarryTheirCode) {
  int n = unused_window();
  QueueGuard guard(n);
  int id = msgget(n, IPC_CREAT | IPC_EXCL | 0600);
  ASSERT_GE(id, 0) << strerror(errno);
  ASSERT_EQ(MQ_open(n), id);

  struct {
    long type;
    char text[200];
  } raw{};
  ASSERT_EQ(MQ_put(id, -1, "set res label %s", std::string(300, 'x').c_str()), 0);
  ASSERT_EQ(msgrcv(id, &raw, sizeof raw.text, 0, IPC_NOWAIT), MQ_TEXT_SIZE);
  EXPECT_EQ(raw.type, MQ_TO_WINDOW);
  EXPECT_EQ(raw.text[0], '/');
  EXPECT_EQ(strlen(raw.text + 1), size_t(MQ_MAX_TEXT));
  EXPECT_EQ(std::string(raw.text + 1, 14), "set res label ");

  memset(raw.text, 'v', MQ_TEXT_SIZE);  // no NUL anywhere
  raw.type = 7;
  raw.text[0] = '0';
  ASSERT_EQ(msgsnd(id, &raw, MQ_TEXT_SIZE, 0), 0);
  std::string text;
  EXPECT_EQ(MQ_get(id, 7, text), 0);
  EXPECT_EQ(text, std::string(MQ_TEXT_SIZE - 1, 'v'));

  EXPECT_EQ(MQ_send(id, 9, -3, "bye"), 0);
  EXPECT_EQ(MQ_send(id, 9, 1, "ok"), 0);
  EXPECT_EQ(MQ_get(id, 9, text), -3);
  EXPECT_EQ(text, "bye");
  EXPECT_EQ(MQ_clear(id, 9), 1);

  // A queue that went away is a failure with an empty text, not a wait.
  ASSERT_EQ(msgctl(id, IPC_RMID, nullptr), 0);
  text = "stale";
  EXPECT_EQ(MQ_get(id, 9, text), -1);
  EXPECT_TRUE(text.empty());
}

}  // namespace
