// Codes that a record labels ICD-9 / ICD-9-CM or SNOMED CT, with the name
// written before them.
#pragma once

#include <string>
#include <vector>

#include "core/records.h"
#include "scan/line_types.h"
#include "scan/seen.h"

namespace icd::text {
class Regex;
}

namespace icd::scan {

const text::Regex& other_sys_re();
// Problem status and rank words, matched against a whole field.
const text::Regex& row_meta();

// "Name / system code / status" gives "Name"; anything else is returned as is.
std::u32string trim_fields(std::u32string_view s);

// The system a matched label names: SNOMED CT, ICD-9-CM, or ICD-9 when the
// label lacks "CM".
core::System label_system(std::u32string_view raw);

void scan_other_codes(const Lines& lines, const LocFor& loc_for, std::vector<core::Row>& results, SeenSet& seen,
                      bool ocr = false, const LineWordsList* words = nullptr);

}  // namespace icd::scan
