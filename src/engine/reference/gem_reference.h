// The ICD-9-CM bridge: a frozen ICD-9-CM to ICD-10-CM conversion table whose
// targets are voted onto a diagnostic code in the DC reference.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "reference/dc_reference.h"

namespace icd::reference {

inline constexpr std::string_view GEM_REF_NAME = "icd9_gem_reference.json";
inline constexpr std::string_view GEM_MANIFEST_NAME = "icd9_gem_reference.manifest.json";
inline constexpr const char* GEM_REF_SCHEMA = "icd9-gem-bridge/1";
inline constexpr std::size_t GEM_TARGETS_WIDTH = 18;

struct GemReference {
  std::unordered_map<std::string, std::vector<std::string>> bridge;  // dotless ICD-9 -> dotless targets
};

Loaded<GemReference> load_gem_reference(const std::string& folder);

struct GemAnswer {
  DcState state = DcState::kUnavailable;
  std::vector<std::string> targets;  // dotted, every target of the row in file order
  std::string dc, name, basis;
};

GemAnswer gem_bridge(const GemReference* gem, const DcReference* dc, const std::string& code);

// Whole targets joined by ", " within `width`, the rest counted (" +2 more").
std::string gem_targets_text(const std::vector<std::string>& targets, std::size_t width = GEM_TARGETS_WIDTH);

}  // namespace icd::reference
