#include "gui/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/acceptance.h"
#include "core/constants.h"
#include "core/debug_log.h"
#include "core/file_io.h"
#include "core/file_types.h"
#include "core/program_dirs.h"
#include "export/export.h"
#include "gui/consent.h"
#include "gui/run_worker.h"
#include "gui/theme.h"
#include "gui/window_files.h"
#include "handoff/document.h"
#include "report/layout.h"
#include "text/unicode.h"

namespace icd::gui {
namespace {

using core::debug;

const char* const IDLE_TEXT = "Choose a file or folder, then Extract.";
const char* const TITLE = "Zadevuvuv Azuvavire";

QString qs(const std::string& s) { return QString::fromStdString(s); }

QLabel* label(const QString& text, const char* style, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  set_style(l, style);
  return l;
}

QPushButton* button(const QString& text, const char* style, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  set_style(b, style);
  b->setAutoDefault(false);
  return b;
}

}  // namespace

MainWindow::MainWindow() {
  setWindowTitle(TITLE);
  const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                        : QRect(0, 0, 1280, 1024);
  resize(std::min(920, static_cast<int>(screen.width() * 0.9)),
         std::min(780, static_cast<int>(screen.height() * 0.88)));
  setMinimumSize(700, 600);
  init(this);
}

MainWindow::~MainWindow() {
  if (worker_) {
    worker_->disconnect(this);
    worker_.reset();
  }
}

QWidget* MainWindow::build_target_card(QWidget* parent) {
  QFrame* target_card = card(parent);
  auto* tg = new QGridLayout(target_card);
  tg->setContentsMargins(16, 10, 16, 12);
  tg->setHorizontalSpacing(0);
  tg->setVerticalSpacing(0);
  tg->addWidget(label("Document or folder to scan", "card-section", target_card), 0, 0, 1, 3);
  auto* hint = label("One PDF, Word, text, HTML or XML file - or a folder, to read every document inside it.",
                     "card-hint", target_card);
  hint->setContentsMargins(0, 1, 0, 7);
  tg->addWidget(hint, 1, 0, 1, 3);
  target_ = new QLineEdit(target_card);
  set_style(target_, "entry");
  target_->setFont(fonts().at("body"));
  tg->addWidget(target_, 2, 0);
  auto* file_btn = button("File...", "secondary", target_card);
  auto* folder_btn = button("Folder...", "secondary", target_card);
  auto* pick = new QHBoxLayout();
  pick->setContentsMargins(8, 0, 0, 0);
  pick->setSpacing(8);
  pick->addWidget(file_btn);
  pick->addWidget(folder_btn);
  tg->addLayout(pick, 2, 1);
  tg->setColumnStretch(0, 1);
  connect(file_btn, &QPushButton::clicked, this, &MainWindow::choose_file);
  connect(folder_btn, &QPushButton::clicked, this, &MainWindow::choose_folder);
  return target_card;
}

QWidget* MainWindow::build_options_card(QWidget* parent) {
  QFrame* opt_card = card(parent);
  auto* og = new QVBoxLayout(opt_card);
  og->setContentsMargins(14, 10, 16, 11);
  og->setSpacing(0);
  auto* opt_head = label("Options", "card-section", opt_card);
  opt_head->setContentsMargins(2, 0, 0, 4);
  og->addWidget(opt_head);
  // A check box with its hint indented under the box's text.
  auto option = [&](const char* text, const char* hint, int below) {
    auto* box = new QCheckBox(text, opt_card);
    set_style(box, "card");
    og->addWidget(box);
    auto* h = label(hint, "card-hint", opt_card);
    h->setContentsMargins(23, 0, 0, below);
    h->setWordWrap(true);
    og->addWidget(h);
    return box;
  };
  unique_ =
      option("Collapse duplicate diagnoses", "List each diagnosis once instead of repeating every mention of it.", 6);
  skip_ = option("Skip scanned pages",
                 "Much faster, but scanned and photographed pages are left unread, so codes on them are missed.", 0);
  return opt_card;
}

QLayout* MainWindow::build_actions(QWidget* parent) {
  auto* actions = new QHBoxLayout();
  extract_ = button("Extract", "primary", parent);
  stop_btn_ = button("Stop", "danger", parent);
  stop_btn_->setEnabled(false);
  clear_ = button("Clear", "quiet", parent);
  actions->addWidget(extract_);
  actions->addSpacing(10);
  actions->addWidget(stop_btn_);
  actions->addSpacing(4);
  actions->addWidget(clear_);
  actions->addStretch(1);
  actions->addWidget(label("Enter also starts a run", "hint", parent));
  connect(extract_, &QPushButton::clicked, this, &MainWindow::start);
  connect(stop_btn_, &QPushButton::clicked, this, &MainWindow::stop);
  connect(clear_, &QPushButton::clicked, this, &MainWindow::clear);
  return actions;
}

QWidget* MainWindow::build_log(QWidget* parent) {
  auto [log_card, log] = scrolled_text(parent, "mono");
  log_ = log;
  log_->setReadOnly(true);
  log_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  log_->setTabChangesFocus(true);
  log_->setUndoRedoEnabled(false);
  log_->installEventFilter(this);
  const QFontMetrics fm(fonts().at("mono"));
  log_card->setMinimumSize(fm.horizontalAdvance(QString(52, 'x')), fm.lineSpacing() * 4);
  return log_card;
}

QWidget* MainWindow::build_footer(QWidget* parent) {
  footer_ = new QWidget(parent);
  auto* fv = new QVBoxLayout(footer_);
  fv->setContentsMargins(0, 12, 0, 0);
  fv->setSpacing(0);
  fv->addWidget(rule(footer_));
  fv->addSpacing(10);
  auto* results = new QHBoxLayout();
  results->setSpacing(8);
  const char* names[5] = {"Copy ICD-10 codes", "Open report", "Open folder", "Create Claim File Handoff",
                          "Export for Kestrovan"};
  for (int i = 0; i < 5; ++i) {
    footer_buttons_[i] = button(names[i], i == 0 ? "accent" : "secondary", footer_);
    results->addWidget(footer_buttons_[i]);
  }
  results->addStretch(1);
  fv->addLayout(results);
  connect(footer_buttons_[0], &QPushButton::clicked, this, &MainWindow::copy_codes);
  connect(footer_buttons_[1], &QPushButton::clicked, this, [this] { open_path(out_); });
  connect(footer_buttons_[2], &QPushButton::clicked, this,
          [this] { open_path(std::filesystem::absolute(out_).parent_path().string()); });
  connect(footer_buttons_[3], &QPushButton::clicked, this, &MainWindow::make_handoff);
  connect(footer_buttons_[4], &QPushButton::clicked, this, &MainWindow::make_export);
  return footer_;
}

QWidget* MainWindow::build_body() {
  auto* central = new QWidget(this);
  auto* outer = new QVBoxLayout(central);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(header(central, TITLE,
                          "Reads your documents and lists the diagnosis codes in them. Runs entirely on this "
                          "computer - nothing is sent anywhere."));
  auto* body = new QWidget(central);
  auto* rows = new QVBoxLayout(body);
  rows->setContentsMargins(16, 12, 16, 12);
  rows->setSpacing(0);
  outer->addWidget(body, 1);

  rows->addWidget(build_target_card(body));
  rows->addSpacing(10);
  rows->addWidget(build_options_card(body));
  rows->addSpacing(12);
  rows->addLayout(build_actions(body));

  // Status, progress, the log under its heading.
  rows->addSpacing(12);
  auto* status_row = new QHBoxLayout();
  dot_ = new QLabel(body);
  dot_->setFixedSize(9, 9);
  status_ = label(IDLE_TEXT, "status", body);
  status_row->addWidget(dot_);
  status_row->addSpacing(9);
  status_row->addWidget(status_, 1);
  rows->addLayout(status_row);
  rows->addSpacing(8);
  progress_ = new QProgressBar(body);
  set_style(progress_, "progress");
  progress_->setRange(0, 100);
  progress_->setValue(0);
  progress_->setTextVisible(false);
  rows->addWidget(progress_);
  rows->addSpacing(12);
  auto* log_head = new QHBoxLayout();
  log_head->addWidget(label("Activity", "section", body));
  log_head->addStretch(1);
  log_head->addWidget(label("select any line to copy it", "hint", body));
  rows->addLayout(log_head);
  rows->addSpacing(4);
  rows->addWidget(build_log(body), 1);

  // Shown after a completed run.
  rows->addWidget(build_footer(body));
  return central;
}

void MainWindow::choose_file() {
  const QString filter =
      QString::fromStdString("Documents (" + core::supported_extensions(" ", "*") + ");;All files (*.*)");
  const QString p = QFileDialog::getOpenFileName(this, "Choose a document", QString(), filter);
  if (!p.isEmpty()) target_->setText(p);  // a cancelled picker changes nothing
}

void MainWindow::choose_folder() {
  const QString p = QFileDialog::getExistingDirectory(this, "Choose a folder");
  if (!p.isEmpty()) target_->setText(p);
}

void MainWindow::build(const std::optional<std::string>& gate_note) {
  QMenu* file = menuBar()->addMenu("File");
  file->addAction("Choose file...", this, &MainWindow::choose_file);
  file->addAction("Choose folder...", this, &MainWindow::choose_folder);
  file->addSeparator();
  file->addAction("Exit", this, [this] { close(); });
  QMenu* help = menuBar()->addMenu("Help");
  help->addAction("View terms of use", this, [this] { show_terms(this, std::string(core::VERSION)); });
  help->addAction("About", this, &MainWindow::show_about);

  setCentralWidget(build_body());
  centralWidget()->show();  // the window is already on screen
  target_->setText(qs(load_last_target()));
  set_status(IDLE_TEXT, "idle");

  // Leave room for the results row that appears after a run.
  footer_->show();
  centralWidget()->adjustSize();
  const QSize want = sizeHint();
  const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                        : QRect(0, 0, 1280, 1024);
  setMinimumSize(std::max(700, std::min(want.width(), 900)),
                 std::min(want.height(), static_cast<int>(screen.height() * 0.85)));
  debug("launch: minimum size " + std::to_string(want.width()) + "x" + std::to_string(want.height()));
  footer_->hide();
  target_->setFocus();

  if (gate_note) log_line(qs(*gate_note), "note");
  log_line(
      "Reminder: this is not medical or legal advice, and no tool catches everything - check every result "
      "against the original record.  (Help > View terms of use)",
      "note");
  log_line("");
}

void MainWindow::set_status(const QString& text, const std::string& kind) {
  status_->setText(text);
  set_style(status_, status_styles().at(kind));
  dot_->setStyleSheet(QString("background: %1; border: none;").arg(status_colours().at(kind)));
  dot_->setProperty("kind", qs(kind));
}

void MainWindow::log_line(const QString& text, const char* tag) {
  QTextCharFormat cf;
  const FontSet& f = fonts();
  cf.setFont(f.at(tag && std::string(tag) == "head" ? "mono_head" : "mono"));
  cf.setForeground(QColor(!tag                         ? INK
                          : std::string(tag) == "head" ? NAVY
                          : std::string(tag) == "note" ? MUTED
                                                       : DANGER));
  if (tag) cf.setProperty(QTextFormat::UserProperty, QString(tag));
  QTextCursor cur(log_->document());
  cur.movePosition(QTextCursor::End);
  QTextBlockFormat bf;
  bf.setTopMargin(1);
  bf.setBottomMargin(3);
  if (log_->property("started").toBool())
    cur.insertBlock(bf, cf);
  else
    cur.setBlockFormat(bf);
  log_->setProperty("started", true);
  cur.insertText(text, cf);
  log_->moveCursor(QTextCursor::End);
  log_->ensureCursorVisible();
}

void MainWindow::set_running(bool on) {
  running_ = on;
  extract_->setEnabled(!on);
  clear_->setEnabled(!on);
  stop_btn_->setEnabled(on);
  if (on) {
    progress_->setRange(0, 0);  // indeterminate, animated
  } else {
    const bool stop_had_focus = stop_btn_->hasFocus();
    progress_->setRange(0, 100);
    progress_->setValue(0);
    if (stop_had_focus || QApplication::focusWidget() == nullptr) extract_->setFocus();
  }
}

void MainWindow::start() {
  if (running_ || !extract_->isEnabled()) return;
  std::string target = text::trim_utf8(target_->text().toStdString());
  while (!target.empty() && target.front() == '"') target.erase(0, 1);
  while (!target.empty() && target.back() == '"') target.pop_back();
  std::error_code ec;
  if (target.empty() || !std::filesystem::exists(target, ec)) {
    set_status("Pick a real file or folder first.", "bad");
    target_->setFocus();
    return;
  }
  save_last_target(target);
  log_->clear();
  log_->setProperty("started", false);
  footer_->hide();
  result_.reset();
  set_status("Working... (scanned pages take a few seconds each)", "busy");
  set_running(true);

  run::RunOptions options;
  options.no_ocr = skip_->isChecked();
  options.unique = unique_->isChecked();
  worker_ = std::make_unique<RunWorker>(target, options);
  connect(worker_.get(), &RunWorker::progressed, this, &MainWindow::on_progress, Qt::QueuedConnection);
  connect(worker_.get(), &RunWorker::done, this, &MainWindow::done, Qt::QueuedConnection);
  worker_->start();
}

void MainWindow::on_progress(const QString& line) {
  log_line(line);
  set_status(line.trimmed(), "busy");
}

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
  QString status = qs(report::summary_line(result.summary.rows, result.summary.files));
  if (!result.summary.codes.empty()) status += QString("  %1 ICD-10 code(s).").arg(result.summary.codes.size());
  set_status(status, "good");
  log_line("");
  log_line("---- REPORT ----", "head");
  for (const QString& l : qs(result.report).split('\n')) log_line(l);
  log_line("");
  log_line(qs("Saved to: " + out_), "note");
  footer_->show();
}

