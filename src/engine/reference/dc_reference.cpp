/*
 * Turns the diagnostic-code JSON in a folder into a DcReference and answers lookups against it.
 * load checks the head, the blocks and the policy, then reads the names, the direct rows and the
 * two rollup sections, and compares their sizes with the file's own counts. The names have to be
 * read before the rows, because a row is refused unless its diagnostic code has one. dc_for_code
 * and exam_note take a pointer that may be null and search by the dotless form of the code, direct
 * rows before category rows.
 */
#include "reference/dc_reference.h"

#include "core/code_text.h"
#include "reference/verify.h"

namespace icd::reference {
namespace {

void read_dc_names(dom::object names, DcReference& out) {
  for (auto [key, value] : names) {
    const auto name = as_str(value);
    require(is_digit_string(key), "dc_names: the key \"" + std::string(key) + "\" is not a number");
    require(name && not_blank(*name), "dc_names: " + std::string(key) + " has no name");
    // emplace leaves an existing entry alone and reports false, which is how a repeated key is
    // refused instead of one name replacing the other. The strings are copied because the parser
    // that owns their text dies with load.
    require(out.dc_names.emplace(std::string(key), std::string(*name)).second,
            "dc_names: " + std::string(key) + " is listed twice");
  }
}

void read_direct(dom::object direct, DcReference& out) {
  for (auto [key, value] : direct) {
    const std::string where = "direct." + std::string(key);
    require(is_code_key(key), where + ": not a dotless ICD-10-CM code");
    dom::array row;
    // The length is settled before the items are taken, since value_unsafe below does not check
    // for a missing item.
    require(value.get(row) == simdjson::SUCCESS && row.size() == 2, where + ": not a pair");
    const auto dc = as_str(row.at(0).value_unsafe());
    const auto conf = as_str(row.at(1).value_unsafe());
    // A row whose code is not in dc_names stops the load here, so the at() calls in dc_for_code
    // find a name.
    require(dc && out.dc_names.count(std::string(*dc)), where + ": a diagnostic code without a name");
    require(conf && (*conf == "verified" || *conf == "high"), where + ": confidence is not verified or high");
    require(out.direct.emplace(std::string(key), DcReference::Direct{std::string(*dc), std::string(*conf)}).second,
            where + ": listed twice");
  }
}

// Reads either rollup section by the same rules; must_meet_floor says on which side of the floor
// its votes have to lie.
void read_rollups(dom::object section, const char* name, bool must_meet_floor, const DcReference& ref,
                  std::unordered_map<std::string, DcReference::Rollup>& out) {
  for (auto [key, value] : section) {
    const std::string where = std::string(name) + "." + std::string(key);
    require(is_code_key(key) && key.size() == 3, where + ": not a three-character category");
    dom::array row;
    require(value.get(row) == simdjson::SUCCESS && row.size() == 3, where + ": not a row of three");
    const auto dc = as_str(row.at(0).value_unsafe());
    require(dc && ref.dc_names.count(std::string(*dc)), where + ": a diagnostic code without a name");
    const dom::element v = row.at(1).value_unsafe(), t = row.at(2).value_unsafe();
    // The fallback of 0 cannot pass the next test, which wants at least 1 of each.
    const int64_t votes = count_or(v, 0), total = count_or(t, 0);
    require(votes >= 1 && total >= 1 && votes <= total,
            where + ": votes and total are not whole numbers with 1 <= votes <= total");
    // A vote has to sit on the side its section claims: 3 of 5 gives 300 >= 300 and belongs in
    // derived, while 1 of 2 gives 100 against 120 and belongs in ambiguous.
    require(meets_floor(votes, total) == must_meet_floor,
            where + (must_meet_floor ? ": below the floor" : ": meets the floor"));
    require(out.emplace(std::string(key), DcReference::Rollup{std::string(*dc), votes, total}).second,
            where + ": listed twice");
  }
}

// The notes under "reference_only" (code -> {"exam", "pact"}), all or none:
// a part of them is never used.
void read_reference_only(dom::object doc, DcReference& out) {
  // The notes gather in a local map that moves into out only at the end, so an early return leaves
  // reference_only empty and the load still succeeds. A key listed twice keeps its later note.
  dom::object notes;
  if (doc["reference_only"].get(notes) != simdjson::SUCCESS) return;
  std::unordered_map<std::string, DcReference::ExamNote> read;
  for (auto [key, value] : notes) {
    dom::object o;
    if (value.get(o) != simdjson::SUCCESS) return;
    dom::element e, p;
    if (o["exam"].get(e) != simdjson::SUCCESS || o["pact"].get(p) != simdjson::SUCCESS) return;
    const auto exam = as_str(e), pact = as_str(p);
    if (!exam || !pact) return;
    read[std::string(key)] = {std::string(*exam), std::string(*pact)};
  }
  out.reference_only = std::move(read);
}

std::shared_ptr<const DcReference> load(const std::string& folder) {
  const std::string bytes = read_vouched(folder, DC_REF_NAME, DC_MANIFEST_NAME, DC_REF_SCHEMA);
  dom::parser parser;
  const dom::object doc = parse_object(parser, bytes);
  require_head(doc, DC_REF_SCHEMA);
  require_block(doc, "source", {"name", "sha256", "bytes", "rows"});
  require_block(doc, "code_list", {"name", "sha256", "rows"});
  const dom::object policy = require_block(doc, "policy", {"floor_percent", "category_length", "vote_basis"});
  const dom::object counts = require_block(doc, "counts",
                                           {"source_rows", "direct_usable", "cdc_missing", "direct_category_rows",
                                            "derived_categories", "ambiguous_categories", "distinct_dcs"});
  // The rollup keys and meets_floor are fixed to these two values, so a file made under another
  // policy is refused.
  require_int(policy, "policy", "category_length", 3);
  require_int(policy, "policy", "floor_percent", DC_FLOOR_PERCENT);
  const dom::object direct = require_object(doc, "direct");
  const dom::object derived = require_object(doc, "derived");
  const dom::object ambiguous = require_object(doc, "ambiguous");
  const dom::object names = require_object(doc, "dc_names");

  auto ref = std::make_shared<DcReference>();
  read_dc_names(names, *ref);
  read_direct(direct, *ref);
  read_rollups(derived, "derived", true, *ref, ref->derived);
  read_rollups(ambiguous, "ambiguous", false, *ref, ref->ambiguous);

  require_count(counts, "counts", "direct_usable", ref->direct.size());
  require_count(counts, "counts", "derived_categories", ref->derived.size());
  require_count(counts, "counts", "ambiguous_categories", ref->ambiguous.size());
  require_count(counts, "counts", "distinct_dcs", ref->dc_names.size());
  // A three-character code can be a direct key too, so the sections could overlap. Refusing that
  // means the direct-first order in dc_for_code hides no rollup.
  for (const auto& [key, row] : ref->direct)
    require(!ref->derived.count(key) && !ref->ambiguous.count(key), key + " is both direct and a category rollup");
  read_reference_only(doc, *ref);
  return ref;
}

}  // namespace

Loaded<DcReference> load_dc_reference(const std::string& folder) {
  return load_or_refuse<DcReference>([&] { return load(folder); });
}

// Looks up the whole dotless key, never a shortened one. Rollup keys have three characters, so
// they answer only for a code of that length; a longer code without a direct row comes back
// kUnmapped.
DcAnswer dc_for_code(const DcReference* ref, const std::string& code) {
  if (!ref) return {DcState::kUnavailable, "", "", ""};
  const std::string key = core::dotless(code);
  if (const auto it = ref->direct.find(key); it != ref->direct.end())
    return {DcState::kMapped, it->second.dc, ref->dc_names.at(it->second.dc), "direct (" + it->second.confidence + ")"};
  if (const auto it = ref->derived.find(key); it != ref->derived.end()) {
    const auto& r = it->second;
    // A unanimous vote leaves the percentage out; 3 of 4 reads "Category match only - 75%
    // confidence".
    const std::string basis =
        r.votes == r.total
            ? "Category match only"
            : "Category match only - " + std::to_string(percent_half_even(r.votes, r.total)) + "% confidence";
    return {DcState::kMapped, r.dc, ref->dc_names.at(r.dc), basis};
  }
  if (ref->ambiguous.count(key)) return {DcState::kAmbiguous, "", "", "No reliable category match"};
  return {DcState::kUnmapped, "", "", ""};
}

// An ambiguous or unmapped code gets null even where reference_only holds its key. The pointer
// aims into ref and lasts only as long as ref does.
const DcReference::ExamNote* exam_note(const DcReference* ref, const std::string& code) {
  if (!ref) return nullptr;
  const std::string key = core::dotless(code);
  if (!ref->direct.count(key) && !ref->derived.count(key)) return nullptr;
  const auto it = ref->reference_only.find(key);
  return it == ref->reference_only.end() ? nullptr : &it->second;
}

}  // namespace icd::reference
