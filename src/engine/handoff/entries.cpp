#include "handoff/entries.h"

#include <algorithm>
#include <set>

#include "reference/dc_reference.h"
#include "reference/gem_reference.h"
#include "reference/snomed_map.h"
#include "report/dc_section.h"
#include "run/report_layout.h"
#include "text/regex.h"
#include "text/unicode.h"
#include "text/utf.h"

namespace icd::handoff {
namespace {

using RegexMatch = text::Match;
using text::Regex;

std::string snomed_label(const std::string& tag) {
  if (tag == "disorder") return "Diagnosis";
  if (tag == "finding") return "Finding";
  if (tag == "procedure") return "Procedure";
  if (tag == "event") return "Event";
  if (tag == "situation") return "Situation";
  return "Clinical entry";
}

std::string snomed_basis_word(const std::string& state) {
  if (state == "direct") return "direct";
  if (state == "multi_group") return "multiple groups";
  if (state == "conditional") return "conditional";
  if (state == "no_classification") return "no classification";
  if (state == "absent") return "not in this map";
  if (state == "unavailable") return "unavailable";
  return "";
}

std::string snomed_no_dc(const std::string& state) {
  if (state == "conditional") return "none - the map needs patient context, so no target was resolved";
  if (state == "no_classification") return "none - the map cannot classify this concept with available data";
  if (state == "absent") return "none - this concept is not in the map";
  if (state == "unavailable") return "map or reference data unavailable";
  return "none";
}

bool starts_with(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

std::string lower(const std::string& s) { return text::lower_utf8(s); }

}  // namespace

std::string field_line(const std::string& label, const std::string& value) {
  return pad(label, HANDOFF_FIELD_WIDTH) + " : " + value;
}

std::pair<std::string, std::string> split_repeat(const std::string& desc, bool unique) {
  static const Regex marker(R"(\s*\(x(\d+)\)\s*$)");
  const std::u32string d = text::decode_lenient_keep_bom(desc);
  RegexMatch m;
  if (unique && marker.search(d, m))
    return {text::encode(text::trim(std::u32string_view(d).substr(0, m.begin()))), "x" + text::encode(m.group(d, 1))};
  return {text::encode(text::trim(d)), ""};
}

bool looks_like_an_order(const std::string& wording) {
  static const Regex five(R"(\(\d{5}\))");
  const std::u32string w(text::trim(text::decode_lenient_keep_bom(wording)));
  if (!five.contains(w)) return false;
  std::u32string l = text::lower(w);
  for (char32_t& c : l)
    if (!(c >= 'a' && c <= 'z') && c != ' ') c = ' ';
  const std::u32string_view t = text::trim_right(l);
  if (t.empty()) return false;
  const std::size_t sp = t.rfind(U' ');
  const std::string last = text::encode(sp == std::u32string_view::npos ? t : t.substr(sp + 1));
  for (const char* w2 : {"ordered", "order", "collected", "resulted", "pending", "specimen"})
    if (last == w2) return true;
  return false;
}

Facts dc_facts(const RunRecord& run, const Row& row) {
  Facts f;
  const auto* ref = run.ref.get();
  if (row.sys == "icd10") {
    const auto a = reference::dc_for_code(ref, row.code);
    if (a.state == "mapped") {
      f.matches.push_back({a.dc, a.name, a.basis});
      f.lines.push_back(field_line("Potential VA DC", a.dc + " " + a.name + "  (" + a.basis + ") [research cross-reference]"));
    } else {
      f.status = a.state == "ambiguous" ? a.basis : a.state == "unmapped" ? HANDOFF_ORDINARY_NO_MATCH : "reference data unavailable";
      f.lines.push_back(field_line("Potential VA DC", f.status));
    }
  } else if (starts_with(row.csys, "ICD-9")) {
    const auto a = reference::gem_bridge(run.gem.get(), ref, row.code);
    const std::string via = a.targets.empty() ? "" : " via ICD-10-CM " + reference::gem_targets_text(a.targets);
    if (a.state == "mapped") {
      f.matches.push_back({a.dc, a.name, a.basis + via});
      f.lines.push_back(field_line("Potential VA DC", a.dc + " " + a.name + "  (" + a.basis + via + ") [research cross-reference]"));
    } else if (a.state == "unavailable") {
      f.status = "bridge/reference data unavailable";
      f.lines.push_back(field_line("Potential VA DC", f.status));
    } else {
      f.status = a.basis + via;
      f.lines.push_back(field_line("Potential VA DC", "none - " + f.status));
    }
  } else if (starts_with(row.csys, "SNOMED")) {
    const auto* s = run.snomed.get();
    const auto a = reference::snomed_map(s, ref, row.code);
    const std::string type_name = reference::snomed_type_name(s, row.code);
    std::string targets;
    for (const auto& fi : a.findings) targets += (targets.empty() ? "" : ", ") + fi.target;
    std::string shown;
    if (a.state == "direct" || a.state == "multi_group") shown = targets.empty() ? "none" : targets;
    else if (a.state == "conditional") shown = targets.empty() ? "none" : targets + " (candidates, not resolved)";
    else if (a.state == "unavailable") shown = "not available";
    else shown = "none";
    std::vector<std::string> answers;
    std::vector<Match> matches;
    bool unavailable = false;
    for (const auto& fi : a.findings) {
      if (fi.dc_state == "mapped") {
        matches.push_back({fi.dc, fi.name, fi.basis + " via ICD-10-CM " + fi.target});
        answers.push_back(fi.target + " -> " + fi.dc + " " + fi.name + " (" + fi.basis + ")");
      } else if (fi.dc_state == "ambiguous") {
        answers.push_back(fi.target + " -> " + fi.basis);
      } else if (fi.dc_state == "unmapped") {
        answers.push_back(fi.target + " -> no mapping in the local reference");
      } else if (fi.dc_state == "unavailable") {
        unavailable = true;
      }
    }
    std::string dc_text;
    if (!answers.empty()) {
      for (std::size_t i = 0; i < answers.size(); ++i) dc_text += (i ? "; " : "") + answers[i];
      dc_text += "  [research cross-reference]";
    } else if (unavailable) {
      dc_text = "reference data unavailable";
    } else {
      dc_text = snomed_no_dc(a.state);
    }
    f.lines.push_back(field_line("SNOMED concept type", type_name));
    f.lines.push_back(field_line("Potential ICD-10-CM", shown));
    f.lines.push_back(field_line("Map basis", snomed_basis_word(a.state)));
    if (reference::snomed_is_diagnosis(s, row.code)) {
      f.lines.push_back(field_line("Potential VA DC", dc_text));
      f.matches = std::move(matches);
      if (f.matches.empty()) f.status = dc_text;
    }
  }
  return f;
}

std::tuple<std::string, std::string, std::string> place(const RunRecord& run, const Row& row, const Facts& facts,
                                                        const std::string& wording) {
  const bool icd10 = row.sys == "icd10";
  const std::string has = facts.matches.empty() ? "other" : "match";
  auto first_is = [&](char c) { return !row.code.empty() && (row.code[0] == c || row.code[0] == c + 32); };
  if (icd10 && first_is('Z')) return {"admin", "Status/encounter", ""};
  if (icd10 && first_is('R')) return {has, "Finding/symptom", ""};
  if (row.code == "-" || (!icd10 && row.csys.empty())) {
    if (looks_like_an_order(wording)) return {"verify", "Test order", HANDOFF_ORDER_REASON};
    return {"verify", "Clinical entry", HANDOFF_UNTYPED_REASON};
  }
  if (starts_with(row.csys, "SNOMED")) {
    const std::string tag = reference::snomed_type(run.snomed.get(), row.code);
    const std::string label = snomed_label(tag);
    if (tag.empty()) return {"verify", label, HANDOFF_SNOMED_UNTYPED_REASON};
    if (tag != "disorder" && tag != "finding") return {"procedure", label, ""};
    return {has, label, ""};
  }
  return {has, "Diagnosis", ""};
}

std::vector<Entry> handoff_entries(const RunRecord& run) {
  std::vector<std::string> icd10;
  for (const auto& f : run.files)
    for (const auto& r : f.rows)
      if (r.sys == "icd10") icd10.push_back(r.code);
  const auto kept_list = report::consolidate_codes(icd10);
  const std::set<std::string> kept(kept_list.begin(), kept_list.end());
  static const Regex tag(R"(\s*\[[^\]]+\]\s*$)");

  std::vector<Entry> out;
  for (std::size_t fi = 0; fi < run.files.size(); ++fi) {
    const FileEntry& file = run.files[fi];
    if (file.error || file.rows.empty()) continue;
    for (const Row& row : file.rows) {
      if (row.sys == "icd10" && !kept.count(row.code)) continue;
      Entry e;
      e.alias = "F" + std::to_string(fi + 1);
      e.file = &file;
      e.file_index = fi;
      e.loc = row.loc;
      const auto it = file.pages.find(row.loc);
      const PageStamp& stamp = it != file.pages.end() && !it->second.empty() ? it->second : file.default_stamp;
      e.docpage = stamp.docpage.value_or("");
      e.reviewer = stamp.reviewer.value_or("");
      e.reviewed = stamp.reviewed.value_or("");
      e.code = row.code;
      e.sys = row.sys.value_or("");
      e.csys = row.csys;
      e.date = row.date;
      e.ocr = row.ocr;
      e.row = &row;
      e.facts = dc_facts(run, row);
      auto [wording, repeat] = split_repeat(row.desc, run.unique);
      std::tie(e.section, e.label, e.reason) = place(run, row, e.facts, wording);
      if (!row.csys.empty()) {
        std::u32string w = text::decode_lenient_keep_bom(wording);
        RegexMatch m;
        if (tag.search(w, m)) w.erase(m.begin());
        wording = text::encode(w);
      }
      e.desc = wording;
      e.repeat = repeat;
      e.source = e.alias + " " + row.loc;
      if (!e.docpage.empty() && file.grain == "page") e.source += "/d" + e.docpage.substr(0, e.docpage.find(" of "));
      out.push_back(std::move(e));
    }
  }
  return out;
}

std::string kind(const Entry& e) {
  if (!e.reason.empty()) return e.reason;
  std::string status = e.facts.status == HANDOFF_ORDINARY_NO_MATCH ? "" : e.facts.status;
  if (starts_with(e.csys, "SNOMED")) {
    std::string k = "SNOMED " + lower(e.label);
    std::string s = starts_with(status, "none - ") ? status.substr(7) : status;
    if (!s.empty()) k += ", " + s;
    return k;
  }
  if (starts_with(e.csys, "ICD-9")) return status.empty() ? "ICD-9-CM" : "ICD-9-CM, " + status;
  if (e.section == "admin") return "ICD-10 status or encounter code";
  if (!status.empty()) return status;
  return "ICD-10 " + lower(e.label);
}

std::vector<Entry> sorted(const std::vector<Entry>& entries) {
  std::vector<Entry> out = entries;
  std::stable_sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) {
    return std::make_tuple(lower(a.desc), a.code, a.source) < std::make_tuple(lower(b.desc), b.code, b.source);
  });
  return out;
}

std::vector<DcGroup> dc_groups(const std::vector<Entry>& entries) {
  std::vector<DcGroup> groups;
  for (const Entry& e : entries)
    for (const auto& m : e.facts.matches) {
      auto it = std::find_if(groups.begin(), groups.end(), [&](const DcGroup& g) { return g.dc == m.dc && g.name == m.name; });
      if (it == groups.end()) {
        groups.push_back({m.dc, m.name, {}});
        it = groups.end() - 1;
      }
      it->members.push_back({&e, m.basis});
    }
  return groups;
}

}  // namespace icd::handoff
