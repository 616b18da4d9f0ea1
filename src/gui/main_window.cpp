#include "gui/main_window.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>
#include <filesystem>

#include "core/constants.h"
#include "core/debug_log.h"
#include "core/file_io.h"
#include "core/file_types.h"
#include "export/export.h"
#include "gui/about_dialog.h"
#include "gui/consent.h"
#include "gui/findings_view.h"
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

QPushButton* button(const QString& text, const char* style, QWidget* parent, const QString& description = {}) {
  auto* b = new QPushButton(text, parent);
  set_style(b, style);
  b->setAutoDefault(false);
  if (!description.isEmpty()) {
    b->setAccessibleDescription(description);
    b->setToolTip(description);
  }
  return b;
}

QString clock_text(double seconds) {
  const long s = std::lround(seconds);
  return QString("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QChar('0'));
}

// "File 3 of 9 (scan.pdf) - OCR page 4 of 9 - 0:12, about 20 s left"
QString progress_text(const core::RunProgress& p) {
  QString s = QString("File %1 of %2 (%3)")
                  .arg(std::min(p.files_done + 1, p.files_total))
                  .arg(p.files_total)
                  .arg(qs(p.file));
  if (p.ocr_total > p.ocr_done)
    s += QString(" - OCR page %1 of %2").arg(p.ocr_done + 1).arg(p.ocr_total);
  else if (p.pages_total > 0)
    s += QString(" - page %1 of %2").arg(p.pages_done).arg(p.pages_total);
  s += " - " + clock_text(p.elapsed);
  if (p.left) s += ", about " + qs(core::duration_text(*p.left)) + " left";
  return s;
}

// The share of the run done: files done, the file in hand counted by its
// pages, scanned pages weighing as much as the rest.
double done_share(const core::RunProgress& p) {
  if (p.files_total == 0) return 0;
  double files = static_cast<double>(p.files_done);
  if (p.pages_total > 0 && p.files_done < p.files_total) files += static_cast<double>(p.pages_done) / p.pages_total;
  double share = files / static_cast<double>(p.files_total);
  if (p.ocr_total > 0) share = (share + static_cast<double>(p.ocr_done) / p.ocr_total) / 2;
  return std::clamp(share, 0.0, 1.0);
}

QString stopped_status(const run::RunSummary& s) {
  return QString("Stopped: %1 file(s) read in full, %2 partly, %3 not at all. %4 clinical record entry line(s) "
                 "found so far.")
      .arg(s.files_full)
      .arg(s.files_partial)
      .arg(s.files_not_reached)
      .arg(s.rows);
}

}  // namespace

QSize MainWindow::default_size(const QRect& available) {
  return {std::min(960, static_cast<int>(available.width() * 0.92)),
          std::min(900, static_cast<int>(available.height() * 0.94))};
}

MainWindow::MainWindow() {
  setWindowTitle(TITLE);
  const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                        : QRect(0, 0, 1280, 1024);
  resize(default_size(screen));
  setMinimumSize(700, 560);
  init(this);
}

MainWindow::~MainWindow() {
  if (worker_) {
    worker_->disconnect(this);
    worker_.reset();
  }
}

QWidget* MainWindow::build_target_card(QWidget* parent) {
  QFrame* card_frame = card(parent);
  auto* grid = new QGridLayout(card_frame);
  grid->setContentsMargins(14, 8, 14, 10);
  grid->setHorizontalSpacing(0);
  grid->setVerticalSpacing(5);
  const QString hint = "One PDF, Word, text, HTML or XML file - or a folder, to read every document inside it.";
  auto* title_row = new QHBoxLayout();
  title_row->setSpacing(12);
  title_row->addWidget(label("Document or folder to scan", "card-section", card_frame));
  title_row->addWidget(label(hint, "card-hint", card_frame), 1);
  grid->addLayout(title_row, 0, 0, 1, 2);
  target_ = new QLineEdit(card_frame);
  set_style(target_, "entry");
  target_->setFont(fonts().at("body"));
  target_->setAccessibleName("Document or folder to scan");
  target_->setAccessibleDescription(hint);
  grid->addWidget(target_, 1, 0);
  auto* file_btn = button("File...", "secondary", card_frame, "Choose one document to scan");
  auto* folder_btn = button("Folder...", "secondary", card_frame, "Choose a folder: every document inside it is read");
  auto* pick = new QHBoxLayout();
  pick->setContentsMargins(8, 0, 0, 0);
  pick->setSpacing(8);
  pick->addWidget(file_btn);
  pick->addWidget(folder_btn);
  grid->addLayout(pick, 1, 1);
  grid->setColumnStretch(0, 1);
  connect(file_btn, &QPushButton::clicked, this, &MainWindow::choose_file);
  connect(folder_btn, &QPushButton::clicked, this, &MainWindow::choose_folder);
  return card_frame;
}

