#include "run/extraction.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <set>

#include "readers/cda_reader.h"
#include "readers/pdf_reader.h"
#include "readers/text_reader.h"
#include "reference/dc_reference.h"
#include "reference/gem_reference.h"
#include "reference/snomed_map.h"
#include "reference/snomed_reference.h"
#include "report/dc_section.h"
#include "report/snomed_section.h"
#include "run/constants.h"
#include "run/errors.h"
#include "run/file_io.h"
#include "run/gather.h"
#include "run/program_dirs.h"
#include "run/report_layout.h"
#include "scan/page_meta.h"

namespace icd {
namespace {

std::atomic<std::shared_ptr<const RunRecord>> g_last_run;

const std::map<std::string, Reader>& readers_table() {
  static const std::map<std::string, Reader> table = {
      {".docx", readers::read_docx},
      {".txt", readers::read_text},
      {".htm", readers::read_html},
      {".html", readers::read_html},
      {".xml", readers::read_cda},
      {".pdf", readers::read_pdf},
  };
  return table;
}

std::string missing_reason(const char* file, const char* manifest) {
  return std::string(" (") + file + " is missing, damaged, or not vouched for by " + manifest + ")";
}

// Code texts in order of first printing, each once.
struct CodeLog {
  std::vector<std::string> order;
  std::set<std::string> seen;
  void add(const std::string& code) {
    if (seen.insert(code).second) order.push_back(code);
  }
  std::vector<std::string> sorted() const {
    std::vector<std::string> s = order;
    std::sort(s.begin(), s.end());
    return s;
  }
};

std::string base_name(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

}  // namespace

std::shared_ptr<const RunRecord> last_run() { return g_last_run.load(); }

Reader reader_for(const std::string& path) {
  const auto& table = readers_table();
  const auto it = table.find(lower_extension(path));
  return it == table.end() ? nullptr : it->second;
}

std::optional<FileResult> process_file(const std::string& path, const CodeList& codes,
                                       const RunContext& ctx) {
  const Reader reader = reader_for(path);
  if (!reader) return std::nullopt;
  FileResult result;
  std::vector<Row> rows;
  try {
    reader(path, codes, rows, result.meta, ctx);
  } catch (const std::exception& e) {
    result.error = e.what();
  } catch (...) {
    result.error = "unknown failure";
  }
  if (!result.error) result.rows = scan::merge_duplicate_names(std::move(rows), result.meta.grain_or_file());
  return result;
}

std::string run_extraction(const std::string& target, const std::string& output,
                           const RunOptions& options) {
  RunContext ctx;
  ctx.ocr = !options.no_ocr;
  ctx.progress = options.progress;
  ctx.should_stop = options.should_stop;
  g_last_run.store(nullptr);

  const std::string base = options.base_dir.empty() ? install_dir() : options.base_dir;
  const CodeList codes = load_codes(base);

  const std::vector<std::string> files = gather(target, output);
  if (files.empty())
    throw BadInputError(
        "No supported files (.pdf .docx .txt .htm .html .xml) to scan. (Reports written by this "
        "tool are skipped.)");

  ReportText report;
  report.add(report_header(target, local_minute()));
  auto record = std::make_shared<RunRecord>();
  record->target = target;
  record->output = output;
  record->unique = options.unique;

  std::size_t total = 0;
  CodeLog icd10, icd9, snomed;
  std::vector<std::string> need_ocr;
  // The SNOMED CT map is loaded once per run, when the first SNOMED CT row is
  // printed, and that answer (a map or none) serves the rest of the run.
  std::shared_ptr<const reference::SnomedReference> snomed_map;
  bool snomed_tried = false;
  const auto snomed_tag = [&](const Row& row) {
    if (!snomed_tried) {
      snomed_map = reference::load_snomed_reference(base);
      snomed_tried = true;
    }
    return reference::snomed_row_tag(snomed_map.get(), row.code);
  };
  const auto count_row = [&](const Row& row) {
    ++total;
    if (row.sys == "icd10") icd10.add(row.code);
    else if (row.csys.rfind("ICD-9", 0) == 0) icd9.add(row.code);
    else if (row.csys.rfind("SNOMED", 0) == 0) snomed.add(row.code);
  };

  for (const std::string& path : files) {
    if (ctx.stopped()) {
      record->stopped = true;
      break;
    }
    ctx.emit("Reading " + base_name(path) + " ...");
    std::optional<FileResult> result = process_file(path, codes, ctx);
    if (!result) {
      const std::string ext = lower_extension(path);
      if (std::find(SUPPORTED.begin(), SUPPORTED.end(), ext) == SUPPORTED.end()) {
        // A single target of a type no reader handles: say so rather than
        // report it as a file without findings.
        report.add("");
        report.add(path);
        report.add("   not read: unsupported file type (" + (ext.empty() ? std::string("no extension") : ext) +
                        ") - supported: .pdf .docx .txt .htm .html .xml");
      }
      continue;
    }
    const Meta& meta = result->meta;
    if (meta.stopped) record->stopped = true;
    report.add("");
    report.add(path);
    FileEntry& entry = record->files.emplace_back();
    entry.path = path;
    entry.grain = meta.grain_or_file();
    entry.pages = meta.pages;
    entry.default_stamp = meta.default_stamp.value_or(PageStamp{});
    if (result->error) {
      entry.error = result->error;
      report.add("   could not read: " + *result->error);
      continue;
    }
    if (meta.ocr_pages) {
      report.add("   NOTE: " + std::to_string(meta.ocr_pages) +
                      " scanned page(s) skipped (--no-ocr). Run without --no-ocr to read them.");
      need_ocr.push_back(path);
    } else {
      if (meta.ocr_read > meta.ocr_failed)
        report.add("   NOTE: " + std::to_string(meta.ocr_read - meta.ocr_failed) +
                   " scanned page(s) read by OCR - rows marked (OCR) may contain read errors; "
                   "confirm against the source.");
      // Pages the engine could not read are said so, never counted as read.
      if (meta.ocr_failed) {
        report.add("   NOTE: " + std::to_string(meta.ocr_failed) + " scanned page(s) could not be read by OCR (" +
                   meta.ocr_fail_reason + ") - codes on them are missing from this report.");
        need_ocr.push_back(path);
      }
    }
    entry.rows = options.unique ? collapse_duplicates(result->rows) : std::move(result->rows);
    if (entry.rows.empty()) {
      report.add("   (no ICD-10 codes or named diagnoses found)");
      continue;
    }
    append_rows(report, entry, snomed_tag, count_row);
  }

  report.add("");
  report.add(std::string(78, '='));
  report.add(std::to_string(total) + " clinical record entry line(s) across " +
                  std::to_string(files.size()) + " file(s).");
  if (record->stopped)
    report.add("STOPPED EARLY - partial results, NOT a complete scan of the target.");
  if (!need_ocr.empty()) {
    report.add(std::to_string(need_ocr.size()) + " file(s) have scanned/image pages that need OCR:");
    for (const auto& p : need_ocr) report.add("   - " + p);
  }

  const std::vector<std::string> final_codes = report::consolidate_codes(icd10.order);
  if (!final_codes.empty() || !icd9.order.empty() || !snomed.order.empty())
    record->ref = reference::load_dc_reference(base);
  if (!icd9.order.empty()) record->gem = reference::load_gem_reference(base);
  if (!snomed.order.empty()) record->snomed = snomed_map;
  record->when = local_minute();
  g_last_run.store(record);

  report::DcSectionInput dc;
  dc.codes_found = final_codes;
  std::sort(dc.codes_found.begin(), dc.codes_found.end());
  dc.dc = record->ref.get();
  dc.dc_reason = missing_reason("dc_reference.json", "dc_reference.manifest.json");
  dc.icd9_found = icd9.sorted();
  dc.gem = record->gem.get();
  dc.gem_reason = missing_reason("icd9_gem_reference.json", "icd9_gem_reference.manifest.json");
  dc.snomed_found = snomed.sorted();
  dc.snomed = record->snomed.get();
  dc.snomed_reason =
      missing_reason("snomed_icd10cm_reference.json.gz", "snomed_icd10cm_reference.manifest.json");
  report.add(report::dc_section(dc));
  if (!dc.snomed_found.empty())
    report.add(report::snomed_terminology_section(dc.snomed_found, dc.snomed, dc.snomed_reason));
  report.add(codes_block(dc.codes_found));

  std::string text = std::move(report.text);
  write_file(output, text);  // the file ends with one line break
  text.pop_back();
  ctx.emit("Done - " + std::to_string(total) + " clinical record entry line(s). Report saved.");
  return text;
}

}  // namespace icd