void MainWindow::stop() {
  if (worker_) worker_->request_stop();
  stop_btn_->setEnabled(false);
  set_status("Stopping after the current page...", "busy");
}

void MainWindow::clear() {
  if (running_) return;
  target_->clear();
  log_->clear();
  log_->setProperty("started", false);
  unique_->setChecked(false);
  skip_->setChecked(false);
  out_.clear();
  result_.reset();
  footer_->hide();
  set_status(IDLE_TEXT, "idle");
  target_->setFocus();
}

void MainWindow::copy_codes() {
  const std::vector<std::string> codes = result_ ? result_->summary.codes : std::vector<std::string>{};
  if (codes.empty()) {
    set_status("No ICD-10 codes in this report to copy.", "bad");
    return;
  }
  QStringList list;
  for (const auto& c : codes) list << qs(c);
  QApplication::clipboard()->setText(list.join('\n'));
  set_status(
      QString("%1 ICD-10 code(s) copied - paste into %2").arg(codes.size()).arg(qs(std::string(core::CODES_URL))),
      "good");
}

void MainWindow::open_path(const std::string& path) {
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(qs(path))))
    log_line(qs("Could not open: no application is associated with " + path));
}

bool MainWindow::guard() const { return result_.has_value() && result_->record && !out_.empty(); }

