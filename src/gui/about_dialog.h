// The About dialog: the program, its version, its licence and where its
// source is, and the code list in use.
#pragma once

#include <QDialog>

namespace icd::gui {

// Builds the dialog (not yet shown); `parent` owns it.
QDialog* about_dialog(QWidget* parent);

// The text it shows.
QString about_text();

}  // namespace icd::gui
