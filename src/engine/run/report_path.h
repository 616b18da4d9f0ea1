// Where a run's report may go: the refusals (a record the run reads, anything
// but a regular file) and the name a stopped run writes under beside a
// complete earlier report.
#pragma once

#include <string>
#include <vector>

#include "run/gather.h"

namespace icd::run {

// Throws core::BadInputError with a plain reason when `output` names anything
// but a regular file or nothing, or one of the `files` the run reads.
void check_report_path(const std::string& output, const std::vector<Gathered>& files);

// "icd10_report.txt" -> "icd10_report_partial.txt".
std::string partial_report_path(const std::string& output);

// Where the report of a run goes: `output`, unless the run was stopped and a
// complete earlier report stands there, which it must not replace.
std::string report_destination(const std::string& output, bool stopped);

}  // namespace icd::run
