// The plain-text report of a run, rendered from its record.
#pragma once

#include <string>

#include "core/records.h"

namespace icd::report {

// Every line of the report joined by "\n", without a final line break.
std::string render_report(const core::RunRecord& run);

}  // namespace icd::report
