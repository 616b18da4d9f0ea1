/*
 * Reads GEM lines into rows, groups them by ICD-9 code and writes the bridge with its counts as
 * JSON. build_gem() keeps a flat list of targets for each code and, beside it, the nested
 * scenarios of combination rows; codes left without a target go to no_map. gem_reference_json()
 * then compares the targets with the current code list and tallies how each code fares against the
 * DC reference.
 */
#include "convert/gem_build.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "core/content_hash.h"
#include "reference/gem_reference.h"

namespace icd::convert {
namespace {

using Json = nlohmann::ordered_json;

}  // namespace

std::vector<GemRow> parse_gem(const std::string& text) {
  std::vector<GemRow> rows;
  std::istringstream in(text);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    std::istringstream f(line);
    std::string icd9, icd10, flags;
    // A blank line is skipped but has been counted, so the number in an error matches the file.
    if (!(f >> icd9)) continue;
    if (!(f >> icd10 >> flags) || flags.size() != 5 || flags.find_first_not_of("0123456789") != std::string::npos)
      throw std::runtime_error("GEM line " + std::to_string(n) + " is not: code, code, five flags");
    // The check above guarantees five digits, so subtracting '0' gives 0 to 9. Flags 10112, for
    // example, mark a combination row with scenario 1 and choice 2.
    GemRow r{icd9, icd10, flags[0] == '1', flags[1] == '1', flags[2] == '1', flags[3] - '0', flags[4] - '0'};
    rows.push_back(std::move(r));
  }
  return rows;
}

GemBuild build_gem(const std::vector<GemRow>& rows) {
  GemBuild g;
  g.file_rows = rows.size();
  std::set<std::string> seen;
  for (const auto& r : rows) {
    // Noted before no-map rows are skipped, so that a code with nothing but such rows can be found
    // at the end.
    seen.insert(r.icd9);
    if (r.no_map) continue;
    auto& targets = g.bridge[r.icd9];
    // Targets keep the order of their first appearance, and a repeated one is dropped.
    if (std::find(targets.begin(), targets.end(), r.icd10) == targets.end()) targets.push_back(r.icd10);
    // Scenario and choice count from 1, so a 0 would index before the start of the lists. If
    // scenario 2 comes first, the list grows to two and scenario 1 stays empty until a row fills
    // it.
    if (r.combination && r.scenario > 0 && r.choice > 0) {
      auto& scenarios = g.combinations[r.icd9];
      if (scenarios.size() < static_cast<std::size_t>(r.scenario)) scenarios.resize(r.scenario);
      auto& lists = scenarios[r.scenario - 1];
      if (lists.size() < static_cast<std::size_t>(r.choice)) lists.resize(r.choice);
      lists[r.choice - 1].push_back(r.icd10);
    }
  }
  // A code with both a no-map row and a real target is in the bridge, so it is not listed here.
  for (const auto& code : seen)
    if (!g.bridge.count(code)) g.no_map.push_back(code);
  return g;
}

std::string gem_reference_json(const GemBuild& g, const SourceFile& gem_file, const SourceFile& code_list,
                               const std::set<std::string>& codes, const reference::DcReference& dc,
                               const std::string& dc_bytes) {
  std::size_t multi = 0, slots = 0, no_current = 0;
  std::set<std::string> distinct, outside;
  reference::GemReference gem;
  for (const auto& [code, targets] : g.bridge) {
    multi += targets.size() > 1;
    slots += targets.size();
    // One target in the code list is enough to make the row current; the others are still noted as
    // outside.
    bool current = false;
    for (const auto& t : targets) {
      distinct.insert(t);
      if (codes.count(t))
        current = true;
      else
        outside.insert(t);
    }
    no_current += !current;
    gem.bridge[code] = targets;
  }
  // All three names are set beforehand, so a state that no code reaches is still written, as 0.
  std::map<std::string, std::size_t> audit{{"ambiguous", 0}, {"mapped", 0}, {"unmapped", 0}};
  for (const auto& [code, targets] : g.bridge) {
    // Any state other than mapped or ambiguous is tallied as unmapped.
    const auto a = reference::gem_bridge(&gem, &dc, code);
    ++audit[a.state == reference::DcState::kMapped      ? "mapped"
            : a.state == reference::DcState::kAmbiguous ? "ambiguous"
                                                        : "unmapped"];
  }
  Json source{{"name", gem_file.name},   {"sha256", gem_file.sha256},  {"bytes", gem_file.bytes},
              {"rows", g.bridge.size()}, {"file_rows", gem_file.rows}, {"no_map_codes", g.no_map.size()}};
  Json out;
  out["schema"] = "icd9-gem-bridge/1";
  out["generated"] = "icd_build_references from the 2018 forward diagnosis GEM";
  out["source"] = source;
  out["code_list"] = Json{{"name", code_list.name}, {"sha256", code_list.sha256}, {"rows", code_list.rows}};
  out["policy"] =
      Json{{"floor_percent", 60},
           {"dispositions", Json::array({"ambiguous", "mapped", "unmapped"})},
           {"vote_basis",
            "every target of a row, in the GEM's order, each once (the alternatives of a one-to-many row and every "
            "choice of a combination's scenarios); a target the DC reference maps casts one vote for its DC"}};
  out["counts"] = Json{{"source_rows", g.bridge.size()},
                       {"bridge_rows", g.bridge.size()},
                       {"multi_target_rows", multi},
                       {"target_slots", slots},
                       {"distinct_targets", distinct.size()},
                       {"targets_outside_code_list", outside.size()},
                       {"rows_with_no_current_target", no_current}};
  // Written one row to a line by hand below; placeholders keep the order.
  out["bridge"] = Json::object();
  Json ledger;
  ledger["no_map"] = g.no_map;
  Json comb = Json::object();
  for (const auto& [code, scenarios] : g.combinations) comb[code] = scenarios;
  ledger["combinations"] = comb;
  ledger["targets_outside_code_list"] = std::vector<std::string>(outside.begin(), outside.end());
  out["ledger"] = ledger;
  // The hash is taken from dc_bytes, while the audit used dc, so the caller must pass the text and
  // the reference that belong together.
  out["dc_audit"] =
      Json{{"reference", {{"name", "dc_reference.json"}, {"sha256", core::sha256_hex(dc_bytes)}}}, {"counts", audit}};
  std::string text = "{";
  bool first = true;
  for (const auto& [key, value] : out.items()) {
    text += first ? "" : ",\n ";
    first = false;
    text += Json(key).dump() + ": ";
    // The empty bridge object only holds the place; its rows are written below straight from
    // g.bridge, and the other sections go out compactly on one line each.
    if (key != "bridge") {
      text += value.dump();
      continue;
    }
    text += "{";
    bool first_row = true;
    for (const auto& [code, targets] : g.bridge) {
      text += (first_row ? "\n  " : ",\n  ") + Json(code).dump() + ": " + Json(targets).dump();
      first_row = false;
    }
    text += "\n }";
  }
  return text + "}\n";
}

}  // namespace icd::convert
