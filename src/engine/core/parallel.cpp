/*
 * Runs queued jobs on a fixed set of threads and counts free cores. TaskPool's push and work share
 * one mutex-guarded queue, while CoreSlots is a counting semaphore whose acquire must be paired
 * with a release.
 */
#include "core/parallel.h"

#include <algorithm>

namespace icd::core {

unsigned cores() { return std::max(1u, std::thread::hardware_concurrency()); }

TaskPool::TaskPool(unsigned threads) {
  for (unsigned i = 0; i < std::max(1u, threads); ++i) threads_.emplace_back([this] { work(); });
}

TaskPool::~TaskPool() {
  {
    std::lock_guard<std::mutex> lock(m_);
    quit_ = true;
  }
  cv_.notify_all();
  for (auto& t : threads_) t.join();
}

void TaskPool::push(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(m_);
    jobs_.push_back(std::move(job));
  }
  cv_.notify_one();
}

void TaskPool::work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> lock(m_);
      cv_.wait(lock, [this] { return quit_ || !jobs_.empty(); });
      // Tested on the queue, not on quit_, so jobs still waiting at destruction run before the
      // workers leave.
      if (jobs_.empty()) return;  // quitting, nothing left
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Runs unlocked, so other workers can take jobs meanwhile; submit's packaged_task keeps a
    // task's exception from escaping here.
    job();
  }
}

void CoreSlots::acquire() {
  std::unique_lock<std::mutex> lock(m_);
  cv_.wait(lock, [this] { return free_ > 0; });
  --free_;
}

bool CoreSlots::try_acquire() {
  std::lock_guard<std::mutex> lock(m_);
  if (free_ == 0) return false;
  --free_;
  return true;
}

void CoreSlots::release() {
  {
    std::lock_guard<std::mutex> lock(m_);
    ++free_;
  }
  cv_.notify_one();
}

}  // namespace icd::core
