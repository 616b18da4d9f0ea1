// The acceptance record of the terms of use: where it lives and which
// version it names. Acceptance is per user of a computer: a record beside
// the program or in the per-user folder counts, and both are written.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace icd::app {

inline constexpr const char* ACCEPT_NAME = "icd_tool_accepted.txt";

// The record's path: an existing record wherever it is, else the first
// writable candidate folder; no value when neither exists.
std::optional<std::string> acceptance_path();
// The same over the given folders, in order (core::candidate_dirs() above).
std::optional<std::string> acceptance_path(const std::vector<std::string>& dirs);

// The version the record names, or no value.
std::optional<std::string> accepted_version(const std::optional<std::string>& path);

// True only when a record beside the program or in the per-user folder names
// exactly `version`.
bool accepted(const std::string& version);
bool accepted(const std::string& version, const std::vector<std::string>& dirs);

// accepted() for this program's version.
bool terms_accepted();

}  // namespace icd::app
