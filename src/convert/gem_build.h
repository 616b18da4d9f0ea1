// Building the ICD-9-CM bridge (icd9_gem_reference.json) from the published
// forward diagnosis GEM (ICD-9-CM to ICD-10-CM).
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "convert/dc_build.h"
#include "reference/dc_reference.h"

namespace icd::convert {

// One row of the GEM file: source, target and the five flags (approximate,
// no map, combination, scenario, choice list).
struct GemRow {
  std::string icd9, icd10;
  bool approximate = false, no_map = false, combination = false;
  int scenario = 0, choice = 0;
};

std::vector<GemRow> parse_gem(const std::string& text);

struct GemBuild {
  // ICD-9-CM code -> every ICD-10-CM target its rows give, in file order,
  // each once. A code whose only row is "no map" has no entry.
  std::map<std::string, std::vector<std::string>> bridge;
  std::vector<std::string> no_map;  // codes the GEM maps to nothing
  // Combination codes: code -> the scenarios, each a list of choice lists,
  // each the targets one of which is taken (all choice lists together make
  // the code).
  std::map<std::string, std::vector<std::vector<std::vector<std::string>>>> combinations;
  std::size_t file_rows = 0;
};

GemBuild build_gem(const std::vector<GemRow>& rows);

// The bridge's JSON text, with the receipt of how its codes fare against the
// DC reference the build made (`dc`, written as `dc_bytes`).
std::string gem_reference_json(const GemBuild& g, const SourceFile& gem_file, const SourceFile& code_list,
                               const std::set<std::string>& codes, const reference::DcReference& dc,
                               const std::string& dc_bytes);

}  // namespace icd::convert
