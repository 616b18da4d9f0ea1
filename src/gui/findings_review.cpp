// The Findings view's review marks: the Review filter and buttons, the
// shortcuts and the context menu that set them, and the fingerprints of the
// run's files that key them, made on a worker.
#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QTableView>
#include <QToolButton>
#include <QtConcurrent/QtConcurrentRun>

#include <filesystem>

#include "app/review_column.h"
#include "core/errors.h"
#include "core/program_dirs.h"
#include "core/system.h"
#include "gui/findings_model.h"
#include "gui/findings_view.h"
#include "gui/theme.h"

namespace icd::gui {

// Runs from the constructor once the table, both layouts and the actions row's stretch exist. It
// fills marks_ when there is a per-user folder, and the set_run call that ends the constructor
// relies on review_ being there.
void FindingsView::build_review_controls(QHBoxLayout* bar, QHBoxLayout* actions) {
  review_ = new QComboBox(this);
  review_->setAccessibleName("Review marks shown");
  review_->addItems({"All review marks", "Not reviewed", "Checked", "Not a diagnosis"});
  // Position 3 is after the text, system and file filters and before the count label.
  bar->insertWidget(3, review_);
  connect(review_, &QComboBox::currentIndexChanged, this, [this](int i) {
    // The item's index itself goes to the filter, so the order of the items above must stay in
    // step with what set_review expects.
    filter_model_->set_review(i);
    update_count();
  });

  // The same commands from the keyboard (on the table), the context menu and
  // the buttons.
  struct Command {
    const char* text;
    QKeySequence keys;
    std::function<void()> run;
    const char* tip;
  };
  // The array lives only as long as this call, which is enough: connect keeps its own copy of each
  // run function.
  const Command commands[] = {
      {"&Checked", QKeySequence(Qt::CTRL | Qt::Key_1), [this] { mark_selected(app::Verdict::kChecked); },
       "Mark the selected findings as checked against the record (Ctrl+1)"},
      {"&Not a diagnosis", QKeySequence(Qt::CTRL | Qt::Key_2), [this] { mark_selected(app::Verdict::kNotDiagnosis); },
       "Mark the selected findings as not a diagnosis (Ctrl+2)"},
      {"N&ote...", QKeySequence(Qt::CTRL | Qt::Key_3), [this] { note_selected(); },
       "Add a short note to the selected findings' marks (Ctrl+3)"},
      {"Clear &mark", QKeySequence(Qt::CTRL | Qt::Key_0), [this] { mark_selected(std::nullopt); },
       "Remove the selected findings' marks (Ctrl+0)"},
  };
  // One button for the mouse, its menu the table's context menu.
  table_->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* button = new QToolButton(this);
  button->setText("Review mark");
  button->setToolTip("Mark the selected findings: checked (Ctrl+1), not a diagnosis (Ctrl+2), a note (Ctrl+3)");
  button->setPopupMode(QToolButton::InstantPopup);
  set_style(button, "secondary");
  auto* menu = new QMenu(button);
  for (const Command& c : commands) {
    // One action serves the table, the view and the button's menu. Separate actions with the same
    // keys would make the shortcut ambiguous, and Qt would then trigger none of them.
    auto* action = new QAction(c.text, table_);
    action->setShortcut(c.keys);
    // The keys work while the focus is in the view or one of its children, and not from elsewhere
    // in the window.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    action->setToolTip(c.tip);
    connect(action, &QAction::triggered, this, c.run);
    table_->addAction(action);  // its context menu
    addAction(action);          // its keys anywhere in the view
    menu->addAction(action);
  }
  button->setMenu(menu);
  actions->insertWidget(actions->count() - 1, button);
  // Without a per-user folder marks_ stays null, which is why the methods that change marks test
  // it first.
  if (const auto dir = core::user_dir()) set_marks_file(core::sys::join(*dir, app::MARKS_FILE_NAME));
  connect(&hashes_, &QFutureWatcher<std::vector<std::string>>::finished, this, &FindingsView::hashes_ready);
}

// Replaces the marks held so far with those of the given file and shows them in the table at once.
// Nothing is written here.
void FindingsView::set_marks_file(const std::string& path) {
  marks_ = std::make_unique<app::ReviewMarks>(app::ReviewMarks::load(path));
  problem_told_ = false;
  model_->refresh_reviews(*marks_);
}

bool FindingsView::marks_ready() const { return model_->has_hashes(); }

void FindingsView::start_hashing() {
  const auto run = model_->run();
  if (marks_ && !marks_->problem().empty() && !problem_told_) {
    problem_told_ = true;
    Q_EMIT status(QString::fromStdString(marks_->problem()), "warn");
  }
  // Remembers which run the fingerprints are for, even when it is null, so that hashes_ready can
  // tell a late answer from a current one.
  hashing_ = run;
  if (!run || !marks_) return;
  // The lambda's share in the run keeps it alive until the worker ends, whatever set_run does
  // meanwhile.
  hashes_.setFuture(QtConcurrent::run([run] { return app::content_hashes(*run); }));
}

void FindingsView::hashes_ready() {
  // A run set since this one started: its own hashing answers it.
  const auto run = model_->run();
  if (!run || run != hashing_ || !marks_) return;
  std::vector<std::string> hashes = hashes_.result();
  // The fingerprints go in before the refresh, because the marks are looked up by keys made from
  // them.
  model_->set_hashes(std::move(hashes));
  model_->refresh_reviews(*marks_);
  Q_EMIT marks_shown();
}

// Writes marks_ to its file and then brings the table up to date. The pointer is not tested here,
// so a caller must have made sure that marks_ is set.
bool FindingsView::save_marks() {
  try {
    marks_->save();
  } catch (const std::exception& e) {
    Q_EMIT status(QString("Could not keep the review marks: ") + e.what(), "bad");
    return false;
  }
  model_->refresh_reviews(*marks_);
  return true;
}

void FindingsView::mark_selected(std::optional<app::Verdict> verdict) {
  if (!marks_) {
    Q_EMIT status("Review marks need a per-user folder, and none could be found.", "bad");
    return;
  }
  if (!model_->has_hashes()) {
    Q_EMIT status("The files are still being fingerprinted for the marks; try again in a moment.", "warn");
    return;
  }
  // Counts the selected rows that have a key. When removing, a row counts even if it had no mark.
  int n = 0;
  for (const QModelIndex& r : table_->selectionModel()->selectedRows()) {
    const auto key = model_->mark_key(source_row(r.row()));
    if (!key) continue;
    if (verdict) {
      const app::ReviewMark* old = marks_->find(*key);
      // A new verdict keeps the note: a finding marked checked with the note "see page 3" still
      // has that note once marked as not a diagnosis.
      marks_->set(*key, {*verdict, old ? old->note : std::string()});
    } else {
      marks_->remove(*key);
    }
    ++n;
  }
  if (n == 0) {
    Q_EMIT status("Select the findings to mark first.", "warn");
    return;
  }
  if (save_marks())
    Q_EMIT status(QString("%1 finding(s) %2.")
                      .arg(n)
                      .arg(verdict ? "marked " + QString::fromStdString(app::verdict_text(*verdict)) : "unmarked"),
                  "good");
}

bool FindingsView::set_note(const QString& note) {
  // The trimmed text is what is measured and kept, so spaces around a note do not use up the
  // limit.
  const std::string text = note.trimmed().toStdString();
  if (text.size() > app::NOTE_LIMIT) {
    Q_EMIT status(QString("A note holds at most %1 characters; this one was not kept.").arg(app::NOTE_LIMIT), "bad");
    return false;
  }
  if (!marks_ || !model_->has_hashes()) {
    // The condition above is one that makes mark_selected stop at its own checks, so this call
    // only sends the message and sets no mark.
    mark_selected(app::Verdict::kChecked);  // says why it cannot
    return false;
  }
  int n = 0;
  for (const QModelIndex& r : table_->selectionModel()->selectedRows()) {
    const auto key = model_->mark_key(source_row(r.row()));
    if (!key) continue;
    const app::ReviewMark* old = marks_->find(*key);
    // The reverse of mark_selected: the verdict stays and the note is replaced. A row without a
    // mark becomes checked, and an empty text clears the note but leaves the mark.
    marks_->set(*key, {old ? old->verdict : app::Verdict::kChecked, text});
    ++n;
  }
  if (n == 0) {
    Q_EMIT status("Select the findings to mark first.", "warn");
    return false;
  }
  return save_marks();
}

// The field starts with the current row's note, but the text entered goes to every selected row
// that has a key, replacing their own notes.
void FindingsView::note_selected() {
  QString old;
  const QModelIndex current = table_->currentIndex();
  if (current.isValid() && marks_)
    if (const auto key = model_->mark_key(source_row(current.row())))
      if (const app::ReviewMark* m = marks_->find(*key)) old = QString::fromStdString(m->note);
  bool ok = false;
  const QString note = QInputDialog::getText(this, "Note on the review mark",
                                             QString("A short note (at most %1 characters):").arg(app::NOTE_LIMIT),
                                             QLineEdit::Normal, old, &ok);
  // ok tells a cancelled dialog from an empty note that was accepted; the second must reach
  // set_note, as it clears the notes.
  if (ok) set_note(note);
}

void FindingsView::clear_marks() {
  if (!marks_) return;
  // Taken before clear(), since the message needs the number of marks there were.
  const std::size_t n = marks_->size();
  marks_->clear();
  if (save_marks()) Q_EMIT status(QString("%1 review mark(s) cleared.").arg(n), "good");
}

// Cancel is the default button, so pressing Enter at once removes nothing. The clearing and its
// message are left to clear_marks.
void confirm_clear_marks(QWidget* parent, FindingsView* view) {
  const auto answer =
      QMessageBox::question(parent, "Clear review marks",
                            "Remove every review mark (checked, not a diagnosis, notes) you have made, for all files?\n"
                            "Reports and other documents are not affected.",
                            QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel);
  if (answer == QMessageBox::Yes) view->clear_marks();
}

}  // namespace icd::gui
