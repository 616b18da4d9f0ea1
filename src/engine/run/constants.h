// Names and texts of the program that several modules share.
#pragma once

#include <array>
#include <string_view>

namespace icd {

// Compile-time texts shared across modules, so that the banners, headings and default report name
// are each spelled in one place.
inline constexpr std::string_view VERSION = "3.2";
// The length is part of the type: a seventh extension does not compile until the 6 is raised.
inline constexpr std::array<std::string_view, 6> SUPPORTED = {".pdf", ".docx", ".txt",
                                                              ".htm", ".html", ".xml"};
inline constexpr std::string_view REPORT_BANNER = "ICD-10 diagnosis codes extracted";
inline constexpr std::string_view HANDOFF_BANNER = "CLAIM FILE HANDOFF";
inline constexpr std::string_view EXPORT_FORMAT = "kestrovan.extractor-handoff";
inline constexpr std::string_view CODES_HEADING = "ICD-10 CODES";
inline constexpr std::string_view CODES_URL = "https://kestrovan.com/dc/icd-codes";
inline constexpr std::string_view DEFAULT_REPORT = "icd10_report.txt";

}  // namespace icd
