// The local time, formatted for the report and the program's small files.
#pragma once

#include <string>

namespace icd::core {

// Local time through strftime's `format`, e.g. "%Y-%m-%d %H:%M".
std::string local_time(const char* format);

// "YYYY-MM-DD HH:MM", as the report and the run record give it.
inline std::string local_minute() { return local_time("%Y-%m-%d %H:%M"); }

}  // namespace icd::core
