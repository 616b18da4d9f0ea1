// icd_extract: the command line over the extraction engine.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "app/acceptance.h"
#include "app/code_list_info.h"
#include "app/review_column.h"
#include "app/settings.h"
#include "cli/accept_terms.h"
#include "cli/console.h"
#include "cli/terminal_observer.h"
#include "core/constants.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/program_dirs.h"
#include "core/system.h"
#include "export/evidence_packet.h"
#include "export/export.h"
#include "export/findings_csv.h"
#include "export/findings_xlsx.h"
#include "handoff/document.h"
#include "readers/format.h"
#include "readers/ocr.h"
#include "readers/ocr_cache.h"
#include "run/extraction.h"
#include "run/report_path.h"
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
  // Exactly one of three lines is printed: no list found, a list found but unusable, or a usable
  // list with its count of codes.
  if (!info.path)
    std::cout << "Code list: none found. " << app::looked_in_text(info.looked_in) << "\n";
  else if (!info.problem.empty())
    std::cout << "Code list: " << text::printable(*info.path) << " cannot be used: " << info.problem << "\n";
  else
    std::cout << "Code list: " << text::printable(*info.path) << " (" << info.codes << " codes)\n";
  // Printed for an unusable list too, so the user can see where the rejected file came from.
  if (info.path && !info.source.empty()) std::cout << info.source << "\n";
}

// The exit statuses in this text repeat what extract_with and main return, and 130 repeats
// cli::STOPPED_STATUS, so a change there has to be made here as well.
std::string help_footer() {
  return std::string(
             "The code list icd10_data.tsv is looked for beside the program, then in the per-user data folder\n"
             "(~/.local/share/ICD_Tool), then in an installation's share/icd-extract; so are the reference files.\n"
             "Before the first run, accept the terms of use once: icd_extract --accept-terms (or in the window, ") +
         WINDOW_PROGRAM +
         ").\n"
         "Without -o the report is icd10_report.txt in the current folder. A run stopped by Ctrl+C never replaces\n"
         "a complete earlier report: its report goes beside it, its name ending in _partial "
         "(icd10_report_partial.txt).\n"
         "\n"
         "Exit status: 0 the report was written, even when some files could not be read (standard error\n"
         "then says how many: \"2 of 40 files could not be read; see the report\"); 1 not one file could be\n"
         "read (each reason on standard error), or the report could not be written (nothing to scan, no\n"
         "such target, a report that cannot be written); 2 no code list, or a wrong command line; 3 the\n"
         "terms are not accepted; 130 stopped by Ctrl+C (the partial report was written).\n"
         "\n"
         "Examples:\n"
         "  icd_extract ~/records                      every record in the folder, report in icd10_report.txt\n"
         "  icd_extract visit.pdf --no-ocr -o - | less  one file, the report on standard output only";
}

// The parser writes into these fields directly; the values here are what holds when an option is
// not given.
struct Options {
  std::string target, output{core::DEFAULT_REPORT};
  bool no_ocr = false, unique = false, gui = false, version = false, handoff = false, export_doc = false;
  bool quiet = false, accept = false, csv = false, xlsx = false, wide_headings = false, all_coded = false;
  bool no_cache = false, clear_cache = false, evidence_pdf = false;
  // 0 stands for "not given". The range check in main applies only to a value the user types, so 0
  // cannot be entered there.
  int jobs = 0;
};

// Goes to standard error, so that with -o - standard output carries the report and nothing else.
void error(const std::string& message) { std::cerr << "ERROR: " << message << "\n"; }

// On Windows a desktop is always assumed, so there only the presence of the window program
// decides.
bool can_open_window() {
  return cli::desktop_available() && core::sys::exists(core::sys::join(core::install_dir(), WINDOW_PROGRAM));
}

// Runs the window program beside this one in place of this process (on
// Windows: starts it); returns only when it cannot be started.
int open_window() {
  const std::string gui = core::sys::join(core::install_dir(), WINDOW_PROGRAM);
  const std::string why = cli::start_instead(gui);
  // Reached on Windows only: on POSIX a successful start replaces this process and never returns.
  if (why.empty()) return 0;
  error("cannot open the window: " + gui + ": " + why);
  return 1;
}

