/*
 * Gives codes a DC in layers and writes the result as JSON. build_dc() first matches the wording
 * of each code in the matched chapters against an index of VA's terms, then lets the reviewed
 * table overwrite or remove those rows, and last rolls the surviving rows up to their categories.
 * Each step reads what the one before left in DcBuild::direct, so the order matters.
 * dc_reference_json() turns the finished build into text, and manifest_json() records the hash of
 * such a text.
 */
#include "convert/dc_build.h"

#include <nlohmann/json.hpp>

#include <set>
#include <stdexcept>

#include "convert/term_words.h"
#include "core/content_hash.h"

namespace icd::convert {
namespace {

using Json = nlohmann::ordered_json;

// Key -> the conditions one of whose terms has that key.
using TermIndex = std::map<std::string, std::set<std::size_t>>;

TermIndex index_terms(const VaTables& va) {
  TermIndex index;
  for (std::size_t i = 0; i < va.conditions.size(); ++i)
    for (const auto& term : va.conditions[i].terms) {
      // Such a term is left out of the index, so no code can match through it; the condition's
      // other terms still count.
      if (unexpanded_abbreviation(term)) continue;
      for (const auto& key : term_keys(term)) index[key].insert(i);
    }
  return index;
}

// The one value every condition agrees on, else empty.
template <typename Get>
std::string agreed(const VaTables& va, const std::set<std::size_t>& conds, Get get) {
  // An empty value counts as a value too: conditions with "" and "X" do not agree, so the result
  // is empty.
  std::set<std::string> values;
  for (std::size_t i : conds) values.insert(get(va.conditions[i]));
  return values.size() == 1 ? *values.begin() : std::string();
}

// A row when every condition the code's wording matches as a whole term has
// the same single DC; none when any of them has a DC group, or two DCs meet.
std::optional<DcRow> matched_row(const std::vector<std::string>& texts, const TermIndex& index, const VaTables& va) {
  // One key can bring in several conditions and a code has several texts, so this is the union of
  // all hits; each extra condition can only make agreement harder.
  std::set<std::size_t> conds;
  for (const auto& text : texts)
    for (const auto& key : term_keys(text))
      if (const auto it = index.find(key); it != index.end()) conds.insert(it->second.begin(), it->second.end());
  if (conds.empty()) return std::nullopt;
  const std::string dc = agreed(va, conds, [](const VaCondition& c) { return c.dc; });
  // A DC that VA's tables do not name is refused here, as apply_reviewed() refuses it for reviewed
  // rows, so every DC in direct has an entry in dc_names.
  if (dc.empty() || !va.dc_names.count(dc)) return std::nullopt;
  return DcRow{dc, "high", agreed(va, conds, [](const VaCondition& c) { return c.exam; }),
               agreed(va, conds, [](const VaCondition& c) { return c.pact; }),
               agreed(va, conds, [](const VaCondition& c) { return c.term; })};
}

// Compares the main term exactly, not the other entries of terms, and returns the first match in
// table order. The pointer leads into va and is good only while va is unchanged.
const VaCondition* condition_named(const VaTables& va, const std::string& term) {
  for (const auto& c : va.conditions)
    if (c.term == term) return &c;
  return nullptr;
}

// Changes b.direct in place and throws at the first row that contradicts VA's tables, naming its
// line. A condition that has no DC of its own is accepted with whatever named DC the row gives.
void apply_reviewed(const CodeTitles& codes, const VaTables& va, const std::vector<ReviewedRow>& reviewed, DcBuild& b) {
  auto fail = [](const ReviewedRow& r, const std::string& why) {
    throw std::runtime_error("reviewed table, line " + std::to_string(r.line) + ": " + why);
  };
  // Rows with a DC in file order (a later row wins), then the rows that keep
  // codes out, which win over everything.
  for (bool keep_out : {false, true})
    for (const auto& r : reviewed) {
      // The first pass takes only rows with a DC, the second only rows without one.
      if (r.dc.empty() != keep_out) continue;
      const VaCondition* cond = nullptr;
      if (!r.condition.empty() && !(cond = condition_named(va, r.condition)))
        fail(r, "VA's condition table has no active term \"" + r.condition + "\"");
      if (!r.dc.empty() && !b.dc_names.count(r.dc)) fail(r, "VA's tables do not name the diagnostic code " + r.dc);
      if (cond && !cond->dc.empty() && cond->dc != r.dc && !keep_out)
        fail(r, "the condition \"" + r.condition + "\" is rated under " + cond->dc + ", not " + r.dc);
      for (const auto& p : r.patterns) {
        bool took = false;
        for (const auto& [code, title] : codes) {
          if (!pattern_takes(p, code)) continue;
          // Set for any code of the list the pattern takes, even if a keep-out row then finds
          // nothing to erase.
          took = true;
          if (keep_out)
            b.withheld += b.direct.erase(code);
          else
            b.direct[code] =
                DcRow{r.dc, "verified", cond ? cond->exam : "", cond ? cond->pact : "", cond ? cond->term : ""};
        }
        if (!took) ++b.reviewed_missing;
      }
    }
}

// Leaves of each category: codes of the list that no longer code extends.
std::map<std::string, std::vector<std::string>> category_leaves(const CodeTitles& codes) {
  std::set<std::string> all;
  for (const auto& c : codes) all.insert(c.first);
  std::map<std::string, std::vector<std::string>> leaves;
  // In sorted order the codes that extend a code follow it directly, so looking at the next one is
  // enough: in E11, E110, E1100 the first two have a child and only E1100 is a leaf.
  for (auto it = all.begin(); it != all.end(); ++it) {
    const auto next = std::next(it);
    const bool has_child = next != all.end() && next->size() > it->size() && next->compare(0, it->size(), *it) == 0;
    // Codes of three characters or fewer are not counted as leaves, and a leaf whose category is
    // missing from the list is dropped.
    if (!has_child && it->size() > 3 && all.count(it->substr(0, 3))) leaves[it->substr(0, 3)].push_back(*it);
  }
  return leaves;
}

// Each category without a row of its own whose leaves have rows: the DC most
// of its leaves have (the first in code-point order on a tie), with the number
// of leaves that have it against the number of leaves in all.
void add_rollups(const CodeTitles& codes, DcBuild& b) {
  for (const auto& [cat, leaves] : category_leaves(codes)) {
    if (b.direct.count(cat)) continue;
    std::map<std::string, long long> votes;
    // Leaves without a row cast no vote but still count in the total below.
    for (const auto& leaf : leaves)
      if (const auto it = b.direct.find(leaf); it != b.direct.end()) ++votes[it->second.dc];
    if (votes.empty()) continue;
    auto top = votes.begin();
    // Only a strictly larger count replaces the top, which keeps the first DC on a tie.
    for (auto it = votes.begin(); it != votes.end(); ++it)
      if (it->second > top->second) top = it;
    // Whole-number arithmetic at the end of the loop sets the 60 percent floor: 3 votes of 5 give
    // 300 >= 300 and are derived, 4 of 7 give 400 < 420 and are ambiguous.
    Rollup r{top->first, top->second, static_cast<long long>(leaves.size()), "", ""};
    std::set<std::string> exams, pacts;
    // Only leaves with the winning DC have a say in exam and pact, and each is kept only if they
    // all carry the same value.
    for (const auto& leaf : leaves)
      if (const auto it = b.direct.find(leaf); it != b.direct.end() && it->second.dc == r.dc) {
        exams.insert(it->second.exam);
        pacts.insert(it->second.pact);
      }
    if (exams.size() == 1) r.exam = *exams.begin();
    if (pacts.size() == 1) r.pact = *pacts.begin();
    (r.votes * 100 >= 60 * r.total ? b.derived : b.ambiguous)[cat] = r;
  }
}

Json source_json(const SourceFile& f, bool with_bytes) {
  // The ordered JSON type keeps keys as inserted, so the order of these lines is the order in the
  // file.
  Json j;
  j["name"] = f.name;
  j["sha256"] = f.sha256;
  if (with_bytes) j["bytes"] = f.bytes;
  j["rows"] = f.rows;
  return j;
}

// A JSON object written one entry to a line.
void write_section(std::string& out, const char* key, const std::vector<std::pair<std::string, Json>>& entries,
                   bool last) {
  // dump() quotes and escapes the key, and throws on text that is not valid UTF-8.
  out += Json(key).dump() + ": {";
  for (std::size_t i = 0; i < entries.size(); ++i)
    out += (i ? ",\n  " : "\n  ") + Json(entries[i].first).dump() + ": " + entries[i].second.dump();
  out += entries.empty() ? "}" : "\n }";
  out += last ? "\n" : ",\n ";
}

}  // namespace

CodeTitles parse_code_list(const std::string& tsv) {
  CodeTitles out;
  std::size_t pos = 0;
  while (pos < tsv.size()) {
    std::size_t end = tsv.find('\n', pos);
    if (end == std::string::npos) end = tsv.size();
    std::string line = tsv.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto tab = line.find('\t');
    // Skips lines with no tab or no code before it. Anything after the first tab is the title,
    // further tabs included.
    if (tab == std::string::npos || tab == 0) continue;
    out.emplace_back(line.substr(0, tab), line.substr(tab + 1));
  }
  return out;
}

bool matched_chapter(const std::string& code) { return !code.empty() && code[0] >= 'A' && code[0] <= 'N'; }

DcBuild build_dc(const CodeTitles& codes, const TabularTerms& tabular, const VaTables& va,
                 const std::vector<ReviewedRow>& reviewed) {
  DcBuild b;
  b.dc_names = va.dc_names;
  const TermIndex index = index_terms(va);
  for (const auto& [code, title] : codes) {
    if (!matched_chapter(code)) continue;
    std::vector<std::string> texts{title};
    if (const auto it = tabular.find(code); it != tabular.end())
      texts.insert(texts.end(), it->second.begin(), it->second.end());
    if (auto row = matched_row(texts, index, va)) b.direct[code] = *row;
  }
  apply_reviewed(codes, va, reviewed, b);
  // Counted only now, because the reviewed table may have turned "high" rows into "verified" ones
  // or removed them.
  for (const auto& [code, row] : b.direct) (row.confidence == "verified" ? b.verified : b.matched)++;
  add_rollups(codes, b);
  return b;
}

std::string dc_reference_json(const DcBuild& b, const SourceFile& conditions, const std::vector<SourceFile>& also,
                              const SourceFile& code_list) {
  Json source = source_json(conditions, true);
  source["also"] = Json::array();
  for (const auto& f : also) source["also"].push_back(source_json(f, true));
  std::size_t category_rows = 0;
  // Adds one for each true comparison, so this counts the three-character codes with a direct row.
  for (const auto& [code, row] : b.direct) category_rows += code.size() == 3;
  std::set<std::string> used;
  for (const auto& [code, row] : b.direct) used.insert(row.dc);
  Json counts{{"source_rows", conditions.rows},
              {"direct_usable", b.direct.size()},
              {"cdc_missing", b.reviewed_missing},
              {"direct_category_rows", category_rows},
              {"derived_categories", b.derived.size()},
              {"ambiguous_categories", b.ambiguous.size()},
              {"distinct_dcs", b.dc_names.size()},
              {"direct_verified", b.verified},
              {"direct_high", b.matched},
              {"dcs_used", used.size()}};
  // These values only describe the rule; add_rollups() has its own 60 and 3, so a change there
  // must be made here too.
  Json policy{{"floor_percent", 60},
              {"category_length", 3},
              {"vote_basis",
               "a category without a row of its own: the DC that most of its leaf codes have, votes = leaves with "
               "that DC, total = every leaf code of the category in the code list"}};
  std::string out = "{\"schema\": \"icd10-dc-reference/1\",\n ";
  out +=
      "\"generated\": \"icd_build_references from VA's condition and DC tables, the ICD-10-CM tabular list and "
      "the reviewed table\",\n ";
  out += "\"source\": " + source.dump() + ",\n ";
  out += "\"code_list\": " + source_json(code_list, false).dump() + ",\n ";
  out += "\"policy\": " + policy.dump() + ",\n ";
  out += "\"counts\": " + counts.dump() + ",\n ";
  std::vector<std::pair<std::string, Json>> direct, derived, ambiguous, names, notes;
  for (const auto& [code, row] : b.direct) direct.push_back({code, Json::array({row.dc, row.confidence})});
  for (const auto& [cat, r] : b.derived) derived.push_back({cat, Json::array({r.dc, r.votes, r.total})});
  for (const auto& [cat, r] : b.ambiguous) ambiguous.push_back({cat, Json::array({r.dc, r.votes, r.total})});
  for (const auto& [dc, name] : b.dc_names) names.push_back({dc, name});
  auto note = [&](const std::string& key, const std::string& exam, const std::string& pact) {
    if (!exam.empty() || !pact.empty()) notes.push_back({key, Json{{"exam", exam}, {"pact", pact}}});
  };
  // Merged in one map so that direct and derived keys come out in a single sorted order. No key is
  // in both, since add_rollups() passes over categories with a direct row. Ambiguous categories
  // get no notes.
  std::map<std::string, std::pair<std::string, std::string>> all_notes;
  for (const auto& [code, row] : b.direct) all_notes[code] = {row.exam, row.pact};
  for (const auto& [cat, r] : b.derived) all_notes[cat] = {r.exam, r.pact};
  for (const auto& [key, n] : all_notes) note(key, n.first, n.second);
  write_section(out, "direct", direct, false);
  write_section(out, "derived", derived, false);
  write_section(out, "ambiguous", ambiguous, false);
  write_section(out, "dc_names", names, false);
  write_section(out, "reference_only", notes, true);
  out += "}\n";
  return out;
}

// The hash covers exactly the bytes given, so they must be the ones written to the named file. An
// empty schema leaves that key out.
std::string manifest_json(const std::string& schema, const std::string& name, const std::string& bytes) {
  Json m;
  if (!schema.empty()) m["schema"] = schema;
  m["artifact"] = Json{{"name", name}, {"sha256", core::sha256_hex(bytes)}};
  return m.dump(1) + "\n";
}

}  // namespace icd::convert
