/*
 * Loads a table from ICD-9-CM codes to ICD-10-CM targets and uses it to reach a diagnostic code.
 * While read_bridge fills the map, BridgeTally gathers figures that load compares with the file's
 * counts, and check_audit ties the audit's totals to the same number of rows. gem_bridge then
 * passes each target of a row to dc_for_code and lets the mapped ones vote, so an answer needs
 * both references. gem_targets_text shortens a list of targets for display.
 */
#include "reference/gem_reference.h"

#include <map>
#include <set>

#include "core/code_text.h"
#include "reference/verify.h"

namespace icd::reference {
namespace {

// Accepts E with 3 or 4 digits, V with 2 to 4, or 3 to 5 digits alone. So "25000" and "V70" pass,
// while "250.00" and "E88" do not.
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

void check_policy(dom::object policy) {
  // gem_bridge decides with meets_floor, which uses DC_FLOOR_PERCENT, so a file that states
  // another floor is refused.
  require_int(policy, "policy", "floor_percent", DC_FLOOR_PERCENT);
  dom::array disp;
  require(policy.at_key("dispositions").get(disp) == simdjson::SUCCESS && disp.size() == 3,
          "policy.dispositions is not a list of three");
  // The list is compared place by place, so the same three words in another order are refused.
  const char* want[] = {"ambiguous", "mapped", "unmapped"};
  for (std::size_t i = 0; i < 3; ++i)
    require(str_eq(disp.at(i).value_unsafe(), want[i]), "policy.dispositions is not ambiguous, mapped, unmapped");
}

// Figures needed only for the comparisons in load. A row of three targets adds 3 to slots and 1 to
// multi, and distinct holds a target once however many rows name it.
struct BridgeTally {
  std::size_t multi = 0, slots = 0;
  std::set<std::string> distinct;
};

void read_bridge(dom::object bridge, GemReference& gem, BridgeTally& tally) {
  require(bridge.size() > 0, "the bridge is empty");
  for (auto [key, value] : bridge) {
    const std::string where = "bridge." + std::string(key);
    require(is_gem_key(key), where + ": not a dotless ICD-9-CM code");
    dom::array targets;
    require(value.get(targets) == simdjson::SUCCESS && targets.size() > 0, where + ": no list of targets");
    std::vector<std::string> row;
    // A repeated target would cast two votes in gem_bridge, so the targets of a row have to
    // differ. The views point into the parser's text, which outlives the loop.
    std::set<std::string_view> in_row;
    for (dom::element t : targets) {
      const auto s = as_str(t);
      require(s && is_code_key(*s), where + ": a target that is not a dotless ICD-10-CM code");
      require(in_row.insert(*s).second, where + ": a target listed twice");
      row.emplace_back(*s);
      tally.distinct.emplace(*s);
    }
    // The size is taken before the row is moved into the map, after which it can no longer be
    // relied on.
    tally.slots += row.size();
    tally.multi += row.size() > 1;
    require(gem.bridge.emplace(std::string(key), std::move(row)).second, where + ": listed twice");
  }
}

void check_audit(dom::object doc, std::size_t rows) {
  const dom::object audit = require_object(doc, "dc_audit");
  const auto audit_ref = object_at(audit, "reference");
  require(audit_ref && has_required(*audit_ref, {"name", "sha256"}), "dc_audit.reference lacks its name or sha256");
  const auto audit_counts = object_at(audit, "counts");
  // Three entries with known names and no repeats can only be one each of ambiguous, mapped and
  // unmapped.
  require(audit_counts && audit_counts->size() == 3, "dc_audit.counts is not three counts");
  int64_t sum = 0;
  std::set<std::string_view> seen;
  for (auto [key, value] : *audit_counts) {
    require(key == "ambiguous" || key == "mapped" || key == "unmapped", "dc_audit.counts has an unknown key");
    require(seen.insert(key).second, "dc_audit.counts lists a key twice");
    const auto v = value.is_bool() ? std::nullopt : as_int(value);
    if (!v || *v < 0) refuse("dc_audit.counts." + std::string(key) + " is not a count");
    sum += *v;
  }
  // For a bridge of 10 rows, 6 mapped, 1 ambiguous and 3 unmapped pass. Only the sum is compared;
  // the dispositions are not worked out again here.
  require(sum == static_cast<int64_t>(rows), "dc_audit.counts do not add up to the bridge's rows");
}

std::shared_ptr<const GemReference> load(const std::string& folder) {
  const std::string bytes = read_vouched(folder, GEM_REF_NAME, GEM_MANIFEST_NAME);
  dom::parser parser;
  const dom::object doc = parse_object(parser, bytes);
  require_head(doc, GEM_REF_SCHEMA);
  const dom::object source = require_block(doc, "source", {"name", "sha256", "bytes", "rows"});
  require_block(doc, "code_list", {"name", "sha256", "rows"});
  const dom::object policy = require_block(doc, "policy", {"floor_percent", "dispositions", "vote_basis"});
  const dom::object counts =
      require_block(doc, "counts",
                    {"source_rows", "bridge_rows", "multi_target_rows", "target_slots", "distinct_targets",
                     "targets_outside_code_list", "rows_with_no_current_target"});
  check_policy(policy);
  const dom::object bridge = require_object(doc, "bridge");
  // The ledger has to be there as an object, but nothing in it is read.
  require_object(doc, "ledger");

  auto gem = std::make_shared<GemReference>();
  BridgeTally tally;
  read_bridge(bridge, *gem, tally);
  const std::size_t rows = gem->bridge.size();
  // bridge_rows, source_rows and source.rows each have to equal the rows read, so a source row
  // left out of the bridge shows up as a mismatch. The values of targets_outside_code_list and
  // rows_with_no_current_target are not compared.
  require_count(counts, "counts", "bridge_rows", rows);
  require_count(counts, "counts", "source_rows", rows);
  require_count(counts, "counts", "multi_target_rows", tally.multi);
  require_count(counts, "counts", "target_slots", tally.slots);
  require_count(counts, "counts", "distinct_targets", tally.distinct.size());
  require_count(source, "source", "rows", rows);
  check_audit(doc, rows);
  return gem;
}

}  // namespace

Loaded<GemReference> load_gem_reference(const std::string& folder) {
  return load_or_refuse<GemReference>([&] { return load(folder); });
}

GemAnswer gem_bridge(const GemReference* gem, const DcReference* dc, const std::string& code) {
  if (!gem || !dc) return {DcState::kUnavailable, {}, "", "", "bridge reference unavailable"};
  const auto it = gem->bridge.find(core::dotless(code));
  if (it == gem->bridge.end()) return {DcState::kUnmapped, {}, "", "", "not in the ICD-9 to ICD-10-CM GEM"};
  GemAnswer a;
  std::map<std::string, long long> votes;  // ordered by DC text: the first best wins a tie
  long long total = 0;
  for (const std::string& t : it->second) {
    a.targets.push_back(core::dotted(t));
    // Each mapped target casts one vote for its diagnostic code. Where two of three targets map to
    // the same code and the third is unmapped, the result is 2 of 2, not 2 of 3.
    const DcAnswer d = dc_for_code(dc, t);
    if (d.state != DcState::kMapped) continue;  // silent, not dissenting
    ++votes[d.dc];
    ++total;
  }
  // The targets are already in the answer, so a row without votes still shows what it bridges to.
  // Returning here also keeps total above 0 for the percentage.
  if (total == 0) {
    a.state = DcState::kUnmapped;
    a.basis = "no diagnostic code for the bridge target(s)";
    return a;
  }
  std::string top;
  long long best = 0;
  // Only a strictly larger count replaces the leader. Tied codes hold at most half the votes each,
  // below the 60 percent floor, so a tie affects just the code named in the split text.
  for (const auto& [d, n] : votes)
    if (n > best) {
      best = n;
      top = d;
    }
  const std::string pct = std::to_string(percent_half_even(best, total));
  // The raw counts decide, not the percentage in the text: 2 of 3 gives 200 >= 180 and maps, while
  // 1 of 2 gives 100 against 120. A split leaves dc and name empty and names the leader only in
  // basis.
  if (meets_floor(best, total)) {
    a.state = DcState::kMapped;
    a.dc = top;
    a.name = dc->dc_names.at(top);
    a.basis = "bridged, " + std::to_string(best) + " of " + std::to_string(total) + " agree (" + pct + "%)";
  } else {
    a.state = DcState::kAmbiguous;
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
  // The first target is taken even when it alone is wider than width. For E11.9, E11.65 and E11.8
  // at 18, "E11.9 +2 more" has 13 characters but "E11.9, E11.65 +1 more" has 21, so the first text
  // is returned.
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const std::string trial = join(i + 1) + more(i + 1);
    if (taken > 0 && trial.size() > width) break;
    taken = i + 1;
  }
  return join(taken) + more(taken);
}

}  // namespace icd::reference