// The handoff and the export: built from the stored run record only, and
// written beside the report of the run that completed in this window.
std::optional<std::string> MainWindow::write_document(const char* no_run,
                                                      const std::function<std::string(const core::RunRecord&)>& build,
                                                      std::string_view suffix, const char* cannot_write,
                                                      const char* saved) {
  if (!guard()) {
    set_status(no_run, "bad");
    return std::nullopt;
  }
  std::string text;
  try {
    text = build(*result_->record);
  } catch (const std::exception& e) {
    set_status(qs(e.what()), "bad");
    return std::nullopt;
  }
  const std::string path = core::beside_report(out_, std::string(suffix));
  try {
    core::write_file(path, text);
  } catch (const std::exception& e) {
    set_status(qs(std::string(cannot_write) + e.what()), "bad");
    return std::nullopt;
  }
  log_line("");
  log_line(saved, "head");
  log_line(qs("   " + path), "note");
  return path;
}

void MainWindow::make_handoff() {
  const auto path =
      write_document("No completed extraction to organize - run an extraction first.", handoff::claim_handoff_text,
                     core::HANDOFF_SUFFIX, "Could not write the handoff document: ", "Claim file handoff saved to:");
  if (!path) return;
  set_status("Claim file handoff created - not medical or legal advice; confirm every item against the source record.",
             "good");
  if (open_documents_) open_path(*path);
}

