// icd_extract: the command line over the extraction engine.
#include <malloc.h>
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "app/acceptance.h"
#include "app/code_list_info.h"
#include "app/review_column.h"
#include "cli/accept_terms.h"
#include "cli/terminal_observer.h"
#include "core/constants.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/file_types.h"
#include "core/program_dirs.h"
#include "export/evidence_packet.h"
#include "export/export.h"
#include "export/findings_csv.h"
#include "handoff/document.h"
#include "readers/ocr.h"
#include "run/extraction.h"
#include "text/utf.h"

namespace {

namespace fs = std::filesystem;
using namespace icd;

#ifdef _WIN32
const char* const WINDOW_PROGRAM = "icd_extract_gui.exe";
#else
const char* const WINDOW_PROGRAM = "icd_extract_gui";
#endif

// Shown when this version's terms have not been accepted on this computer.
std::string terms_message() {
  return std::string(
             "The terms of use of this version have not been accepted on this computer.\n"
             "\n"
             "Read and accept them once, in a terminal:\n"
             "\n"
             "   icd_extract --accept-terms\n"
             "\n"
             "or in the window version:\n"
             "\n"
             "   1. Start  ") +
         WINDOW_PROGRAM +
         "\n"
         "   2. Read the terms\n"
         "   3. Tick the box and click Accept\n"
         "\n"
         "After that, this command line runs as well.";
}

const char* const DESCRIPTION =
    "Extract ICD-10 diagnosis codes from documents.\n\n"
    "Reads your medical records - one file, or a folder with all its subfolders (PDF, with scanned pages read "
    "by OCR; Word .docx; text; HTML; HL7 CDA/CCD clinical XML) - and writes a plain-text report of every "
    "ICD-10-CM code the official code list confirms, every diagnosis named without a code, and every code "
    "labelled ICD-9-CM or SNOMED CT, with the file, page or line, and the nearest date. Nothing is sent "
    "anywhere.";

// The version, and the code list a run would use with where it came from.
void print_version() {
  std::cout << "icd_extract " << core::VERSION << "\n";
  const app::CodeListInfo info = app::code_list_info();
  if (!info.path)
    std::cout << "Code list: none found. " << app::looked_in_text(info.looked_in) << "\n";
  else if (!info.problem.empty())
    std::cout << "Code list: " << text::printable(*info.path) << " cannot be used: " << info.problem << "\n";
  else
    std::cout << "Code list: " << text::printable(*info.path) << " (" << info.codes << " codes)\n";
  if (info.path && !info.source.empty()) std::cout << info.source << "\n";
}

std::string help_footer() {
  return std::string(
             "The code list icd10_data.tsv is looked for beside the program, then in the per-user data folder\n"
             "(~/.local/share/ICD_Tool), then in an installation's share/icd-extract; so are the reference files.\n"
             "Before the first run, accept the terms of use once: icd_extract --accept-terms (or in the window, ") +
         WINDOW_PROGRAM +
         ").\n"
         "Without -o the report is icd10_report.txt in the current folder.\n"
         "\n"
         "Exit status: 0 the report was written; 1 it could not be (nothing to scan, no such target, a report\n"
         "that cannot be written); 2 no code list, or a wrong command line; 3 the terms are not accepted;\n"
         "130 stopped by Ctrl+C (the partial report was written).\n"
         "\n"
         "Examples:\n"
         "  icd_extract ~/records                      every record in the folder, report in icd10_report.txt\n"
         "  icd_extract visit.pdf --no-ocr -o - | less  one file, the report on standard output only";
}

struct Options {
  std::string target, output{core::DEFAULT_REPORT};
  bool no_ocr = false, unique = false, gui = false, version = false, handoff = false, export_doc = false;
  bool quiet = false, accept = false, csv = false, wide_headings = false, evidence_pdf = false;
  int jobs = 0;
};

void error(const std::string& message) { std::cerr << "ERROR: " << message << "\n"; }

bool can_open_window() {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) return false;
  return ::access((fs::path(core::install_dir()) / WINDOW_PROGRAM).c_str(), X_OK) == 0;
}

// Runs the window program beside this one in place of this process; returns
// only when it cannot be started.
int open_window() {
  const std::string gui = (fs::path(core::install_dir()) / WINDOW_PROGRAM).string();
  char* const gui_argv[] = {const_cast<char*>(gui.c_str()), nullptr};
  ::execv(gui.c_str(), gui_argv);
  error("cannot open the window: " + gui + ": " + std::strerror(errno));
  return 1;
}

// Writes one of the documents built from the run beside the report.
bool write_beside(const std::string& report, std::string_view suffix, const std::string& text, const char* what) {
  const std::string path = core::beside_report(report, std::string(suffix));
  try {
    core::write_file(path, text);
  } catch (const core::IoError& e) {
    error(std::string("cannot write the ") + what + " " + text::printable(path) + ": " + e.reason());
    return false;
  }
  std::cerr << what << " written to " << text::printable(path) << "\n";
  return true;
}

// The findings table with the marks the user made in the window; files are
// fingerprinted only when there are marks to look up.
std::vector<report::Finding> findings_with_marks(const core::RunRecord& run) {
  std::vector<report::Finding> table = report::findings_table(run);
  const auto dir = core::user_dir();
  if (!dir) return table;
  const app::ReviewMarks marks = app::ReviewMarks::load((fs::path(*dir) / app::MARKS_FILE_NAME).string());
  if (!marks.problem().empty()) std::cerr << "Note: " << marks.problem() << "\n";
  if (marks.size()) app::fill_reviews(table, run, app::content_hashes(run), marks);
  return table;
}

