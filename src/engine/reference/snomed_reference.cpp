/*
 * Loads a gzipped SNOMED CT map with its type index and answers lookups by concept number. load
 * has the compressed bytes vouched for, inflates and parses them, and fills two tables, concepts
 * and types, whose entries point into the rows and tags vectors; the tallies made on the way are
 * then compared with the file's counts. rows_of and tag_of use binary search, so they depend on
 * the order that sort_unique sets up. Rows and tags hold views into the parser's strings, which is
 * why the reference owns the parser.
 */
#include "reference/snomed_reference.h"

#include <zlib.h>

#include <algorithm>
#include <set>
#include <unordered_map>

#include "reference/verify.h"

namespace icd::reference {

SnomedReference::SnomedReference() = default;
SnomedReference::~SnomedReference() = default;

// The rows of a concept sit side by side, so first and count pick out its slice. The span is valid
// only while the reference lives, and an unknown id gives an empty one.
std::span<const SnomedRow> SnomedReference::rows_of(uint64_t id) const {
  const auto it =
      std::lower_bound(concepts.begin(), concepts.end(), id, [](const Concept& c, uint64_t v) { return c.id < v; });
  if (it == concepts.end() || it->id != id) return {};
  return std::span<const SnomedRow>(rows).subspan(it->first, it->count);
}

// Null means the id is not in the index; an indexed concept without a tag gives a pointer to an
// empty view instead.
const std::string_view* SnomedReference::tag_of(uint64_t id) const {
  const auto it = std::lower_bound(types.begin(), types.end(), id, [](const Typed& t, uint64_t v) { return t.id < v; });
  return it == types.end() || it->id != id ? nullptr : &tags[it->tag];
}

// Eighteen digits stay below 10^18, which fits in 64 bits, so the sum needs no overflow check. id
// is written only on success. Leading zeros vanish: "0123456" and "123456" are the same id, a
// repeat that sort_unique catches.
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

namespace {

// The gzip trailer's size of the (last) member, modulo 4 GiB: a hint for the
// buffer, which a wrong value only makes regrow.
std::size_t size_hint(std::string_view in) {
  // A gzip member has at least a 10-byte header and an 8-byte trailer, so anything shorter has no
  // size to read.
  if (in.size() < 18) return 0;
  // The size is stored lowest byte first: the bytes 00 00 01 00 mean 65,536.
  const auto* t = reinterpret_cast<const unsigned char*>(in.data() + in.size() - 4);
  return std::size_t{t[0]} | std::size_t{t[1]} << 8 | std::size_t{t[2]} << 16 | std::size_t{t[3]} << 24;
}

}  // namespace

// Inflates the members of a gzip stream one after another into out. Success needs the end of a
// member with all input used up; any other outcome leaves out empty and returns false.
bool gunzip(std::string_view in, std::string& out, std::size_t limit) {
  out.clear();
  if (in.empty()) return false;
  z_stream zs{};
  // 15 is the largest window, and the added 16 makes zlib expect a gzip header and trailer, whose
  // checksum it then verifies.
  if (inflateInit2(&zs, 15 + 16) != Z_OK) return false;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = static_cast<uInt>(in.size());
  // Reserved up front from the trailer's size: only address space, as pages
  // are touched a step at a time when output arrives, so a false size costs
  // nothing.
  out.reserve(std::min(limit, size_hint(in)) + (1 << 16) + simdjson::SIMDJSON_PADDING);
  constexpr std::size_t STEP = std::size_t{4} << 20;
  bool ok = false;
  for (;;) {
    // Reaching the limit before the stream has ended counts as failure, so a small input cannot
    // expand without bound.
    if (out.size() >= limit) break;
    // With less than 64 KiB free the buffer doubles, but grows no further than limit plus the
    // parser's padding.
    if (out.capacity() - out.size() < (1 << 16))
      out.reserve(std::min(limit, std::max(out.size() * 2, out.size() + (1 << 16))) + simdjson::SIMDJSON_PADDING);
    const std::size_t before = out.size();
    // The step stays within the reserved capacity, so the resize does not move the buffer.
    // next_out is still set after it, because it has to point at the new room.
    const std::size_t step = std::min({out.capacity() - before, STEP, limit - before});
    out.resize(before + step);
    zs.next_out = reinterpret_cast<Bytef*>(out.data() + before);
    zs.avail_out = static_cast<uInt>(step);
    const int rc = inflate(&zs, Z_NO_FLUSH);
    // avail_out is the room inflate left unused. Cutting it off makes size() the true output
    // length again: 4 MiB offered with 1 MiB left over keeps 3 MiB.
    out.resize(out.size() - zs.avail_out);
    if (rc == Z_STREAM_END) {
      // Input left after the end of a member is read as another member, whose output is appended.
      // Trailing bytes that are not gzip make the next inflate fail, and the whole call with it.
      if (zs.avail_in == 0) {
        ok = true;
        break;
      }
      if (inflateReset(&zs) != Z_OK) break;  // another member follows
      continue;
    }
    // Z_BUF_ERROR says only that no progress was possible, so with input still waiting the next
    // round offers fresh room.
    if (rc != Z_OK && rc != Z_BUF_ERROR) break;
    if (rc == Z_BUF_ERROR && zs.avail_in == 0) break;  // truncated stream
  }
  inflateEnd(&zs);
  if (!ok) {
    out.clear();
    return false;
  }
  // Zeroed room for the JSON parser to read past the end, so it need not copy.
  const std::size_t size = out.size();
  // Shrinking the string keeps its capacity, so the padding stays allocated past size. A copy of
  // the string could lose that room, so it has to reach the parser in this buffer.
  out.append(simdjson::SIMDJSON_PADDING, '\0');
  out.resize(size);
  return true;
}

namespace {

// A trailing '?' marks a placeholder and is dropped before the shape is tested, so "S72.00?" is
// judged as "S72.00".
bool is_target(std::string_view s) {
  // ^[A-Z][0-9][0-9A-Z](?:\.[0-9A-Z]{1,4})?\??$
  if (!s.empty() && s.back() == '?') s.remove_suffix(1);
  auto up_or_digit = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
  if (s.size() < 3 || !(s[0] >= 'A' && s[0] <= 'Z') || !(s[1] >= '0' && s[1] <= '9') || !up_or_digit(s[2]))
    return false;
  if (s.size() == 3) return true;
  // Three characters, the dot and one to four more make 5 to 8, so "A00." is too short.
  if (s[3] != '.' || s.size() < 5 || s.size() > 8) return false;
  for (std::size_t i = 4; i < s.size(); ++i)
    if (!up_or_digit(s[i])) return false;
  return true;
}

bool is_tag(std::string_view s) {
  // ^(?![ -~]*[()])[!-~][ -~]{0,119}$
  if (s.empty() || s.size() > 120 || s[0] == ' ') return false;
  // Bytes from 0x80 up fail whether char is signed or not: as signed values they are negative and
  // so below 0x20.
  for (char c : s)
    if (c < 0x20 || c > 0x7E || c == '(' || c == ')') return false;
  return true;
}

// Both length and order have to agree. The size test comes first so that at() stays in range.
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
  // The type is tested before get_bool, whose result is then taken unchecked.
  require(policy.at_key("active_only").get(e) == simdjson::SUCCESS && e.type() == dom::element_type::BOOL &&
              e.get_bool().value_unsafe(),
          "policy.active_only is not true");
  // read_row takes the fields by position, so their number and order have to be exactly these.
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

// Figures gathered by read_map for the comparisons in load. The targets are views, so they need
// the parser alive.
struct MapTally {
  std::size_t rows = 0, blank = 0, placeholder = 0;
  std::vector<std::string_view> targets;  // every non-blank target, repeats included
};

// Where a fault lies, for the refusal; made only when there is one.
std::string where_of(std::string_view block, std::string_view key) {
  return std::string(block) + "." + std::string(key);
}

// Turns an array of seven items into a row whose texts are views into the parser. A blank target
// is allowed and counts later as no classification or a condition; an empty rule is not.
SnomedRow read_row(dom::element r, std::string_view key) {
  dom::array f;
  if (r.get(f) != simdjson::SUCCESS || f.size() != 7) refuse(where_of("map", key) + ": a row that is not seven fields");
  SnomedRow row;
  const dom::element g = f.at(0).value_unsafe(), p = f.at(1).value_unsafe();
  // The fallback of 0 fails the test that follows, which wants both numbers from 1.
  row.group = count_or(g, 0);
  row.priority = count_or(p, 0);
  if (row.group < 1 || row.priority < 1)
    refuse(where_of("map", key) + ": group and priority are not whole numbers from 1");
  // Items 2 to 6 go to these members in turn: k = 0 puts item 2 in rule, and k = 4 puts item 6 in
  // category.
  std::string_view* texts[5] = {&row.rule, &row.advice, &row.target, &row.correlation, &row.category};
  for (int k = 0; k < 5; ++k) {
    const auto s = as_str(f.at(static_cast<std::size_t>(k + 2)).value_unsafe());
    if (!s) refuse(where_of("map", key) + ": a field that is not text");
    *texts[k] = *s;
  }
  if (row.rule.empty()) refuse(where_of("map", key) + ": an empty rule");
  if (!row.target.empty() && !is_target(row.target))
    refuse(where_of("map", key) + ": a target that is not an ICD-10-CM code");
  if (!is_digit_string(row.correlation) || !is_digit_string(row.category))
    refuse(where_of("map", key) + ": correlation or category is not a number");
  return row;
}

// A concept's rows: no group and priority given twice.
void check_pairs(std::span<const SnomedRow> rows, std::vector<std::pair<int64_t, int64_t>>& pairs,
                 std::string_view key) {
  // pairs is the caller's scratch list, reused from concept to concept. Sorting this copy brings
  // repeats together and leaves the rows themselves in file order.
  pairs.clear();
  for (const SnomedRow& r : rows) pairs.emplace_back(r.group, r.priority);
  std::sort(pairs.begin(), pairs.end());
  if (std::adjacent_find(pairs.begin(), pairs.end()) != pairs.end())
    refuse(where_of("map", key) + ": a group and priority given twice");
}

// Sorts a table by id and refuses an id listed twice, naming it as its
// second listing spells it.
template <typename Entry>
void sort_unique(std::vector<Entry>& table, std::string_view block, dom::object source) {
  // rows_of and tag_of need this order for their binary search. For concepts only the entries
  // move; first and count still mark the same slice of rows.
  std::sort(table.begin(), table.end(), [](const Entry& a, const Entry& b) { return a.id < b.id; });
  const auto twice =
      std::adjacent_find(table.begin(), table.end(), [](const Entry& a, const Entry& b) { return a.id == b.id; });
  if (twice == table.end()) return;
  bool seen = false;
  // This second walk through the JSON happens only when a repeat was found. The table holds just
  // the number, so the key's spelling has to come from the source.
  for (auto [key, value] : source) {
    uint64_t id;
    if (!snomed_key(key, id) || id != twice->id) continue;
    if (seen) refuse(where_of(block, key) + ": listed twice");
    seen = true;
  }
  refuse(std::string(block) + ": a concept listed twice");
}

// Map rows, concept by concept in file order.
void read_map(dom::object map, SnomedReference& ref, MapTally& tally) {
  require(map.size() > 0, "the map is empty");
  ref.concepts.reserve(map.size());
  // One and a half rows per concept is only a starting size; the vector grows past it when needed.
  ref.rows.reserve(map.size() * 3 / 2);
  std::vector<std::pair<int64_t, int64_t>> pairs;
  for (auto [key, value] : map) {
    uint64_t id;
    if (!snomed_key(key, id)) refuse(where_of("map", key) + ": not a concept identifier");
    dom::array list;
    if (value.get(list) != simdjson::SUCCESS || list.size() == 0) refuse(where_of("map", key) + ": no rows");
    // first and count are stored in 32 bits, so the total has to stay below UINT32_MAX for the
    // casts to keep their values.
    if (ref.rows.size() + list.size() >= UINT32_MAX) refuse("the map has too many rows");
    const auto first = static_cast<uint32_t>(ref.rows.size());
    for (dom::element r : list) {
      const SnomedRow row = read_row(r, key);
      ++tally.rows;
      if (row.target.empty())
        ++tally.blank;
      else {
        tally.targets.push_back(row.target);
        if (row.target.back() == '?') ++tally.placeholder;
      }
      ref.rows.push_back(row);
    }
    const auto count = static_cast<uint32_t>(ref.rows.size() - first);
    // The span is used at once, before a later push_back can move the rows and leave it dangling.
    check_pairs(std::span<const SnomedRow>(ref.rows).subspan(first, count), pairs, key);
    ref.concepts.push_back({id, first, count});
  }
  sort_unique(ref.concepts, "map", map);
}

// Counts different texts by sorting the caller's list: I10, E11, I10 gives 2. unique leaves the
// tail unspecified, so the list is of no use afterwards.
std::size_t distinct(std::vector<std::string_view>& texts) {
  std::sort(texts.begin(), texts.end());
  return static_cast<std::size_t>(std::unique(texts.begin(), texts.end()) - texts.begin());
}

// Numbers the tags in order of first appearance. The number is the position in both
// SnomedReference::tags and per_tag, so place has to extend the two together.
struct TypeTally {
  std::unordered_map<std::string_view, uint32_t> index;  // tag -> its place in SnomedReference::tags
  std::vector<std::size_t> per_tag;
  std::size_t typed = 0, untyped = 0;

