// The findings table as an Excel workbook (.xlsx): one sheet, codes and dates
// as written in text cells, dates of real days as dates, a frozen header row
// with a filter on every column, widths that fit the usual contents.
#pragma once

#include <string>
#include <vector>

#include "core/records.h"
#include "report/findings_table.h"

namespace icd::exporter {

inline constexpr const char* FINDINGS_XLSX_SUFFIX = "_findings.xlsx";

// Writes the workbook to `path`, replacing it whole or not at all. Throws
// core::IoError with a plain reason when it cannot be written.
void write_findings_xlsx(const std::string& path, const std::vector<report::Finding>& findings);
inline void write_findings_xlsx(const std::string& path, const core::RunRecord& run) {
  write_findings_xlsx(path, report::findings_table(run));
}

}  // namespace icd::exporter
