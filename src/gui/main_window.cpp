#include "gui/main_window.h"

#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QShortcut>
#include <QTextEdit>

#include "core/constants.h"
#include "gui/about_dialog.h"
#include "gui/consent.h"
#include "gui/findings_view.h"
#include "gui/run_worker.h"
#include "gui/window_files.h"
#include "gui/window_parts.h"
#include "readers/format.h"

namespace icd::gui {

QSize MainWindow::default_size(const QRect& available) {
  // Wide enough for every column of the Findings view on a laptop's screen,
  // and nearly as tall as the free area, for the log's twenty lines in a
  // taller font.
  return {std::min(1100, static_cast<int>(available.width() * 0.92)),
          std::min(900, static_cast<int>(available.height() * 0.97))};
}

QSize MainWindow::minimum_for_body() const {
  // The body scrolls below its own size, so what must fit is the menu, the
  // header, and the row of run buttons with a few lines of log under it.
  const int buttons = extract_->sizeHint().width() + stop_btn_->sizeHint().width() + clear_->sizeHint().width();
  const int line = extract_->sizeHint().height();
  const int header = centralWidget()->layout()->itemAt(0)->sizeHint().height();
  return {buttons + 3 * line + 28, menuBar()->sizeHint().height() + header + 6 * line};
}

MainWindow::MainWindow() {
  setWindowTitle(TITLE);
  const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                        : QRect(0, 0, 1280, 1024);
  resize(default_size(screen));
  init(this);
}

MainWindow::~MainWindow() {
  if (worker_) {
    worker_->disconnect(this);
    worker_.reset();
  }
}

void MainWindow::choose_file() {
  const QString filter =
      QString::fromStdString("Documents (" + readers::supported_extensions(" ", "*") + ");;All files (*.*)");
  const QString p = QFileDialog::getOpenFileName(this, "Choose a document", QString(), filter);
  if (!p.isEmpty()) target_->setText(p);  // a cancelled picker changes nothing
}

void MainWindow::choose_folder() {
  const QString p = QFileDialog::getExistingDirectory(this, "Choose a folder");
  if (!p.isEmpty()) target_->setText(p);
}

void MainWindow::build_menus() {
  QMenu* file = menuBar()->addMenu("&File");
  file->addAction("Open &file...", QKeySequence(Qt::CTRL | Qt::Key_O), this, &MainWindow::choose_file);
  file->addAction("Open f&older...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O), this, &MainWindow::choose_folder);
  file->addSeparator();
  // What OCR read is kept between runs; this removes it (text of records).
  file->addAction("Clear &OCR cache", this, [this] {
    const std::string said = clear_ocr_cache_text();
    log_line(qs(said));
    status_->setText(qs(said));
  });
  file->addSeparator();
  file->addAction("&Quit", QKeySequence(Qt::CTRL | Qt::Key_Q), this, [this] { close(); });
  // Clinical XML codes vital signs, allergies and procedures as well as
  // diagnoses; a run lists them all only when asked (kept between runs).
  QMenu* options = menuBar()->addMenu("&Options");
  all_coded_ = options->addAction("List &every coded entry of clinical XML");
  all_coded_->setCheckable(true);
  all_coded_->setToolTip("Vital signs, allergies, procedures and other coded entries too, not only diagnoses");
  all_coded_->setChecked(load_setting(ALL_CODED_SETTING) == "1");
  connect(all_coded_, &QAction::toggled, this, [](bool on) { save_setting(ALL_CODED_SETTING, on ? "1" : "0"); });
  QMenu* help = menuBar()->addMenu("&Help");
  help->addAction("View &terms of use", this, [this] { show_terms(this, std::string(core::VERSION)); });
  help->addAction("Clear &review marks...", this, [this] { confirm_clear_marks(this, findings_); });
  help->addAction("&About", this, &MainWindow::show_about);
}

void MainWindow::build(const std::optional<std::string>& gate_note) {
  build_menus();
  setCentralWidget(build_body());
  centralWidget()->show();  // the window is already on screen
  setMinimumSize(minimum_for_body());
  fit_layout_to_height();
  // Escape stops a run, wherever the focus is.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, [this] {
    if (running_) stop();
  });
  target_->setText(qs(load_last_target()));
  set_status(IDLE_TEXT, "idle");
  target_->setFocus();

  if (gate_note) log_line(qs(*gate_note), "note");
  log_line(
      "Reminder: this is not medical or legal advice, and no tool catches everything - check every result "
      "against the original record.  (Help > View terms of use)",
      "note");
  log_line("");
  show_footer(false);
}

void MainWindow::show_about() {
  QDialog* dialog = about_dialog(this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

void MainWindow::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  if (footer_) fit_layout_to_height();  // once built
}

void MainWindow::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    if (extract_ && extract_->isEnabled()) start();
    e->accept();
    return;
  }
  QMainWindow::keyPressEvent(e);
}

bool MainWindow::eventFilter(QObject* obj, QEvent* e) {
  if (obj != log_ || e->type() != QEvent::KeyPress) return QMainWindow::eventFilter(obj, e);
  auto* k = static_cast<QKeyEvent*>(e);
  // The log is selectable and copyable, never editable, and never a trap for
  // keyboard users.
  const bool tab = k->key() == Qt::Key_Tab && !(k->modifiers() & Qt::ShiftModifier);
  const bool backtab = k->key() == Qt::Key_Backtab || (k->key() == Qt::Key_Tab && (k->modifiers() & Qt::ShiftModifier));
  if (tab || backtab) {
    for (QWidget* w = tab ? log_->nextInFocusChain() : log_->previousInFocusChain(); w && w != log_;
         w = tab ? w->nextInFocusChain() : w->previousInFocusChain()) {
      if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
        w->setFocus(tab ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        break;
      }
    }
    return true;
  }
  switch (k->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Shift: return false;
    default: break;
  }
  if (k == QKeySequence::Copy || k == QKeySequence::SelectAll || k == QKeySequence::MoveToNextWord ||
      k == QKeySequence::MoveToPreviousWord || k == QKeySequence::SelectNextWord ||
      k == QKeySequence::SelectPreviousWord || k == QKeySequence::MoveToStartOfDocument ||
      k == QKeySequence::MoveToEndOfDocument || k == QKeySequence::SelectStartOfDocument ||
      k == QKeySequence::SelectEndOfDocument)
    return false;
  return true;  // swallowed, Return included
}

}  // namespace icd::gui
