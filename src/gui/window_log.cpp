// The window's status line and its activity log: what is said, in which
// colour, and how a screen reader hears it.
#include "gui/main_window.h"

#include <QAccessible>
#include <QLabel>
#include <QTextBlock>
#include <QTextEdit>

#include "gui/window_parts.h"

namespace icd::gui {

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

}  // namespace icd::gui
