// Diagnoses named under a diagnosis heading without a code.
#pragma once

#include <vector>

#include "core/code_list.h"
#include "core/records.h"
#include "scan/line_types.h"
#include "scan/seen.h"

namespace icd::scan {

inline constexpr int ENTRY_CAP = 30;

// `wide`: the wider reading of diagnosis sections (see wide_headings.h).
void scan_diagnoses(const Lines& lines, const core::CodeList& codes, const LocFor& loc_for,
                    std::vector<core::Row>& results, SeenSet& seen, bool ocr = false,
                    const LineWordsList* words = nullptr, bool wide = false);

}  // namespace icd::scan
