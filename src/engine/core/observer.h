// How a run talks to whoever started it: progress lines out, a stop request
// in. The command line and the window each implement it; readers see it
// through their read context.
#pragma once

#include <string>

namespace icd::core {

class RunObserver {
 public:
  virtual ~RunObserver() = default;
  // One progress line; called from the thread that runs the work.
  virtual void progress(const std::string& line) = 0;
  // Polled between files and between pages.
  virtual bool stop_requested() { return false; }
};

// Progress lines to standard error, flushed at once; never asks to stop.
class StderrObserver : public RunObserver {
 public:
  void progress(const std::string& line) override;
};

// The observer to use when the caller gave none.
RunObserver& default_observer();

}  // namespace icd::core
