// The export for the Kestrovan import screen: the handoff entries as JSON.
// Only base names of files leave the machine's paths behind.
#pragma once

#include <ctime>
#include <string>

#include "core/records.h"

namespace icd::exporter {

inline constexpr int EXPORT_SCHEMA_VERSION = 1;

// The file's text; `now` is the export time (UTC).
std::string extractor_export_json(const core::RunRecord& run, std::time_t now = std::time(nullptr));

}  // namespace icd::exporter
