/*
 * Shows the terms of use in a modal window, either as a gate that must be accepted or as a
 * read-only view. Both forms come from build_terms_window, which lays out the text and leaves a
 * strip for the caller's buttons; present then brings the window to the front and exec waits for
 * the user. require_acceptance is the way in for a run: it consults the stored acceptance first,
 * asks only if that is lacking, and records a fresh acceptance. The functions that call exec also
 * delete the window afterwards.
 */
#include "gui/consent.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextBlock>
#include <QTextEdit>
#include <QVBoxLayout>

#include <tuple>

#include "app/acceptance.h"
#include "app/terms.h"
#include "core/debug_log.h"
#include "gui/theme.h"

namespace icd::gui {

using core::debug;

std::pair<QDialog*, QWidget*> build_terms_window(QWidget* parent, const std::string& version, bool read_only) {
  // Owned by the parent only when the parent is on screen: a window owned by a
  // hidden one gets no taskbar entry and would not come to the front.
  const bool owned = parent && parent->isVisible();
  auto* win = new QDialog(owned ? parent : nullptr);
  // The window must outlive its own closing, because ask_acceptance and show_terms delete it
  // themselves once exec has returned.
  win->setAttribute(Qt::WA_DeleteOnClose, false);
  win->setWindowTitle(read_only ? "Terms of use" : TERMS_TITLE);
  win->resize(800, 680);
  win->setMinimumSize(620, 540);
  const FontSet& f = init(win);

  auto* outer = new QVBoxLayout(win);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(header(win, read_only ? "Terms of use" : TERMS_TITLE,
                          QString::fromStdString("Zadevuvuv Azuvavire, version " + version)));

  auto* inner = new QWidget(win);
  auto* grid = new QGridLayout(inner);
  grid->setContentsMargins(18, 14, 18, 16);
  grid->setSpacing(0);
  auto* hint = new QLabel(read_only ? "These are the terms in force for this version."
                                    : "Please read all of it. The tool will not run until you have accepted.",
                          inner);
  set_style(hint, "hint");
  grid->addWidget(hint, 0, 0, Qt::AlignLeft);
  grid->addItem(new QSpacerItem(0, 8), 1, 0);
  auto [panel, text] = scrolled_text(inner, "prose", 22, 16);
  // Room for at least seven lines of prose: with a line spacing of 20 pixels this gives 14 * 20 /
  // 2 = 140.
  text->setMinimumHeight(14 * QFontMetrics(f.at("prose")).lineSpacing() / 2);
  grid->addWidget(panel, 2, 0);
  grid->setRowStretch(2, 1);
  auto* actions = new QWidget(inner);
  auto* actions_grid = new QGridLayout(actions);
  actions_grid->setContentsMargins(0, 14, 0, 0);
  // The stretch in column 0 gives the strip's single column the full width. Callers cast this
  // widget's layout back to QGridLayout, so its type must not change without them.
  actions_grid->setColumnStretch(0, 1);
  grid->addWidget(actions, 3, 0);
  outer->addWidget(inner, 1);

  // Each block in its style: headings navy and bold, paragraphs in ink.
  QTextCursor cur(text->document());
  // A new document already holds one empty block. The first terms block takes that one over, and
  // inserting a block for it too would leave a blank paragraph at the top.
  bool first = true;
  for (const app::TermsBlock& b : app::disclaimer_blocks()) {
    const bool head = b.kind == app::TermsBlock::kHead;
    QTextBlockFormat bf;
    bf.setTopMargin(head ? 16 : 2);
    bf.setBottomMargin(head ? 4 : 10);
    bf.setLeftMargin(head ? 0 : 2);
    QTextCharFormat cf;
    cf.setFont(f.at(head ? "prose_head" : "prose"));
    cf.setForeground(QColor(head ? NAVY : INK));
    if (first) {
      cur.setBlockFormat(bf);
      first = false;
    } else {
      cur.insertBlock(bf);
    }
    cur.insertText(QString::fromStdString(b.text), cf);
  }
  text->setReadOnly(true);
  // Opens the view at the beginning of the terms, whatever position the filling left behind.
  text->moveCursor(QTextCursor::Start);
  return {win, actions};
}

namespace {

// In front, focused and modal; the caller's exec() is the nested wait.
void present(QDialog* win, QWidget* parent) {
  debug(std::string("present: owner on screen: ") + (parent && parent->isVisible() ? "yes" : "no"));
  // Set before the first show, since a change of modality on a visible window takes effect only
  // after it has been hidden and shown again.
  win->setWindowModality(Qt::ApplicationModal);
  win->show();
  win->raise();
  debug(std::string("present: shown: ") + (win->isVisible() ? "yes" : "no"));
  // Staying on top is switched on only for a moment, to lift the window over those of other
  // programs. Changing a window flag hides the window, so each change needs its own show; without
  // the last one exec would have to bring it back.
  win->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  win->show();
  // Lets the window system handle the on-top state before it is taken away again; otherwise the
  // two changes could pass without any effect on the stacking order.
  QCoreApplication::processEvents();
  win->setWindowFlag(Qt::WindowStaysOnTopHint, false);
  win->show();
  win->activateWindow();
  debug("present: raised and activated");
}

}  // namespace

bool ask_acceptance(QWidget* parent, const std::string& version) {
  QDialog* win = nullptr;
  QWidget* actions = nullptr;
  std::tie(win, actions) = build_terms_window(parent, version, false);
  auto* grid = static_cast<QGridLayout*>(actions->layout());

  auto* check_row = new QFrame(actions);
  check_row->setObjectName("checkrow");
  check_row->setStyleSheet(
      QString("QFrame#checkrow { background: %1; border: 1px solid %2; }").arg(ACCENT_SOFT, ACCENT));
  auto* check_layout = new QHBoxLayout(check_row);
  check_layout->setContentsMargins(12, 8, 12, 8);
  auto* tick = new QCheckBox("I have read and understand the above.", check_row);
  tick->setObjectName("consentTick");
  set_style(tick, "consent");
  check_layout->addWidget(tick);
  check_layout->addStretch(1);
  grid->addWidget(check_row, 0, 0);
  grid->addItem(new QSpacerItem(0, 14), 1, 0);

  auto* buttons = new QWidget(actions);
  auto* row = new QHBoxLayout(buttons);
  row->setContentsMargins(0, 0, 0, 0);
  row->addStretch(1);
  auto* decline = new QPushButton("Decline and exit", buttons);
  decline->setObjectName("declineButton");
  set_style(decline, "danger");
  auto* accept = new QPushButton("Accept", buttons);
  accept->setObjectName("acceptButton");
  set_style(accept, "primary");
  // Matches the unticked box at the start; the toggled signal reports changes only, so it would
  // not set this first state.
  accept->setEnabled(false);
  row->addWidget(decline);
  row->addSpacing(10);
  row->addWidget(accept);
  grid->addWidget(buttons, 2, 0);

  // Stays false unless Accept is clicked with the box ticked, so every other way of closing the
  // window counts as a decline. The handlers hold it by reference, which is valid because exec
  // returns before this function does.
  bool result = false;
  QObject::connect(tick, &QCheckBox::toggled, accept, [accept](bool on) { accept->setEnabled(on); });
  QObject::connect(accept, &QPushButton::clicked, win, [&, tick, win] {
    if (!tick->isChecked()) return;
    result = true;
    win->accept();
  });
  QObject::connect(decline, &QPushButton::clicked, win, [&, win] {
    result = false;
    win->reject();
  });
  present(win, parent);
  win->exec();  // the title-bar close rejects: a decline
  // Takes the buttons and their connections with it, so no handler can touch the local result
  // after the return.
  delete win;
  return result;
}

void show_terms(QWidget* parent, const std::string& version) {
  QDialog* win = nullptr;
  QWidget* actions = nullptr;
  std::tie(win, actions) = build_terms_window(parent, version, true);
  auto* close = new QPushButton("Close", actions);
  close->setObjectName("closeButton");
  set_style(close, "secondary");
  // The strip's grid is empty in the read-only view, so the button takes the cell that the tick
  // box row has in the gate.
  static_cast<QGridLayout*>(actions->layout())->addWidget(close, 0, 0, Qt::AlignRight);
  QObject::connect(close, &QPushButton::clicked, win, &QDialog::accept);
  present(win, parent);
  win->exec();
  delete win;
}

std::pair<bool, std::optional<std::string>> require_acceptance(QWidget* parent, const std::string& version) {
  debug("require_acceptance: record=" + app::acceptance_path().value_or("(none)") + " want=" + version);
  // Acceptance is looked up for this exact version string, and a recorded one gives no note, so
  // the caller has nothing to tell the user.
  if (app::accepted(version)) {
    debug("require_acceptance: already accepted");
    return {true, std::nullopt};
  }
  debug("require_acceptance: showing gate");
  if (!ask_acceptance(parent, version)) {
    debug("require_acceptance: declined");
    return {false, std::nullopt};
  }
  debug("require_acceptance: accepted");
  const std::vector<std::string> written = app::record_acceptance(version);
  // A failed save does not block the user: the answer is still true, and only the note differs.
  // When several places were written, the note names the first.
  if (!written.empty()) return {true, "Terms accepted - recorded in " + written.front()};
  return {true,
          "Terms accepted, but the acceptance could not be saved (no writable folder), so you will be "
          "asked again next time."};
}

}  // namespace icd::gui
