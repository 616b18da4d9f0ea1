// The sorted list of files a run scans under its target.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace icd::run {

std::vector<std::string> gather(const std::string& target, const std::optional<std::string>& output);

}  // namespace icd::run
