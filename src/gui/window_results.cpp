// What the window does with a completed run: copy its codes, open its
// report, and write the handoff and the export beside the report.
#include "gui/main_window.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QUrl>

#include "core/constants.h"
#include "core/file_io.h"
#include "export/export.h"
#include "gui/window_parts.h"
#include "handoff/document.h"

namespace icd::gui {

// No run yet and a run that found no codes both end up as an empty list, so they get the same
// message and the clipboard keeps what it held.
void MainWindow::copy_codes() {
  const std::vector<std::string> codes = result_ ? result_->summary.codes : std::vector<std::string>{};
  if (codes.empty()) {
    set_status("No ICD-10 codes in this report to copy.", "bad");
    return;
  }
  QStringList list;
  for (const auto& c : codes) list << qs(c);
  QApplication::clipboard()->setText(list.join('\n'));
  set_status(
      QString("%1 ICD-10 code(s) copied - paste into %2").arg(codes.size()).arg(qs(std::string(core::CODES_URL))),
      "good");
}

// A failed open goes to the log only, so the status line its caller has just set, such as the one
// from make_handoff(), stays in place.
void MainWindow::open_path(const std::string& path) {
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(qs(path))))
    log_line(qs("Could not open: no application is associated with " + path));
}

// out_ alone proves nothing, because done() sets it for a failed run too. result_ is emptied by
// start() and filled only when a run ends without an error, so the two together mean there is a
// report to write beside.
bool MainWindow::guard() const { return result_.has_value() && result_->record && !out_.empty(); }

// The handoff and the export: built from the completed run's record only, and
// written beside the report of that run.
std::optional<std::string> MainWindow::write_document(const char* no_run,
                                                      const std::function<std::string(const core::RunRecord&)>& build,
                                                      std::string_view suffix, const char* cannot_write,
                                                      const char* saved) {
  // Each failure below sets its own "bad" status and returns nullopt, so a caller just returns on
  // an empty path and adds a status only for success.
  if (!guard()) {
    set_status(no_run, "bad");
    return std::nullopt;
  }
  std::string text;
  // The whole text is built before any path is worked out or written, so a builder that throws
  // leaves no half-made document and an earlier one stays as it was.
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
  const auto path =
      write_document("No completed extraction to organize - run an extraction first.", handoff::claim_handoff_text,
                     core::HANDOFF_SUFFIX, "Could not write the handoff document: ", "Claim file handoff saved to:");
  if (!path) return;
  set_status("Claim file handoff created - not medical or legal advice; confirm every item against the source record.",
             "good");
  // Opened last: the document is already saved and reported, so a failure to open it takes nothing
  // back.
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

}  // namespace icd::gui
