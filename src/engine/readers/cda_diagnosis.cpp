#include "readers/cda_diagnosis.h"

#include <algorithm>
#include <array>

#include "readers/code_systems.h"
#include "scan/wide_headings.h"
#include "text/ascii.h"
#include "text/regex.h"
#include "text/unicode.h"
#include "text/utf.h"

namespace icd::readers::cda {
namespace {

template <std::size_t N>
bool among(std::string_view v, const std::array<std::string_view, N>& set) {
  return std::find(set.begin(), set.end(), v) != set.end();
}

// Sections whose coded entries state diagnoses: problem list, admission,
// discharge, pre- and postoperative diagnoses, assessment, past history.
constexpr std::array<std::string_view, 12> DIAGNOSIS_SECTIONS = {"11450-4", "11535-2", "46241-6", "42347-5",
                                                                 "51848-0", "51847-2", "29548-5", "10218-6",
                                                                 "10219-4", "11348-0", "78923-0", "29299-5"};

// Sections whose coded entries are something else: allergies, vital signs,
// social and family history, results, procedures, medications,
// immunizations, plans, equipment, functional status, payers, directives,
// goals, instructions, mental and physical exam.
constexpr std::array<std::string_view, 22> OTHER_SECTIONS = {
    "48765-2", "8716-3",  "29762-2", "10157-6", "30954-2", "47519-4", "10160-0", "11369-6",
    "18776-5", "46264-8", "47420-5", "48768-6", "42348-3", "61146-7", "69730-0", "10183-2",
    "29549-3", "42346-7", "10190-7", "29545-1", "8648-8",  "10164-2"};

// Sections whose narrative lists diagnoses: problem list, admission
// diagnosis (two codes), hospital discharge diagnosis, diagnosis narrative,
// postprocedure and preoperative diagnosis; and those whose narrative is a
// conclusion: assessment, assessment and plan.
constexpr std::array<std::string_view, 7> LISTING_SECTIONS = {"11450-4", "46241-6", "42347-5", "11535-2",
                                                              "29548-5", "10218-6", "10219-4"};
constexpr std::array<std::string_view, 2> CONCLUDING_SECTIONS = {"51848-0", "51847-2"};

constexpr std::array<std::string_view, 7> PROBLEM_TEMPLATES = {
    "2.16.840.1.113883.10.20.22.4.4",   // C-CDA Problem Observation
    "2.16.840.1.113883.10.20.1.28",     // CCD problem observation
    "1.3.6.1.4.1.19376.1.5.3.1.4.5",    // IHE Problem Entry
    "2.16.840.1.113883.10.20.22.4.80",  // C-CDA Encounter Diagnosis
    "2.16.840.1.113883.10.20.22.4.33",  // C-CDA Hospital Discharge Diagnosis
    "2.16.840.1.113883.10.20.22.4.34",  // C-CDA Hospital Admission Diagnosis
    "2.16.840.1.113883.10.20.22.4.51",  // C-CDA Postprocedure Diagnosis
};

constexpr std::array<std::string_view, 12> QUALIFIER_TEMPLATES = {
    "2.16.840.1.113883.10.20.22.4.6",   // Problem Status
    "2.16.840.1.113883.10.20.1.50",     // CCD problem status
    "2.16.840.1.113883.10.20.1.51",     // CCD problem health status
    "2.16.840.1.113883.10.20.22.4.5",   // Health Status
    "2.16.840.1.113883.10.20.22.4.8",   // Severity
    "2.16.840.1.113883.10.20.22.4.28",  // Allergy Status
    "2.16.840.1.113883.10.20.22.4.9",   // Reaction
    "2.16.840.1.113883.10.20.22.4.7",   // Allergy - Intolerance Observation
    "2.16.840.1.113883.10.20.22.4.31",  // Age
    "2.16.840.1.113883.10.20.22.4.2",   // Result Observation
    "2.16.840.1.113883.10.20.22.4.38",  // Social History Observation
    "2.16.840.1.113883.10.20.22.4.46",  // Family History Observation
};

// Problem types: Problem, Finding, Complaint, Diagnosis, Condition, Symptom,
// Functional limitation, Cognitive function finding (SNOMED CT), and their
// LOINC counterparts.
constexpr std::array<std::string_view, 8> PROBLEM_TYPES_SNOMED = {"55607006", "404684003", "409586006", "282291009",
                                                                  "64572001", "418799008", "248536006", "373930000"};
constexpr std::array<std::string_view, 9> PROBLEM_TYPES_LOINC = {"75326-9", "75325-1", "75323-6", "75321-0", "75322-8",
                                                                 "75318-6", "75315-2", "29308-4", "46241-6"};

// Status, clinical status, severity, health status.
constexpr std::array<std::string_view, 5> QUALIFIER_LOINC = {"33999-4", "11323-3", "SEV", "95822-5", "76689-9"};

bool contains_word(std::string_view title, std::string_view word) {
  const std::string lower = text::ascii_lower(title);
  return lower.find(word) != std::string::npos;
}

}  // namespace

SectionKind section_kind(std::string_view loinc, std::string_view title) {
  if (among(loinc, DIAGNOSIS_SECTIONS)) return SectionKind::kDiagnoses;
  if (among(loinc, OTHER_SECTIONS)) return SectionKind::kNotDiagnoses;
  if (title.empty()) return SectionKind::kUnknown;
  for (std::string_view w :
       {"family", "allerg", "vital", "social", "result", "procedure", "medication", "immuniz", "plan of", "equipment",
        "device", "functional", "payer", "insurance", "directive", "goal", "instruction"})
    if (contains_word(title, w)) return SectionKind::kNotDiagnoses;
  for (std::string_view w :
       {"problem", "diagnos", "assessment", "impression", "medical history", "past history", "condition"})
    if (contains_word(title, w)) return SectionKind::kDiagnoses;
  return SectionKind::kUnknown;
}

NarrativeKind narrative_kind(std::string_view loinc, std::string_view title) {
  if (among(loinc, LISTING_SECTIONS)) return NarrativeKind::kList;
  if (among(loinc, CONCLUDING_SECTIONS)) return NarrativeKind::kConclusion;
  if (among(loinc, DIAGNOSIS_SECTIONS) || among(loinc, OTHER_SECTIONS)) return NarrativeKind::kNone;
  // "Problem List", "Discharge Diagnoses", "Assessment and Plan"; never a
  // nursing or differential diagnosis, nor a "Spiritual Assessment".
  const std::u32string heading = text::decode_lenient_keep_bom(clean_name(title));
  const scan::WideHeading h = scan::wide_heading(heading);
  if (h.section == scan::WideSection::kNone || h.text_from < heading.size()) return NarrativeKind::kNone;
  return h.section == scan::WideSection::kConclusion ? NarrativeKind::kConclusion : NarrativeKind::kList;
}

bool is_problem_template(std::string_view root) { return among(root, PROBLEM_TEMPLATES); }
bool is_qualifier_template(std::string_view root) { return among(root, QUALIFIER_TEMPLATES); }

bool is_problem_type(std::string_view code, std::string_view code_system) {
  if (code == "ASSERTION") return true;
  if (code_system == SNOMED_OID) return among(code, PROBLEM_TYPES_SNOMED);
  if (code_system == LOINC_OID) return among(code, PROBLEM_TYPES_LOINC);
  return false;
}

bool is_qualifier_code(std::string_view code, std::string_view code_system) {
  return code_system == LOINC_OID ? among(code, QUALIFIER_LOINC) : code == "SEV";
}

bool value_is_diagnosis(const Observation& obs, SectionKind section) {
  if (obs.qualifier || obs.planned || section == SectionKind::kNotDiagnoses) return false;
  return obs.problem_template || obs.problem_type || section == SectionKind::kDiagnoses;
}

bool states_absence(std::string_view name) {
  static const text::Regex absence(R"(^\s*(?:no|none|negative|absent|not|without|nil|normal)\b)",
                                   text::Regex::kCaseless);
  return absence.contains(text::decode_lenient_keep_bom(name));
}

std::string clean_name(std::string_view raw) {
  static const text::Regex code_in_name(
      R"(\s*\(\s*(?:ICD-?9(?:-?CM)?|ICD-?10(?:-?CM)?|SNOMED(?:[\s-]?CT)?|SCT)\s*:?\s*[A-Z]?\d[\dA-Z.]*\s*\))",
      text::Regex::kCaseless);
  std::u32string name;
  bool space = false;
  for (char32_t c : text::decode_lenient_keep_bom(raw)) {
    if (text::is_space(c)) {
      space = !name.empty();
      continue;
    }
    if (space) name.push_back(' ');
    space = false;
    name.push_back(c);
  }
  // Codes the name restates, "(ICD-9-CM 780.54)", "(SCT 1488000)", wherever they stand.
  text::Match m;
  std::size_t from = 0;
  while (code_in_name.search(name, from, m)) {
    name.erase(m.begin(), m.end() - m.begin());
    from = m.begin();
  }
  return text::encode(text::trim(name));
}

}  // namespace icd::readers::cda
