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

// True when `dir` is the running account's own folder, so a portable copy may
// keep its files beside the program: not under /usr or /opt (Program Files
// on Windows), owned by this
// account and writable by it. An installation, or a copy another account
// owns, is never written into.
bool own_folder(const std::string& dir);

// Where the program's own records (acceptance, settings, logs) are kept: the
// program folder when it is own_folder(), then the per-user folder.
std::vector<std::string> candidate_dirs();

// Where the code list and the reference files are looked for, in order: the
// program's folder (a portable copy), the per-user folder, and the data
// folder of an installation (share/icd-extract beside the program's bin).
std::vector<std::string> data_dirs();

// The first of data_dirs() that holds `name`; no value when none does.
std::optional<std::string> find_data_dir(std::string_view name);

// Creates the folder when needed and probes it with a file that is removed
// again; false on any failure.
bool writable(const std::string& dir);

}  // namespace icd::core
