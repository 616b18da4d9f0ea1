// The code systems clinical XML names by their HL7 identifiers, and the
// label a person reads for each.
#pragma once

#include <string>
#include <string_view>

namespace icd::readers {

inline constexpr std::string_view ICD10_OID = "2.16.840.1.113883.6.90";
inline constexpr std::string_view ICD9_OID = "2.16.840.1.113883.6.103";
inline constexpr std::string_view ICD9_PROCEDURE_OID = "2.16.840.1.113883.6.104";
inline constexpr std::string_view SNOMED_OID = "2.16.840.1.113883.6.96";
inline constexpr std::string_view LOINC_OID = "2.16.840.1.113883.6.1";

enum class CodeSystem : unsigned char { kIcd10, kIcd9Cm, kSnomedCt, kLoinc, kOther };

inline CodeSystem code_system_of(std::string_view oid) {
  if (oid == ICD10_OID) return CodeSystem::kIcd10;
  if (oid == ICD9_OID) return CodeSystem::kIcd9Cm;
  if (oid == SNOMED_OID) return CodeSystem::kSnomedCt;
  if (oid == LOINC_OID) return CodeSystem::kLoinc;
  return CodeSystem::kOther;
}

// The identifier of the system findings come from that a code system's
// names name ("ICD-10", "ICD10CM", "SNOMED CT", "SCT"); empty for any other.
// An ICD-10 that names procedures (PCS) is none of them.
inline std::string_view oid_by_name(std::string_view system, std::string_view name) {
  for (std::string_view n : {name, system}) {
    std::string k;
    for (char c : n)
      if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        k.push_back(c);
      else if (c >= 'a' && c <= 'z')
        k.push_back(static_cast<char>(c - 'a' + 'A'));
    if (k.find("PCS") != std::string::npos || k.find("PROC") != std::string::npos) continue;
    if (k.rfind("ICD10", 0) == 0) return ICD10_OID;
    if (k.rfind("ICD9", 0) == 0) return ICD9_OID;
    if (k.rfind("SNOMED", 0) == 0 || k == "SCT") return SNOMED_OID;
  }
  return {};
}

// "ICD-10-CM (2.16.840.1.113883.6.90)" for the systems findings come from,
// else the identifier as given.
inline std::string code_system_name(const std::string& oid) {
  switch (code_system_of(oid)) {
    case CodeSystem::kIcd10: return "ICD-10-CM (" + oid + ")";
    case CodeSystem::kIcd9Cm: return "ICD-9-CM (" + oid + ")";
    case CodeSystem::kSnomedCt: return "SNOMED CT (" + oid + ")";
    default: return oid;
  }
}

}  // namespace icd::readers
