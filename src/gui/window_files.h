// The window's own small files: the settings file that remembers the last
// target, the report's place, and the crash log. No widgets here.
#pragma once

#include <optional>
#include <string>

#include "app/settings.h"

namespace icd::gui {

inline constexpr const char* SETTINGS_NAME = app::SETTINGS_NAME;
inline constexpr const char* ERROR_LOG_NAME = "icd_tool_error.log";
// The settings file's key for the wider reading of diagnosis sections ("1": on).
inline constexpr const char* WIDE_HEADINGS_SETTING = "wide_headings";
// all_coded=1: every coded entry of clinical XML listed, as --all-coded does.
inline constexpr const char* ALL_CODED_SETTING = "all_coded";

// Beside the acceptance record; no value when the record has no place.
std::optional<std::string> settings_path();
// A setting ("key=value" lines; the first line of a key counts); empty when unset.
std::string load_setting(const std::string& key);
void save_setting(const std::string& key, const std::string& value);
std::string load_last_target();
void save_last_target(const std::string& target);
// The "jobs" setting: files read at once and OCR workers; 0 (one per core) when unset.
int load_jobs();

// The first writable of: the target folder (or the target file's folder),
// the program folder, the current folder; icd10_report.txt there.
std::string report_path(const std::string& target);

// Empties the OCR cache of the per-user folder; what was done, in a line.
std::string clear_ocr_cache_text();

// Appends an entry to the first crash log that can be written; the path, or
// no value.
std::optional<std::string> write_crash_log(const std::string& trace);

}  // namespace icd::gui
