// Names and texts of the program that several layers share.
#pragma once

#include <string_view>

namespace icd::core {

// Holds the fixed texts that name the program's version, headings and output files as compile-time
// string views. HANDOFF_SUFFIX and EXPORT_SUFFIX begin with an underscore and carry their own
// extension, so they fit straight after a name whose extension was removed.
inline constexpr std::string_view VERSION = "3.2";
inline constexpr std::string_view REPORT_BANNER = "ICD-10 diagnosis codes extracted";
inline constexpr std::string_view HANDOFF_BANNER = "CLAIM FILE HANDOFF";
inline constexpr std::string_view EXPORT_FORMAT = "kestrovan.extractor-handoff";
inline constexpr std::string_view CODES_HEADING = "ICD-10 CODES";
inline constexpr std::string_view CODES_URL = "https://kestrovan.com/dc/icd-codes";
inline constexpr std::string_view DEFAULT_REPORT = "icd10_report.txt";
inline constexpr std::string_view HANDOFF_SUFFIX = "_claim_handoff.txt";
inline constexpr std::string_view EXPORT_SUFFIX = "_kestrovan.json";

}  // namespace icd::core
