#include "reference/snomed_reference.h"

#include <zlib.h>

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

// The decompressed JSON text of the map, once its compressed bytes are
// vouched for by the manifest: nothing is inflated before that.
std::string vouched_json(const std::string& folder) {
  const std::string gz = read_vouched(folder, SNOMED_REF_NAME, SNOMED_MANIFEST_NAME);
  std::string json;
  require(gunzip(gz, json, SNOMED_MAX_BYTES), "it is not a complete gzip stream of at most 1 GiB");
  return json;
}

void check_policy(dom::object policy) {
  dom::element e;
  auto policy_is = [&](const char* key, const char* want) {
    require(policy.at_key(key).get(e) == simdjson::SUCCESS && str_eq(e, want),
            std::string("policy.") + key + " is not " + want);
  };
  policy_is("refset_id", SNOMED_REFSET_ID);
  policy_is("excluded_refset_id", SNOMED_INTL_REFSET_ID);
  require(policy.at_key("active_only").get(e) == simdjson::SUCCESS && e.type() == dom::element_type::BOOL &&
              e.get_bool().value_unsafe(),
          "policy.active_only is not true");
  require(policy.at_key("row_fields").get(e) == simdjson::SUCCESS &&
              array_is(e, {"mapGroup", "mapPriority", "mapRule", "mapAdvice", "mapTarget", "correlationId",
                           "mapCategoryId"}),
          "policy.row_fields are not the seven map fields");
  require(policy.at_key("states").get(e) == simdjson::SUCCESS &&
              array_is(e, {"absent", "conditional", "direct", "multi_group", "no_classification"}),
          "policy.states are not the five states");
  policy_is("description_type_id", SNOMED_FSN_TYPE_ID);
  policy_is("diagnosis_tag", SNOMED_DIAGNOSIS_TAG);
}

struct MapTally {
  std::size_t rows = 0, blank = 0, placeholder = 0;
  std::unordered_set<std::string_view> distinct;
};

SnomedRow read_row(dom::element r, const std::string& where) {
  dom::array f;
  require(r.get(f) == simdjson::SUCCESS && f.size() == 7, where + ": a row that is not seven fields");
  SnomedRow row;
  const dom::element g = f.at(0).value_unsafe(), p = f.at(1).value_unsafe();
  row.group = count_or(g, 0);
  row.priority = count_or(p, 0);
  require(row.group >= 1 && row.priority >= 1, where + ": group and priority are not whole numbers from 1");
  std::string_view* texts[5] = {&row.rule, &row.advice, &row.target, &row.correlation, &row.category};
  for (int k = 0; k < 5; ++k) {
    const auto s = as_str(f.at(static_cast<std::size_t>(k + 2)).value_unsafe());
    require(s.has_value(), where + ": a field that is not text");
    *texts[k] = *s;
  }
  require(!row.rule.empty(), where + ": an empty rule");
  require(row.target.empty() || is_target(row.target), where + ": a target that is not an ICD-10-CM code");
  require(is_digit_string(row.correlation) && is_digit_string(row.category),
          where + ": correlation or category is not a number");
  return row;
}

// Map rows, concept by concept in file order.
void read_map(dom::object map, SnomedReference& ref, MapTally& tally) {
  require(map.size() > 0, "the map is empty");
  ref.map.reserve(map.size());
  for (auto [key, value] : map) {
    const std::string where = "map." + std::string(key);
    uint64_t id;
    require(snomed_key(key, id), where + ": not a concept identifier");
    dom::array list;
    require(value.get(list) == simdjson::SUCCESS && list.size() > 0, where + ": no rows");
    std::vector<SnomedRow> concept_rows;
    concept_rows.reserve(list.size());
    std::set<std::pair<int64_t, int64_t>> pairs;
    for (dom::element r : list) {
      const SnomedRow row = read_row(r, where);
      require(pairs.emplace(row.group, row.priority).second, where + ": a group and priority given twice");
      ++tally.rows;
      if (row.target.empty())
        ++tally.blank;
      else {
        tally.distinct.insert(row.target);
        if (row.target.back() == '?') ++tally.placeholder;
      }
      concept_rows.push_back(row);
    }
    require(ref.map.emplace(id, std::move(concept_rows)).second, where + ": listed twice");
  }
}

struct TypeTally {
  std::unordered_map<std::string_view, uint32_t> index;  // tag -> its place in SnomedReference::tags
  std::vector<std::size_t> per_tag;
  std::size_t typed = 0, untyped = 0;
};

