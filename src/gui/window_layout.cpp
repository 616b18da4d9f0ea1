// The main window's widgets, built and laid out: the card of the target and
// its options, the actions, the log and findings tabs, and under them the progress
// line or, once a run is done, the footer of what to do with its report.
#include "gui/main_window.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QShortcut>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include <filesystem>

#include "core/system.h"
#include "gui/findings_view.h"
#include "gui/window_files.h"
#include "gui/window_parts.h"

namespace icd::gui {
namespace {

// The body's column. A scroll area asks a layout that has a height for a
// width (any wrapping label inside) for its preferred height, not its least:
// the body would scroll long before anything had to be squeezed.
class BodyColumn : public QVBoxLayout {
 public:
  using QVBoxLayout::QVBoxLayout;
  bool hasHeightForWidth() const override { return false; }
};

}  // namespace

// One card for what to read and how: the target over the options, a rule
// between them.
QWidget* MainWindow::build_scan_card(QWidget* parent) {
  QFrame* card_frame = card(parent);
  auto* column = new QVBoxLayout(card_frame);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addLayout(build_target(card_frame));
  column->addWidget(rule(card_frame));
  column->addLayout(build_options(card_frame));
  return card_frame;
}

QLayout* MainWindow::build_target(QWidget* card_frame) {
  auto* grid = new QGridLayout();
  grid->setContentsMargins(14, 6, 14, 8);
  grid->setHorizontalSpacing(0);
  grid->setVerticalSpacing(5);
  const QString hint = "One PDF, Word, text, HTML or XML file - or a folder, to read every document inside it.";
  target_grid_ = grid;
  target_title_ = label("Document or folder to scan", "card-section", card_frame);
  target_title_->setContentsMargins(0, 0, 10, 0);
  auto* h = label(hint, "card-hint", card_frame);
  dense_hidden_ << h;
  grid->addWidget(target_title_, 0, 0);
  grid->addWidget(h, 0, 1, 1, 2);
  target_ = new QLineEdit(card_frame);
  set_style(target_, "entry");
  target_->setFont(fonts().at("body"));
  target_->setAccessibleName("Document or folder to scan");
  target_->setAccessibleDescription(hint);
  target_->setToolTip(hint);
  grid->addWidget(target_, 1, 0, 1, 2);
  auto* file_btn = button("File...", "secondary", card_frame, "Choose one document to scan");
  auto* folder_btn = button("Folder...", "secondary", card_frame, "Choose a folder: every document inside it is read");
  auto* pick = new QHBoxLayout();
  pick->setContentsMargins(8, 0, 0, 0);
  pick->setSpacing(8);
  pick->addWidget(file_btn);
  pick->addWidget(folder_btn);
  grid->addLayout(pick, 1, 2);
  grid->setColumnStretch(1, 1);
  connect(file_btn, &QPushButton::clicked, this, &MainWindow::choose_file);
  connect(folder_btn, &QPushButton::clicked, this, &MainWindow::choose_folder);
  return grid;
}

QLayout* MainWindow::build_options(QWidget* card_frame) {
  auto* row = new QHBoxLayout();
  options_row_ = row;
  row->setContentsMargins(12, 5, 14, 5);
  row->setSpacing(18);
  // A check box with its hint under the box's text; the hint is also what a
  // screen reader says of the box, and its tooltip when a short window leaves
  // no room for it.
  // The longest hint gets the widest column, so no hint takes a third line.
  auto option = [&](const char* text, const char* hint, int stretch) {
    auto* column = new QVBoxLayout();
    column->setSpacing(0);
    auto* box = new QCheckBox(text, card_frame);
    set_style(box, "card");
    box->setAccessibleDescription(hint);
    box->setToolTip(hint);
    column->addWidget(box);
    auto* h = label(hint, "card-hint", card_frame);
    dense_hidden_ << h;
    h->setContentsMargins(24, 0, 0, 0);
    h->setWordWrap(true);
    column->addWidget(h);
    row->addLayout(column, stretch);
    return box;
  };
  unique_ =
      option("Collapse duplicate diagnoses", "List each diagnosis once instead of repeating every mention of it.", 2);
  skip_ = option("Skip scanned pages",
                 "Much faster, but scanned and photographed pages are left unread, so codes on them are missed.", 3);
  wide_ = option("Also read Assessment and Impression sections", "More named diagnoses from dictated notes.", 1);
  // Kept in the settings file from run to run.
  wide_->setChecked(load_setting(WIDE_HEADINGS_SETTING) == "1");
  connect(wide_, &QCheckBox::toggled, this, [](bool on) { save_setting(WIDE_HEADINGS_SETTING, on ? "1" : "0"); });
  return row;
}

QLayout* MainWindow::build_actions(QWidget* parent) {
  auto* actions = new QHBoxLayout();
  extract_ = button("Extract", "primary", parent, "Read the documents and write the report (Enter also starts a run)");
  stop_btn_ = button("Stop", "danger", parent, "Stop after the page in hand and keep what was found (Esc)");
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

QWidget* MainWindow::build_progress(QWidget* parent) {
  progress_row_ = new QWidget(parent);
  auto* row = new QHBoxLayout(progress_row_);
  row->setContentsMargins(0, 4, 0, 0);
  row->setSpacing(10);
  progress_ = new QProgressBar(progress_row_);
  set_style(progress_, "progress");
  progress_->setRange(0, 1000);
  progress_->setValue(0);
  progress_->setTextVisible(false);
  progress_->setAccessibleName("Progress of the run");
  progress_->setMinimumWidth(160);
  progress_->setMaximumWidth(260);
  progress_text_ = label("", "hint", progress_row_);
  progress_text_->setAccessibleName("Progress");
  // The line takes the row's width and is made to fit it, never wider.
  progress_text_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  progress_text_->setMinimumHeight(progress_text_->fontMetrics().height());
  row->addWidget(progress_text_, 1);
  row->addWidget(progress_);
  return progress_row_;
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
  fv->setSpacing(6);
  footer_rule_ = rule(footer_);
  fv->addWidget(footer_rule_);
  auto* results = new QHBoxLayout();
  footer_row_ = results;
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
          [this] { open_path(core::sys::text(std::filesystem::absolute(core::sys::path(out_)).parent_path())); });
  connect(footer_buttons_[3], &QPushButton::clicked, this, &MainWindow::make_handoff);
  connect(footer_buttons_[4], &QPushButton::clicked, this, &MainWindow::make_export);
  return footer_;
}

// The progress line while a run goes and the footer once it is done share
// one place under the tabs, as tall as the footer, so that nothing moves when
// a run ends.
QWidget* MainWindow::build_bottom(QWidget* parent) {
  bottom_ = new QWidget(parent);
  auto* cell = new QGridLayout(bottom_);
  cell->setContentsMargins(0, 0, 0, 0);
  cell->addWidget(build_progress(bottom_), 0, 0);
  cell->addWidget(build_footer(bottom_), 0, 0);
  bottom_->setMinimumHeight(footer_->sizeHint().height());
  return bottom_;
}

void MainWindow::show_footer(bool on) {
  footer_->setVisible(on);
  progress_row_->setVisible(!on);
}

QWidget* MainWindow::build_body() {
  auto* central = new QWidget(this);
  auto* outer = new QVBoxLayout(central);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  header_ = compact_header(central, TITLE,
                           "Reads your documents and lists the diagnosis codes in them. Runs entirely on this "
                           "computer - nothing is sent anywhere.");
  outer->addWidget(header_);
  // Below the least size of its contents the body scrolls rather than being
  // cut off.
  auto* scroll = new QScrollArea(central);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setFocusPolicy(Qt::NoFocus);
  auto* body = new QWidget(scroll);
  body_rows_ = new BodyColumn(body);
  body_rows_->setContentsMargins(14, 8, 14, 6);
  body_rows_->setSpacing(6);
  scroll->setWidget(body);
  outer->addWidget(scroll, 1);

  body_rows_->addWidget(build_scan_card(body));
  body_rows_->addLayout(build_actions(body));
  // The log and the findings take every spare pixel.
  body_rows_->addWidget(build_tabs(body), 1);
  body_rows_->addWidget(build_bottom(body));
  return central;
}

// Short is below the height where the full layout leaves the findings table
// its rows: measured in lines of the window's own font, so that a taller
// font turns to the short layout sooner. The title band, with its word that
// nothing leaves the computer, goes only on the shortest screens (a laptop at
// 150 %, any screen at 200 %).
void MainWindow::fit_layout_to_height() {
  const int line = QFontMetrics(fonts().at("body")).height();
  set_dense(height() < DENSE_BELOW_LINES * line);
  header_->setVisible(height() >= NO_BAND_BELOW_LINES * line);
}

// On a short screen the table needs the height: the hints go (they stay as
// tooltips), the target's label moves beside its field, and the margins
// tighten.
void MainWindow::set_dense(bool on) {
  if (dense_ == on) return;
  dense_ = on;
  for (QWidget* w : dense_hidden_) w->setVisible(!on);
  target_grid_->removeWidget(target_title_);
  target_grid_->removeWidget(target_);
  if (on) {
    target_grid_->addWidget(target_title_, 1, 0);
    target_grid_->addWidget(target_, 1, 1);
  } else {
    target_grid_->addWidget(target_title_, 0, 0);
    target_grid_->addWidget(target_, 1, 0, 1, 2);
  }
  target_grid_->setContentsMargins(14, on ? 3 : 6, 14, on ? 3 : 8);
  options_row_->setContentsMargins(12, on ? 1 : 5, 14, on ? 1 : 5);
  body_rows_->setContentsMargins(on ? 10 : 14, on ? 3 : 8, on ? 10 : 14, on ? 2 : 6);
  body_rows_->setSpacing(on ? 3 : 6);
  footer_rule_->setVisible(!on);
  footer_->layout()->setContentsMargins(0, on ? 0 : 6, 0, 0);
  footer_row_->setSpacing(on ? 4 : 8);
  findings_->set_dense(on);
  gui::set_dense(centralWidget(), on);
  footer_->layout()->invalidate();
  bottom_->setMinimumHeight(footer_->sizeHint().height());
}

}  // namespace icd::gui
