/*
 * Shows a waiting message in an EvidenceView while one lookup runs on a worker thread, then
 * replaces it with the result when the watcher reports the end on the window thread.
 */
#include "gui/record_viewer.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "core/system.h"
#include "gui/evidence_view.h"
#include "gui/theme.h"
#include "text/utf.h"

namespace icd::gui {

RecordViewer::RecordViewer(const std::string& path, const core::Row& row, const QString& where,
                           std::function<void(const std::string&)> open, QWidget* parent)
    : QDialog(parent), where_(where) {
  setWindowTitle(QString::fromStdString(text::printable(core::sys::file_name(path))));
  resize(900, 700);
  auto* col = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout();
  auto* usual = new QPushButton("Open in the &usual application", this);
  set_style(usual, "secondary");
  bar->addWidget(usual);
  bar->addStretch(1);
  col->addLayout(bar);
  evidence_ = new EvidenceView(this);
  col->addWidget(evidence_, 1);
  connect(usual, &QPushButton::clicked, this, [open, path] {
    if (open) open(path);
  });
  evidence_->show_message("Opening " + where + "...");
  connect(&watcher_, &QFutureWatcher<evidence::Evidence>::finished, this, [this] {
    evidence_->show_evidence(watcher_.result(), where_);
    Q_EMIT shown();
  });
  // Started last, once the finished handler is connected; path and row are captured by value, so
  // the worker does not depend on the caller's objects.
  watcher_.setFuture(
      QtConcurrent::run([path, row] { return evidence::find_evidence(path, row, {}, VIEWER_CONTEXT_LINES); }));
}

// Blocks until the lookup ends, since a job started this way cannot be cancelled.
RecordViewer::~RecordViewer() { watcher_.waitForFinished(); }

}  // namespace icd::gui
