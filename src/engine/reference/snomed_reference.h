// The SNOMED CT to ICD-10-CM map (US Edition) with its concept-type index,
// read from a gzip-compressed JSON file and verified in full.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "reference/loaded.h"

namespace simdjson::dom {
class parser;
}

namespace icd::reference {

inline constexpr std::string_view SNOMED_REF_NAME = "snomed_icd10cm_reference.json.gz";
inline constexpr std::string_view SNOMED_MANIFEST_NAME = "snomed_icd10cm_reference.manifest.json";
inline constexpr const char* SNOMED_REF_SCHEMA = "snomed-icd10cm-map/2";
inline constexpr const char* SNOMED_REFSET_ID = "6011000124106";
inline constexpr const char* SNOMED_INTL_REFSET_ID = "447562003";
inline constexpr const char* SNOMED_FSN_TYPE_ID = "900000000000003001";
inline constexpr const char* SNOMED_DIAGNOSIS_TAG = "disorder";
// Decompressed size beyond which the file is refused (a gzip bomb).
inline constexpr std::size_t SNOMED_MAX_BYTES = std::size_t(1) << 30;

struct SnomedRow {
  int64_t group = 0, priority = 0;
  std::string_view rule, advice, target, correlation, category;
};

// Flat, sorted tables: a full map is hundreds of thousands of concepts, and a
// node (or a vector) per concept made loading it slow.
struct SnomedReference {
  SnomedReference();
  ~SnomedReference();
  // Concept identifiers are at most 18 digits, so they fit a 64-bit key.
  struct Concept {
    uint64_t id = 0;
    uint32_t first = 0, count = 0;  // its rows in `rows`
  };
  struct Typed {
    uint64_t id = 0;
    uint32_t tag = 0;  // index into `tags`
  };
  std::vector<SnomedRow> rows;         // concept by concept, in file order
  std::vector<Concept> concepts;       // sorted by id
  std::vector<Typed> types;            // sorted by id
  std::vector<std::string_view> tags;  // distinct tags ("" included)

  // The concept's rows; empty when the map does not list it.
  std::span<const SnomedRow> rows_of(uint64_t id) const;
  // The concept's tag; nullptr when the index does not list it.
  const std::string_view* tag_of(uint64_t id) const;
  // The parsed document, which owns the text the rows view.
  std::unique_ptr<simdjson::dom::parser> parser;
};

Loaded<SnomedReference> load_snomed_reference(const std::string& folder);

// 6 to 18 ASCII digits, the whole text; gives the identifier.
bool snomed_key(std::string_view s, uint64_t& id);

// Decompresses a gzip stream (members one after another); false for anything
// damaged or larger than `limit`.
bool gunzip(std::string_view in, std::string& out, std::size_t limit);

}  // namespace icd::reference
