// The settings file both front ends read: "key=value" lines beside the
// acceptance record (the window writes it; a user may edit it).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace icd::app {

inline constexpr const char* SETTINGS_NAME = "icd_tool_settings.txt";
// Megabytes the OCR cache may take.
inline constexpr const char* OCR_CACHE_MB_SETTING = "ocr_cache_mb";

// Beside the acceptance record; no value when the record has no place.
std::optional<std::string> settings_path();

// A setting (the first line of a key counts); empty when unset or unreadable.
std::string load_setting(const std::string& key);

// The OCR cache's limit in bytes: the setting, or the default when it is
// unset or not a whole number of megabytes.
std::uint64_t ocr_cache_limit();

}  // namespace icd::app
