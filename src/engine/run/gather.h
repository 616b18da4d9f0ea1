// The sorted list of files a run scans under its target.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace icd {

// Lower-cased extension of a path's file name, with its dot ("" when none).
std::string lower_extension(const std::string& path);

std::vector<std::string> gather(const std::string& target,
                                const std::optional<std::string>& output);

}  // namespace icd
