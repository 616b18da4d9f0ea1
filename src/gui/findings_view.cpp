/*
 * Shows a run's findings in a table that reads through a filter model, with the evidence of the
 * current row below. set_run loads the model, rebuilds the quick filters and starts the
 * fingerprinting; from then on table rows are view rows, which source_row must map before the
 * model is asked. A change of current row becomes a numbered request, one worker at a time
 * answers, and the answer is shown only if its number is still the latest. Copying and saving take
 * the rows in the order on screen. The widgets and the request state are touched on the GUI thread
 * alone.
 */
#include "gui/findings_view.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <filesystem>
#include <set>

#include "app/settings.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/system.h"
#include "export/findings_csv.h"
#include "export/findings_xlsx.h"
#include "gui/evidence_view.h"
#include "gui/findings_model.h"
#include "gui/theme.h"
#include "gui/window_files.h"
#include "readers/ocr_cache.h"
#include "text/utf.h"

namespace icd::gui {
namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

const char* const ALL_SYSTEMS = "All code systems";
const char* const ALL_FILES = "All files";
// The settings file's key for where the line between table and evidence stands.
const char* const SPLIT_SETTING = "findings_split";
constexpr int DESCRIPTION = 2;    // the table's column that takes the spare width
constexpr int POTENTIAL_DC = 10;  // the first of the cross-reference's three columns

}  // namespace

