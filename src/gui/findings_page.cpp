// The Findings view's way into a finding's place: the View button and a
// double click on a row open a PDF finding's page in the page viewer, and any
// other finding's lines (or coded element) in the record viewer.
#include <QHBoxLayout>
#include <QPushButton>
#include <QTableView>

#include "core/system.h"
#include "gui/findings_model.h"
#include "gui/findings_view.h"
#include "gui/page_viewer.h"
#include "gui/record_viewer.h"
#include "gui/theme.h"
#include "text/utf.h"

namespace icd::gui {

void FindingsView::build_page_button(QHBoxLayout* actions) {
  page_btn_ = new QPushButton("View in file", this);
  page_btn_->setToolTip(
      "Show the selected finding where it stands: its PDF page with the finding boxed, or the lines (or the coded "
      "entry) of its file around it (or double-click the row)");
  set_style(page_btn_, "secondary");
  actions->insertWidget(1, page_btn_);
  connect(page_btn_, &QPushButton::clicked, this, [this] { view_place(); });
  connect(table_, &QTableView::doubleClicked, this, [this] { view_place(); });
}

QDialog* FindingsView::view_place() {
  const QModelIndex current = table_->currentIndex();
  if (!current.isValid()) return nullptr;
  const int row = source_row(current.row());
  if (model_->record_row(row).loc.kind == core::LocKind::kPage) return view_page();
  const report::Finding& f = model_->finding(row);
  const QString where = QString::fromStdString(text::printable(core::sys::file_name(f.path)) + ", " + f.where);
  auto* viewer = new RecordViewer(f.path, model_->record_row(row), where, open_, this);
  viewer->setAttribute(Qt::WA_DeleteOnClose);
  viewer->show();
  return viewer;
}

PageViewer* FindingsView::view_page() {
  const QModelIndex current = table_->currentIndex();
  if (!current.isValid()) return nullptr;
  const int row = source_row(current.row());
  const report::Finding& f = model_->finding(row);
  if (model_->record_row(row).loc.kind != core::LocKind::kPage) return nullptr;
  auto* viewer = new PageViewer(model_->run(), f.file, f.row, open_, this);
  viewer->setAttribute(Qt::WA_DeleteOnClose);
  viewer->show();
  return viewer;
}

}  // namespace icd::gui