void MainWindow::make_export() {
  const auto path = write_document(
      "No completed extraction to export - run an extraction first.",
      [](const core::RunRecord& run) { return exporter::extractor_export_json(run); }, core::EXPORT_SUFFIX,
      "Could not write the export: ", "Kestrovan export saved to:");
  if (!path) return;
  // Nothing is sent: the user takes the file to the site by hand.
  set_status(
      "Export written. Nothing was sent anywhere: choose this file on the site's Import an Extractor Report "
      "screen when you are ready.",
      "good");
}

void MainWindow::show_about() {
  const auto path = app::acceptance_path();
  const auto version = app::accepted_version(path);
  log_line("");
  log_line(qs("Zadevuvuv Azuvavire, version " + std::string(core::VERSION)), "head");
  log_line(qs("Program folder: " + core::install_dir()), "note");
  log_line(qs("Terms accepted: version " + version.value_or("(none recorded)")), "note");
  if (path) log_line(qs("Acceptance record: " + *path), "note");
  log_line("Codes validated against the CDC ICD-10-CM code set in icd10_data.tsv.", "note");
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

namespace {

// Turns a failure that escapes an event handler into the crash path.
class App : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* e) override {
    try {
      return QApplication::notify(receiver, e);
    } catch (const std::exception& ex) {
      failure = std::string(typeid(ex).name()) + ": " + ex.what() + "\n";
    } catch (...) {
      failure = "Unknown error\n";
    }
    exit(1);
    return false;
  }
  std::optional<std::string> failure;
};

