#include "reference/snomed_reference.h"

#include <zlib.h>

#include <filesystem>
#include <map>
#include <set>
#include <unordered_set>

#include "reference/verify.h"

namespace icd::reference {

SnomedReference::SnomedReference() = default;
SnomedReference::~SnomedReference() = default;

bool snomed_key(std::string_view s, uint64_t& id) {
  if (s.size() < 6 || s.size() > 18) return false;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  id = v;
  return true;
}

bool gunzip(std::string_view in, std::string& out, std::size_t limit) {
  out.clear();
  if (in.empty()) return false;
  z_stream zs{};
  if (inflateInit2(&zs, 15 + 16) != Z_OK) return false;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = static_cast<uInt>(in.size());
  bool ok = false;
  std::size_t chunk = std::min<std::size_t>(std::max<std::size_t>(in.size() * 4, 1 << 16), limit);
  for (;;) {
    if (out.size() == out.capacity() || out.size() + (1 << 16) > out.capacity()) {
      if (out.size() >= limit) break;
      out.reserve(std::min(limit, out.size() + chunk));
    }
    const std::size_t before = out.size();
    out.resize(out.capacity());
    zs.next_out = reinterpret_cast<Bytef*>(out.data() + before);
    zs.avail_out = static_cast<uInt>(out.size() - before);
    const int rc = inflate(&zs, Z_NO_FLUSH);
    out.resize(out.size() - zs.avail_out);
    chunk = out.size();
    if (rc == Z_STREAM_END) {
      if (zs.avail_in == 0) {
        ok = true;
        break;
      }
      if (inflateReset(&zs) != Z_OK) break;  // another member follows
      continue;
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) break;
    if (rc == Z_BUF_ERROR && zs.avail_in == 0) break;  // truncated stream
  }
  inflateEnd(&zs);
  if (!ok) out.clear();
  return ok;
}

namespace {

bool is_target(std::string_view s) {
  // ^[A-Z][0-9][0-9A-Z](?:\.[0-9A-Z]{1,4})?\??$
  if (!s.empty() && s.back() == '?') s.remove_suffix(1);
  auto up_or_digit = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
  if (s.size() < 3 || !(s[0] >= 'A' && s[0] <= 'Z') || !(s[1] >= '0' && s[1] <= '9') || !up_or_digit(s[2]))
    return false;
  if (s.size() == 3) return true;
  if (s[3] != '.' || s.size() < 5 || s.size() > 8) return false;
  for (std::size_t i = 4; i < s.size(); ++i)
    if (!up_or_digit(s[i])) return false;
  return true;
}

bool is_tag(std::string_view s) {
  // ^(?![ -~]*[()])[!-~][ -~]{0,119}$
  if (s.empty() || s.size() > 120 || s[0] == ' ') return false;
  for (char c : s)
    if (c < 0x20 || c > 0x7E || c == '(' || c == ')') return false;
  return true;
}

bool array_is(dom::element e, std::initializer_list<const char*> want) {
  dom::array a;
  if (e.get(a) != simdjson::SUCCESS || a.size() != want.size()) return false;
  std::size_t i = 0;
  for (const char* w : want)
    if (!str_eq(a.at(i++).value_unsafe(), w)) return false;
  return true;
}

}  // namespace

std::shared_ptr<const SnomedReference> load_snomed_reference(const std::string& folder) {
  try {
    std::string json;
    std::string digest;
    {
      const auto bytes = read_bytes((std::filesystem::path(folder) / SNOMED_REF_NAME).string());
      if (!bytes) return nullptr;
      digest = sha256_hex(*bytes);
      if (!gunzip(*bytes, json, SNOMED_MAX_BYTES)) return nullptr;
    }
    auto ref = std::make_shared<SnomedReference>();
    ref->parser = std::make_unique<dom::parser>();
    dom::element root;
    if (!parse_json(*ref->parser, json, root)) return nullptr;
    std::string().swap(json);  // the parser keeps its own copy of every string
    dom::object doc;
    if (root.get(doc) != simdjson::SUCCESS) return nullptr;
    if (!head_ok(doc, SNOMED_REF_SCHEMA)) return nullptr;
    dom::element e;

    const auto source = block(doc, "source", {"name", "entry", "entry_sha256", "entry_bytes", "release_date",
                                           "description_entry", "description_entry_sha256",
                                           "description_entry_bytes", "description_release_date"});
    if (!source)
      return nullptr;
    const auto policy = block(doc, "policy", {"refset_id", "excluded_refset_id", "row_fields", "states", "active_only",
                                           "description_type_id", "diagnosis_tag"});
    if (!policy)
      return nullptr;
    const auto counts = block(doc, "counts", {"source_rows", "source_concepts", "distinct_targets", "blank_target_rows",
                                           "placeholder_target_rows", "typed_concepts", "untyped_concepts"});
    if (!counts)
      return nullptr;

    auto policy_is = [&](const char* key, const char* want) {
      return policy->at_key(key).get(e) == simdjson::SUCCESS && str_eq(e, want);
    };
    if (!policy_is("refset_id", SNOMED_REFSET_ID) || !policy_is("excluded_refset_id", SNOMED_INTL_REFSET_ID))
      return nullptr;
    if (policy->at_key("active_only").get(e) != simdjson::SUCCESS || e.type() != dom::element_type::BOOL ||
        !e.get_bool().value_unsafe())
      return nullptr;
    if (policy->at_key("row_fields").get(e) != simdjson::SUCCESS ||
        !array_is(e, {"mapGroup", "mapPriority", "mapRule", "mapAdvice", "mapTarget", "correlationId", "mapCategoryId"}))
      return nullptr;
    if (policy->at_key("states").get(e) != simdjson::SUCCESS ||
        !array_is(e, {"absent", "conditional", "direct", "multi_group", "no_classification"}))
      return nullptr;
    if (!policy_is("description_type_id", SNOMED_FSN_TYPE_ID) || !policy_is("diagnosis_tag", SNOMED_DIAGNOSIS_TAG))
      return nullptr;

    const auto map = object_at(doc, "map");
    if (!map || map->size() == 0) return nullptr;
    if (!object_at(doc, "ledger")) return nullptr;

    // Map rows, concept by concept in file order.
    std::size_t rows = 0, blank = 0, placeholder = 0;
    std::unordered_set<std::string_view> distinct;
    ref->map.reserve(map->size());
    for (auto [key, value] : *map) {
      uint64_t id;
      if (!snomed_key(key, id)) return nullptr;
      dom::array list;
      if (value.get(list) != simdjson::SUCCESS || list.size() == 0) return nullptr;
      std::vector<SnomedRow> concept_rows;
      concept_rows.reserve(list.size());
      std::set<std::pair<int64_t, int64_t>> pairs;
      for (dom::element r : list) {
        dom::array f;
        if (r.get(f) != simdjson::SUCCESS || f.size() != 7) return nullptr;
        SnomedRow row;
        dom::element g = f.at(0).value_unsafe(), p = f.at(1).value_unsafe();
        if (g.is_bool() || p.is_bool()) return nullptr;
        const auto gi = as_int(g), pi = as_int(p);
        if (!gi || !pi || *gi < 1 || *pi < 1) return nullptr;
        row.group = *gi;
        row.priority = *pi;
        std::string_view* texts[5] = {&row.rule, &row.advice, &row.target, &row.correlation, &row.category};
        for (int k = 0; k < 5; ++k) {
          const auto s = as_str(f.at(static_cast<std::size_t>(k + 2)).value_unsafe());
          if (!s) return nullptr;
          *texts[k] = *s;
        }
        if (row.rule.empty()) return nullptr;
        if (!row.target.empty() && !is_target(row.target)) return nullptr;
        if (!is_digit_string(row.correlation) || !is_digit_string(row.category)) return nullptr;
        if (!pairs.emplace(row.group, row.priority).second) return nullptr;
        ++rows;
        if (row.target.empty()) ++blank;
        else {
          distinct.insert(row.target);
          if (row.target.back() == '?') ++placeholder;
        }
        concept_rows.push_back(row);
      }
      if (!ref->map.emplace(id, std::move(concept_rows)).second) return nullptr;
    }

    // The concept-type index.
    const auto types = object_at(doc, "types");
    if (!types || types->size() == 0) return nullptr;
    ref->types.reserve(types->size());
    std::unordered_map<std::string_view, uint32_t> tag_index;
    std::vector<std::size_t> tag_count;
    std::size_t typed = 0, untyped = 0;
    for (auto [key, value] : *types) {
      uint64_t id;
      if (!snomed_key(key, id)) return nullptr;
      const auto tag = as_str(value);
      if (!tag) return nullptr;
      if (!tag->empty() && !is_tag(*tag)) return nullptr;
      auto [it, fresh] = tag_index.emplace(*tag, static_cast<uint32_t>(ref->tags.size()));
      if (fresh) {
        ref->tags.push_back(*tag);
        tag_count.push_back(0);
      }
      ++tag_count[it->second];
      (tag->empty() ? untyped : typed)++;
      if (!ref->types.emplace(id, it->second).second) return nullptr;
    }

    if (!count_is(*counts, "source_concepts", ref->map.size()) || !count_is(*counts, "source_rows", rows) ||
        !count_is(*counts, "distinct_targets", distinct.size()) || !count_is(*counts, "blank_target_rows", blank) ||
        !count_is(*counts, "placeholder_target_rows", placeholder))
      return nullptr;

    const auto states = object_at(doc, "states");
    if (!states || states->size() != 4) return nullptr;
    int64_t sum = 0;
    std::set<std::string_view> state_keys;
    for (auto [key, value] : *states) {
      if (key != "conditional" && key != "direct" && key != "multi_group" && key != "no_classification") return nullptr;
      if (!state_keys.insert(key).second) return nullptr;
      const auto v = as_int(value);
      if (value.is_bool() || !v || *v < 0) return nullptr;
      sum += *v;
    }
    if (sum != static_cast<int64_t>(ref->map.size())) return nullptr;

    if (!count_is(*counts, "typed_concepts", typed) || !count_is(*counts, "untyped_concepts", untyped)) return nullptr;

    const auto type_counts = object_at(doc, "type_counts");
    if (!type_counts) return nullptr;
    std::size_t nonempty_tags = 0;
    for (std::size_t i = 0; i < ref->tags.size(); ++i) nonempty_tags += !ref->tags[i].empty();
    if (type_counts->size() != nonempty_tags) return nullptr;
    std::set<std::string_view> counted;
    for (auto [key, value] : *type_counts) {
      const auto it = tag_index.find(key);
      if (key.empty() || it == tag_index.end() || !counted.insert(key).second) return nullptr;
      const auto v = as_int(value);
      if (value.is_bool() || !v || *v != static_cast<int64_t>(tag_count[it->second])) return nullptr;
    }

    if (!manifest_agrees(folder, SNOMED_MANIFEST_NAME, SNOMED_REF_NAME, digest)) return nullptr;
    return ref;
  } catch (...) {
    return nullptr;
  }
}

}  // namespace icd::reference
