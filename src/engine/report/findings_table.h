// The run's findings as one table, a row per finding in report order: the
// window's Findings view and the CSV file show these cells.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/records.h"

namespace icd::report {

inline constexpr std::array<const char*, 13> FINDINGS_COLUMNS = {"Code",
                                                                 "System",
                                                                 "Description",
                                                                 "Date",
                                                                 "File",
                                                                 "Where",
                                                                 "OCR",
                                                                 "Document date",
                                                                 "Confidence",
                                                                 "Review",
                                                                 "Potential VA DC",
                                                                 "Exam form (reference only)",
                                                                 "PACT Act presumptive (reference only)"};

struct Finding {
  std::size_t file = 0;  // index into RunRecord::files
  std::size_t row = 0;   // index into that file's rows
  std::string code;      // empty for a diagnosis named without a code
  std::string system;    // "ICD-10-CM", ..., "named without a code"
  std::string description, date, path, where;
  bool ocr = false;
  int date_key = 0;               // yyyymmdd of the date, 0 when it is not a date; for sorting
  std::string doc_date;           // the document's own date as written
  int doc_date_key = 0;           // as date_key, of doc_date
  std::optional<int> confidence;  // OCR findings: the recogniser's, 0 to 100
  bool mended = false;            // OCR findings: a look-alike was mended to read the code
  std::string review;             // the user's review mark as shown ("checked: seen"); set by whoever holds the marks
  // The research cross-reference's potential DC ("7913 diabetes mellitus"),
  // with VA's exam form and PACT Act flag (reference only); empty when none.
  std::string potential_dc, exam, pact;
};

// Below this an OCR finding is flagged for a look at its page.
inline constexpr int LOW_CONFIDENCE = 75;
inline bool low_confidence(const Finding& f) { return f.confidence && *f.confidence < LOW_CONFIDENCE; }

// "2024-01-02" for a date_key; empty for 0.
std::string iso_date(int key);

// "ICD-10-CM", "ICD-9-CM", "ICD-9", "SNOMED CT", "named without a code".
std::string system_name(core::System sys);

// "page 3", "line 12", "paragraph 4", "entry 7", "whole file".
std::string where_text(core::Location loc);

std::vector<Finding> findings_table(const core::RunRecord& run);

// The cell of column `column` (an index into FINDINGS_COLUMNS): "yes" or ""
// for OCR; dates as written; "87%" or "87%, look-alike mended" for the
// confidence, "" when the finding was not read by OCR.
std::string cell(const Finding& f, std::size_t column);

}  // namespace icd::report
