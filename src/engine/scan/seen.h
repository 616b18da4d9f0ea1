// Per-file sets of (location, key) pairs already reported.
#pragma once

#include <set>
#include <string>
#include <utility>

#include "core/records.h"

namespace icd::scan {

// Code seen-set: (location, dotless code). Name seen-set: (location,
// lower-cased name).
using SeenSet = std::set<std::pair<core::Location, std::string>>;

}  // namespace icd::scan
