#include "base/workers.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/mess.h"
#include "base/resrc.h"

namespace {

constexpr long kMaxThreads = 64;

int cores() { return std::max(1, int(std::thread::hardware_concurrency())); }

// Workers wait for a batch; each batch is a task function and a count, the
// tasks handed out through one counter. The caller takes tasks too and then
// waits until every task of the batch has finished.
class Pool {
 public:
  explicit Pool(int workers) {
    for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
  }
  ~Pool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  void run(int tasks, const std::function<void(int)>& task) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      task_ = &task;
      tasks_ = tasks;
      next_.store(0);
      unfinished_ = tasks;
      error_ = nullptr;
      open_ = true;
      ++batch_;
    }
    wake_.notify_all();
    take_tasks();
    std::unique_lock<std::mutex> lock(mutex_);
    // No worker is still among the tasks when the batch's data goes away.
    done_.wait(lock, [this] { return unfinished_ == 0 && active_ == 0; });
    open_ = false;
    task_ = nullptr;
    if (error_) std::rethrow_exception(error_);
  }

 private:
  void work() {
    unsigned long seen = 0;
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return stop_ || batch_ != seen; });
        if (stop_) return;
        seen = batch_;
        if (!open_) continue;  // woke after the batch was over
        ++active_;
      }
      take_tasks();
      std::lock_guard<std::mutex> lock(mutex_);
      if (--active_ == 0 && unfinished_ == 0) done_.notify_all();
    }
  }

  void take_tasks() {
    int finished = 0;
    for (;;) {
      const int i = next_.fetch_add(1);
      if (i >= tasks_) break;
      try {
        (*task_)(i);
      } catch (...) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!error_) error_ = std::current_exception();
      }
      ++finished;
    }
    if (finished == 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    unfinished_ -= finished;
    if (unfinished_ == 0 && active_ == 0) done_.notify_all();
  }

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void(int)>* task_ = nullptr;
  int tasks_ = 0;
  std::atomic<int> next_{0};
  int unfinished_ = 0;
  int active_ = 0;  // workers taking tasks of the current batch
  unsigned long batch_ = 0;
  bool open_ = false;  // the current batch still takes workers
  bool stop_ = false;
  std::exception_ptr error_;
};

struct Workers {
  int threads = cores();
  std::unique_ptr<Pool> pool;  // threads - 1 workers, made on first use
  bool running = false;        // a batch is under way (nested calls run inline)
};

Workers& workers() {
  static Workers w;
  return w;
}

}  // namespace

void WORK_set_threads(int threads) {
  Workers& w = workers();
  const int n = threads > 0 ? int(std::min<long>(threads, kMaxThreads)) : cores();
  if (n == w.threads) return;
  w.pool.reset();
  w.threads = n;
}

int WORK_threads() { return workers().threads; }

void WORK_threads_from_resource() {
  const char* v = RES_get("threads");
  long n = 0;
  if (v && *v) {
    char* end = nullptr;
    n = strtol(v, &end, 10);
    if (*end != '\0' || n < 0) {
      MESS_print(MESS_WARN, "threads: %s is not a number of threads; one per core is used\n", v);
      n = 0;
    }
  }
  WORK_set_threads(int(std::min<long>(n, kMaxThreads)));
}

void WORK_run(int tasks, const std::function<void(int)>& task) {
  Workers& w = workers();
  if (tasks <= 0) return;
  if (w.threads <= 1 || tasks == 1 || w.running) {
    for (int i = 0; i < tasks; ++i) task(i);
    return;
  }
  if (!w.pool) w.pool = std::make_unique<Pool>(w.threads - 1);
  w.running = true;
  try {
    w.pool->run(tasks, task);
  } catch (...) {
    w.running = false;
    throw;
  }
  w.running = false;
}
