// One extraction run over a target: gather, read, tally, load the references
// the findings need, render and write the report. The run returns its result;
// it keeps nothing once it is done.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/code_list.h"
#include "core/observer.h"
#include "core/records.h"
#include "readers/reader.h"

namespace icd::run {

struct RunOptions {
  bool no_ocr = false;
  bool unique = false;
  bool wide_headings = false;             // also read Assessment and Impression sections, and wider heading forms
  bool all_coded = false;                 // clinical XML: list every coded element, diagnoses or not
  core::RunObserver* observer = nullptr;  // none: progress to standard error, no stop
  bool write_report = true;               // false: the report text is only returned
  int jobs = 0;                           // files read at once, and OCR workers; 0: one per core
  std::string base_dir;                   // the code list's and references' folder; empty: the program's
  // Documents written beside the report and replaced together with it: each
  // is the suffix its name takes after the report's stem ("_claim_handoff.txt")
  // and its text, made from the run's record.
  std::function<std::vector<std::pair<std::string, std::string>>(const core::RunRecord&)> beside;
  std::string ocr_cache_dir;                     // where OCR results are kept between runs; empty: not kept
  std::uint64_t ocr_cache_limit = 200ull << 20;  // bytes the OCR cache may take
};

// What a front end shows of a finished run.
struct RunSummary {
  std::size_t rows = 0;            // finding lines the report lists
  std::size_t files = 0;           // files gathered
  std::vector<std::string> codes;  // the codes block: consolidated ICD-10 codes, sorted
  bool stopped = false;
  // Of a stopped run: files read to their end, stopped part-way, never reached.
  std::size_t files_full = 0, files_partial = 0, files_not_reached = 0;
};

struct RunResult {
  std::shared_ptr<const core::RunRecord> record;
  std::string report;  // lines joined by "\n", without a final line break
  RunSummary summary;
  std::string report_path;                 // where the report was written; empty when it was not
  std::vector<std::string> beside_paths;   // where the documents beside it were written, in order
  std::optional<std::string> kept_report;  // a complete earlier report a stopped run left in place
};

// Runs one extraction and writes the report to `output` (unless told not
// to; `output` is then only what the record names), with the documents
// beside it; a stopped run writes beside a complete earlier report instead
// of over it. Throws core::MissingCodeListError, core::BadInputError
// (nothing to scan, a code list that is not UTF-8, a report path that names
// a record or anything but a file) or core::IoError (the report cannot be
// written).
RunResult run_extraction(const std::string& target, const std::string& output, const RunOptions& options = {});

// Longest a file other than a PDF may take to read (a PDF's pages have a
// limit each): far beyond any record's time, well within a user's patience.
inline constexpr int FILE_SECONDS = 45;

// Reads one file with the reader for its extension; no value when none reads
// it. A reader's failure becomes the entry's error, and its rows are dropped.
// A file that takes longer than FILE_SECONDS (or than `ctx.deadline`) ends
// there with a note, what was read before kept.
std::optional<core::FileEntry> process_file(const std::string& path, const core::CodeList& codes,
                                            const readers::ReadContext& ctx);

}  // namespace icd::run
