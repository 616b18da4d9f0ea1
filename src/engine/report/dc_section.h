// The Potential VA Diagnostic Code research cross-reference block of the
// report, with its ICD-9-CM and SNOMED CT lanes.
#pragma once

#include <string>
#include <vector>

#include "core/records.h"

namespace icd::report {

inline constexpr const char* DC_HEADING = "Potential VA Diagnostic Code - research cross-reference";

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
  bool snomed_not_added = false;  // no map beside the program: the SNOMED CT lane is left out
};

std::vector<std::string> dc_section(const DcSectionInput& in);

inline constexpr std::size_t SNOMED_CODE_WIDTH = 18;
inline constexpr std::size_t SNOMED_TYPE_WIDTH = 16;
inline constexpr std::size_t SNOMED_TARGET_WIDTH = 19;
inline constexpr std::size_t SNOMED_BASIS_WIDTH = 41;

// The ICD-9-CM and SNOMED CT lanes; called only with a DC reference.
std::vector<std::string> icd9_bridge_lines(const std::vector<std::string>& codes, const reference::DcReference* dc,
                                           const reference::GemReference* gem, const std::string& reason);
std::vector<std::string> snomed_lines(const std::vector<std::string>& codes, const reference::DcReference* dc,
                                      const reference::SnomedReference* snomed, const std::string& reason);

}  // namespace icd::report
