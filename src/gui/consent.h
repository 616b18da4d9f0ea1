// The consent gate: the terms shown once per version before the main window,
// the read-only view of them, and the record of their acceptance.
#pragma once

#include <QString>

#include <optional>
#include <string>
#include <utility>

class QDialog;
class QWidget;

namespace icd::gui {

inline constexpr const char* TERMS_TITLE = "Before you use this tool - please read";

// Builds the gate (read_only false) or the read-only view; gives back the
// window and its empty actions strip.
std::pair<QDialog*, QWidget*> build_terms_window(QWidget* parent, const std::string& version, bool read_only);

// Shows the gate and waits; true only when the box was ticked and Accept clicked.
bool ask_acceptance(QWidget* parent, const std::string& version);

// Shows the terms read-only and waits until the view is closed.
void show_terms(QWidget* parent, const std::string& version);

// (allowed, note): the gate runs only when this version's acceptance is not
// on record; the note tells where a new acceptance was recorded.
std::pair<bool, std::optional<std::string>> require_acceptance(QWidget* parent, const std::string& version);

}  // namespace icd::gui
