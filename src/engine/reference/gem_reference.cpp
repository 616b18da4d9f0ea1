#include "reference/gem_reference.h"

#include <filesystem>
#include <map>
#include <set>

#include "reference/verify.h"
#include "scan/codes.h"

namespace icd::reference {
namespace {

bool is_gem_key(std::string_view s) {
  auto digits = [](std::string_view d, std::size_t lo, std::size_t hi) {
    if (d.size() < lo || d.size() > hi) return false;
    for (char c : d)
      if (c < '0' || c > '9') return false;
    return true;
  };
  if (!s.empty() && s[0] == 'E') return digits(s.substr(1), 3, 4);
  if (!s.empty() && s[0] == 'V') return digits(s.substr(1), 2, 4);
  return digits(s, 3, 5);
}

}  // namespace

std::shared_ptr<const GemReference> load_gem_reference(const std::string& folder) {
  try {
    dom::parser parser;
    dom::object doc;
    std::string digest;
    if (!read_document(folder, GEM_REF_NAME, parser, doc, digest)) return nullptr;
    if (!head_ok(doc, GEM_REF_SCHEMA)) return nullptr;
    dom::element e;

    const auto source = block(doc, "source", {"name", "sha256", "bytes", "rows"});
    if (!source) return nullptr;
    const auto code_list = block(doc, "code_list", {"name", "sha256", "rows"});
    if (!code_list) return nullptr;
    const auto policy = block(doc, "policy", {"floor_percent", "dispositions", "vote_basis"});
    if (!policy) return nullptr;
    const auto counts = block(doc, "counts", {"source_rows", "bridge_rows", "multi_target_rows", "target_slots",
                                           "distinct_targets", "targets_outside_code_list",
                                           "rows_with_no_current_target"});
    if (!counts)
      return nullptr;

    if (policy->at_key("floor_percent").get(e) != simdjson::SUCCESS || as_int(e) != DC_FLOOR_PERCENT) return nullptr;
    dom::array disp;
    if (policy->at_key("dispositions").get(disp) != simdjson::SUCCESS || disp.size() != 3) return nullptr;
    const char* want[] = {"ambiguous", "mapped", "unmapped"};
    for (std::size_t i = 0; i < 3; ++i)
      if (!str_eq(disp.at(i).value_unsafe(), want[i])) return nullptr;

    const auto bridge = object_at(doc, "bridge");
    if (!bridge || bridge->size() == 0) return nullptr;
    if (!object_at(doc, "ledger")) return nullptr;

    auto gem = std::make_shared<GemReference>();
    std::size_t multi = 0, slots = 0;
    std::set<std::string> distinct;
    for (auto [key, value] : *bridge) {
      if (!is_gem_key(key)) return nullptr;
      dom::array targets;
      if (value.get(targets) != simdjson::SUCCESS || targets.size() == 0) return nullptr;
      std::vector<std::string> row;
      std::set<std::string_view> in_row;
      for (dom::element t : targets) {
        const auto s = as_str(t);
        if (!s || !is_code_key(*s) || !in_row.insert(*s).second) return nullptr;
        row.emplace_back(*s);
        distinct.emplace(*s);
      }
      slots += row.size();
      multi += row.size() > 1;
      if (!gem->bridge.emplace(std::string(key), std::move(row)).second) return nullptr;
    }
    const std::size_t rows = gem->bridge.size();
    if (!count_is(*counts, "bridge_rows", rows) || !count_is(*counts, "source_rows", rows) ||
        !count_is(*counts, "multi_target_rows", multi) || !count_is(*counts, "target_slots", slots) ||
        !count_is(*counts, "distinct_targets", distinct.size()) || !count_is(*source, "rows", rows))
      return nullptr;

    const auto audit = object_at(doc, "dc_audit");
    if (!audit) return nullptr;
    const auto audit_ref = object_at(*audit, "reference");
    if (!audit_ref || !has_required(*audit_ref, {"name", "sha256"})) return nullptr;
    const auto audit_counts = object_at(*audit, "counts");
    if (!audit_counts || audit_counts->size() != 3) return nullptr;
    int64_t sum = 0;
    std::set<std::string_view> seen;
    for (auto [key, value] : *audit_counts) {
      if (key != "ambiguous" && key != "mapped" && key != "unmapped") return nullptr;
      if (!seen.insert(key).second) return nullptr;
      const auto v = as_int(value);
      if (value.is_bool() || !v || *v < 0) return nullptr;
      sum += *v;
    }
    if (sum != static_cast<int64_t>(rows)) return nullptr;

    if (!manifest_agrees(folder, GEM_MANIFEST_NAME, GEM_REF_NAME, digest)) return nullptr;
    return gem;
  } catch (...) {
    return nullptr;
  }
}

GemAnswer gem_bridge(const GemReference* gem, const DcReference* dc, const std::string& code) {
  if (!gem || !dc) return {"unavailable", {}, "", "", "bridge reference unavailable"};
  const auto it = gem->bridge.find(scan::dotless(code));
  if (it == gem->bridge.end()) return {"unmapped", {}, "", "", "not in the ICD-9 to ICD-10-CM GEM"};
  GemAnswer a;
  std::map<std::string, long long> votes;  // ordered by DC text: the first best wins a tie
  long long total = 0;
  for (const std::string& t : it->second) {
    a.targets.push_back(dotted(t));
    const DcAnswer d = dc_for_code(dc, t);
    if (d.state != "mapped") continue;  // silent, not dissenting
    ++votes[d.dc];
    ++total;
  }
  if (total == 0) {
    a.state = "unmapped";
    a.basis = "no diagnostic code for the bridge target(s)";
    return a;
  }
  std::string top;
  long long best = 0;
  for (const auto& [d, n] : votes)
    if (n > best) {
      best = n;
      top = d;
    }
  const std::string pct = std::to_string(percent_half_even(best, total));
  if (meets_floor(best, total)) {
    a.state = "mapped";
    a.dc = top;
    a.name = dc->dc_names.at(top);
    a.basis = "bridged, " + std::to_string(best) + " of " + std::to_string(total) + " agree (" + pct + "%)";
  } else {
    a.state = "ambiguous";
    a.basis = "bridge split, top " + top + " with " + std::to_string(best) + " of " + std::to_string(total) + " (" +
              pct + "%)";
  }
  return a;
}

std::string gem_targets_text(const std::vector<std::string>& targets, std::size_t width) {
  if (targets.empty()) return "-";
  auto join = [&](std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += (i ? ", " : "") + targets[i];
    return s;
  };
  auto more = [&](std::size_t taken) {
    const std::size_t rest = targets.size() - taken;
    return rest ? " +" + std::to_string(rest) + " more" : std::string();
  };
  std::size_t taken = 0;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const std::string trial = join(i + 1) + more(i + 1);
    if (taken > 0 && trial.size() > width) break;
    taken = i + 1;
  }
  return join(taken) + more(taken);
}

}  // namespace icd::reference
