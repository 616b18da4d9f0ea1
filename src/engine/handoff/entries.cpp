/*
 * Turns the rows of a run into handoff entries and prepares them for display. For each kept row,
 * the research facts are gathered first from the reference data for its code system, and the
 * placement step then uses those facts to choose section, kind and reason. Labelling, sorting and
 * grouping by DC work on the finished entries and look nothing up again. Entries point into the
 * run's files and DC groups point into the entry list, so the run must outlive the entries, and
 * the list must outlive its groups unchanged.
 */
#include "handoff/entries.h"

#include <algorithm>
#include <set>
#include <tuple>

#include "reference/dc_reference.h"
#include "reference/gem_reference.h"
#include "reference/snomed_map.h"
#include "report/labels.h"
#include "report/potential_dc.h"
#include "text/escape.h"
#include "text/regex.h"
#include "text/unicode.h"
#include "text/utf.h"

namespace icd::handoff {
namespace {

using reference::DcState;
using reference::SnomedState;

// An empty or unknown tag ends as kClinicalEntry, so place must look at the tag itself to tell the
// two apart.
EntryKind snomed_kind(const std::string& tag) {
  if (tag == "disorder") return EntryKind::kDiagnosis;
  if (tag == "finding") return EntryKind::kFinding;
  if (tag == "procedure") return EntryKind::kProcedure;
  if (tag == "event") return EntryKind::kEvent;
  if (tag == "situation") return EntryKind::kSituation;
  return EntryKind::kClinicalEntry;
}

std::string snomed_basis_word(SnomedState state) {
  switch (state) {
    case SnomedState::kDirect: return "direct";
    case SnomedState::kMultiGroup: return "multiple groups";
    case SnomedState::kConditional: return "conditional";
    case SnomedState::kNoClassification: return "no classification";
    case SnomedState::kAbsent: return "not in this map";
    case SnomedState::kUnavailable: return "unavailable";
  }
  return {};
}

// Why a SNOMED CT concept reaches no DC, and whether the appendix says
// "none - " before it.
std::pair<std::string, bool> snomed_no_dc(SnomedState state) {
  switch (state) {
    case SnomedState::kConditional: return {"the map needs patient context, so no target was resolved", true};
    case SnomedState::kNoClassification: return {"the map cannot classify this concept with available data", true};
    case SnomedState::kAbsent: return {"this concept is not in the map", true};
    case SnomedState::kUnavailable: return {"map or reference data unavailable", false};
    default: return {"none", false};
  }
}

std::string lower(const std::string& s) { return text::lower_utf8(s); }

// A match leaves status empty. An ambiguous code takes the basis text as its status, while an
// unmapped one keeps its status but shows it nowhere.
Facts icd10_facts(const core::RunRecord& run, const core::Row& row) {
  Facts f;
  const auto a = reference::dc_for_code(run.refs.dc.get(), row.code);
  if (a.state == DcState::kMapped) {
    f.matches.push_back({a.dc, a.name, a.basis});
    f.lines.push_back(
        field_line("Potential VA DC", a.dc + " " + a.name + "  (" + a.basis + ") [research cross-reference]"));
    return f;
  }
  f.status = a.state == DcState::kAmbiguous  ? a.basis
             : a.state == DcState::kUnmapped ? HANDOFF_ORDINARY_NO_MATCH
                                             : "reference data unavailable";
  // An ordinary code without a match needs no word in the type column, nor
  // a line in the appendix.
  if (a.state == DcState::kUnmapped) return f;
  // Reached only for ambiguous or unavailable answers, which do appear in both the type column and
  // the appendix.
  f.shown_status = f.status;
  f.lines.push_back(field_line("Potential VA DC", f.status));
  return f;
}

// Unlike an ordinary ICD-10 code, an ICD-9 code without a match still gets an appendix line and a
// shown status. The bridge targets are appended to the basis, so basis "b" with targets "X" reads
// "b via ICD-10-CM X"; without targets the basis stands alone.
Facts icd9_facts(const core::RunRecord& run, const core::Row& row) {
  Facts f;
  const auto a = reference::gem_bridge(run.refs.gem.get(), run.refs.dc.get(), row.code);
  const std::string via = a.targets.empty() ? "" : " via ICD-10-CM " + reference::gem_targets_text(a.targets);
  if (a.state == DcState::kMapped) {
    f.matches.push_back({a.dc, a.name, a.basis + via});
    f.lines.push_back(
        field_line("Potential VA DC", a.dc + " " + a.name + "  (" + a.basis + via + ") [research cross-reference]"));
  } else if (a.state == DcState::kUnavailable) {
    f.status = "bridge/reference data unavailable";
    f.lines.push_back(field_line("Potential VA DC", f.status));
  } else {
    f.status = a.basis + via;
    f.lines.push_back(field_line("Potential VA DC", "none - " + f.status));
  }
  // Still empty after a match, so kind_text then gives plain "ICD-9-CM".
  f.shown_status = f.status;
  return f;
}

// The targets a SNOMED CT concept's map gives, as the appendix shows them.
std::string snomed_targets_shown(const reference::SnomedAnswer& a) {
  std::string targets;
  for (const auto& fi : a.findings) targets += (targets.empty() ? "" : ", ") + fi.target;
  switch (a.state) {
    case SnomedState::kDirect:
    case SnomedState::kMultiGroup: return targets.empty() ? "none" : targets;
    case SnomedState::kConditional: return targets.empty() ? "none" : targets + " (candidates, not resolved)";
    case SnomedState::kUnavailable: return "not available";
    default: return "none";
  }
}

// Collects the DC answer of each map target, but attaches matches, status and the DC line only
// when the concept counts as a diagnosis. Other concepts keep just the type, target and map basis
// lines.
Facts snomed_facts(const core::RunRecord& run, const core::Row& row) {
  Facts f;
  if (!run.refs.snomed && run.refs.snomed_not_added) return f;  // said once, not on every row
  const auto* s = run.refs.snomed.get();
  const auto a = reference::snomed_map(s, run.refs.dc.get(), row.code);
  std::vector<std::string> answers;
  std::vector<Match> matches;
  bool unavailable = false;
  for (const auto& fi : a.findings) {
    // A target with no DC lookup adds no answer here, yet snomed_targets_shown still lists it.
    if (!fi.dc_state) continue;
    switch (*fi.dc_state) {
      case DcState::kMapped:
        matches.push_back({fi.dc, fi.name, fi.basis + " via ICD-10-CM " + fi.target});
        answers.push_back(fi.target + " -> " + fi.dc + " " + fi.name + " (" + fi.basis + ")");
        break;
      case DcState::kAmbiguous: answers.push_back(fi.target + " -> " + fi.basis); break;
      case DcState::kUnmapped: answers.push_back(fi.target + " -> no mapping in the local reference"); break;
      case DcState::kUnavailable: unavailable = true; break;
    }
  }
  // Two wordings of one result: dc_text is for the appendix and may begin with "none - ", shown is
  // for the type column and leaves that prefix out.
  std::string dc_text, shown;
  if (!answers.empty()) {
    for (std::size_t i = 0; i < answers.size(); ++i) dc_text += (i ? "; " : "") + answers[i];
    dc_text += "  [research cross-reference]";
    // Answers take precedence over the unavailable flag, which counts only when no target gave an
    // answer.
    shown = dc_text;
  } else if (unavailable) {
    shown = dc_text = "reference data unavailable";
  } else {
    const auto [why, none] = snomed_no_dc(a.state);
    shown = why;
    dc_text = none ? "none - " + why : why;
  }
  f.lines.push_back(field_line("SNOMED concept type", reference::snomed_type_name(s, row.code)));
  f.lines.push_back(field_line("Potential ICD-10-CM", snomed_targets_shown(a)));
  f.lines.push_back(field_line("Map basis", snomed_basis_word(a.state)));
  if (reference::snomed_is_diagnosis(s, row.code)) {
    f.lines.push_back(field_line("Potential VA DC", dc_text));
    f.matches = std::move(matches);
    // Tests f.matches, not the moved-from local. Status stays empty once there is a match: with
    // one mapped and one ambiguous target, the DC line names both but no status is set.
    if (f.matches.empty()) {
      f.status = dc_text;
      f.shown_status = shown;
    }
  }
  return f;
}

Facts research_facts(const core::RunRecord& run, const core::Row& row) {
  if (row.sys == core::System::kIcd10) return icd10_facts(run, row);
  if (core::is_icd9(row.sys)) return icd9_facts(run, row);
  if (row.sys == core::System::kSnomedCt) return snomed_facts(run, row);
  return {};
}

// The research facts with VA's exam form and PACT Act flag of the potential
// DC, when the reference gives them (reference only).
Facts dc_facts(const core::RunRecord& run, const core::Row& row) {
  Facts f = research_facts(run, row);
  // Without a match there is no potential DC to describe, so the second lookup is skipped.
  if (f.matches.empty()) return f;
  const report::PotentialDc p = report::potential_dc(run.refs, row);
  if (!p.exam.empty()) f.lines.push_back(field_line("Exam form (reference only)", p.exam));
  if (!p.pact.empty()) f.lines.push_back(field_line("PACT Act presumptive (reference only)", p.pact));
  return f;
}

struct Placement {
  Section section;
  EntryKind kind;
  Reason reason;
};

// Picks section, kind and reason; the tests run from most specific to least. An ICD-10 Z code goes
// to kAdmin even when it has a match, while an R code changes only its kind and is still sectioned
// by whether it matched.
Placement place(const core::RunRecord& run, const core::Row& row, const Facts& facts) {
  const bool icd10 = row.sys == core::System::kIcd10;
  const Section has = facts.matches.empty() ? Section::kOther : Section::kMatch;
  // Accepts either case of the letter by adding 32, the ASCII distance from upper to lower: 'Z' is
  // 90 and 'z' is 122. The argument must therefore be an upper-case ASCII letter.
  auto first_is = [&](char c) { return !row.code.empty() && (row.code[0] == c || row.code[0] == c + 32); };
  if (icd10 && first_is('Z')) return {Section::kAdmin, EntryKind::kStatus, Reason::kNone};
  if (icd10 && first_is('R')) return {has, EntryKind::kFindingSymptom, Reason::kNone};
  if (row.sys == core::System::kNamed) {
    if (looks_like_an_order(row.desc)) return {Section::kVerify, EntryKind::kTestOrder, Reason::kOrder};
    return {Section::kVerify, EntryKind::kClinicalEntry, Reason::kUntyped};
  }
  if (row.sys == core::System::kSnomedCt) {
    const std::string tag = reference::snomed_type(run.refs.snomed.get(), row.code);
    const EntryKind kind = snomed_kind(tag);
    // Must come before the next test, since an empty tag is neither disorder nor finding and would
    // otherwise land in kProcedure.
    if (tag.empty())
      return {Section::kVerify, kind,
              !run.refs.snomed && run.refs.snomed_not_added ? Reason::kSnomedNotAdded : Reason::kSnomedUntyped};
    // Events, situations and tags unknown to snomed_kind share this section with procedures.
    if (tag != "disorder" && tag != "finding") return {Section::kProcedure, kind, Reason::kNone};
    return {has, kind, Reason::kNone};
  }
  return {has, EntryKind::kDiagnosis, Reason::kNone};
}

// Builds one entry from a row. Facts must be filled before place is called, because the section
// depends on whether there are matches.
Entry make_entry(const core::RunRecord& run, std::size_t fi, const core::Row& row, Wording wording) {
  const auto words = [wording](const std::string& s) { return wording == Wording::kRaw ? s : text::escaped(s); };
  const core::FileEntry& file = run.files[fi];
  Entry e;
  e.alias = "F" + std::to_string(fi + 1);
  e.file = &file;
  e.file_index = fi;
  e.loc = row.loc;
  // A non-empty page stamp replaces the file's default as a whole, not field by field: if the page
  // stamp has no reviewer, the reviewer stays empty even when the default names one.
  const core::PageStamp* stamp = &file.default_stamp;
  if (row.loc.kind == core::LocKind::kPage)
    if (const auto it = file.pages.find(row.loc.n); it != file.pages.end() && !it->second.empty()) stamp = &it->second;
  // Escaped before the table is laid out, so its columns stay aligned.
  e.docpage = words(stamp->docpage.value_or(""));
  e.printed_page = words(stamp->printed_page.value_or(""));
  e.reviewer = words(stamp->reviewer.value_or(""));
  e.reviewed = words(stamp->reviewed.value_or(""));
  e.code = report::code_cell(row);
  e.sys = row.sys;
  e.date = row.date;
  e.ocr = row.ocr;
  e.desc = words(text::trim_utf8(row.desc));
  // The row's own count is used only in a unique run; otherwise each entry stands for one
  // occurrence.
  e.repeat = run.unique ? row.repeat : 1;
  e.facts = dc_facts(run, row);
  const Placement p = place(run, row, e.facts);
  e.section = p.section;
  e.kind = p.kind;
  e.reason = p.reason;
  e.source = e.alias + " " + report::location_label(row.loc);
  if (!e.docpage.empty() && file.grain == core::Grain::kPage) e.source += "/d" + e.printed_page;
  return e;
}

}  // namespace

std::string kind_label(EntryKind kind) {
  switch (kind) {
    case EntryKind::kDiagnosis: return "Diagnosis";
    case EntryKind::kFindingSymptom: return "Finding/symptom";
    case EntryKind::kFinding: return "Finding";
    case EntryKind::kProcedure: return "Procedure";
    case EntryKind::kEvent: return "Event";
    case EntryKind::kSituation: return "Situation";
    case EntryKind::kStatus: return "Status/encounter";
    case EntryKind::kTestOrder: return "Test order";
    case EntryKind::kClinicalEntry: return "Clinical entry";
  }
  return {};
}

// kSnomedNotAdded gives empty text just as kNone does, which lets kind_text go on to the ordinary
// SNOMED label.
std::string reason_text(Reason reason) {
  switch (reason) {
    case Reason::kNone: return {};
    case Reason::kOrder: return "appears to be an ordered laboratory test";
    case Reason::kUntyped: return "type not established from the record";
    case Reason::kSnomedUntyped: return "the licensed release does not type this concept";
    case Reason::kSnomedNotAdded: return {};
  }
  return {};
}

std::string field_line(const std::string& label, const std::string& value) {
  return text::pad(label, HANDOFF_FIELD_WIDTH) + " : " + value;
}

// Needs both five digits in parentheses anywhere and an order word as the last word. "Panel
// (12345) ordered" and "Panel ordered (12345)" both pass; "Order for panel (12345)" fails because
// its last word is "panel".
bool looks_like_an_order(const std::string& wording) {
  static const text::Regex five(R"(\(\d{5}\))");
  const std::u32string w(text::trim(text::decode_lenient_keep_bom(wording)));
  if (!five.contains(w)) return false;
  std::u32string l = text::lower(w);
  // Blanks everything but a to z and spaces, so digits and punctuation after the last word vanish
  // in the trim. The trimmed view refers to this string, which must not change afterwards.
  for (char32_t& c : l)
    if (!(c >= 'a' && c <= 'z') && c != ' ') c = ' ';
  const std::u32string_view t = text::trim_right(l);
  // Wording that is only a code, such as "(12345)", has no letters left.
  if (t.empty()) return false;
  const std::size_t sp = t.rfind(U' ');
  const std::string last = text::encode(sp == std::u32string_view::npos ? t : t.substr(sp + 1));
  for (const char* w2 : {"ordered", "order", "collected", "resulted", "pending", "specimen"})
    if (last == w2) return true;
  return false;
}

// Entries come out in file order, then row order. The consolidated list filters ICD-10 rows only;
// rows of other systems are all kept.
std::vector<Entry> handoff_entries(const core::RunRecord& run, Wording wording) {
  const std::set<std::string> kept(run.tallies.consolidated.begin(), run.tallies.consolidated.end());
  std::vector<Entry> out;
  for (std::size_t fi = 0; fi < run.files.size(); ++fi) {
    const core::FileEntry& file = run.files[fi];
    // Skipped files still use up their index, so if the first file failed, the second is still
    // "F2".
    if (file.error) continue;
    for (const core::Row& row : file.rows) {
      if (row.sys == core::System::kIcd10 && !kept.count(row.code)) continue;
      out.push_back(make_entry(run, fi, row, wording));
    }
  }
  return out;
}

// The first rule that applies decides the text. Named rows end at the reason, since place gives
// them kOrder or kUntyped and both have wording.
std::string kind_text(const Entry& e) {
  if (const std::string r = reason_text(e.reason); !r.empty()) return r;
  const std::string& status = e.facts.shown_status;
  if (e.sys == core::System::kSnomedCt) {
    std::string k = "SNOMED " + lower(kind_label(e.kind));
    if (!status.empty()) k += ", " + status;
    return k;
  }
  if (core::is_icd9(e.sys)) return status.empty() ? "ICD-9-CM" : "ICD-9-CM, " + status;
  // Tested before the status, so a Z code with an ambiguous or unavailable lookup still reads as a
  // status or encounter code.
  if (e.section == Section::kAdmin) return "ICD-10 status or encounter code";
  if (!status.empty()) return status;
  return "ICD-10 " + lower(kind_label(e.kind));
}

// Returns a sorted copy, ordered by description without regard to case, then code, then source.
// Source compares as text, so "F10 p1" comes before "F2 p1".
std::vector<Entry> sorted(const std::vector<Entry>& entries) {
  std::vector<Entry> out = entries;
  std::stable_sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) {
    return std::make_tuple(lower(a.desc), a.code, a.source) < std::make_tuple(lower(b.desc), b.code, b.source);
  });
  return out;
}

// Groups appear in the order their DC is first met, and both number and name must agree to share a
// group. An entry with two matches to the same DC is listed twice, once per basis.
std::vector<DcGroup> dc_groups(const std::vector<Entry>& entries) {
  std::vector<DcGroup> groups;
  for (const Entry& e : entries)
    for (const auto& m : e.facts.matches) {
      auto it = std::find_if(groups.begin(), groups.end(),
                             [&](const DcGroup& g) { return g.dc == m.dc && g.name == m.name; });
      if (it == groups.end()) {
        groups.push_back({m.dc, m.name, {}});
        // push_back may move the groups, so the iterator is taken afresh.
        it = groups.end() - 1;
      }
      // Stores the address of the caller's element, so do not pass a temporary list.
      it->members.push_back({&e, m.basis});
    }
  return groups;
}

}  // namespace icd::handoff