QWidget* MainWindow::build_options_card(QWidget* parent) {
  QFrame* card_frame = card(parent);
  auto* row = new QHBoxLayout(card_frame);
  row->setContentsMargins(12, 6, 14, 8);
  row->setSpacing(18);
  // A check box with its hint under the box's text; the hint is also what a
  // screen reader says of the box.
  // The longest hint gets the widest column, so no hint takes a third line.
  auto option = [&](const char* text, const char* hint, int stretch) {
    auto* column = new QVBoxLayout();
    column->setSpacing(0);
    auto* box = new QCheckBox(text, card_frame);
    set_style(box, "card");
    box->setAccessibleDescription(hint);
    column->addWidget(box);
    auto* h = label(hint, "card-hint", card_frame);
    h->setContentsMargins(24, 0, 0, 0);
    h->setWordWrap(true);
    column->addWidget(h);
    row->addLayout(column, stretch);
    return box;
  };
  unique_ = option("Collapse duplicate diagnoses", "List each diagnosis once instead of repeating every mention of it.",
                   2);
  skip_ = option("Skip scanned pages",
                 "Much faster, but scanned and photographed pages are left unread, so codes on them are missed.", 3);
  wide_ = option("Also read Assessment and Impression sections", "More named diagnoses from dictated notes.", 1);
  // Kept in the settings file from run to run.
  wide_->setChecked(load_setting(WIDE_HEADINGS_SETTING) == "1");
  connect(wide_, &QCheckBox::toggled, this,
          [](bool on) { save_setting(WIDE_HEADINGS_SETTING, on ? "1" : "0"); });
  return card_frame;
}

QLayout* MainWindow::build_actions(QWidget* parent) {
  auto* actions = new QHBoxLayout();
  extract_ = button("Extract", "primary", parent, "Read the documents and write the report (Enter also starts a run)");
  stop_btn_ = button("Stop", "danger", parent, "Stop after the page in hand and keep what was found");
  stop_btn_->setEnabled(false);
  clear_ = button("Clear", "quiet", parent, "Empty the target, the options and the activity log");
  actions->addWidget(extract_);
  actions->addSpacing(10);
  actions->addWidget(stop_btn_);
  actions->addSpacing(4);
  actions->addWidget(clear_);
  actions->addSpacing(14);
  dot_ = new QLabel(parent);
  dot_->setFixedSize(9, 9);
  dot_->setAccessibleName("Status colour");
  status_ = label(IDLE_TEXT, "status", parent);
  status_->setWordWrap(true);
  status_->setAccessibleDescription("Status of the run");
  actions->addWidget(dot_);
  actions->addSpacing(8);
  actions->addWidget(status_, 1);
  connect(extract_, &QPushButton::clicked, this, &MainWindow::start);
  connect(stop_btn_, &QPushButton::clicked, this, &MainWindow::stop);
  connect(clear_, &QPushButton::clicked, this, &MainWindow::clear);
  return actions;
}

QLayout* MainWindow::build_progress(QWidget* parent) {
  auto* row = new QHBoxLayout();
  row->setSpacing(10);
  progress_ = new QProgressBar(parent);
  set_style(progress_, "progress");
  progress_->setRange(0, 1000);
  progress_->setValue(0);
  progress_->setTextVisible(false);
  progress_->setAccessibleName("Progress of the run");
  progress_->setMinimumWidth(200);
  progress_text_ = label("", "hint", parent);
  progress_text_->setAccessibleName("Progress");
  row->addWidget(progress_text_);
  row->addWidget(progress_);
  return row;
}

QWidget* MainWindow::build_log(QWidget* parent) {
  auto [log_card, log] = scrolled_text(parent, "mono", 12, 6);
  log_ = log;
  log_->setReadOnly(true);
  log_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  log_->setTabChangesFocus(true);
  log_->setUndoRedoEnabled(false);
  log_->installEventFilter(this);
  log_->setAccessibleName("Activity log");
  log_->setAccessibleDescription("Progress lines, then the report of the run; any line can be selected and copied.");
  const QFontMetrics fm(fonts().at("mono"));
  log_card->setMinimumSize(fm.horizontalAdvance(QString(52, 'x')), fm.lineSpacing() * 4);
  return log_card;
}

