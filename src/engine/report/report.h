// The plain-text report of a run, rendered from its record.
#pragma once

#include <string>

#include "core/records.h"

namespace icd::report {

// Every line of the report joined by "\n", without a final line break. The
// files' blocks are rendered on `workers` threads.
std::string render_report(const core::RunRecord& run, unsigned workers = 1);

}  // namespace icd::report
