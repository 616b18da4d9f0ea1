// The SNOMED CT terminology section: what each labelled SNOMED CT code is and
// what the map translates it to.
#pragma once

#include <string>
#include <vector>

#include "core/records.h"

namespace icd::report {

inline constexpr const char* SNOMED_HEADING = "SNOMED CT clinical concepts - terminology cross-reference";

std::vector<std::string> snomed_terminology_section(const std::vector<std::string>& codes,
                                                    const reference::SnomedReference* snomed,
                                                    const std::string& reason = "");

}  // namespace icd::report
