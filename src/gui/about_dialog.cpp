/*
 * Builds the text of the About dialog as one HTML string and wraps it in a dialog that the caller
 * shows. about_text gathers its parts afresh at each call: the accepted terms version, the state
 * of the code list and the place of the source archive. about_dialog puts that string in a rich
 * text label, so every value read at run time goes through qs first.
 */
#include "gui/about_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>

#include "app/acceptance.h"
#include "app/code_list_info.h"
#include "core/constants.h"
#include "core/program_dirs.h"
#include "core/system.h"
#include "gui/theme.h"

namespace icd::gui {
namespace {

namespace fs = std::filesystem;

// Escapes as well as converts: a path holding "&" or "<" would otherwise be read as markup by the
// rich text label.
QString qs(const std::string& s) { return QString::fromStdString(s).toHtmlEscaped(); }

// Which code list a run would use, how many codes it holds, and where it
// comes from when a note beside it says so.
QString code_list_text() {
  const app::CodeListInfo info = app::code_list_info();
  if (!info.path)
    return "No code list found: icd10_data.tsv must lie beside the program.<br>" +
           qs(app::looked_in_text(info.looked_in));
  // Tested before the count is shown, so a list that was found but has a problem is reported by
  // its path and that problem alone.
  if (!info.problem.empty()) return "Code list " + qs(*info.path) + " cannot be used: " + qs(info.problem);
  // QLocale groups the digits in the user's manner: 12345 codes read as "12,345" in a US English
  // locale.
  QString text =
      QString("Code list: %1<br>%2 codes").arg(qs(*info.path)).arg(QLocale().toString(qulonglong(info.codes)));
  if (!info.source.empty()) text += "<br>" + qs(info.source);
  return text;
}

// Where the complete source of this version can be had.
QString source_text() {
  // The first data folder that holds the archive wins, so the order of data_dirs decides which
  // path is named.
  for (const auto& dir : core::data_dirs()) {
    const std::string tarball = core::sys::join(dir, "source.tar.gz");
    if (core::sys::exists(tarball)) return "The complete source of this version: " + qs(tarball);
  }
  return "The complete source of this version comes with it from whoever gave you this copy.";
}

}  // namespace

QString about_text() {
  const auto accepted = app::accepted_version(app::acceptance_path());
  // All five values go into one arg call, which fills the places in a single pass. A "%1" inside a
  // path or the code list text is therefore left as it stands, which chained calls would not
  // ensure.
  return QString(
             "<p><b>Zadevuvuv Azuvavire</b>, version %1</p>"
             "<p>Reads your own medical records on this computer and lists the diagnosis codes in them. "
             "Nothing is sent anywhere.</p>"
             "<p>%2</p>"
             "<p>Copyright the authors. This program is free software: you can redistribute it and/or modify "
             "it under the terms of the GNU Affero General Public License as published by the Free Software "
             "Foundation, either version 3 of the License, or (at your option) any later version. It comes "
             "WITHOUT ANY WARRANTY. %3</p>"
             "<p>Terms of use accepted: version %4<br>Program folder: %5</p>")
      .arg(qs(std::string(core::VERSION)), code_list_text(), source_text(), qs(accepted.value_or("(none recorded)")),
           qs(core::install_dir()));
}

QDialog* about_dialog(QWidget* parent) {
  auto* dialog = new QDialog(parent);
  dialog->setObjectName("aboutDialog");
  dialog->setWindowTitle("About Zadevuvuv Azuvavire");
  dialog->setAccessibleName("About Zadevuvuv Azuvavire");
  init(dialog);
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(18, 16, 18, 14);
  auto* text = new QLabel(about_text(), dialog);
  text->setObjectName("aboutText");
  text->setWordWrap(true);
  text->setTextFormat(Qt::RichText);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  text->setMinimumWidth(520);
  set_style(text, "plain");
  layout->addWidget(text);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
  set_style(buttons->button(QDialogButtonBox::Close), "secondary");
  // A Close button has the reject role, so clicking it makes the box emit rejected rather than
  // accepted.
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  layout->addWidget(buttons);
  return dialog;
}

}  // namespace icd::gui
