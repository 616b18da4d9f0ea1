// icd_extract: the command line over the extraction engine.
#include <malloc.h>
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <cstdio>
#include <iostream>
#include <string>

#include "app/acceptance.h"
#include "core/constants.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/program_dirs.h"
#include "export/export.h"
#include "handoff/document.h"
#include "readers/ocr.h"
#include "run/extraction.h"

namespace {

// Shown when this version's terms have not been accepted on this computer.
const char* const TERMS_MESSAGE =
    "The terms of use of this version have not been accepted on this computer.\n"
    "\n"
    "Read and accept them once,\n"
    "in the window version:\n"
    "\n"
    "   1. Double-click  icd_extract_gui.exe\n"
    "   2. Read the terms\n"
    "   3. Tick the box and click Accept\n"
    "\n"
    "After that, this command line runs as well.";

std::string usage(const CLI::App& app) {
  CLI::Formatter fmt;
  return fmt.make_usage(&app, app.get_name());
}

}  // namespace

int main(int argc, char** argv) {
  icd::readers::ensure_ocr_environment(argv);
  // Records are read into buffers of a few hundred kilobytes each; keep them
  // on the heap instead of mapping and unmapping fresh pages for every file.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
  CLI::App app{"Extract ICD-10 diagnosis codes from documents.", "icd_extract"};
  std::string target, output{icd::core::DEFAULT_REPORT};
  bool no_ocr = false, unique = false, gui = false, version = false, handoff = false, export_doc = false;
  app.add_option("target", target, "a file or a folder to scan");
  app.add_option("-o,--output", output, "report file to write");
  app.add_flag("--no-ocr", no_ocr, "skip scanned/image pages instead of reading them with OCR (faster)");
  app.add_flag("--unique", unique, "collapse repeats of the same diagnosis within a file to one line");
  app.add_flag("--gui", gui, "open the graphical window");
  app.add_flag("--handoff", handoff, "write the Claim File Handoff beside the report");
  app.add_flag("--export", export_doc, "write the export for the Kestrovan import screen beside the report");
  app.add_flag("--version", version, "show the program's version and exit");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << usage(app);
    std::cerr << "error: " << e.what() << "\n";
    return 2;
  }

  if (version) {
    std::cout << "icd_extract " << icd::core::VERSION << "\n";
    return 0;
  }
  if (gui || target.empty()) {
    // The window program beside this one opens the window, with its own
    // consent gate; the target, if any, is not used. Running it in place of
    // this process keeps the window toolkit out of every command-line run.
    const std::string gui = (std::filesystem::path(icd::core::install_dir()) / "icd_extract_gui").string();
    char* const gui_argv[] = {const_cast<char*>(gui.c_str()), nullptr};
    execv(gui.c_str(), gui_argv);
    std::cerr << "ERROR: cannot open the window: " << gui << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  if (!icd::app::terms_accepted()) {
    std::cerr << "ERROR: " << TERMS_MESSAGE << "\n";
    return 3;
  }

  try {
    icd::run::RunOptions options;
    options.no_ocr = no_ocr;
    options.unique = unique;
    const icd::run::RunResult result = icd::run::run_extraction(target, output, options);
    std::cout << result.report << "\n\nWritten to " << output << "\n";
    // Both documents come from the run just made; nothing is read again.
    if (handoff) {
      const std::string path = icd::core::beside_report(output, std::string(icd::core::HANDOFF_SUFFIX));
      icd::core::write_file(path, icd::handoff::claim_handoff_text(*result.record));
      std::cout << "Handoff written to " << path << "\n";
    }
    if (export_doc) {
      const std::string path = icd::core::beside_report(output, std::string(icd::core::EXPORT_SUFFIX));
      icd::core::write_file(path, icd::exporter::extractor_export_json(*result.record));
      std::cout << "Export written to " << path << "\n";
    }
    return 0;
  } catch (const icd::core::MissingCodeListError&) {
    std::cerr << "ERROR: icd10_data.tsv not found next to the program.\n";
    return 2;
  } catch (const icd::core::BadInputError& e) {
    std::cerr << "ERROR: " << e.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
}