QWidget* MainWindow::build_tabs(QWidget* parent) {
  tabs_ = new QTabWidget(parent);
  tabs_->setDocumentMode(true);
  tabs_->addTab(build_log(tabs_), "Activity &log");
  tabs_->setTabToolTip(0, "Progress, then the report; select any line to copy it");
  findings_ = new FindingsView(tabs_);
  tabs_->addTab(findings_, "F&indings");
  tabs_->setAccessibleName("Log and findings");
  findings_->set_opener([this](const std::string& path) {
    if (open_documents_) open_path(path);
  });
  connect(findings_, &FindingsView::status, this,
          [this](const QString& text, const QString& kind) { set_status(text, kind.toStdString()); });
  // The run's progress shares the line of the tabs.
  auto* corner = new QWidget(tabs_);
  corner->setLayout(build_progress(corner));
  tabs_->setCornerWidget(corner, Qt::TopRightCorner);
  auto* find = new QShortcut(QKeySequence::Find, this);
  connect(find, &QShortcut::activated, this, &MainWindow::show_findings);
  return tabs_;
}

void MainWindow::show_findings() {
  tabs_->setCurrentWidget(findings_);
  findings_->focus_filter();
}

// The Findings tab shows the run's findings, or none.
void MainWindow::set_findings(const run::RunResult* result) {
  findings_->set_run(result ? result->record : nullptr, result ? out_ : std::string());
  const std::size_t n = result && result->record ? result->record->tallies.rows : 0;
  tabs_->setTabText(1, n ? QString("F&indings (%1)").arg(n) : QString("F&indings"));
}

