// The optional debug log: timestamped breadcrumbs for a maintainer.
#pragma once

#include <string>

namespace icd::core {

// Appends "HH:MM:SS.ffffff  {message}" to icd_tool_debug.log in the program
// folder when ICD_DEBUG is exactly "1"; otherwise does nothing. Never fails.
void debug(const std::string& message);

}  // namespace icd::core
