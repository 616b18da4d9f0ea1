// Recognising the tool's own earlier outputs (report, handoff, export) by the
// signature in their first bytes, never by their names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace icd::run {

inline constexpr std::size_t OWN_OUTPUT_HEAD = 4096;

// "report", "handoff", "export", or no value.
std::optional<std::string> own_output_signature(std::string_view head_bytes);

bool is_own_report(const std::string& path);

}  // namespace icd::run