// Says on standard error which files could not be read. Returns true when
// not one of the gathered files could be: the run then failed.
bool tell_unreadable(const core::RunRecord& record) {
  std::vector<std::pair<std::string, std::string>> bad;
  // Failures are kept in two places, as an error on a file's entry and in the list of unread
  // files; both count.
  for (const auto& f : record.files)
    if (f.error) bad.emplace_back(f.path, *f.error);
  for (const auto& u : record.unread) bad.emplace_back(u.path, u.reason);
  if (bad.empty()) return false;
  // Files a stop left unreached are neither read nor failed, so they come off the total. With 40
  // gathered, 10 not reached and 2 bad, the message says 2 of 30.
  const std::size_t reached = record.gathered - record.not_reached.size();
  // When everything reached has failed, each reason is printed here; otherwise a single count
  // refers the user to the report.
  if (bad.size() >= reached) {
    for (const auto& [path, reason] : bad) error(text::printable(path) + ": " + text::printable(reason));
    return true;
  }
  std::cerr << bad.size() << " of " << reached << " files could not be read; see the report\n";
  return false;
}

// Runs after the report is in place, so a failure here leaves the report written but still makes
// the exit status 1. Exceptions other than IoError pass on to the handlers in extract_with.
bool write_xlsx_beside(const std::string& report, const core::RunRecord& record) {
  const std::string path = core::beside_report(report, exporter::FINDINGS_XLSX_SUFFIX);
  try {
    exporter::write_findings_xlsx(path, record);
  } catch (const core::IoError& e) {
    error("cannot write the spreadsheet " + text::printable(path) + ": " + e.reason());
    return false;
  }
  std::cerr << "Spreadsheet written to " << text::printable(path) << "\n";
  return true;
}

// The findings table with the marks the user made in the window; files are
// fingerprinted only when there are marks to look up.
std::vector<report::Finding> findings_with_marks(const core::RunRecord& run) {
  std::vector<report::Finding> table = report::findings_table(run);
  const auto dir = core::user_dir();
  // Without a per-user folder there can be no stored marks, so the plain table is returned.
  if (!dir) return table;
  const app::ReviewMarks marks = app::ReviewMarks::load(core::sys::join(*dir, app::MARKS_FILE_NAME));
  // A problem with the marks file is only a note; the table is still produced with whatever marks
  // were loaded.
  if (!marks.problem().empty()) std::cerr << "Note: " << marks.problem() << "\n";
  if (marks.size()) app::fill_reviews(table, run, app::content_hashes(run), marks);
  return table;
}