QWidget* MainWindow::build_footer(QWidget* parent) {
  footer_ = new QWidget(parent);
  auto* fv = new QVBoxLayout(footer_);
  fv->setContentsMargins(0, 6, 0, 0);
  fv->setSpacing(0);
  fv->addWidget(rule(footer_));
  fv->addSpacing(6);
  auto* results = new QHBoxLayout();
  results->setSpacing(8);
  const char* names[5] = {"Copy ICD-10 codes", "Open report", "Open folder", "Create Claim File Handoff",
                          "Export for Kestrovan"};
  const char* descriptions[5] = {"Copy the report's ICD-10 codes to the clipboard", "Open the report file",
                                 "Open the folder the report was saved in",
                                 "Write the findings organised for a claim beside the report",
                                 "Write the file for the Kestrovan import screen beside the report"};
  for (int i = 0; i < 5; ++i) {
    footer_buttons_[i] = button(names[i], i == 0 ? "accent" : "secondary", footer_, descriptions[i]);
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
  outer->addWidget(compact_header(central, TITLE,
                          "Reads your documents and lists the diagnosis codes in them. Runs entirely on this "
                          "computer - nothing is sent anywhere."));
  auto* body = new QWidget(central);
  auto* rows = new QVBoxLayout(body);
  rows->setContentsMargins(14, 10, 14, 10);
  rows->setSpacing(0);
  outer->addWidget(body, 1);

  rows->addWidget(build_target_card(body));
  rows->addSpacing(6);
  rows->addWidget(build_options_card(body));
  rows->addSpacing(6);
  rows->addLayout(build_actions(body));
  rows->addSpacing(4);
  // The log and the findings take every spare pixel.
  rows->addWidget(build_tabs(body), 1);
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

void MainWindow::build_menus() {
  QMenu* file = menuBar()->addMenu("&File");
  file->addAction("Open &file...", QKeySequence(Qt::CTRL | Qt::Key_O), this, &MainWindow::choose_file);
  file->addAction("Open f&older...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O), this,
                  &MainWindow::choose_folder);
  file->addSeparator();
  file->addAction("&Quit", QKeySequence(Qt::CTRL | Qt::Key_Q), this, [this] { close(); });
  QMenu* help = menuBar()->addMenu("&Help");
  help->addAction("View &terms of use", this, [this] { show_terms(this, std::string(core::VERSION)); });
  help->addAction("Clear &review marks...", this, [this] { confirm_clear_marks(this, findings_); });
  help->addAction("&About", this, &MainWindow::show_about);
}

void MainWindow::build(const std::optional<std::string>& gate_note) {
  build_menus();
  setCentralWidget(build_body());
  centralWidget()->show();  // the window is already on screen
  target_->setText(qs(load_last_target()));
  set_status(IDLE_TEXT, "idle");
  target_->setFocus();

  if (gate_note) log_line(qs(*gate_note), "note");
  log_line(
      "Reminder: this is not medical or legal advice, and no tool catches everything - check every result "
      "against the original record.  (Help > View terms of use)",
      "note");
  log_line("");
  footer_->hide();
}

void MainWindow::set_status(const QString& text, const std::string& kind) {
  status_->setText(text);
  set_style(status_, status_styles().at(kind));
  dot_->setStyleSheet(QString("background: %1; border: none;").arg(status_colours().at(kind)));
  dot_->setProperty("kind", qs(kind));
  // Said aloud by a screen reader: a warning or a failure interrupts.
  QAccessibleEvent changed(status_, kind == "warn" || kind == "bad" ? QAccessible::Alert : QAccessible::NameChanged);
  QAccessible::updateAccessibility(&changed);
}

void MainWindow::log_line(const QString& text, const char* tag) {
  QTextCharFormat cf;
  const FontSet& f = fonts();
  const std::string t = tag ? tag : "";
  cf.setFont(f.at(t == "head" ? "mono_head" : "mono"));
  cf.setForeground(QColor(t.empty() ? INK : t == "head" ? NAVY : t == "note" ? MUTED : DANGER));
  if (tag) cf.setProperty(QTextFormat::UserProperty, QString(tag));
  QTextCursor cur(log_->document());
  cur.movePosition(QTextCursor::End);
  if (log_->property("started").toBool()) cur.insertBlock(QTextBlockFormat(), cf);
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
  progress_->setValue(0);
  progress_text_->setText(on ? "Starting..." : "");
  if (!on) {
    const bool stop_had_focus = stop_btn_->hasFocus();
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
  set_findings(nullptr);
  tabs_->setCurrentIndex(0);
  set_status("Working... (scanned pages take a few seconds each)", "busy");
  set_running(true);

  run::RunOptions options;
  options.no_ocr = skip_->isChecked();
  options.unique = unique_->isChecked();
  options.wide_headings = wide_->isChecked();
  options.jobs = load_jobs();
  worker_ = std::make_unique<RunWorker>(target, options);
  connect(worker_.get(), &RunWorker::progressed, this, &MainWindow::on_progress, Qt::QueuedConnection);
  connect(worker_.get(), &RunWorker::updated, this, &MainWindow::on_update, Qt::QueuedConnection);
  connect(worker_.get(), &RunWorker::done, this, &MainWindow::done, Qt::QueuedConnection);
  worker_->start();
}

void MainWindow::on_progress(const QString& line) {
  log_line(line);
  status_->setText(line.trimmed());
}

void MainWindow::on_update() {
  if (!worker_ || !running_) return;
  const core::RunProgress p = worker_->snapshot();
  progress_->setValue(static_cast<int>(std::lround(done_share(p) * 1000)));
  progress_text_->setText(progress_text(p));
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
  const run::RunSummary& s = result.summary;
  QString status = s.stopped ? stopped_status(s) : qs(report::summary_line(s.rows, s.files));
  if (!s.codes.empty()) status += QString("  %1 ICD-10 code(s).").arg(s.codes.size());
  progress_->setValue(s.stopped ? progress_->value() : progress_->maximum());
  set_status(status, s.stopped ? "warn" : "good");
  log_line("");
  log_line("---- REPORT ----", "head");
  for (const QString& l : qs(result.report).split('\n')) log_line(l);
  log_line("");
  log_line(qs((s.stopped ? "Stopped - partial report saved to: " : "Saved to: ") + out_), "note");
  footer_->show();
  set_findings(&result);
  // The footer takes room from the log: bring its last line back into view.
  QTimer::singleShot(0, log_, [log = log_] { log->verticalScrollBar()->setValue(log->verticalScrollBar()->maximum()); });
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
  set_findings(nullptr);
  footer_->hide();
  progress_->setValue(0);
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
  set_status(QString("%1 ICD-10 code(s) copied - paste into %2").arg(codes.size()).arg(qs(std::string(core::CODES_URL))),
             "good");
}

void MainWindow::open_path(const std::string& path) {
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(qs(path))))
    log_line(qs("Could not open: no application is associated with " + path));
}

bool MainWindow::guard() const { return result_.has_value() && result_->record && !out_.empty(); }

// The handoff and the export: built from the completed run's record only, and
// written beside the report of that run.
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
  const auto path = write_document("No completed extraction to organize - run an extraction first.",
                                   handoff::claim_handoff_text, core::HANDOFF_SUFFIX,
                                   "Could not write the handoff document: ", "Claim file handoff saved to:");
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
  QDialog* dialog = about_dialog(this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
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
