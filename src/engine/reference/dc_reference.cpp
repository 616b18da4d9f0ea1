#include "reference/dc_reference.h"

#include <filesystem>

#include "reference/verify.h"
#include "scan/codes.h"

namespace icd::reference {
namespace {

bool dc_names_ok(dom::object names, DcReference& out) {
  for (auto [key, value] : names) {
    const auto name = as_str(value);
    if (!is_digit_string(key) || !name || !not_blank(*name)) return false;
    if (!out.dc_names.emplace(std::string(key), std::string(*name)).second) return false;
  }
  return true;
}

bool direct_ok(dom::object direct, DcReference& out) {
  for (auto [key, value] : direct) {
    if (!is_code_key(key)) return false;
    dom::array row;
    if (value.get(row) != simdjson::SUCCESS || row.size() != 2) return false;
    const auto dc = as_str(row.at(0).value_unsafe());
    const auto conf = as_str(row.at(1).value_unsafe());
    if (!dc || !out.dc_names.count(std::string(*dc))) return false;
    if (!conf || (*conf != "verified" && *conf != "high")) return false;
    if (!out.direct.emplace(std::string(key), DcReference::Direct{std::string(*dc), std::string(*conf)}).second)
      return false;
  }
  return true;
}

bool rollup_ok(dom::object section, bool must_meet_floor, const DcReference& ref,
               std::unordered_map<std::string, DcReference::Rollup>& out) {
  for (auto [key, value] : section) {
    if (!is_code_key(key) || key.size() != 3) return false;
    dom::array row;
    if (value.get(row) != simdjson::SUCCESS || row.size() != 3) return false;
    const auto dc = as_str(row.at(0).value_unsafe());
    if (!dc || !ref.dc_names.count(std::string(*dc))) return false;
    const dom::element v = row.at(1).value_unsafe(), t = row.at(2).value_unsafe();
    if (v.is_bool() || t.is_bool()) return false;
    const auto votes = as_int(v), total = as_int(t);
    if (!votes || !total) return false;
    if (*votes < 1 || *total < 1 || *votes > *total) return false;
    if (meets_floor(*votes, *total) != must_meet_floor) return false;
    if (!out.emplace(std::string(key), DcReference::Rollup{std::string(*dc), *votes, *total}).second) return false;
  }
  return true;
}

}  // namespace

std::shared_ptr<const DcReference> load_dc_reference(const std::string& folder) {
  try {
    dom::parser parser;
    dom::object doc;
    std::string digest;
    if (!read_document(folder, DC_REF_NAME, parser, doc, digest)) return nullptr;
    if (!head_ok(doc, DC_REF_SCHEMA)) return nullptr;
    dom::element e;

    const auto source = block(doc, "source", {"name", "sha256", "bytes", "rows"});
    if (!source) return nullptr;
    const auto code_list = block(doc, "code_list", {"name", "sha256", "rows"});
    if (!code_list) return nullptr;
    const auto policy = block(doc, "policy", {"floor_percent", "category_length", "vote_basis"});
    if (!policy) return nullptr;
    const auto counts = block(doc, "counts", {"source_rows", "direct_usable", "cdc_missing", "direct_category_rows",
                                           "derived_categories", "ambiguous_categories", "distinct_dcs"});
    if (!counts)
      return nullptr;
    if (policy->at_key("category_length").get(e) != simdjson::SUCCESS || as_int(e) != 3) return nullptr;
    if (policy->at_key("floor_percent").get(e) != simdjson::SUCCESS || as_int(e) != DC_FLOOR_PERCENT) return nullptr;

    const auto direct = object_at(doc, "direct");
    const auto derived = object_at(doc, "derived");
    const auto ambiguous = object_at(doc, "ambiguous");
    const auto names = object_at(doc, "dc_names");
    if (!direct || !derived || !ambiguous || !names) return nullptr;

    auto ref = std::make_shared<DcReference>();
    if (!dc_names_ok(*names, *ref)) return nullptr;
    if (!direct_ok(*direct, *ref)) return nullptr;
    if (!rollup_ok(*derived, true, *ref, ref->derived)) return nullptr;
    if (!rollup_ok(*ambiguous, false, *ref, ref->ambiguous)) return nullptr;

    if (!count_is(*counts, "direct_usable", ref->direct.size()) ||
        !count_is(*counts, "derived_categories", ref->derived.size()) ||
        !count_is(*counts, "ambiguous_categories", ref->ambiguous.size()) ||
        !count_is(*counts, "distinct_dcs", ref->dc_names.size()))
      return nullptr;
    for (const auto& [key, row] : ref->direct)
      if (ref->derived.count(key) || ref->ambiguous.count(key)) return nullptr;

    if (!manifest_agrees(folder, DC_MANIFEST_NAME, DC_REF_NAME, digest, DC_REF_SCHEMA)) return nullptr;
    return ref;
  } catch (...) {
    return nullptr;
  }
}

DcAnswer dc_for_code(const DcReference* ref, const std::string& code) {
  if (!ref) return {"unavailable", "", "", ""};
  const std::string key = scan::dotless(code);
  if (const auto it = ref->direct.find(key); it != ref->direct.end())
    return {"mapped", it->second.dc, ref->dc_names.at(it->second.dc), "direct (" + it->second.confidence + ")"};
  if (const auto it = ref->derived.find(key); it != ref->derived.end()) {
    const auto& r = it->second;
    const std::string basis = r.votes == r.total ? "Category match only"
                                                 : "Category match only - " +
                                                       std::to_string(percent_half_even(r.votes, r.total)) +
                                                       "% confidence";
    return {"mapped", r.dc, ref->dc_names.at(r.dc), basis};
  }
  if (ref->ambiguous.count(key)) return {"ambiguous", "", "", "No reliable category match"};
  return {"unmapped", "", "", ""};
}

}  // namespace icd::reference
