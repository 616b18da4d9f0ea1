// The potential diagnostic code of one finding as the tables show it beside
// the finding, with VA's exam form and PACT Act flag (both reference only):
// the same lookups the cross-reference section makes.
#pragma once

#include <string>

#include "core/records.h"

namespace icd::report {

struct PotentialDc {
  std::string dc;    // "7913 diabetes mellitus"; several joined by "; "; empty when none answers
  std::string exam;  // the disability benefits questionnaire VA's table names for it
  std::string pact;  // VA's PACT Act presumptive flag: "yes", "no", "yes, if head or neck"
};

// An ICD-10-CM code looked up, an ICD-9-CM code bridged, a SNOMED CT disorder
// crossed through the map; nothing for a named diagnosis.
PotentialDc potential_dc(const core::References& refs, const core::Row& row);

}  // namespace icd::report
