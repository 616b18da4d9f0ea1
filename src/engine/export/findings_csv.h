// The findings table as CSV: UTF-8, RFC 4180 quoting, one header row, CRLF
// line ends. Safe to open in a spreadsheet: codes and dates as written stay
// the text they are, a cell that would start a formula is neutralised with a
// leading apostrophe, control and direction characters are escaped.
#pragma once

#include <string>
#include <vector>

#include "core/records.h"
#include "report/findings_table.h"

namespace icd::exporter {

inline constexpr const char* FINDINGS_CSV_SUFFIX = "_findings.csv";

std::string findings_csv(const std::vector<report::Finding>& findings);
inline std::string findings_csv(const core::RunRecord& run) { return findings_csv(report::findings_table(run)); }

// One field, quoted when it holds a comma, a quote or a line break.
std::string csv_field(const std::string& s);

// A text cell that a spreadsheet would take as a formula (it starts with =,
// +, -, @, a tab or a carriage return) behind an apostrophe; others as they are.
std::string neutralised(const std::string& s);

}  // namespace icd::exporter
