// The record viewer: a finding of a text, Word, HTML or clinical XML file
// shown in a window of its own, with its file's lines around it (the finding's
// line marked and brought into view) or its coded element. Read on a worker,
// so the window never waits.
#pragma once

#include <QDialog>
#include <QFutureWatcher>

#include <functional>
#include <string>

#include "core/records.h"
#include "evidence/evidence.h"

namespace icd::gui {

class EvidenceView;

// Lines shown on each side of the finding's line: a screenful of its file.
inline constexpr int VIEWER_CONTEXT_LINES = 40;

class RecordViewer : public QDialog {
  Q_OBJECT

 public:
  // `where` names the finding's place ("visit.txt, line 12").
  RecordViewer(const std::string& path, const core::Row& row, const QString& where,
               std::function<void(const std::string&)> open, QWidget* parent = nullptr);
  ~RecordViewer() override;

  // For tests: the evidence pane.
  EvidenceView* evidence() const { return evidence_; }

 Q_SIGNALS:
  // The finding's place is on screen (or why it cannot be).
  void shown();

 private:
  EvidenceView* evidence_ = nullptr;
  QString where_;
  QFutureWatcher<evidence::Evidence> watcher_;
};

}  // namespace icd::gui
