// The small pieces the main window's files share: its fixed texts and the
// label and button builders in the window's look.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QString>

#include <string>

#include "gui/theme.h"

namespace icd::gui {

inline constexpr const char* IDLE_TEXT = "Choose a file or folder, then Extract.";
inline constexpr const char* TITLE = "Zadevuvuv Azuvavire";
// Below this many lines of the body font the main window takes its short
// layout, and below the second it leaves out its title band as well.
inline constexpr int DENSE_BELOW_LINES = 50;
inline constexpr int NO_BAND_BELOW_LINES = 36;

inline QString qs(const std::string& s) { return QString::fromStdString(s); }

// Plain text always: what a label shows may come from a record or a file's
// name, and "<b>" there is text, not markup.
inline QLabel* label(const QString& text, const char* style, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  set_style(l, style);
  return l;
}

inline QPushButton* button(const QString& text, const char* style, QWidget* parent, const QString& description = {}) {
  auto* b = new QPushButton(text, parent);
  set_style(b, style);
  b->setAutoDefault(false);
  if (!description.isEmpty()) {
    b->setAccessibleDescription(description);
    b->setToolTip(description);
  }
  return b;
}

}  // namespace icd::gui