// The evidence packet beside the report.
bool write_packet(const std::string& report, const core::RunRecord& run) {
  const std::string path = core::beside_report(report, std::string(exporter::EVIDENCE_PDF_SUFFIX));
  try {
    const exporter::PacketLayout layout = exporter::write_evidence_packet(run, findings_with_marks(run), path);
    std::cerr << "Evidence packet written to " << text::printable(path) << " (" << layout.pages.size() << " pages";
    if (layout.not_drawn) std::cerr << "; " << layout.not_drawn << " finding(s) could not be shown, as it says";
    std::cerr << ")\n";
  } catch (const std::exception& e) {
    error("cannot write the evidence packet " + text::printable(path) + ": " + e.what());
    return false;
  }
  return true;
}

int extract(const Options& o) {
  const bool to_stdout = o.output == "-";
  cli::TerminalObserver observer(cli::TerminalObserver::mode_for(o.quiet));
  cli::install_stop_signals();
  run::RunOptions options;
  options.no_ocr = o.no_ocr;
  options.unique = o.unique;
  options.wide_headings = o.wide_headings;
  options.observer = &observer;
  options.write_report = !to_stdout;
  options.jobs = o.jobs;
  try {
    const run::RunResult result = run::run_extraction(o.target, o.output, options);
    observer.clear_status();
    if (!o.quiet || to_stdout) std::cout << result.report << "\n" << std::flush;
    if (!to_stdout && !o.quiet) std::cerr << "Written to " << text::printable(o.output) << "\n";
    // Both documents come from the run just made; nothing is read again.
    bool written = true;
    if (o.handoff)
      written &= write_beside(o.output, core::HANDOFF_SUFFIX, handoff::claim_handoff_text(*result.record), "Handoff");
    if (o.export_doc)
      written &= write_beside(o.output, core::EXPORT_SUFFIX, exporter::extractor_export_json(*result.record), "Export");
    if (o.csv)
      written &= write_beside(o.output, exporter::FINDINGS_CSV_SUFFIX,
                              exporter::findings_csv(findings_with_marks(*result.record)), "Findings table");
    if (o.evidence_pdf) written &= write_packet(o.output, *result.record);
    if (!written) return 1;
    return cli::stop_signalled() ? cli::STOPPED_STATUS : 0;
  } catch (const core::MissingCodeListError&) {
    observer.clear_status();
    error("icd10_data.tsv not found next to the program.");
    std::cerr << "   " << app::looked_in_text(core::data_dirs()) << "\n";
    return 2;
  } catch (const core::BadInputError& e) {
    observer.clear_status();
    error(e.what());
    return 1;
  } catch (const core::IoError& e) {
    observer.clear_status();
    if (e.path() == o.output)
      error("cannot write the report " + text::printable(e.path()) + ": " + e.reason());
    else
      error(e.what());
    return 1;
  } catch (const std::exception& e) {
    observer.clear_status();
    error(e.what());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  readers::prepare_ocr_environment();
  // Records are read into buffers of a few hundred kilobytes each; keep them
  // on the heap instead of mapping and unmapping fresh pages for every file.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
  CLI::App app{DESCRIPTION, "icd_extract"};
  app.footer(help_footer());
  Options o;
  app.add_option("target", o.target, "a file or a folder to scan");
  app.add_option("-o,--output", o.output, "report file to write (- for standard output only)");
  app.add_flag("--no-ocr", o.no_ocr, "skip scanned/image pages instead of reading them with OCR (faster)");
  app.add_flag("--unique", o.unique, "collapse repeats of the same diagnosis within a file to one line");
  app.add_flag("--wide-headings", o.wide_headings,
               "also take named diagnoses from Assessment and Impression sections and wider heading forms");
  app.add_flag("--handoff", o.handoff, "write the Claim File Handoff beside the report");
  app.add_flag("--export", o.export_doc, "write the export for the Kestrovan import screen beside the report");
  app.add_flag("--csv", o.csv, "write the findings as a table (CSV) beside the report");
  app.add_flag("--evidence-pdf", o.evidence_pdf,
               "write the evidence packet beside the report: a PDF with each finding shown on its page");
  app.add_flag("-q,--quiet", o.quiet, "show no progress and do not print the report (it is still written)");
  app.add_option("-j,--jobs", o.jobs, "files read at once and OCR workers (default: one per core)")
      ->check(CLI::Range(1, 256));
  app.add_flag("--gui", o.gui, "open the graphical window");
  app.add_flag("--accept-terms", o.accept, "show the terms of use and accept them from this terminal");
  app.add_flag("--version", o.version, "show the program's version and exit");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << CLI::Formatter().make_usage(&app, app.get_name());
    error(e.what());
    return 2;
  }

  if (o.version) {
    print_version();
    return 0;
  }
  if (o.accept) return cli::accept_terms(std::cin, std::cout, ::isatty(STDIN_FILENO) != 0);
  if (o.gui) return open_window();
  if (o.target.empty()) {
    // The window opens the same tool for the user who double-clicks; without
    // one, the usage says how to use it here.
    if (can_open_window()) return open_window();
    std::cerr << CLI::Formatter().make_usage(&app, app.get_name()) << "Run icd_extract --help for more.\n";
    return 2;
  }
  if (o.output == "-" && (o.handoff || o.export_doc || o.csv || o.evidence_pdf)) {
    error(
        "--handoff, --export, --csv and --evidence-pdf are written beside the report, so they need a report file (not "
        "-o -).");
    return 2;
  }
  if (!app::terms_accepted()) {
    error(terms_message());
    return 3;
  }
  return extract(o);
}
