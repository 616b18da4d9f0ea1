// How a run talks to whoever started it: progress lines and snapshots out, a
// stop request in. The command line and the window each implement it;
// readers see it through their read context.
#pragma once

#include <optional>
#include <string>

namespace icd::core {

// How far a run is, for a progress bar or a terminal's status line.
struct RunProgress {
  std::size_t files_total = 0;          // gathered
  std::size_t files_done = 0;           // read, failed, or passed over
  std::string file;                     // the file most recently started, printable
  std::string ocr_file;                 // the file whose scanned pages were last planned for OCR, printable
  int pages_done = 0, pages_total = 0;  // of that file, when it has pages
  int ocr_done = 0, ocr_total = 0;      // scanned pages of the run met so far
  double elapsed = 0;                   // seconds since the run started
  std::optional<double> left;           // seconds, once there is a basis to estimate
};

class RunObserver {
 public:
  virtual ~RunObserver() = default;
  // A routine progress line ("Reading a.txt ...").
  virtual void progress(const std::string& line) = 0;
  // A line the user must see even where routine lines are not shown.
  virtual void notice(const std::string& line) { progress(line); }
  // A new snapshot of the run's progress, a few times a second at most.
  virtual void update(const RunProgress&) {}
  // Polled between files and between pages.
  virtual bool stop_requested() { return false; }
  // Asked, once a stop was, not to wait for the files in hand: what is done
  // is written now and those files are listed as not read. Their readers go
  // on to their ends and still report here, so this observer outlives them
  // (the command line ends its process once the report is written).
  virtual bool end_now_requested() { return false; }
  // How the user stops a run here, as progress lines name it.
  virtual std::string stop_hint() const { return "Stop"; }
};

// Progress lines to standard error, flushed at once; never asks to stop.
class StderrObserver : public RunObserver {
 public:
  void progress(const std::string& line) override;
};

// The observer to use when the caller gave none.
RunObserver& default_observer();

// What a reader says of its progress through one file.
class FileProgress {
 public:
  virtual ~FileProgress() = default;
  virtual void pages(int done, int total) = 0;
  // `file`: the file's printable name, for the progress line.
  virtual void ocr_planned(int pages, const std::string& file) = 0;
  virtual void ocr_page_done(double seconds) = 0;
};

// "15 s", "2 min", "1 h 5 min".
std::string duration_text(double seconds);

}  // namespace icd::core
