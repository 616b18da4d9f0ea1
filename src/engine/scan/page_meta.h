// The document's own page number and review stamp, and the per-file merge
// of bare names that the same scope also holds with a code.
#pragma once

#include <string>
#include <vector>

#include "run/records.h"
#include "scan/line_types.h"

namespace icd::scan {

PageStamp scan_page_meta(const Lines& lines, const LineWordsList* words = nullptr);

// Lower-cased, bracketed tag at the end removed, ASCII letters and digits only.
std::string norm_dx(const std::string& desc);

// Drops a named row (code "-") whose normalised name a coded row of the same
// scope has; grain "page" makes each location label a scope.
std::vector<Row> merge_duplicate_names(std::vector<Row> rows, const std::string& grain = "page");

}  // namespace icd::scan
