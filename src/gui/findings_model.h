// The run's findings as a table model for the Findings view, and the filter
// over it (text, code system, file). One row per finding of the run record;
// no widget per row, so tens of thousands of findings stay quick.
#pragma once

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/review_marks.h"
#include "core/records.h"
#include "report/findings_table.h"

namespace icd::gui {

class FindingsModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // The role that gives a cell's value for sorting: numbers where the text
  // would sort wrongly ("page 10" after "page 9", dates by their day).
  static constexpr int SORT_ROLE = Qt::UserRole + 1;

  explicit FindingsModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

  void set_run(std::shared_ptr<const core::RunRecord> run);
  void clear() { set_run(nullptr); }

  // The content key of each of the run's files (app::content_hashes), once
  // worked out; until then no finding can be marked.
  void set_hashes(std::vector<std::string> hashes);
  bool has_hashes() const { return !hashes_.empty(); }
  // The mark key of a row; none before the hashes or for a file gone since.
  std::optional<app::MarkKey> mark_key(int row) const;
  // Shows the marks as they now are.
  void refresh_reviews(const app::ReviewMarks& marks);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  const report::Finding& finding(int row) const { return findings_[static_cast<std::size_t>(row)]; }
  const core::Row& record_row(int row) const;
  const std::vector<report::Finding>& findings() const { return findings_; }
  std::shared_ptr<const core::RunRecord> run() const { return run_; }

 private:
  std::shared_ptr<const core::RunRecord> run_;
  std::vector<report::Finding> findings_;
  std::vector<std::string> hashes_;
};

// Shows the rows whose code, description or file holds the filter text, of
// the chosen system and file (empty: all).
class FindingsFilter : public QSortFilterProxyModel {
  Q_OBJECT

 public:
  explicit FindingsFilter(QObject* parent = nullptr);

  void set_text(const QString& text);
  void set_system(const QString& system);
  void set_file(const QString& path);
  // 0: every row; 1: rows without a mark; 2: checked; 3: not a diagnosis.
  void set_review(int state);

 protected:
  bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override;

 private:
  QString text_, system_, file_;
  int review_ = 0;
};

}  // namespace icd::gui