// The evidence packet beside the report.
bool write_packet(const std::string& report, const core::RunRecord& run) {
  // Like the spreadsheet, the packet is made once the report exists. Here every standard exception
  // is caught, so a failure while drawing is reported as the packet's own and not as the run's.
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

// Does one run and turns its outcome into the exit status. Each way out clears the status line
// first, so that messages do not land on top of it.
int extract_with(const Options& o, cli::TerminalObserver& observer) {
  const bool to_stdout = o.output == "-";
  run::RunOptions options;
  options.no_ocr = o.no_ocr;
  options.unique = o.unique;
  options.wide_headings = o.wide_headings;
  options.all_coded = o.all_coded;
  options.observer = &observer;
  options.write_report = !to_stdout;
  options.jobs = o.jobs;
  // The documents come from the run just made (nothing is read again) and
  // replace their earlier copies together with the report.
  std::vector<const char*> names;
  // The loop after the run pairs these names with the written paths by position. They must be
  // added in the same order and under the same conditions as the documents in the callback below:
  // --export with --csv gives "Export" at 0 and "Findings table" at 1 in both.
  if (o.handoff) names.push_back("Handoff");
  if (o.export_doc) names.push_back("Export");
  if (o.csv) names.push_back("Findings table");
  // Captures o by reference, which holds because o outlives options and the run that calls this.
  options.beside = [&o](const core::RunRecord& record) {
    std::vector<std::pair<std::string, std::string>> docs;
    if (o.handoff) docs.emplace_back(core::HANDOFF_SUFFIX, handoff::claim_handoff_text(record));
    if (o.export_doc) docs.emplace_back(core::EXPORT_SUFFIX, exporter::extractor_export_json(record));
    // The marks are looked up again for each document that needs them, here and in write_packet.
    if (o.csv) docs.emplace_back(exporter::FINDINGS_CSV_SUFFIX, exporter::findings_csv(findings_with_marks(record)));
    return docs;
  };
  // With --no-cache both cache settings keep the defaults of RunOptions.
  if (!o.no_cache) {
    options.ocr_cache_dir = readers::default_ocr_cache_dir().value_or("");
    options.ocr_cache_limit = app::ocr_cache_limit();
  }
  try {
    const run::RunResult result = run::run_extraction(o.target, o.output, options);
    observer.clear_status();
    // With -o - the printed text is the only copy of the report, so --quiet does not suppress it.
    if (!o.quiet || to_stdout) std::cout << result.report << "\n" << std::flush;
    // This and the other notices go to standard error, so a piped report is not mixed with them.
    if (!to_stdout && !o.quiet) std::cerr << "Written to " << text::printable(result.report_path) << "\n";
    for (std::size_t i = 0; i < result.beside_paths.size() && i < names.size(); ++i)
      std::cerr << names[i] << " written to " << text::printable(result.beside_paths[i]) << "\n";
    // Called before the extra documents are written, so unreadable files are reported even if one
    // of those fails; the answer is used only at the end.
    const bool none_read = tell_unreadable(*result.record);
    // A failed spreadsheet returns at once: the packet is not tried, and 1 takes precedence over
    // the status of a stopped run.
    if (o.xlsx && !write_xlsx_beside(result.report_path, *result.record)) return 1;
    if (o.evidence_pdf && !write_packet(result.report_path, *result.record)) return 1;
    // A stop outranks a run in which nothing could be read, so an interrupted run gives 130 even
    // if every file it reached failed.
    if (cli::stop_signalled()) return cli::STOPPED_STATUS;
    return none_read ? 1 : 0;
  } catch (const core::MissingCodeListError&) {
    observer.clear_status();
    // This gives status 2, apart from the 1 of other failures, so that a script can tell a missing
    // code list from a bad target. C++ takes the first handler that matches, so the general one
    // has to stay last.
    error("icd10_data.tsv not found next to the program.");
    std::cerr << "   " << app::looked_in_text(core::data_dirs()) << "\n";
    return 2;
  } catch (const core::BadInputError& e) {
    observer.clear_status();
    error(e.what());
    return 1;
  } catch (const core::IoError& e) {
    observer.clear_status();
    // A stopped run writes to the partial name, such as icd10_report_partial.txt for
    // icd10_report.txt, so either path means the report itself failed. Any other path belongs to a
    // document beside it.
    if (e.path() == o.output || e.path() == run::partial_report_path(o.output)) {
      error("cannot write the report " + text::printable(e.path()) + ": " + e.reason());
    } else {
      // The report and the documents beside it are replaced together.
      error("cannot write " + text::printable(e.path()) + ": " + e.reason() + "; the report was not replaced either");
    }
    return 1;
  } catch (const std::exception& e) {
    observer.clear_status();
    error(core::plain_failure(e));
    return 1;
  }
}

int extract(const Options& o) {
  // Made here and not in extract_with, so that it is still alive when reading threads left behind
  // report to it up to the _Exit below.
  cli::TerminalObserver observer(cli::TerminalObserver::mode_for(o.quiet));
  // From here on Ctrl+C is a request that the run answers, no longer the end of the process.
  cli::install_stop_signals();
  const int status = extract_with(o, observer);
  // True only after a second Ctrl+C; after a single one the run finishes normally and its status
  // goes back through main.
  if (cli::end_now_signalled()) {
    // Files left in hand may still be read on threads nobody waits for, and
    // report to this observer: end here, with everything written, rather
    // than tear the program down around them.
    std::cout.flush();
    std::cerr.flush();
    // _Exit runs no destructors and flushes no streams, which is why both are flushed just before.
    std::_Exit(status);
  }
  return status;
}

// Empties the OCR cache; 0, or 1 with the reason.
int clear_cache() {
  const auto dir = readers::default_ocr_cache_dir();
  // With no folder there is nothing to remove, so this counts as success.
  if (!dir) {
    std::cerr << "No OCR cache: this account has no per-user folder.\n";
    return 0;
  }
  try {
    const std::size_t removed = readers::clear_ocr_cache(*dir);
    std::cerr << "OCR cache cleared: " << removed << " page(s) removed from " << text::printable(*dir) << "\n";
    return 0;
  } catch (const core::IoError& e) {
    error("cannot clear the OCR cache: " + std::string(e.what()));
    return 1;
  }
}

}  // namespace

