// Per-file sets of (location label, key) pairs already reported.
#pragma once

#include <set>
#include <string>
#include <utility>

namespace icd::scan {

// Code seen-set: (label, dotless code). Name seen-set: (label, lower-cased name).
using SeenSet = std::set<std::pair<std::string, std::string>>;

}  // namespace icd::scan