int crash(const std::string& trace) {
  const auto path = write_crash_log(trace);
  std::string last = text::trim_utf8(trace);
  if (const auto nl = last.rfind('\n'); nl != std::string::npos) last = last.substr(nl + 1);
  if (last.empty()) last = "Unknown error";
  const std::string msg = "The program hit an error and had to stop.\n\n" + last + "\n\n" +
                          (path ? "Details written to:\n" + *path : std::string("The details could not be saved."));
  try {
    if (qApp) QMessageBox::critical(nullptr, "ZIZ-10 Ezudedoze - error", qs(msg));
  } catch (...) {
  }
  return 1;
}

}  // namespace

int launch(int argc, char** argv) {
  debug(std::string("launch: start, program ") + (argc > 0 ? argv[0] : ""));
#ifdef __linux__
  // Qt ends the process when it cannot reach a display; say so instead.
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) {
    std::fprintf(stderr,
                 "ERROR: no display to open the window on. Give a file or folder to scan on the command line.\n");
    return 1;
  }
#endif
  App app(argc, argv);
  int status = 0;
  try {
    MainWindow win;
    debug("launch: main window created");
    const std::string dir = core::install_dir();
    QIcon icon(qs(dir + "/appicon.ico"));
    if (icon.isNull() || icon.availableSizes().isEmpty()) icon = QIcon(qs(dir + "/appicon.png"));
    if (!icon.isNull() && !icon.availableSizes().isEmpty()) {
      win.setWindowIcon(icon);
      QApplication::setWindowIcon(icon);
    }
    debug("launch: main window hidden, consent gate next");
    const auto [allowed, note] = require_acceptance(&win, std::string(core::VERSION));
    debug(std::string("launch: consent gate ") + (allowed ? "passed" : "declined"));
    if (!allowed) return 0;
    win.show();
    debug("launch: main window shown");
    win.build(note);
    status = app.exec();
    if (app.failure) return crash(*app.failure);
  } catch (const std::exception& e) {
    return crash(std::string(typeid(e).name()) + ": " + e.what() + "\n");
  }
  return status;
}

}  // namespace icd::gui