// The concept-type index.
void read_types(dom::object types, SnomedReference& ref, TypeTally& tally) {
  require(types.size() > 0, "the type index is empty");
  ref.types.reserve(types.size());
  for (auto [key, value] : types) {
    const std::string where = "types." + std::string(key);
    uint64_t id;
    require(snomed_key(key, id), where + ": not a concept identifier");
    const auto tag = as_str(value);
    require(tag && (tag->empty() || is_tag(*tag)), where + ": not a semantic tag");
    auto [it, fresh] = tally.index.emplace(*tag, static_cast<uint32_t>(ref.tags.size()));
    if (fresh) {
      ref.tags.push_back(*tag);
      tally.per_tag.push_back(0);
    }
    ++tally.per_tag[it->second];
    (tag->empty() ? tally.untyped : tally.typed)++;
    require(ref.types.emplace(id, it->second).second, where + ": listed twice");
  }
}

void check_states(dom::object doc, std::size_t concepts) {
  const auto states = object_at(doc, "states");
  require(states && states->size() == 4, "\"states\" is not four counts");
  int64_t sum = 0;
  std::set<std::string_view> keys;
  for (auto [key, value] : *states) {
    require(key == "conditional" || key == "direct" || key == "multi_group" || key == "no_classification",
            "states." + std::string(key) + " is not a state");
    require(keys.insert(key).second, "states lists a state twice");
    const auto v = value.is_bool() ? std::nullopt : as_int(value);
    if (!v || *v < 0) refuse("states." + std::string(key) + " is not a count");
    sum += *v;
  }
  require(sum == static_cast<int64_t>(concepts), "the state counts do not add up to the map's concepts");
}

void check_type_counts(dom::object doc, const SnomedReference& ref, const TypeTally& tally) {
  const dom::object type_counts = require_object(doc, "type_counts");
  std::size_t nonempty_tags = 0;
  for (const auto& tag : ref.tags) nonempty_tags += !tag.empty();
  require(type_counts.size() == nonempty_tags, "type_counts does not count every tag once");
  std::set<std::string_view> counted;
  for (auto [key, value] : type_counts) {
    const auto it = tally.index.find(key);
    require(!key.empty() && it != tally.index.end() && counted.insert(key).second,
            "type_counts." + std::string(key) + " is not a tag of the index");
    const auto v = value.is_bool() ? std::nullopt : as_int(value);
    if (!v || *v != static_cast<int64_t>(tally.per_tag[it->second]))
      refuse("type_counts." + std::string(key) + " does not match the index");
  }
}

std::shared_ptr<const SnomedReference> load(const std::string& folder) {
  auto ref = std::make_shared<SnomedReference>();
  ref->parser = std::make_unique<dom::parser>();
  dom::object doc;
  {
    const std::string json = vouched_json(folder);
    doc = parse_object(*ref->parser, json);  // the parser keeps its own copy of every string
  }
  require_head(doc, SNOMED_REF_SCHEMA);
  require_block(doc, "source",
                {"name", "entry", "entry_sha256", "entry_bytes", "release_date", "description_entry",
                 "description_entry_sha256", "description_entry_bytes", "description_release_date"});
  const dom::object policy = require_block(doc, "policy",
                                           {"refset_id", "excluded_refset_id", "row_fields", "states", "active_only",
                                            "description_type_id", "diagnosis_tag"});
  const dom::object counts = require_block(doc, "counts",
                                           {"source_rows", "source_concepts", "distinct_targets", "blank_target_rows",
                                            "placeholder_target_rows", "typed_concepts", "untyped_concepts"});
  check_policy(policy);
  const dom::object map = require_object(doc, "map");
  require_object(doc, "ledger");

  MapTally rows;
  read_map(map, *ref, rows);
  TypeTally types;
  read_types(require_object(doc, "types"), *ref, types);
  require_count(counts, "counts", "source_concepts", ref->map.size());
  require_count(counts, "counts", "source_rows", rows.rows);
  require_count(counts, "counts", "distinct_targets", rows.distinct.size());
  require_count(counts, "counts", "blank_target_rows", rows.blank);
  require_count(counts, "counts", "placeholder_target_rows", rows.placeholder);
  check_states(doc, ref->map.size());
  require_count(counts, "counts", "typed_concepts", types.typed);
  require_count(counts, "counts", "untyped_concepts", types.untyped);
  check_type_counts(doc, *ref, types);
  return ref;
}

}  // namespace

Loaded<SnomedReference> load_snomed_reference(const std::string& folder) {
  return load_or_refuse<SnomedReference>([&] { return load(folder); });
}

}  // namespace icd::reference
