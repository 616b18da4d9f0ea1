// One extraction run over a target: gather, read, report, remember.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "readers/context.h"
#include "run/records.h"
#include "scan/code_list.h"

namespace icd {

struct RunOptions {
  bool no_ocr = false;
  bool unique = false;
  std::function<void(const std::string&)> progress;  // default: standard error
  std::function<bool()> should_stop;
  std::string base_dir;  // where the code list and references lie; empty: install_dir()
};

// Runs one extraction and writes the report to `output`. Returns the report
// text (lines joined by "\n", no final break). Throws MissingCodeListError,
// BadInputError, or std::runtime_error (for example an unwritable report).
std::string run_extraction(const std::string& target, const std::string& output,
                           const RunOptions& options = {});

// The reader for a path's extension, or nullptr.
Reader reader_for(const std::string& path);

// No value when no reader handles the path's extension.
std::optional<FileResult> process_file(const std::string& path, const CodeList& codes,
                                       const RunContext& ctx);

// The record of the last run that got past its file loop; null before then.
std::shared_ptr<const RunRecord> last_run();

}  // namespace icd
