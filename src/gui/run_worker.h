// One extraction run on a thread of its own. The window owns the worker and
// hears from it only through queued signals; a stop request reaches the run
// through the observer it is handed.
#pragma once

#include <QString>
#include <QThread>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "core/observer.h"
#include "run/extraction.h"

namespace icd::gui {

class RunWorker : public QThread, public core::RunObserver {
  Q_OBJECT

 public:
  RunWorker(std::string target, run::RunOptions options, QObject* parent = nullptr);
  ~RunWorker() override;  // asks the run to stop and waits for it

  void request_stop() { stop_ = true; }

  // Once `done` has been emitted: where the report went, and the run's result
  // or the failure's message for the status line.
  const std::string& report_path() const { return report_path_; }
  const std::optional<run::RunResult>& result() const { return result_; }
  const std::optional<std::string>& error() const { return error_; }

  // The latest snapshot of the run's progress.
  core::RunProgress snapshot() const;

  void progress(const std::string& line) override;
  void update(const core::RunProgress& p) override;
  bool stop_requested() override { return stop_; }

 Q_SIGNALS:
  void progressed(const QString& line);
  void updated();
  void done();

 protected:
  void run() override;

 private:
  std::string target_;
  run::RunOptions options_;
  std::atomic<bool> stop_{false};
  mutable std::mutex m_;
  core::RunProgress snapshot_;
  std::string report_path_;
  std::optional<run::RunResult> result_;
  std::optional<std::string> error_;
};

}  // namespace icd::gui
