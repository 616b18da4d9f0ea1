// What a labelled SNOMED CT code is (its semantic tag), the state the map
// leaves it in, and the ICD-10-CM targets it crosses to.
#pragma once

#include <string>
#include <vector>

#include "reference/dc_reference.h"
#include "reference/snomed_reference.h"

namespace icd::reference {

inline constexpr const char* SNOMED_TYPE_UNAVAILABLE = "clinical entry, type unavailable";

std::string semantic_tag(const std::string& fsn);
std::string snomed_type(const SnomedReference* s, const std::string& code);
bool snomed_is_diagnosis(const SnomedReference* s, const std::string& code);
std::string snomed_type_name(const SnomedReference* s, const std::string& code);
std::string snomed_row_tag(const SnomedReference* s, const std::string& code);

std::string snomed_state(const std::vector<SnomedRow>& rows);
// The report's wording for a state.
std::string snomed_basis(const std::string& state);

struct AdviceParts {
  std::string rule;
  std::vector<std::string> flags;
};
AdviceParts snomed_advice_parts(std::string_view advice);
std::string snomed_condition(std::string_view rule, std::string_view advice);

struct SnomedFinding {
  std::string target, condition, dc_state, dc, name, basis;
};

struct SnomedAnswer {
  std::string state;
  std::vector<SnomedFinding> findings;
  std::vector<std::string> flags;
};

SnomedAnswer snomed_map(const SnomedReference* s, const DcReference* dc, const std::string& code);

}  // namespace icd::reference
