// The wording the ICD-10-CM tabular list gives each code: its title and the
// inclusion terms listed under it (the release's XML, gzip-compressed).
#pragma once

#include <map>
#include <string>
#include <vector>

namespace icd::convert {

// Dotless code -> its title, then its inclusion terms ("Includes" and
// inclusion-term notes of the code itself, in the order of the file).
using TabularTerms = std::map<std::string, std::vector<std::string>>;

TabularTerms parse_tabular(const std::string& xml);

// The bytes of a gzip stream (throws std::runtime_error when it is not one).
std::string gunzip(const std::string& gz);

}  // namespace icd::convert
