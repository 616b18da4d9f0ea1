// Clinical XML (HL7 CDA, CCD, IHE XDM): rows read from the coded elements.
#pragma once

#include <string>
#include <vector>

#include "readers/context.h"

namespace icd::readers {

inline constexpr const char* CDA_ICD10_OID = "2.16.840.1.113883.6.90";
inline constexpr const char* CDA_ICD9_OID = "2.16.840.1.113883.6.103";
inline constexpr const char* CDA_SNOMED_OID = "2.16.840.1.113883.6.96";

void read_cda(const std::string& path, const CodeList& codes, std::vector<Row>& results, Meta& meta,
              const RunContext& ctx);

// "YYYYMMDD..." -> "YYYY-MM-DD"; any other value's first eight characters.
std::string hl7_date(const std::string& value);

}  // namespace icd::readers
