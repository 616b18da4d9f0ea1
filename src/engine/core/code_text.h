// The two written forms of a code: dotless (E119) and dotted (E11.9).
#pragma once

#include <string>
#include <string_view>

namespace icd::core {

// ASCII letters and digits only, upper-cased: "l40.0" gives "L400".
std::string dotless(std::string_view code);

// A category and its subdivision joined by a full stop ("E11", "9" gives
// "E11.9"; an empty subdivision gives the category alone).
std::string dotted(std::string_view category, std::string_view subdivision);

// The dotted form of a dotless code: its first three characters, then a full
// stop and the rest when more follow.
std::string dotted(std::string_view dotless_code);

}  // namespace icd::core
