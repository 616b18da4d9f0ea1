// The Findings view's way into the page viewer: the View page button and a
// double click on a row.
#include <QHBoxLayout>
#include <QPushButton>
#include <QTableView>

#include "gui/findings_model.h"
#include "gui/findings_view.h"
#include "gui/page_viewer.h"
#include "gui/theme.h"

namespace icd::gui {

void FindingsView::build_page_button(QHBoxLayout* actions) {
  page_btn_ = new QPushButton("View page", this);
  page_btn_->setToolTip("Show the selected finding's PDF page, the finding boxed (or double-click the row)");
  set_style(page_btn_, "secondary");
  actions->insertWidget(1, page_btn_);
  connect(page_btn_, &QPushButton::clicked, this, [this] { view_page(); });
  connect(table_, &QTableView::doubleClicked, this, [this] { view_page(); });
}

PageViewer* FindingsView::view_page() {
  const QModelIndex current = table_->currentIndex();
  if (!current.isValid()) return nullptr;
  const int row = source_row(current.row());
  const report::Finding& f = model_->finding(row);
  if (model_->record_row(row).loc.kind != core::LocKind::kPage) {
    Q_EMIT status("The page viewer shows PDF pages; this finding's place is shown below the table.", "warn");
    return nullptr;
  }
  auto* viewer = new PageViewer(model_->run(), f.file, f.row, open_, this);
  viewer->setAttribute(Qt::WA_DeleteOnClose);
  viewer->show();
  return viewer;
}

}  // namespace icd::gui
