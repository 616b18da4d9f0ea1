// What a labelled SNOMED CT code is (its semantic tag), the state the map
// leaves it in, and the ICD-10-CM targets it crosses to.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "reference/dc_reference.h"
#include "reference/snomed_reference.h"

namespace icd::reference {

inline constexpr const char* SNOMED_TYPE_UNAVAILABLE = "clinical entry, type unavailable";

// What the map leaves a concept as.
enum class SnomedState : unsigned char { kDirect, kMultiGroup, kConditional, kNoClassification, kAbsent, kUnavailable };

// A target was resolved without patient context.
inline bool resolved(SnomedState s) { return s == SnomedState::kDirect || s == SnomedState::kMultiGroup; }

std::string semantic_tag(const std::string& fsn);
std::string snomed_type(const SnomedReference* s, const std::string& code);
bool snomed_is_diagnosis(const SnomedReference* s, const std::string& code);
std::string snomed_type_name(const SnomedReference* s, const std::string& code);
std::string snomed_row_tag(const SnomedReference* s, const std::string& code);

SnomedState snomed_state(std::span<const SnomedRow> rows);
// The report's wording for a state.
std::string snomed_basis(SnomedState state);

struct AdviceParts {
  std::string rule;
  std::vector<std::string> flags;
};
AdviceParts snomed_advice_parts(std::string_view advice);
std::string snomed_condition(std::string_view rule, std::string_view advice);

struct SnomedFinding {
  std::string target, condition;
  std::optional<DcState> dc_state;  // looked up only for a resolved target
  std::string dc, name, basis;
};

struct SnomedAnswer {
  SnomedState state = SnomedState::kUnavailable;
  std::vector<SnomedFinding> findings;
  std::vector<std::string> flags;
};

SnomedAnswer snomed_map(const SnomedReference* s, const DcReference* dc, const std::string& code);

}  // namespace icd::reference
