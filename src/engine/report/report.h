// The plain-text report of a run, rendered from its record.
#pragma once

#include <string>
#include <string_view>

#include "core/records.h"

namespace icd::report {

// The line under the header (and in the summary) of a stopped run's report.
inline constexpr std::string_view STOPPED_LINE = "STOPPED EARLY - partial results, NOT a complete scan of the target.";

// Every line of the report joined by "\n", without a final line break. The
// files' blocks are rendered on `workers` threads.
std::string render_report(const core::RunRecord& run, unsigned workers = 1);

}  // namespace icd::report
