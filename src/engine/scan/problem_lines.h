// Problem lists laid out as lines of text, as portals print them: a
// "Problems" heading or a "Problem #3" label over rows such as
// "Essential Hypertension [Start Date: 10/5/2011] [59621000]": each row's
// name, dated by its start date or the date on its line, coded by a SNOMED CT
// concept it brackets. Only rows with a bracketed part are read, so prose
// under such a heading is left to the named-diagnosis scan.
#pragma once

#include <vector>

#include "core/records.h"
#include "scan/line_types.h"
#include "scan/seen.h"

namespace icd::scan {

void scan_problem_lines(const Lines& lines, const LocFor& loc_for, std::vector<core::Row>& results, SeenSet& seen,
                        bool ocr = false);

}  // namespace icd::scan
