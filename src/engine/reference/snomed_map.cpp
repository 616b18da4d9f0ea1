/*
 * Works out what a SNOMED CT code is, which state its map rows put it in, and which ICD-10-CM
 * targets follow. snomed_map fetches the rows and has snomed_state judge them as a set; for a
 * resolved state it asks dc_for_code about each target, and otherwise it gives the condition found
 * in the advice text. The type name and row tag rest on snomed_type, which reads the type index
 * and not the map. A null SNOMED reference is accepted throughout.
 */
#include "reference/snomed_map.h"

#include <map>
#include <set>

#include "text/regex.h"
#include "text/unicode.h"
#include "text/utf.h"

namespace icd::reference {
namespace {

// Null, a malformed code and an unknown concept all give an empty span, so snomed_map tests for
// null first to tell them apart. The span views the reference's own rows.
std::span<const SnomedRow> rows_for(const SnomedReference* s, const std::string& code) {
  if (!s) return {};
  const std::string c = text::trim_utf8(code);
  uint64_t id;
  if (!snomed_key(c, id)) return {};
  return s->rows_of(id);
}

std::string trim_ascii(std::string_view s) { return text::trim_utf8(s); }

}  // namespace

// Takes the text of the parenthesised group that ends the name: "Asthma (disorder)" gives
// "disorder". The scan runs backwards and counts depth until it meets the partner of the final
// parenthesis.
std::string semantic_tag(const std::string& fsn) {
  const std::u32string t(text::trim_right(text::decode_lenient_keep_bom(fsn)));
  if (t.empty() || t.back() != U')') return {};
  int depth = 0;
  for (std::size_t i = t.size(); i-- > 0;) {
    if (t[i] == U')')
      ++depth;
    else if (t[i] == U'(') {
      --depth;
      if (depth == 0) {
        const std::u32string_view inner = text::trim(std::u32string_view(t).substr(i + 1, t.size() - 2 - i));
        // A group with parentheses inside it is not a tag: "X (a (b))" gives the inner text "a
        // (b)" and so an empty result.
        if (inner.find_first_of(U"()") != std::u32string_view::npos) return {};
        return text::encode(inner);
      }
    }
  }
  return {};
}

std::string snomed_type(const SnomedReference* s, const std::string& code) {
  if (!s) return {};
  uint64_t id;
  if (!snomed_key(text::trim_utf8(code), id)) return {};
  // A concept without an entry and one with an empty tag both come out as an empty string.
  const std::string_view* tag = s->tag_of(id);
  return tag ? std::string(*tag) : std::string();
}

bool snomed_is_diagnosis(const SnomedReference* s, const std::string& code) {
  return snomed_type(s, code) == SNOMED_DIAGNOSIS_TAG;
}

std::string snomed_type_name(const SnomedReference* s, const std::string& code) {
  const std::string tag = snomed_type(s, code);
  if (tag.empty()) return SNOMED_TYPE_UNAVAILABLE;
  if (tag == "disorder") return "diagnosis";
  if (tag == "finding" || tag == "procedure" || tag == "event" || tag == "situation") return tag;
  return "clinical concept: " + tag;
}

std::string snomed_row_tag(const SnomedReference* s, const std::string& code) {
  const std::string tag = snomed_type(s, code);
  return tag.empty() ? "SNOMED CT" : "SNOMED CT " + tag;
}

// The order of the tests matters: rules are judged before blanks, so a lone blank row is
// kNoClassification only when its rule is TRUE. An empty span would also end there, which is why
// snomed_map deals with it before calling.
SnomedState snomed_state(std::span<const SnomedRow> rows) {
  std::map<int64_t, int> per_group;
  for (const auto& r : rows) ++per_group[r.group];
  // Rows in the same group are alternatives, so choosing among them takes a condition.
  for (const auto& [g, n] : per_group)
    if (n > 1) return SnomedState::kConditional;
  for (const auto& r : rows)
    if (r.rule != "TRUE") return SnomedState::kConditional;
  for (const auto& r : rows)
    if (!r.target.empty() && r.target.back() == '?') return SnomedState::kConditional;
  bool all_empty = true, any_empty = false;
  for (const auto& r : rows) {
    all_empty &= r.target.empty();
    any_empty |= r.target.empty();
  }
  if (all_empty) return SnomedState::kNoClassification;
  if (any_empty) return SnomedState::kConditional;
  return per_group.size() == 1 ? SnomedState::kDirect : SnomedState::kMultiGroup;
}

std::string snomed_basis(SnomedState state) {
  switch (state) {
    case SnomedState::kDirect: return "direct, unconditional";
    case SnomedState::kMultiGroup: return "multiple unconditional map groups";
    case SnomedState::kConditional: return "conditional map, review required";
    case SnomedState::kNoClassification: return "no ICD-10-CM classification from this map";
    case SnomedState::kAbsent: return "not in this SNOMED CT to ICD-10-CM map";
    case SnomedState::kUnavailable: return "map data unavailable";
  }
  return {};
}

// Splits at bars, trims the pieces and drops empty ones. "ALWAYS I10 | NOTE" gives the rule
// "ALWAYS I10" and the flag "NOTE"; without a leading ALWAYS or IF, every piece is a flag.
AdviceParts snomed_advice_parts(std::string_view advice) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start <= advice.size()) {
    const std::size_t bar = advice.find('|', start);
    const std::string piece =
        trim_ascii(advice.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
    if (!piece.empty()) pieces.push_back(piece);
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  AdviceParts out;
  if (pieces.empty()) return out;
  if (pieces[0].rfind("ALWAYS ", 0) == 0 || pieces[0].rfind("IF ", 0) == 0) {
    out.rule = pieces[0];
    out.flags.assign(pieces.begin() + 1, pieces.end());
  } else {
    out.flags = pieces;
  }
  return out;
}

std::string snomed_condition(std::string_view rule, std::string_view advice) {
  if (rule == "OTHERWISE TRUE") return "otherwise";
  const std::string seg = snomed_advice_parts(advice).rule;
  if (seg.rfind("IF ", 0) != 0) return {};
  // Drops the closing choice so that the condition remains: "IF AGE OVER 5 CHOOSE J45" becomes "IF
  // AGE OVER 5". The match positions count code points, so the erase works on the decoded text.
  static const text::Regex choose(R"(\s*CHOOSE\s+\S+\s*$)");
  std::u32string s = text::decode_lenient_keep_bom(seg);
  text::Match m;
  if (choose.search(s, m)) s.erase(m.begin(), m.end() - m.begin());
  return text::encode(s);
}

SnomedAnswer snomed_map(const SnomedReference* s, const DcReference* dc, const std::string& code) {
  SnomedAnswer a;
  if (!s) {
    a.state = SnomedState::kUnavailable;
    return a;
  }
  const std::span<const SnomedRow> rows = rows_for(s, code);
  if (rows.empty()) {
    a.state = SnomedState::kAbsent;
    return a;
  }
  a.state = snomed_state(rows);
  // Several rows often repeat a flag; it is kept once, in order of first appearance.
  std::set<std::string> seen;
  for (const auto& r : rows)
    for (auto& f : snomed_advice_parts(r.advice).flags)
      if (seen.insert(f).second) a.flags.push_back(f);
  for (const auto& r : rows) {
    // A resolved state has no blank targets, so rows are skipped only in the other states.
    if (r.target.empty()) continue;
    SnomedFinding f;
    f.target = std::string(r.target);
    // An unresolved target leaves dc_state unset, which differs from a lookup that ran and found
    // nothing. With a null dc the lookup still runs and gives kUnavailable.
    if (resolved(a.state)) {
      const DcAnswer d = dc_for_code(dc, f.target);
      f.dc_state = d.state;
      f.dc = d.dc;
      f.name = d.name;
      f.basis = d.basis;
    } else {
      f.condition = snomed_condition(r.rule, r.advice);
    }
    a.findings.push_back(std::move(f));
  }
  return a;
}

}  // namespace icd::reference