// The order of the steps matters: the models come before the table, the table before the build_
// methods that attach to it, and set_run last, because it uses every widget made here.
FindingsView::FindingsView(QWidget* parent) : QWidget(parent) {
  // Without a cache folder OCR simply has no cache. Each request copies ocr_, but the copies share
  // one cache and one set of engines through the pointers.
  if (const auto dir = readers::default_ocr_cache_dir())
    ocr_.cache = std::make_shared<readers::OcrCache>(*dir, app::ocr_cache_limit());
  ocr_.engines = std::make_shared<readers::OcrEngines>();
  model_ = new FindingsModel(this);
  filter_model_ = new FindingsFilter(this);
  filter_model_->setSourceModel(model_);

  auto* col = new QVBoxLayout(this);
  column_ = col;
  col->setContentsMargins(0, 4, 0, 0);
  col->setSpacing(6);

  auto* bar = new QHBoxLayout();
  bar->setSpacing(8);
  filter_ = new QLineEdit(this);
  filter_->setPlaceholderText("Filter by code, description or file (Ctrl+F)");
  filter_->setClearButtonEnabled(true);
  filter_->setAccessibleName("Filter findings");
  bar->addWidget(filter_, 2);
  system_ = new QComboBox(this);
  system_->setAccessibleName("Code system shown");
  bar->addWidget(system_);
  file_ = new QComboBox(this);
  file_->setAccessibleName("File shown");
  // The box keeps room for about 18 characters instead of growing with the longest file name and
  // squeezing the text filter.
  file_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  file_->setMinimumContentsLength(18);
  bar->addWidget(file_, 1);
  count_ = new QLabel(this);
  set_style(count_, "hint");
  bar->addWidget(count_);
  col->addLayout(bar);

  table_ = new QTableView(this);
  table_->setModel(filter_model_);
  table_->setSortingEnabled(true);
  table_->sortByColumn(-1, Qt::AscendingOrder);  // report order until a header is clicked
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setAlternatingRowColors(true);
  table_->setWordWrap(false);
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setStretchLastSection(false);
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  // The description takes the width the other columns leave (fit_description).
  table_->horizontalHeader()->setMinimumSectionSize(36);
  // Tab moves on to the next control instead of walking cell by cell.
  table_->setTabKeyNavigation(false);
  table_->setAccessibleName("Findings");
  table_->setAccessibleDescription(
      "Every finding of the run: code, system, description, date, file, where, OCR, its confidence and your review "
      "mark. Enter opens the file; Ctrl+1 marks it checked, Ctrl+2 not a diagnosis, Ctrl+3 adds a note.");
  // Two filters, because key presses arrive at the table while its width changes arrive at the
  // viewport; eventFilter tells them apart.
  table_->installEventFilter(this);
  table_->viewport()->installEventFilter(this);
  evidence_ = new EvidenceView(this);

  // Comes after evidence_ is made, since size_rows sets the minimum height of both.
  size_rows(false);
  split_ = new QSplitter(Qt::Vertical, this);
  split_->addWidget(table_);
  split_->addWidget(evidence_);
  // The evidence gets at least half; where the user moves the line is kept.
  split_->setStretchFactor(0, 1);
  split_->setStretchFactor(1, 1);
  split_->setChildrenCollapsible(false);
  split_->setAccessibleName("Line between the findings and the evidence");
  col->addWidget(split_, 1);

  auto* actions = new QHBoxLayout();
  actions_row_ = actions;
  actions->setSpacing(8);
  open_btn_ = new QPushButton("Open file", this);
  open_btn_->setToolTip("Open the selected finding's file in its usual application (Enter)");
  copy_btn_ = new QPushButton("Copy rows", this);
  copy_btn_->setToolTip("Copy the selected rows as text");
  csv_btn_ = new QPushButton("Save as CSV...", this);
  csv_btn_->setToolTip("Save the findings shown as a table for a spreadsheet");
  xlsx_btn_ = new QPushButton("Save as spreadsheet...", this);
  xlsx_btn_->setToolTip("Save the findings shown as an Excel workbook (.xlsx)");
  for (QPushButton* b : {open_btn_, copy_btn_, csv_btn_, xlsx_btn_}) {
    set_style(b, "secondary");
    actions->addWidget(b);
  }
  // The stretch must be in place before the three build_ calls. Two of them insert just before it
  // and the page button goes to position 1, giving: open, view, copy, CSV, spreadsheet, review
  // mark, packet, stretch.
  actions->addStretch(1);
  col->addLayout(actions);
  build_review_controls(bar, actions);
  build_packet_button(actions);
  build_page_button(actions);

  connect(filter_, &QLineEdit::textChanged, this, [this](const QString& t) {
    filter_model_->set_text(t);
    filtered();
  });
  connect(system_, &QComboBox::currentIndexChanged, this, [this](int i) {
    // Item 0 is the entry for everything, and an emptied box reports -1; both become an empty
    // string, which lifts the filter.
    filter_model_->set_system(i <= 0 ? QString() : system_->itemText(i));
    filtered();
  });
  connect(file_, &QComboBox::currentIndexChanged, this, [this](int i) {
    filter_model_->set_file(i <= 0 ? QString() : file_->itemData(i).toString());
    filtered();
  });
  // The splitter's state is binary, so it is kept as Base64 in the settings. When it cannot be
  // restored, the sizes below share out the height in proportion.
  connect(split_, &QSplitter::splitterMoved, this,
          [this] { save_setting(SPLIT_SETTING, split_->saveState().toBase64().toStdString()); });
  if (!split_->restoreState(QByteArray::fromBase64(QByteArray::fromStdString(load_setting(SPLIT_SETTING)))))
    split_->setSizes({999, 1001});  // an odd pixel goes to the evidence
  // The selection model exists only since setModel above. Another setModel call would bring a new
  // one, and this connection would not follow.
  connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &FindingsView::current_changed);
  connect(&watcher_, &QFutureWatcher<evidence::Evidence>::finished, this, &FindingsView::evidence_ready);
  connect(open_btn_, &QPushButton::clicked, this, &FindingsView::open_selected);
  connect(copy_btn_, &QPushButton::clicked, this, &FindingsView::copy_selected);
  connect(csv_btn_, &QPushButton::clicked, this, &FindingsView::save_csv);
  connect(xlsx_btn_, &QPushButton::clicked, this, &FindingsView::save_xlsx);
  // Puts the view in its empty state: buttons off, count at zero and a hint in place of evidence.
  set_run(nullptr, {});
}

// Blocks until the work each watcher holds has ended, so closing the view lets a packet being
// written finish first.
FindingsView::~FindingsView() {
  watcher_.waitForFinished();
  hashes_.waitForFinished();
  packet_.waitForFinished();
}

