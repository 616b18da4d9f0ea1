// Running work on several cores: a fixed set of worker threads that take
// tasks in the order given, and a count of the cores a run may keep busy.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace icd::core {

// The cores of this machine (at least one).
unsigned cores();

// Threads that run the tasks handed to them, first come first served. The
// destructor lets the tasks already handed over finish.
class TaskPool {
 public:
  explicit TaskPool(unsigned threads);
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  unsigned size() const { return static_cast<unsigned>(threads_.size()); }

  // Runs `f` on a worker; its result (or exception) comes through the future.
  template <typename F>
  auto submit(F f) -> std::future<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(f));
    std::future<R> result = task->get_future();
    push([task] { (*task)(); });
    return result;
  }

 private:
  void push(std::function<void()> job);
  void work();

  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  bool quit_ = false;
  std::vector<std::thread> threads_;
};

// Cores a run may keep busy: a file being read holds one, and a reader may
// borrow more for one file while the others are free.
class CoreSlots {
 public:
  explicit CoreSlots(unsigned count) : free_(count) {}
  void acquire();
  bool try_acquire();
  void release();

 private:
  std::mutex m_;
  std::condition_variable cv_;
  unsigned free_;
};

}  // namespace icd::core
