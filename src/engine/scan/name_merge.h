// The merge of bare names that the same scope also holds with a code.
#pragma once

#include <string>
#include <vector>

#include "core/records.h"

namespace icd::scan {

// Lower-cased, a bracketed tag at the end removed, ASCII letters and digits only.
std::string norm_dx(const std::string& desc);

// Drops a named row whose normalised name a coded row of the same scope has;
// grain "page" makes each page a scope, grain "file" the whole file.
std::vector<core::Row> merge_duplicate_names(std::vector<core::Row> rows, core::Grain grain);

}  // namespace icd::scan
