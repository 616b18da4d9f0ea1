/*
 * Collects progress counts under one mutex and passes snapshots to the observer. Each public call
 * locks, changes the shared state and then calls publish, which fills in the elapsed and remaining
 * time before sending. The observer runs with the mutex held, so it must not call back into the
 * tracker.
 */
#include "run/progress.h"

#include <algorithm>

#include "readers/ocr_pool.h"

namespace icd::run {
namespace {

constexpr auto SEND_EVERY = std::chrono::milliseconds(200);

}  // namespace

ProgressTracker::ProgressTracker(core::RunObserver& observer, std::size_t files_total, int ocr_workers)
    : observer_(observer), ocr_workers_(ocr_workers), start_(std::chrono::steady_clock::now()) {
  state_.files_total = files_total;
}

void ProgressTracker::file_started(const std::string& name) {
  std::lock_guard<std::mutex> lock(m_);
  state_.file = name;
  // Cleared so that the last file's pages are not counted as a share of the new one.
  state_.pages_done = state_.pages_total = 0;
  publish(true);
}

void ProgressTracker::file_done() {
  std::lock_guard<std::mutex> lock(m_);
  ++state_.files_done;
  publish(true);
}

void ProgressTracker::pages(int done, int total) {
  std::lock_guard<std::mutex> lock(m_);
  state_.pages_done = done;
  state_.pages_total = total;
  // Page counts may be dropped by the time limit, but the last page is forced through so the
  // observer sees the file complete.
  publish(done == total);
}

void ProgressTracker::ocr_planned(int pages, const std::string& file) {
  std::lock_guard<std::mutex> lock(m_);
  // Added up over the files, as ocr_done is, so their difference is the pages still waiting.
  state_.ocr_total += pages;
  state_.ocr_file = file;
  publish(true);
}

void ProgressTracker::ocr_page_done(double seconds) {
  std::lock_guard<std::mutex> lock(m_);
  ocr_seconds_ += seconds;
  ++state_.ocr_done;
  publish(true);
}

std::optional<double> ProgressTracker::seconds_left(double elapsed) const {
  // Scanned pages waiting dominate: the same estimate as the log's line that
  // announces them, for the pages still to read.
  if (state_.ocr_total > state_.ocr_done) {
    // Until a page has been read there is no average to take, and dividing by zero is avoided.
    const double per_page = state_.ocr_done ? ocr_seconds_ / state_.ocr_done : readers::TYPICAL_OCR_SECONDS;
    return readers::ocr_seconds(state_.ocr_total - state_.ocr_done, ocr_workers_, per_page);
  }
  // Otherwise the share of the files done so far, the file in hand counted
  // by its pages.
  if (state_.files_total == 0) return std::nullopt;
  double done = static_cast<double>(state_.files_done);
  // With 2 of 8 files done and page 5 of 10 in hand, done is 2.5 and the share 0.3125.
  if (state_.pages_total > 0) done += static_cast<double>(state_.pages_done) / state_.pages_total;
  const double share = done / static_cast<double>(state_.files_total);
  // A tiny share or a very short run would make the division below swing wildly, so no estimate is
  // given.
  if (share <= 0.02 || elapsed < 1.0) return std::nullopt;
  // 30 seconds at a share of 0.25 means 120 in all, so 90 are left.
  return elapsed / share - elapsed;
}

void ProgressTracker::publish(bool force) {
  const auto now = std::chrono::steady_clock::now();
  if (!force && now - last_sent_ < SEND_EVERY) return;
  last_sent_ = now;
  state_.elapsed = std::chrono::duration<double>(now - start_).count();
  state_.left = seconds_left(state_.elapsed);
  observer_.update(state_);
}

}  // namespace icd::run
