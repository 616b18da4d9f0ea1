/*
 * Presents the findings of a run as table rows and filters them for the view. FindingsModel keeps
 * the shared run record beside a flat list of findings, whose file and row indexes lead back into
 * that record. File hashes arrive separately, after set_run; only then can mark keys be made and
 * refresh_reviews fill in the review texts. FindingsFilter sits on top, reads the findings
 * directly for its tests and sorts by the values that the model gives under SORT_ROLE.
 */
#include "gui/findings_model.h"

#include <QColor>
#include <QTextDocument>

#include <filesystem>

#include "app/review_column.h"
#include "core/system.h"
#include "gui/theme.h"
#include "text/utf.h"

namespace icd::gui {
namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

enum Column { kCode, kSystem, kDescription, kDate, kFile, kWhere, kOcr, kDocDate, kConfidence, kReview };

}  // namespace

void FindingsModel::set_run(std::shared_ptr<const core::RunRecord> run) {
  // The record, the findings and the hashes change together inside the reset, because the findings
  // index into the record and the hashes go by its file numbers. Hashes kept from an earlier run
  // would mark the wrong files.
  beginResetModel();
  run_ = std::move(run);
  findings_ = run_ ? report::findings_table(*run_) : std::vector<report::Finding>{};
  hashes_.clear();
  endResetModel();
}

void FindingsModel::set_hashes(std::vector<std::string> hashes) { hashes_ = std::move(hashes); }

std::optional<app::MarkKey> FindingsModel::mark_key(int row) const {
  const report::Finding& f = finding(row);
  // The size test also covers the time before the hashes are set, when the list is empty; an empty
  // entry stands for a file without a key.
  if (f.file >= hashes_.size() || hashes_[f.file].empty()) return std::nullopt;
  return app::mark_key(hashes_[f.file], record_row(row));
}

void FindingsModel::refresh_reviews(const app::ReviewMarks& marks) {
  if (!run_ || hashes_.empty()) return;
  app::fill_reviews(findings_, *run_, hashes_, marks);
  // Only the review column is announced as changed, so the view keeps its selection and scroll
  // position, which a reset would lose. With no findings there is no last row to name.
  if (!findings_.empty()) Q_EMIT dataChanged(index(0, kReview), index(rowCount() - 1, kReview));
}

const core::Row& FindingsModel::record_row(int row) const {
  const report::Finding& f = finding(row);
  return run_->files[f.file].rows[f.row];
}

int FindingsModel::rowCount(const QModelIndex& parent) const {
  // The table is flat: a valid parent is a cell, and cells have no children.
  return parent.isValid() ? 0 : static_cast<int>(findings_.size());
}

int FindingsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(report::FINDINGS_COLUMNS.size());
}

QVariant FindingsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const report::Finding& f = finding(index.row());
  const auto column = static_cast<std::size_t>(index.column());
  // The file's name in the cell, its whole path in the tip.
  if (role == Qt::DisplayRole && column == kFile) return qs(text::printable(core::sys::file_name(f.path)));
  if (role == Qt::DisplayRole) return qs(report::cell(f, column));
  // Placed before the confidence check, so these two columns keep their own tips even on a row of
  // low confidence.
  if (role == Qt::ToolTipRole && (column == kDescription || column == kFile))
    // A tip that looks like markup is shown as markup: record text is made
    // into a plain paragraph first.
    return Qt::convertFromPlainText(qs(column == kFile ? text::printable(f.path) : f.description));
  // A finding the recogniser was unsure of is flagged on its whole row: the
  // page is worth a look before the code is relied on.
  if (report::low_confidence(f)) {
    if (role == Qt::ForegroundRole) return QColor(WARN);
    if (role == Qt::ToolTipRole)
      return QString("Read by OCR with low confidence (%1%): check it against the page.").arg(*f.confidence);
    if (role == Qt::AccessibleDescriptionRole) return QString("low OCR confidence");
  } else if (role == Qt::ToolTipRole && column == kConfidence && f.confidence) {
    return QString("The OCR engine's confidence in the words that show this finding") +
           (f.mended ? "; a look-alike character was mended to read the code" : "");
  }
  if (role == SORT_ROLE) {
    const core::Row& row = record_row(index.row());
    switch (column) {
      case kDate: return f.date_key;
      // Groups places by kind first and by number within the kind: kind 1 with number 12 gives
      // 10,000,012. The order holds as long as numbers stay below ten million.
      case kWhere: return static_cast<int>(row.loc.kind) * 10'000'000 + row.loc.n;
      // Files sort in their gathered order, which is the report's.
      case kFile: return static_cast<qulonglong>(f.file);
      case kOcr: return f.ocr ? 1 : 0;
      case kDocDate: return f.doc_date_key;
      case kConfidence: return f.confidence.value_or(101);  // rows not read by OCR after the surest
      // Lower case makes the remaining columns sort without regard to case.
      default: return qs(report::cell(f, column)).toLower();
    }
  }
  return {};
}

QVariant FindingsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section < 0 || section >= static_cast<int>(report::FINDINGS_COLUMNS.size())) return {};
  return QString(report::FINDINGS_COLUMNS[static_cast<std::size_t>(section)]);
}

FindingsFilter::FindingsFilter(QObject* parent) : QSortFilterProxyModel(parent) {
  // Each column must give one type of value under this role, so that any two of its cells can be
  // compared.
  setSortRole(FindingsModel::SORT_ROLE);
}

void FindingsFilter::set_text(const QString& text) {
  text_ = text.trimmed();
  invalidateFilter();
}

void FindingsFilter::set_system(const QString& system) {
  system_ = system;
  invalidateFilter();
}

void FindingsFilter::set_file(const QString& path) {
  file_ = path;
  invalidateFilter();
}

void FindingsFilter::set_review(int state) {
  review_ = state;
  invalidateFilter();
}

bool FindingsFilter::filterAcceptsRow(int source_row, const QModelIndex&) const {
  const auto* model = static_cast<const FindingsModel*>(sourceModel());
  const report::Finding& f = model->finding(source_row);
  if (!system_.isEmpty() && qs(f.system) != system_) return false;
  // Compared with the raw path, not with the printable form or the bare file name that the cell
  // shows.
  if (!file_.isEmpty() && qs(f.path) != file_) return false;
  if (review_ == 1 && !f.review.empty()) return false;
  // A test of the beginning only, so a review text may carry more after the verdict. Any state
  // above 2 selects the findings marked as not a diagnosis.
  if (review_ >= 2 &&
      f.review.rfind(app::verdict_text(review_ == 2 ? app::Verdict::kChecked : app::Verdict::kNotDiagnosis), 0) != 0)
    return false;
  if (text_.isEmpty()) return true;
  // The whole path is searched, so a folder name matches too, although the cell shows only the
  // file name.
  for (const std::string* s : {&f.code, &f.description, &f.path})
    if (qs(*s).contains(text_, Qt::CaseInsensitive)) return true;
  return false;
}

}  // namespace icd::gui
