/*
 * Turns a run into one JSON document: a header, a list of source files and a list of entries.
 * extractor_export_json takes the handoff entries in raw wording, builds an object from each with
 * entry_json, and describes the run's files with sources_of. The two lists are tied together by
 * position alone: an entry's source_id and a source's id are both made from the file's index in
 * run.files. Long text fields are cut to a limit on the way.
 */
#include "export/export.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>

#include "core/constants.h"
#include "core/system.h"
#include "handoff/entries.h"
#include "run/own_output.h"
#include "text/escape.h"
#include "text/unicode.h"
#include "text/utf.h"

namespace icd::exporter {
namespace {

using Json = nlohmann::ordered_json;

// The limit counts decoded characters, not bytes, so a cut cannot fall inside a multi-byte
// character. Text within the limit is returned as it came, without being encoded again.
std::string cut(const std::string& s, std::size_t n) {
  const std::u32string u = text::decode_lenient_keep_bom(s);
  return u.size() <= n ? s : text::encode(std::u32string_view(u).substr(0, n));
}

Json str_or_null(const std::string& s, std::size_t n) { return s.empty() ? Json(nullptr) : Json(cut(s, n)); }

std::string export_kind(const handoff::Entry& e) {
  using handoff::EntryKind;
  using handoff::Reason;
  // The reason outranks the kind: an entry of kind kDiagnosis with reason kOrder is exported as
  // test_order.
  if (e.reason == Reason::kOrder) return "test_order";
  if (e.reason == Reason::kUntyped || e.reason == Reason::kSnomedUntyped || e.reason == Reason::kSnomedNotAdded)
    return "unsure";
  switch (e.kind) {
    case EntryKind::kDiagnosis: return "diagnosis";
    case EntryKind::kFindingSymptom:
    case EntryKind::kFinding: return "finding";
    case EntryKind::kProcedure: return "procedure";
    case EntryKind::kEvent: return "event";
    case EntryKind::kSituation: return "situation";
    case EntryKind::kStatus: return "status";
    case EntryKind::kTestOrder: return "test_order";
    case EntryKind::kClinicalEntry: return "unsure";
  }
  return "unsure";
}

// At most one of extracted_page and line holds a number, since a location has one kind. The other
// is written as null, so the keys are there for every entry.
Json locator(const handoff::Entry& e) {
  Json l;
  l["extracted_page"] = e.loc.kind == core::LocKind::kPage ? Json(e.loc.n) : Json(nullptr);
  l["printed_page"] = str_or_null(text::trim_utf8(e.printed_page), 20);
  l["line"] = e.loc.kind == core::LocKind::kLine ? Json(e.loc.n) : Json(nullptr);
  return l;
}

std::string system_name(core::System sys) {
  if (sys == core::System::kIcd10) return "ICD-10-CM";
  if (core::is_icd9(sys)) return "ICD-9-CM";
  if (sys == core::System::kSnomedCt) return "SNOMED-CT";
  return "other";
}

std::string base(const std::string& path) {
  const std::string b = core::sys::file_name(path);
  return b.empty() ? path : b;
}

Json sources_of(const core::RunRecord& run) {
  std::map<std::string, int> names;
  // All names are counted before the first source is built, so the first of two files with the
  // same name gets the warning as well. Keys are in lower case: a/Scan.pdf and b/scan.pdf give one
  // key with a count of 2.
  for (const auto& f : run.files) ++names[text::lower_utf8(base(f.path))];
  Json sources = Json::array();
  for (std::size_t i = 0; i < run.files.size(); ++i) {
    const core::FileEntry& f = run.files[i];
    Json s;
    s["id"] = "s" + std::to_string(i + 1);
    s["alias"] = "F" + std::to_string(i + 1);
    s["display_name"] = cut(base(f.path), 200);
    // A read error is tested first, so an unreadable file is located as a whole whatever its
    // grain.
    s["locator_type"] = f.error ? "file" : f.grain == core::Grain::kPage ? "page" : "line";
    Json warnings = Json::array();
    if (f.error) warnings.push_back("could_not_read");
    if (names[text::lower_utf8(base(f.path))] > 1) warnings.push_back("name_collision");
    if (run::is_own_report(f.path)) warnings.push_back("generated_report");
    s["warnings"] = warnings;
    sources.push_back(s);
  }
  return sources;
}

Json entry_json(const handoff::Entry& e, std::size_t i) {
  Json j;
  j["id"] = "e" + std::to_string(i + 1);
  // file_index counts from 0 and the ids from 1, as in sources_of: index 0 gives s1.
  j["source_id"] = "s" + std::to_string(e.file_index + 1);
  j["locator"] = locator(e);
  j["code_system"] = system_name(e.sys);
  j["code_system_label"] = nullptr;
  j["code_raw"] = e.sys == core::System::kNamed ? Json(nullptr) : Json(cut(e.code, 40));
  j["wording"] = cut(e.desc, 500);
  const std::string k = export_kind(e);
  j["entry_kind"] = k;
  j["entry_kind_label"] = cut(handoff::kind_label(e.kind), 40);
  j["date"] = Json{{"text", str_or_null(e.date, 40)}, {"approximate", !e.date.empty()}};
  j["occurrence_count"] = std::max(1, e.repeat);
  j["ocr"] = e.ocr;
  if (!e.reviewer.empty() || !e.reviewed.empty())
    j["provider_context"] = Json{
        {"name", str_or_null(e.reviewer, 200)}, {"role", "reviewer"}, {"reviewed_at", str_or_null(e.reviewed, 40)}};
  else
    j["provider_context"] = nullptr;
  Json flags = Json::array({"source_not_checked"});
  if (e.ocr) flags.push_back("ocr");
  if (e.reason == handoff::Reason::kUntyped) flags.push_back("untyped");
  if (e.reason == handoff::Reason::kSnomedUntyped || e.reason == handoff::Reason::kSnomedNotAdded)
    flags.push_back("snomed_untyped");
  // Tests the exported kind, not e.kind, so an entry that became a test_order through its reason
  // is flagged too.
  if (k == "test_order") flags.push_back("test_order");
  if (k == "status") flags.push_back("status_code");
  j["review_flags"] = flags;
  Json candidates = Json::array();
  for (const auto& m : e.facts.matches) {
    // Counts the candidates kept so far, so a match skipped by the next test does not use up one
    // of the five places.
    if (candidates.size() == 5) break;
    // Only a code of exactly four ASCII digits passes: 5237 is kept, 5237-5243 is skipped.
    if (m.dc.size() != 4 || m.dc.find_first_not_of("0123456789") != std::string::npos) continue;
    candidates.push_back(
        Json{{"code", m.dc}, {"name", cut(m.name, 200)}, {"basis", cut(m.basis, 200)}, {"status", "mapped"}});
  }
  j["research_candidates"] = candidates;
  j["research_status"] = str_or_null(e.facts.status, 200);
  return j;
}

std::string utc_stamp(std::time_t now) {
  char stamp[32];
  const std::tm tm = core::sys::utc(now);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return stamp;
}

}  // namespace

std::string extractor_export_json(const core::RunRecord& run, std::time_t now) {
  // The record's own words: JSON escapes them itself.
  const auto entries = handoff::handoff_entries(run, handoff::Wording::kRaw);
  Json list = Json::array();
  for (std::size_t i = 0; i < entries.size(); ++i) list.push_back(entry_json(entries[i], i));
  const Json sources = sources_of(run);
  Json doc;
  doc["format"] = std::string(core::EXPORT_FORMAT);
  doc["schema_version"] = EXPORT_SCHEMA_VERSION;
  doc["exporter_version"] = std::string(core::VERSION);
  doc["exported_at"] = utc_stamp(now);
  doc["source_count"] = sources.size();
  doc["entry_count"] = list.size();
  doc["run"] = Json{{"stopped", run.stopped}, {"duplicates_collapsed", run.unique}};
  doc["sources"] = sources;
  doc["entries"] = list;
  // With the replace handler, invalid UTF-8 from a record becomes a replacement character; the
  // default handler would throw and there would be no export at all.
  return text::json_escaped(doc.dump(1, ' ', false, Json::error_handler_t::replace)) + "\n";
}

}  // namespace icd::exporter
