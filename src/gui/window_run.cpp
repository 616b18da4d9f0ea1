// A run from the window: started on a worker thread, its progress shown,
// stopped on request, and its result or failure shown when it ends.
#include "gui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>

#include <cmath>
#include <filesystem>

#include "app/settings.h"
#include "core/system.h"
#include "gui/findings_view.h"
#include "gui/run_worker.h"
#include "gui/window_files.h"
#include "gui/window_parts.h"
#include "readers/ocr_cache.h"
#include "report/layout.h"
#include "text/unicode.h"

namespace icd::gui {
namespace {

// Rounding to whole seconds comes before the split, so 59.6 gives "1:00" and not "0:60". Minutes
// are not carried into hours: 3725 seconds reads "62:05".
QString clock_text(double seconds) {
  const long s = std::lround(seconds);
  return QString("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QChar('0'));
}

// "File 3 of 9 (scan.pdf) - OCR page 4 of 9 - 0:12, about 20 s left". The
// name is the file being read (while scanned pages are read, the file they
// belong to), shortened in its middle so that the line fits `width`.
QString progress_text(const core::RunProgress& p, const QFontMetrics& fm, int width) {
  const bool ocr = p.ocr_total > p.ocr_done;
  const QString name = qs(ocr && !p.ocr_file.empty() ? p.ocr_file : p.file);
  // files_done counts finished files, so the one in hand is the next: 2 done of 9 reads "File 3 of
  // 9". The cap keeps the last update, with 9 done, from reading "File 10 of 9".
  const QString before = QString("File %1 of %2 (").arg(std::min(p.files_done + 1, p.files_total)).arg(p.files_total);
  QString after = ")";
  if (ocr)
    after += QString(" - OCR page %1 of %2").arg(p.ocr_done + 1).arg(p.ocr_total);
  else if (p.pages_total > 0)
    after += QString(" - page %1 of %2").arg(p.pages_done).arg(p.pages_total);
  after += " - " + clock_text(p.elapsed);
  if (p.left) after += ", about " + qs(core::duration_text(*p.left)) + " left";
  // The name gets what the fixed parts leave of `width`, but never less than "m...m" needs. In a
  // very narrow label the line can therefore run past `width` rather than lose the name.
  const int room = std::max(fm.horizontalAdvance("m...m"), width - fm.horizontalAdvance(before + after));
  // The name is joined on with + and not put in through arg(), so a file name holding "%1" is
  // shown as it is.
  return before + fm.elidedText(name, Qt::ElideMiddle, room) + after;
}

// The share of the run done: files done, the file in hand counted by its
// pages, scanned pages weighing as much as the rest.
double done_share(const core::RunProgress& p) {
  // With 1 of 4 files done, 5 of 10 pages read and 2 of 8 scanned pages done: 1.5 / 4 = 0.375,
  // averaged with 0.25 gives 0.3125. A run with no files returns 0 here, which also avoids a
  // division by zero.
  if (p.files_total == 0) return 0;
  double files = static_cast<double>(p.files_done);
  if (p.pages_total > 0 && p.files_done < p.files_total) files += static_cast<double>(p.pages_done) / p.pages_total;
  double share = files / static_cast<double>(p.files_total);
  if (p.ocr_total > 0) share = (share + static_cast<double>(p.ocr_done) / p.ocr_total) / 2;
  return std::clamp(share, 0.0, 1.0);
}

QString stopped_status(const run::RunSummary& s) {
  return QString(
             "Stopped: %1 file(s) read in full, %2 partly, %3 not at all. %4 clinical record entry line(s) "
             "found so far.")
      .arg(s.files_full)
      .arg(s.files_partial)
      .arg(s.files_not_reached)
      .arg(s.rows);
}

}  // namespace

void MainWindow::set_running(bool on) {
  running_ = on;
  extract_->setEnabled(!on);
  clear_->setEnabled(!on);
  stop_btn_->setEnabled(on);
  progress_->setValue(0);
  progress_text_->setText(on ? "Starting..." : "");
  // extract_ is enabled above, before this, because Qt gives no keyboard focus to a disabled
  // widget.
  if (!on) {
    const bool stop_had_focus = stop_btn_->hasFocus();
    if (stop_had_focus || QApplication::focusWidget() == nullptr) extract_->setFocus();
  }
}

// The first check keeps a second call from replacing worker_ while its run is still going.
void MainWindow::start() {
  if (running_ || !extract_->isEnabled()) return;
  // Takes a path pasted with quotes around it: "/data/my notes" in quotes becomes the bare path.
  // Trimming comes first, so blanks outside the quotes do not hide them. An entry of quotes alone
  // ends up empty and is refused below.
  std::string target = text::trim_utf8(target_->text().toStdString());
  while (!target.empty() && target.front() == '"') target.erase(0, 1);
  while (!target.empty() && target.back() == '"') target.pop_back();
  // With an error code, exists() returns false instead of throwing, so a path that cannot be
  // checked is refused like a missing one.
  std::error_code ec;
  if (target.empty() || !std::filesystem::exists(core::sys::path(target), ec)) {
    set_status("Pick a real file or folder first.", "bad");
    target_->setFocus();
    return;
  }
  save_last_target(target);
  log_->clear();
  // log_line() reads this flag to decide whether to open a new block. Left true after a clear, it
  // would put an empty line above the first entry.
  log_->setProperty("started", false);
  show_footer(false);
  // From here until done() stores a new result, guard() is false, so no handoff or export can be
  // made from the previous run.
  result_.reset();
  set_findings(nullptr);
  tabs_->setCurrentIndex(0);
  set_status("Working... (scanned pages take a few seconds each)", "busy");
  set_running(true);

  // The boxes are read once, here on the window's thread. Ticking one during the run does not
  // affect that run.
  run::RunOptions options;
  options.no_ocr = skip_->isChecked();
  options.unique = unique_->isChecked();
  options.wide_headings = wide_->isChecked();
  options.all_coded = all_coded_->isChecked();
  options.jobs = load_jobs();
  options.ocr_cache_dir = readers::default_ocr_cache_dir().value_or("");
  options.ocr_cache_limit = app::ocr_cache_limit();
  worker_ = std::make_unique<RunWorker>(target, options);
  // Queued, so the slots run in the window's own event loop even when the worker's thread emits;
  // Qt widgets may be touched only there. Connecting before start() means no early signal is
  // missed.
  connect(worker_.get(), &RunWorker::progressed, this, &MainWindow::on_progress, Qt::QueuedConnection);
  connect(worker_.get(), &RunWorker::updated, this, &MainWindow::on_update, Qt::QueuedConnection);
  connect(worker_.get(), &RunWorker::done, this, &MainWindow::done, Qt::QueuedConnection);
  worker_->start();
}

// The text is set directly and not through set_status(), so the "busy" colour stays and a screen
// reader is not sent an event from here for every line.
void MainWindow::on_progress(const QString& line) {
  log_line(line);
  status_->setText(line.trimmed());
}

// An update still in the queue when the run ends finds running_ false and is dropped; otherwise it
// would write over the final bar.
void MainWindow::on_update() {
  if (!worker_ || !running_) return;
  const core::RunProgress p = worker_->snapshot();
  progress_->setValue(static_cast<int>(std::lround(done_share(p) * 1000)));
  progress_text_->setText(progress_text(p, progress_text_->fontMetrics(), progress_text_->width()));
}

// set_running(false) comes first because it zeroes the bar, which show_result() then fills for a
// complete run. On an error result_ stays empty as start() left it, and run_finished is emitted
// either way, after the window is up to date.
void MainWindow::done() {
  set_running(false);
  out_ = worker_->report_path();
  if (const auto& error = worker_->error()) {
    set_status(qs(*error), "bad");
    log_line(qs("ERROR: " + *error), "error");
    Q_EMIT run_finished();
    return;
  }
  result_ = worker_->result();
  show_result(*result_);
  Q_EMIT run_finished();
}

void MainWindow::show_result(const run::RunResult& result) {
  const run::RunSummary& s = result.summary;
  // A stopped run is still a result: its partial report, codes and findings are shown like those
  // of a complete one, with a "warn" status.
  QString status = s.stopped ? stopped_status(s) : qs(report::summary_line(s.rows, s.files));
  if (!s.codes.empty()) status += QString("  %1 ICD-10 code(s).").arg(s.codes.size());
  progress_->setValue(s.stopped ? progress_->value() : progress_->maximum());
  set_status(status, s.stopped ? "warn" : "good");
  log_line("");
  log_line("---- REPORT ----", "head");
  for (const QString& l : qs(result.report).split('\n')) log_line(l);
  log_line("");
  log_line(qs((s.stopped ? "Stopped - partial report saved to: " : "Saved to: ") + out_), "note");
  if (result.kept_report) log_line(qs("The earlier complete report was kept: " + *result.kept_report), "note");
  show_footer(true);
  // This points into result_, since done() passes *result_. Code that resets result_ has to call
  // set_findings(nullptr) as well, as start() and clear() do.
  set_findings(&result);
  // The footer takes room from the log: bring its last line back into view.
  QTimer::singleShot(0, log_,
                     [log = log_] { log->verticalScrollBar()->setValue(log->verticalScrollBar()->maximum()); });
}

// Only a request: running_ stays true and the other buttons stay disabled until the worker's done
// signal arrives.
void MainWindow::stop() {
  if (worker_) worker_->request_stop();
  stop_btn_->setEnabled(false);
  set_status("Stopping after the current page...", "busy");
}

// Refused during a run, whose worker would otherwise go on logging into the cleared window.
void MainWindow::clear() {
  if (running_) return;
  target_->clear();
  log_->clear();
  log_->setProperty("started", false);
  unique_->setChecked(false);
  skip_->setChecked(false);
  out_.clear();
  result_.reset();
  set_findings(nullptr);
  show_footer(false);
  progress_->setValue(0);
  set_status(IDLE_TEXT, "idle");
  target_->setFocus();
}

}  // namespace icd::gui
