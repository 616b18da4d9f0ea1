// Where the program's own files live: the program folder beside the running
// executable, and the per-user fallback folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace icd::core {

inline constexpr std::string_view USER_DIR_NAME = "ICD_Tool";

// The folder of the running program file, absolute.
std::string install_dir();

// ICD_Tool under LOCALAPPDATA; on systems without it, under XDG_DATA_HOME, else
// under ~/.local/share. No value when none of these can be named.
std::optional<std::string> user_dir();

// The program folder, then the per-user folder.
std::vector<std::string> candidate_dirs();

// Creates the folder when needed and probes it with a file that is removed
// again; false on any failure.
bool writable(const std::string& dir);

}  // namespace icd::core
