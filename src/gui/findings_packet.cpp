// The Findings view's evidence packet: chosen rows (or all shown) written to
// one PDF on a worker, since scanned pages are read by OCR again for it.
#include <QFileDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTableView>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

#include "core/file_io.h"
#include "export/evidence_packet.h"
#include "gui/findings_model.h"
#include "gui/findings_view.h"
#include "gui/theme.h"
#include "text/utf.h"

namespace icd::gui {

// Needs actions to end in its stretch already: count() - 1 then puts the button after the others
// and before the stretch.
void FindingsView::build_packet_button(QHBoxLayout* actions) {
  packet_btn_ = new QPushButton("Save evidence packet...", this);
  packet_btn_->setToolTip(
      "Save one PDF showing each finding on its page or in its text: the selected findings, or all shown");
  set_style(packet_btn_, "secondary");
  actions->insertWidget(actions->count() - 1, packet_btn_);
  connect(packet_btn_, &QPushButton::clicked, this, &FindingsView::save_packet);
  // With this view as context, the handler runs on the GUI thread. An empty result means the
  // packet was written; other text is the failure to show.
  connect(&packet_, &QFutureWatcher<std::string>::finished, this, [this] {
    // Another run may have been set while the packet was being written, so the button follows the
    // rows there are now.
    packet_btn_->setEnabled(model_->rowCount() > 0);
    const std::string failure = packet_.result();
    const QString message =
        QString::fromStdString(failure.empty() ? "Evidence packet saved to " + text::printable(packet_path_) : failure);
    Q_EMIT status(message, failure.empty() ? "good" : "bad");
    Q_EMIT packet_saved(failure.empty(), message);
  });
}

void FindingsView::save_packet() {
  if (model_->rowCount() == 0 || packet_.isRunning()) return;
  const std::string suggested = report_.empty()
                                    ? std::string("evidence.pdf")
                                    : core::beside_report(report_, std::string(exporter::EVIDENCE_PDF_SUFFIX));
  const QString p = QFileDialog::getSaveFileName(this, "Save the evidence packet", QString::fromStdString(suggested),
                                                 "PDF document (*.pdf);;All files (*)");
  if (!p.isEmpty()) save_packet_to(p.toStdString());
}

void FindingsView::save_packet_to(const std::string& path) {
  const auto run = model_->run();
  // set_run can enable the button while a packet is still being written. This check keeps it to
  // one at a time, and so keeps packet_path_ right for the finished handler.
  if (!run || packet_.isRunning()) return;
  // Several rows selected: those, in the order shown; else every row shown.
  QModelIndexList picked = table_->selectionModel()->selectedRows();
  // A single selected row does not count as a choice: with 40 rows shown, 3 selected give 3
  // findings, while 1 or none gives all 40.
  std::vector<int> rows;
  if (picked.size() > 1)
    for (const QModelIndex& r : picked) rows.push_back(r.row());
  else
    for (int i = 0; i < shown(); ++i) rows.push_back(i);
  // selectedRows() promises no order. These are view rows, so they are sorted before source_row
  // maps them; sorting model rows instead would lose the order on screen.
  std::sort(rows.begin(), rows.end());
  std::vector<report::Finding> findings;
  for (int r : rows) findings.push_back(model_->finding(source_row(r)));
  packet_btn_->setEnabled(false);
  packet_path_ = path;
  Q_EMIT status(QString("Writing the evidence packet of %1 finding(s)...").arg(findings.size()), "busy");
  // The worker owns copies of the findings and the path, and its share in the run keeps that alive
  // if set_run replaces it meanwhile.
  packet_.setFuture(QtConcurrent::run([run, findings = std::move(findings), path]() -> std::string {
    try {
      exporter::write_evidence_packet(*run, findings, path);
      return {};
    } catch (const std::exception& e) {
      return std::string("Could not save the evidence packet: ") + e.what();
    }
  }));
}

}  // namespace icd::gui
