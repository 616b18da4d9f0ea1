/*
 * Runs one extraction on its own thread with the worker itself as the run's observer, so progress
 * lines and snapshots arrive on that thread and leave as signals. done is emitted last, after the
 * result, the report path or the error text has been stored.
 */
#include "gui/run_worker.h"

#include "core/errors.h"
#include "gui/window_files.h"

namespace icd::gui {

RunWorker::RunWorker(std::string target, run::RunOptions options, QObject* parent)
    : QThread(parent), target_(std::move(target)), options_(std::move(options)) {
  options_.observer = this;
}

// The running thread uses this object's fields, so they must not be destroyed before it ends.
RunWorker::~RunWorker() {
  request_stop();
  wait();
}

void RunWorker::progress(const std::string& line) { Q_EMIT progressed(QString::fromStdString(line)); }

void RunWorker::update(const core::RunProgress& p) {
  {
    std::lock_guard<std::mutex> lock(m_);
    snapshot_ = p;
  }
  // Emitted after the lock is released: a directly connected slot may call snapshot(), which takes
  // the same non-recursive mutex.
  Q_EMIT updated();
}

core::RunProgress RunWorker::snapshot() const {
  std::lock_guard<std::mutex> lock(m_);
  return snapshot_;
}

void RunWorker::run() {
  try {
    report_path_ = gui::report_path(target_);
    result_ = run::run_extraction(target_, report_path_, options_);
    // A stopped run may have written beside a complete earlier report.
    if (!result_->report_path.empty()) report_path_ = result_->report_path;
  } catch (const core::MissingCodeListError&) {
    error_ = "icd10_data.tsv is missing - keep it next to this program.";
  } catch (const core::BadInputError& e) {
    error_ = e.what();
  } catch (const std::exception& e) {
    error_ = std::string("Something went wrong: ") + e.what();
  }
  Q_EMIT done();
}

}  // namespace icd::gui
