#include "export/export.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>

#include "handoff/entries.h"
#include "run/constants.h"
#include "run/errors.h"
#include "run/extraction.h"
#include "run/own_output.h"
#include "text/unicode.h"
#include "text/utf.h"

namespace icd::exporter {
namespace {

using Json = nlohmann::ordered_json;

std::string cut(const std::string& s, std::size_t n) {
  const std::u32string u = text::decode_lenient_keep_bom(s);
  return u.size() <= n ? s : text::encode(std::u32string_view(u).substr(0, n));
}

Json str_or_null(const std::string& s, std::size_t n) { return s.empty() ? Json(nullptr) : Json(cut(s, n)); }

std::string export_kind(const handoff::Entry& e) {
  if (e.reason == handoff::HANDOFF_ORDER_REASON) return "test_order";
  if (e.reason == handoff::HANDOFF_UNTYPED_REASON || e.reason == handoff::HANDOFF_SNOMED_UNTYPED_REASON) return "unsure";
  static const std::map<std::string, std::string> by_label = {
      {"Diagnosis", "diagnosis"}, {"Finding/symptom", "finding"}, {"Finding", "finding"},
      {"Procedure", "procedure"}, {"Event", "event"},             {"Situation", "situation"},
      {"Status/encounter", "status"}, {"Test order", "test_order"}, {"Clinical entry", "unsure"}};
  const auto it = by_label.find(e.label);
  return it == by_label.end() ? "unsure" : it->second;
}

Json locator(const handoff::Entry& e) {
  Json l;
  auto digits_after = [](const std::string& s, std::size_t from, bool allow_space) -> Json {
    if (s.size() <= from) return nullptr;
    long long v = 0;
    bool any = false;
    for (std::size_t i = from; i < s.size(); ++i) {
      if (s[i] >= '0' && s[i] <= '9') {
        v = v * 10 + (s[i] - '0');
        any = true;
      } else if (!(allow_space && s[i] == ' ')) {
        return nullptr;
      }
    }
    return any ? Json(v) : Json(nullptr);
  };
  l["extracted_page"] = e.loc.rfind("p", 0) == 0 ? digits_after(e.loc, 1, false) : Json(nullptr);
  std::string printed;
  if (!e.docpage.empty()) printed = text::trim_utf8(e.docpage.substr(0, e.docpage.find(" of ")));
  l["printed_page"] = str_or_null(printed, 20);
  l["line"] = e.loc.rfind("line", 0) == 0 ? digits_after(e.loc, 4, true) : Json(nullptr);
  return l;
}

}  // namespace

std::string extractor_export_json(const RunRecord* given, std::time_t now) {
  std::shared_ptr<const RunRecord> held;
  const RunRecord* run = given;
  if (!run) {
    held = last_run();
    run = held.get();
  }
  if (!run) throw BadInputError("No completed extraction to export - run an extraction first.");
  const auto entries = handoff::handoff_entries(*run);

  auto base = [](const std::string& path) {
    const std::string b = std::filesystem::path(path).filename().string();
    return b.empty() ? path : b;
  };
  std::map<std::string, int> names;
  for (const auto& f : run->files) ++names[text::lower_utf8(base(f.path))];

  Json sources = Json::array();
  for (std::size_t i = 0; i < run->files.size(); ++i) {
    const FileEntry& f = run->files[i];
    Json s;
    s["id"] = "s" + std::to_string(i + 1);
    s["alias"] = "F" + std::to_string(i + 1);
    s["display_name"] = cut(base(f.path), 200);
    s["locator_type"] = f.error ? "file" : f.grain == "page" ? "page" : "line";
    Json warnings = Json::array();
    if (f.error) warnings.push_back("could_not_read");
    if (names[text::lower_utf8(base(f.path))] > 1) warnings.push_back("name_collision");
    try {
      if (is_own_report(f.path)) warnings.push_back("generated_report");
    } catch (...) {
    }
    s["warnings"] = warnings;
    sources.push_back(s);
  }

  Json list = Json::array();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const handoff::Entry& e = entries[i];
    Json j;
    j["id"] = "e" + std::to_string(i + 1);
    j["source_id"] = "s" + std::to_string(e.file_index + 1);
    j["locator"] = locator(e);
    std::string system = "other";
    Json label = nullptr;
    if (e.sys == "icd10") system = "ICD-10-CM";
    else if (e.csys.rfind("ICD-9", 0) == 0) system = "ICD-9-CM";
    else if (e.csys.rfind("SNOMED", 0) == 0) system = "SNOMED-CT";
    else if (e.code != "-" && !e.csys.empty()) label = cut(e.csys, 40);
    j["code_system"] = system;
    j["code_system_label"] = label;
    j["code_raw"] = e.code == "-" ? Json(nullptr) : Json(cut(e.code, 40));
    j["wording"] = cut(e.desc, 500);
    const std::string k = export_kind(e);
    j["entry_kind"] = k;
    j["entry_kind_label"] = cut(e.label, 40);
    j["date"] = Json{{"text", str_or_null(e.date, 40)}, {"approximate", !e.date.empty()}};
    long long count = 1;
    if (e.repeat.size() > 1) count = std::max(1LL, std::stoll(e.repeat.substr(1)));
    j["occurrence_count"] = count;
    j["ocr"] = e.ocr;
    if (!e.reviewer.empty() || !e.reviewed.empty())
      j["provider_context"] =
          Json{{"name", str_or_null(e.reviewer, 200)}, {"role", "reviewer"}, {"reviewed_at", str_or_null(e.reviewed, 40)}};
    else
      j["provider_context"] = nullptr;
    Json flags = Json::array({"source_not_checked"});
    if (e.ocr) flags.push_back("ocr");
    if (e.reason == handoff::HANDOFF_UNTYPED_REASON) flags.push_back("untyped");
    if (e.reason == handoff::HANDOFF_SNOMED_UNTYPED_REASON) flags.push_back("snomed_untyped");
    if (k == "test_order") flags.push_back("test_order");
    if (k == "status") flags.push_back("status_code");
    j["review_flags"] = flags;
    Json candidates = Json::array();
    for (const auto& m : e.facts.matches) {
      if (candidates.size() == 5) break;
      if (m.dc.size() != 4 || m.dc.find_first_not_of("0123456789") != std::string::npos) continue;
      candidates.push_back(Json{{"code", m.dc}, {"name", cut(m.name, 200)}, {"basis", cut(m.basis, 200)}, {"status", "mapped"}});
    }
    j["research_candidates"] = candidates;
    j["research_status"] = str_or_null(e.facts.status, 200);
    list.push_back(j);
  }

  char stamp[32];
  std::tm tm{};
  gmtime_r(&now, &tm);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
  Json doc;
  doc["format"] = std::string(EXPORT_FORMAT);
  doc["schema_version"] = EXPORT_SCHEMA_VERSION;
  doc["exporter_version"] = std::string(VERSION);
  doc["exported_at"] = stamp;
  doc["source_count"] = sources.size();
  doc["entry_count"] = list.size();
  doc["run"] = Json{{"stopped", run->stopped}, {"duplicates_collapsed", run->unique}};
  doc["sources"] = sources;
  doc["entries"] = list;
  return doc.dump(1, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace icd::exporter