// The model gets the run first, since the filter lists, the fingerprinting and the column widths
// below are all read from it. The text typed in the filter field is kept and applies to the new
// run too.
void FindingsView::set_run(std::shared_ptr<const core::RunRecord> run, const std::string& report) {
  report_ = report;
  // Evidence asked for the previous run is of no use any more.
  pending_.reset();
  // A request still being made now has an old number: if it was 7, asked_ becomes 8 and
  // evidence_ready drops its answer.
  ++asked_;
  model_->set_run(std::move(run));
  // The quick filters list what this run holds.
  const QSignalBlocker a(system_), b(file_);
  system_->clear();
  system_->addItem(ALL_SYSTEMS);
  file_->clear();
  file_->addItem(ALL_FILES);
  // The set lists each system once and in sorted order.
  std::set<std::string> systems;
  for (const report::Finding& f : model_->findings()) systems.insert(f.system);
  for (const std::string& s : systems) system_->addItem(qs(s));
  if (const auto r = model_->run())
    for (const core::FileEntry& f : r->files)
      if (!f.rows.empty()) file_->addItem(qs(text::printable(core::sys::file_name(f.path))), qs(f.path));
  filter_model_->set_system({});
  filter_model_->set_file({});
  review_->setCurrentIndex(0);
  filter_model_->set_review(0);
  start_hashing();
  // The cross-reference's columns only when it answered for some finding.
  bool any_dc = false;
  for (const report::Finding& f : model_->findings()) any_dc = any_dc || !f.potential_dc.empty();
  for (int c = POTENTIAL_DC; c < POTENTIAL_DC + 3; ++c) table_->setColumnHidden(c, !any_dc);
  // The widths are fitted to the contents first, then capped, so a column of 240 comes down to 180
  // or 160 while a narrower one stays. fit_description must come last, as it shares out what is
  // left.
  table_->resizeColumnsToContents();
  table_->setColumnWidth(4, std::min(table_->columnWidth(4), 160));
  // Exam form names run long; the cells show whole in the CSV and handoff.
  for (int c = POTENTIAL_DC; c < POTENTIAL_DC + 3; ++c)
    table_->setColumnWidth(c, std::min(table_->columnWidth(c), 180));
  fit_description();
  for (QPushButton* b : {open_btn_, copy_btn_, csv_btn_, xlsx_btn_, packet_btn_, page_btn_})
    b->setEnabled(model_->rowCount() > 0);
  update_count();
  evidence_->show_message(model_->rowCount() ? "Select a finding to see it in its file."
                                             : "No findings yet: run an extraction.");
}

int FindingsView::shown() const { return filter_model_->rowCount(); }

// The first number is what passes the filters, the second all findings of the run.
void FindingsView::update_count() {
  count_->setText(QString("%1 of %2 findings").arg(shown()).arg(model_->rowCount()));
}

// Sorting and filtering make view rows differ from model rows, so every row number taken from the
// table passes through here before it reaches model_. A row outside 0 to shown() - 1 gives -1.
int FindingsView::source_row(int view_row) const {
  return filter_model_->mapToSource(filter_model_->index(view_row, 0)).row();
}

void FindingsView::filtered() {
  update_count();
  // The evidence stays only beside a row still shown and selected.
  const QModelIndex current = table_->currentIndex();
  if (current.isValid() && table_->selectionModel()->isRowSelected(current.row(), {})) return;
  // Clears the current row as well as the selection. current_changed is told of it and returns at
  // once, as there is no valid row, so the message below stays.
  table_->selectionModel()->clear();
  ++asked_;  // an answer on its way is for a row no longer selected
  evidence_->show_message(shown() ? "Select a finding to see it in its file." : "No finding matches the filter.");
}

