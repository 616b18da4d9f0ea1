// What makes a coded element of clinical XML a diagnosis: the kind of
// section it stands in (by LOINC section code, or by title), the kind of
// observation that holds it (by template, by its own code, by mood), and
// where in that observation it stands.
#pragma once

#include <string>
#include <string_view>

namespace icd::readers::cda {

enum class SectionKind : unsigned char { kUnknown, kDiagnoses, kNotDiagnoses };

// A section known by its LOINC code, else by its title.
SectionKind section_kind(std::string_view loinc, std::string_view title);

// What the wider reading takes from a section's narrative: nothing, a list
// of diagnoses (problem list, admission and discharge diagnoses), or a
// clinician's conclusion (assessment, impression), where a sentence names
// nothing.
enum class NarrativeKind : unsigned char { kNone, kList, kConclusion };

// By LOINC section code; a section without a code, or with one that names no
// such section, by its title read as a heading of a note would be.
NarrativeKind narrative_kind(std::string_view loinc, std::string_view title);

// An observation template that states a problem or diagnosis
// (C-CDA Problem Observation, CCD problem observation, IHE Problem Entry).
bool is_problem_template(std::string_view root);
// An observation template that qualifies another one (status, severity,
// health status, ...): its value is no diagnosis.
bool is_qualifier_template(std::string_view root);
// An observation code that says what kind of problem the value is
// ("Problem", "Finding", "Diagnosis", "Complaint", "ASSERTION").
bool is_problem_type(std::string_view code, std::string_view code_system);
// A LOINC code of an observation that qualifies another (status, severity).
bool is_qualifier_code(std::string_view code, std::string_view code_system);

// The observation holding a coded value, as far as the reader learned it.
struct Observation {
  bool problem_template = false;
  bool qualifier = false;  // a status, severity or other qualifier
  bool problem_type = false;
  bool planned = false;  // a mood other than an event: a goal, an intent, a proposal
};

// Whether a coded value of `obs` (its value element, or a translation of it)
// in a section of kind `section` is a diagnosis.
bool value_is_diagnosis(const Observation& obs, SectionKind section);

// A value that states an absence ("No impairment", "None"), not a problem.
bool states_absence(std::string_view name);

// A name taken from narrative text: white space runs made one space, and
// codes the name restates dropped ("Cough (ICD-9-CM 786.2)").
std::string clean_name(std::string_view text);

}  // namespace icd::readers::cda
