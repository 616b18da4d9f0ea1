// The run's findings as a table model for the Findings view, and the filter
// over it (text, code system, file). One row per finding of the run record;
// no widget per row, so tens of thousands of findings stay quick.
#pragma once

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>

#include <memory>
#include <vector>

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

 protected:
  bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override;

 private:
  QString text_, system_, file_;
};

}  // namespace icd::gui