// A short window's table keeps eight rows, tighter ones, the evidence two
// lines: below that the window's body scrolls rather than squeezing them. A
// taller one gives the evidence its half and the table keeps four rows.
void FindingsView::size_rows(bool dense) {
  // With a font 16 pixels high a row takes 22, or 18 when dense. The table's rows then need 4 x 22
  // = 88 or 8 x 18 = 144 pixels, and the evidence at least 44 or 36.
  const int row_height = table_->fontMetrics().height() + (dense ? 2 : 6);
  table_->verticalHeader()->setMinimumSectionSize(row_height);
  table_->verticalHeader()->setDefaultSectionSize(row_height);
  // The header and a scroll bar across, when the columns are wider than the
  // window, come on top of the rows.
  table_->horizontalHeader()->ensurePolished();
  const int header = std::max(table_->horizontalHeader()->sizeHint().height(), row_height);
  table_->setMinimumHeight(header + row_height * (dense ? 8 : 4) +
                           table_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, table_) +
                           2 * table_->frameWidth());
  evidence_->setMinimumHeight(row_height * 2);
}

void FindingsView::set_dense(bool on) {
  column_->setContentsMargins(0, on ? 2 : 4, 0, 0);
  column_->setSpacing(on ? 4 : 6);
  actions_row_->setSpacing(on ? 4 : 8);
  size_rows(on);
}

// Selects the old text so that typing replaces it.
void FindingsView::focus_filter() {
  filter_->setFocus(Qt::ShortcutFocusReason);
  filter_->selectAll();
}

// Turns the new current row into a request. Path and record row are copied into it, because the
// model may hold another run by the time the worker reads them.
void FindingsView::current_changed() {
  const QModelIndex current = table_->currentIndex();
  if (!current.isValid()) return;
  const int row = source_row(current.row());
  const report::Finding& f = model_->finding(row);
  Request r;
  r.ask = ++asked_;
  r.path = f.path;
  r.row = model_->record_row(row);
  r.where = qs(text::printable(core::sys::file_name(f.path)) + ", " + f.where);
  evidence_->show_message((r.row.ocr ? "Reading " : "Opening ") + r.where + (r.row.ocr ? " by OCR again..." : "..."));
  // Overwrites a request still waiting. Moving from row 1 to row 5 while 1 is being read leaves
  // only 5 waiting; the answer to 1 is dropped, as its number is not the latest, and 5 starts
  // next.
  pending_ = std::move(r);
  if (!busy_) start_pending();
}

void FindingsView::start_pending() {
  if (!pending_) return;
  Request r = std::move(*pending_);
  pending_.reset();
  // Stays set until evidence_ready runs, not just until the worker ends. Starting another request
  // in between would replace the future before its result was taken.
  busy_ = true;
  answering_ = r.ask;
  answering_where_ = r.where;
  watcher_.setFuture(QtConcurrent::run([path = std::move(r.path), row = std::move(r.row), ocr = ocr_] {
    return evidence::find_evidence(path, row, ocr);
  }));
}

// The result is taken before start_pending, which gives the watcher a new future. A stale answer
// is dropped silently, but the waiting request must start in either case, or it would be stuck
// until the next change of row.
void FindingsView::evidence_ready() {
  busy_ = false;
  if (answering_ == asked_) {
    evidence_->show_evidence(watcher_.result(), answering_where_);
    Q_EMIT evidence_shown();
  }
  start_pending();
}

void FindingsView::open_selected() {
  const QModelIndex current = table_->currentIndex();
  // Does nothing until the window has given an opener through set_opener.
  if (!current.isValid() || !open_) return;
  open_(model_->finding(source_row(current.row())).path);
}

void FindingsView::copy_selected() {
  QModelIndexList rows = table_->selectionModel()->selectedRows();
  // selectedRows() promises no order, so the rows are sorted by their place on screen.
  std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  QString text;
  for (const QModelIndex& r : rows) {
    const report::Finding& f = model_->finding(source_row(r.row()));
    QStringList cells;
    // Goes through all report columns, whether or not the table hides some. Tabs between cells and
    // a line end per row let the text paste into a spreadsheet as a table.
    for (std::size_t c = 0; c < report::FINDINGS_COLUMNS.size(); ++c) cells << qs(report::cell(f, c));
    text += cells.join('\t') + '\n';
  }
  if (text.isEmpty()) {
    Q_EMIT status("Select the rows to copy first.", "warn");
    return;
  }
  QApplication::clipboard()->setText(text);
  Q_EMIT status(QString("%1 row(s) copied.").arg(rows.size()), "good");
}

