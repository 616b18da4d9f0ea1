// The run's final ICD-10-CM code list and the Potential VA Diagnostic Code
// research cross-reference block of the report.
#pragma once

#include <string>
#include <vector>

#include "run/records.h"

namespace icd::report {

inline constexpr const char* DC_HEADING = "Potential VA Diagnostic Code - research cross-reference";

// Drops every bare three-character category of which a more specific code was
// also extracted; order and repeats are kept otherwise.
std::vector<std::string> consolidate_codes(const std::vector<std::string>& codes);

struct DcSectionInput {
  std::vector<std::string> codes_found;  // final ICD-10-CM codes, sorted
  const reference::DcReference* dc = nullptr;
  std::string dc_reason;
  std::vector<std::string> icd9_found;
  const reference::GemReference* gem = nullptr;
  std::string gem_reason;
  std::vector<std::string> snomed_found;
  const reference::SnomedReference* snomed = nullptr;
  std::string snomed_reason;
};

std::vector<std::string> dc_section(const DcSectionInput& in);

}  // namespace icd::report
