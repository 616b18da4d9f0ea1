// The findings as the files for spreadsheets (CSV, .xlsx) lay them out: the
// columns, and each cell with the kind of value it holds, so that each
// writer can keep codes as text and dates as dates.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "report/findings_table.h"

namespace icd::exporter {

enum class CellKind : unsigned char {
  kText,  // text from the run or the record
  kKeep,  // text a spreadsheet must not turn into a number or a date (codes, dates as written)
  kDate,  // an ISO date (YYYY-MM-DD) of a real day
};

struct SheetCell {
  std::string text;  // as the run holds it: each writer escapes what its format needs
  CellKind kind = CellKind::kText;
};

inline constexpr std::array<const char*, 14> SHEET_COLUMNS = {"Code",
                                                              "System",
                                                              "Description",
                                                              "Date",
                                                              "Date as written",
                                                              "Document date",
                                                              "File",
                                                              "Where",
                                                              "OCR",
                                                              "Confidence",
                                                              "Review",
                                                              "Potential VA DC",
                                                              "Exam form (reference only)",
                                                              "PACT Act presumptive (reference only)"};

// One finding's cells, in SHEET_COLUMNS order. The date is ISO where the
// record gave a whole date (empty otherwise), with the record's own text
// beside it; the document's date is ISO where it can be, else as written.
std::array<SheetCell, SHEET_COLUMNS.size()> sheet_row(const report::Finding& f);

}  // namespace icd::exporter