bool FindingsView::save_csv_to(const std::string& path) {
  // Takes the rows as filtered and sorted at this moment, as copies, so the file and the number in
  // the message agree.
  const std::vector<report::Finding> rows = shown_rows();
  try {
    core::write_file(path, exporter::findings_csv(rows));
  } catch (const core::IoError& e) {
    Q_EMIT status(qs("Could not save the table: " + e.reason()), "bad");
    return false;
  }
  Q_EMIT status(qs("Table of " + std::to_string(rows.size()) + " finding(s) saved to " + text::printable(path)),
                "good");
  return true;
}

// Walks the view from top to bottom, so the current sort and filters decide both the order and the
// contents.
std::vector<report::Finding> FindingsView::shown_rows() const {
  std::vector<report::Finding> rows;
  for (int i = 0; i < shown(); ++i) rows.push_back(model_->finding(source_row(i)));
  return rows;
}

bool FindingsView::save_xlsx_to(const std::string& path) {
  const std::vector<report::Finding> rows = shown_rows();
  try {
    exporter::write_findings_xlsx(path, rows);
  } catch (const core::IoError& e) {
    Q_EMIT status(qs("Could not save the spreadsheet: " + e.reason()), "bad");
    return false;
  }
  Q_EMIT status(qs("Spreadsheet of " + std::to_string(rows.size()) + " finding(s) saved to " + text::printable(path)),
                "good");
  return true;
}

void FindingsView::save_xlsx() {
  if (model_->rowCount() == 0) return;
  // Suggests a name beside the run's report when there is one, otherwise a plain file name.
  // Cancelling the dialog gives an empty path, and nothing is written.
  const std::string suggested =
      report_.empty() ? std::string("findings.xlsx") : core::beside_report(report_, exporter::FINDINGS_XLSX_SUFFIX);
  const QString p = QFileDialog::getSaveFileName(this, "Save the findings as a spreadsheet", qs(suggested),
                                                 "Excel workbook (*.xlsx);;All files (*)");
  if (!p.isEmpty()) save_xlsx_to(p.toStdString());
}

void FindingsView::save_csv() {
  if (model_->rowCount() == 0) return;
  const std::string suggested =
      report_.empty() ? std::string("findings.csv") : core::beside_report(report_, exporter::FINDINGS_CSV_SUFFIX);
  const QString p =
      QFileDialog::getSaveFileName(this, "Save the findings as CSV", qs(suggested), "CSV table (*.csv);;All files (*)");
  if (!p.isEmpty()) save_csv_to(p.toStdString());
}

// The description takes the width the other columns leave, so that every
// column shows without a scroll bar when there is room; when there is not,
// it keeps a readable width and the table scrolls across instead.
void FindingsView::fit_description() {
  const QHeaderView* header = table_->horizontalHeader();
  int others = 0;
  for (int c = 0; c < header->count(); ++c)
    if (c != DESCRIPTION && !header->isSectionHidden(c)) others += header->sectionSize(c);
  // The least width is that of 24 letters x in the table's font. In a viewport of 1000 pixels,
  // other columns of 700 leave 300 for the description; at 950 only 50 would be left, so this
  // minimum applies instead.
  const int readable = table_->fontMetrics().horizontalAdvance(QString(24, 'x'));
  table_->setColumnWidth(DESCRIPTION, std::max(readable, table_->viewport()->width() - others));
}

// Watches the viewport rather than the table for resizing, because a vertical scroll bar narrows
// the viewport alone. Returning true for Enter and the copy keys stops the table from handling
// them as well; all other events go on as usual.
bool FindingsView::eventFilter(QObject* obj, QEvent* e) {
  if (obj == table_->viewport() && e->type() == QEvent::Resize) fit_description();
  if (obj == table_ && e->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(e);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      open_selected();
      return true;
    }
    if (key->matches(QKeySequence::Copy)) {
      copy_selected();
      return true;
    }
  }
  return QWidget::eventFilter(obj, e);
}

}  // namespace icd::gui
