// The run's progress as its observer sees it: files and pages done, scanned
// pages read, and an estimate of the time left, sent a few times a second.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "core/observer.h"

namespace icd::run {

class ProgressTracker : public core::FileProgress {
 public:
  // `ocr_workers`: the run's OCR workers, for the time left.
  ProgressTracker(core::RunObserver& observer, std::size_t files_total, int ocr_workers);

  void file_started(const std::string& name);
  void file_done();

  void pages(int done, int total) override;
  void ocr_planned(int pages, const std::string& file) override;
  void ocr_page_done(double seconds) override;

 private:
  // Sends a snapshot when `force` is set or enough time has passed since the last.
  void publish(bool force);
  std::optional<double> seconds_left(double elapsed) const;

  core::RunObserver& observer_;
  std::mutex m_;
  core::RunProgress state_;
  int ocr_workers_ = 1;
  double ocr_seconds_ = 0;  // time the run's scanned pages took, summed
  std::chrono::steady_clock::time_point start_, last_sent_;
};

}  // namespace icd::run
