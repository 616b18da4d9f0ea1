// What the command line shows of a run on standard error, and how Ctrl+C
// stops one: on a terminal, one status line that keeps itself up to date
// (notices above it); elsewhere, every progress line as it comes; nothing at
// all when quiet.
#pragma once

#include <string>

#include "cli/console.h"
#include "core/observer.h"

namespace icd::cli {

class TerminalObserver : public core::RunObserver {
 public:
  enum class Mode { kQuiet, kLines, kStatusLine };
  explicit TerminalObserver(Mode mode) : mode_(mode) {}
  ~TerminalObserver() override { clear_status(); }

  // Standard error is a terminal: a status line; otherwise plain lines.
  static Mode mode_for(bool quiet);

  void progress(const std::string& line) override;
  void notice(const std::string& line) override;
  void update(const core::RunProgress& p) override;
  bool stop_requested() override;
  bool end_now_requested() override;
  std::string stop_hint() const override { return "Ctrl+C"; }

  // Removes the status line, so that what follows starts on a clean line.
  void clear_status();

 private:
  void write_line(const std::string& line);

  Mode mode_;
  std::string status_;  // the status line on screen, empty when none
};

}  // namespace icd::cli