  // The tag's place, added when new (looked up first: most tags repeat).
  uint32_t place(std::string_view tag, SnomedReference& ref) {
    if (const auto it = index.find(tag); it != index.end()) return it->second;
    const auto i = static_cast<uint32_t>(ref.tags.size());
    index.emplace(tag, i);
    ref.tags.push_back(tag);
    per_tag.push_back(0);
    return i;
  }
  // Looks a tag up without adding it, unlike place, so checking the file's counts cannot create
  // new tags. Null means the index never used the tag.
  const uint32_t* find(std::string_view tag) const {
    const auto it = index.find(tag);
    return it == index.end() ? nullptr : &it->second;
  }
};

// The concept-type index.
void read_types(dom::object types, SnomedReference& ref, TypeTally& tally) {
  require(types.size() > 0, "the type index is empty");
  ref.types.reserve(types.size());
  for (auto [key, value] : types) {
    uint64_t id;
    if (!snomed_key(key, id)) refuse(where_of("types", key) + ": not a concept identifier");
    const auto tag = as_str(value);
    if (!tag || (!tag->empty() && !is_tag(*tag))) refuse(where_of("types", key) + ": not a semantic tag");
    // An empty tag gets a place too and is counted as untyped. The tags disorder, empty, disorder
    // give per_tag {2, 1}, typed 2 and untyped 1.
    const uint32_t place = tally.place(*tag, ref);
    ++tally.per_tag[place];
    (tag->empty() ? tally.untyped : tally.typed)++;
    ref.types.push_back({id, place});
  }
  sort_unique(ref.types, "types", types);
}

void check_states(dom::object doc, std::size_t concepts) {
  const auto states = object_at(doc, "states");
  // The absent state has no count here, as it describes concepts outside the map. Four entries
  // with known, unrepeated names are one of each; their sum is compared with the map, not each
  // state by itself.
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
  // The empty tag holds a place but must not appear in type_counts, so it is left out of the
  // expected size.
  for (const auto& tag : ref.tags) nonempty_tags += !tag.empty();
  require(type_counts.size() == nonempty_tags, "type_counts does not count every tag once");
  std::set<std::string_view> counted;
  for (auto [key, value] : type_counts) {
    const uint32_t* place = tally.find(key);
    // With the sizes already equal, keys that are all known and all different leave no tag
    // uncounted.
    require(!key.empty() && place && counted.insert(key).second,
            "type_counts." + std::string(key) + " is not a tag of the index");
    const auto v = value.is_bool() ? std::nullopt : as_int(value);
    if (!v || *v != static_cast<int64_t>(tally.per_tag[*place]))
      refuse("type_counts." + std::string(key) + " does not match the index");
  }
}

std::shared_ptr<const SnomedReference> load(const std::string& folder) {
  auto ref = std::make_shared<SnomedReference>();
  // The parser is created inside the reference so that the strings behind the rows and tags live
  // exactly as long as they do.
  ref->parser = std::make_unique<dom::parser>();
  dom::object doc;
  {
    // The inner block frees the decompressed text, which may be close to 1 GiB, before the tables
    // are built.
    const std::string json = vouched_json(folder);
    doc = parse_padded_object(*ref->parser, json);  // the parser keeps its own copy of every string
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
  // The ledger has to be present as an object, but its contents are not read.
  require_object(doc, "ledger");

  MapTally rows;
  read_map(map, *ref, rows);
  TypeTally types;
  read_types(require_object(doc, "types"), *ref, types);
  require_count(counts, "counts", "source_concepts", ref->concepts.size());
  require_count(counts, "counts", "source_rows", rows.rows);
  // distinct reorders rows.targets, which nothing reads after this.
  require_count(counts, "counts", "distinct_targets", distinct(rows.targets));
  require_count(counts, "counts", "blank_target_rows", rows.blank);
  require_count(counts, "counts", "placeholder_target_rows", rows.placeholder);
  check_states(doc, ref->concepts.size());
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