// Parses the arguments, then takes the first action that applies, in the order of the checks
// below. Extraction comes last, once the command line and the terms have passed.
int main(int argc, char** argv) {
  // Comes before anything is printed, so that help and parse errors are shown in the right
  // encoding too.
  cli::prepare_console();
  readers::prepare_ocr_environment();
  CLI::App app{DESCRIPTION, "icd_extract"};
  app.footer(help_footer());
  // The options below are bound to these fields by reference, so o has to exist until parsing is
  // done.
  Options o;
  // Plain words in the help in place of the parser's type names ("TEXT",
  // "INT:INT in [1 - 256]").
  app.add_option("target", o.target, "a file or a folder to scan")->type_name("FILE-OR-FOLDER");
  // Without -o the field keeps core::DEFAULT_REPORT; a single dash is passed through as it is and
  // recognised in extract_with.
  app.add_option("-o,--output", o.output, "report file to write (- for standard output only)")->type_name("FILE");
  app.add_flag("--no-ocr", o.no_ocr, "skip scanned/image pages instead of reading them with OCR (faster)");
  app.add_flag("--unique", o.unique, "collapse repeats of the same diagnosis within a file to one line");
  app.add_flag("--wide-headings", o.wide_headings,
               "also take named diagnoses from Assessment and Impression sections and wider heading forms");
  app.add_flag("--all-coded", o.all_coded,
               "clinical XML: list every coded entry (vital signs, allergies, procedures...), not only diagnoses");
  app.add_flag("--handoff", o.handoff, "write the Claim File Handoff beside the report");
  app.add_flag("--export", o.export_doc, "write the export for the Kestrovan import screen beside the report");
  app.add_flag("--csv", o.csv, "write the findings as a table (CSV) beside the report");
  app.add_flag("--xlsx", o.xlsx, "write the findings as a spreadsheet (.xlsx) beside the report");
  app.add_flag("--evidence-pdf", o.evidence_pdf,
               "write the evidence packet beside the report: a PDF with each finding shown on its page");
  app.add_flag("-q,--quiet", o.quiet, "show no progress and do not print the report (it is still written)");
  app.add_flag("--no-cache", o.no_cache, "read every scanned page again; neither use nor fill the OCR cache");
  app.add_flag("--clear-cache", o.clear_cache,
               "remove what OCR read on earlier runs (text of your records, kept in the per-user folder) and exit");
  app.add_option("-j,--jobs", o.jobs, "files read at once and OCR workers, 1 to 256 (default: one per core)")
      ->type_name("N")
      ->check(CLI::Range(1, 256).description(""));
  app.add_flag("--gui", o.gui, "open the graphical window");
  app.add_flag("--accept-terms", o.accept, "show the terms of use and accept them from this terminal");
  app.add_flag("--version", o.version, "show the program's version and exit");

  try {
    // CLI11 takes the arguments after the program's name, last first.
    std::vector<std::string> args = cli::utf8_arguments(argc, argv);
    // The list can be empty, and erasing from an empty vector is undefined.
    if (!args.empty()) args.erase(args.begin());
    // For example, "visit.pdf --no-ocr" is handed over as "--no-ocr", "visit.pdf".
    std::reverse(args.begin(), args.end());
    app.parse(args);
  } catch (const CLI::CallForHelp& e) {
    // The request for help is itself a kind of ParseError, so it has to be caught first; exit then
    // prints the help and returns 0.
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << CLI::Formatter().make_usage(&app, app.get_name());
    error(e.what());
    // Every wrong command line gives 2, in place of the parser's own range of error codes.
    return 2;
  }

  // These actions need no target, and the first one set wins: --version with --gui prints the
  // version and opens nothing.
  if (o.version) {
    print_version();
    return 0;
  }
  if (o.clear_cache) return clear_cache();
  // Has to come before the check of the terms further down, or they could never be accepted from
  // here.
  if (o.accept) return cli::accept_terms(std::cin, std::cout, cli::stdin_is_terminal());
  if (o.gui) return open_window();
  if (o.target.empty()) {
    // The window opens the same tool for the user who double-clicks; without
    // one, the usage says how to use it here.
    if (can_open_window()) return open_window();
    std::cerr << CLI::Formatter().make_usage(&app, app.get_name()) << "Run icd_extract --help for more.\n";
    // Status 2, as for other wrong command lines, since there is neither a target nor a window to
    // open.
    return 2;
  }
  // The names of these documents are derived from the report's path, which standard output does
  // not have. Checking here refuses the combination before any file is read.
  if (o.output == "-" && (o.handoff || o.export_doc || o.csv || o.xlsx || o.evidence_pdf)) {
    error(
        "--handoff, --export, --csv, --xlsx and --evidence-pdf are written beside the report, so they need a report "
        "file (not -o -).");
    return 2;
  }
  // Only extraction is held back by this; the version, the cache clearing and the window have been
  // dealt with above.
  if (!app::terms_accepted()) {
    error(terms_message());
    return 3;
  }
  return extract(o);
}
