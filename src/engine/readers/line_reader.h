// The shape shared by the readers of documents without pages: number the
// lines, scan each for codes, then run the line passes over all of them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "run/records.h"
#include "scan/code_list.h"

namespace icd::readers {

// `prefix` is "line " or "para "; blank lines are handed to the code scan only
// when `scan_blank` is true (they yield nothing either way).
void scan_lines(const std::vector<std::u32string_view>& lines, const std::string& prefix,
                bool scan_blank, const CodeList& codes, std::vector<Row>& results, Meta& meta);

}  // namespace icd::readers
