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
                                                    const std::string& reason = "", bool not_added = false);

// What the section says in place of its map's findings when no map was added
// beside the program: once, and not as a failure.
inline constexpr const char* SNOMED_NOT_ADDED[] = {
    "These codes are listed as the records wrote them. What each one is, and what",
    "it is in ICD-10-CM, comes from the SNOMED CT to ICD-10-CM map: a licensed file",
    "that cannot come with this program and that you may add beside it",
    "(snomed_icd10cm_reference.json.gz with its manifest)."};

}  // namespace icd::report
