// The short texts a finding is shown with: where it stands ("p3",
// "line 12"), its system's tag, its code cell and its repeat count.
#pragma once

#include <string>

#include "core/records.h"

namespace icd::report {

// "p3", "line 12", "para 4", "entry 7"; "file" for a whole file.
std::string location_label(core::Location loc);

// "ICD-10-CM", "ICD-9-CM", "ICD-9", "SNOMED CT"; empty for a named diagnosis.
std::string system_label(core::System sys);

// The code as the report's CODE column shows it: "-" for a named diagnosis.
inline std::string code_cell(const core::Row& row) { return row.sys == core::System::kNamed ? "-" : row.code; }

// "x3" for a row that stands for three; empty for a single one.
inline std::string repeat_label(int repeat) { return repeat > 1 ? "x" + std::to_string(repeat) : std::string(); }

}  // namespace icd::report
