// Valid reference files with their manifests, for the tests to break one rule
// at a time.
#pragma once

#include <zlib.h>

#include <nlohmann/json.hpp>
#include <string>

#include "reference/verify.h"
#include "support/fixtures.h"

namespace icd::testing {

using Json = nlohmann::ordered_json;

// The figures agree with the entries, so an edit to one side alone breaks the agreement: three
// direct codes, two derived categories, one ambiguous, and five distinct DCs, each with a name.
// L40 has 11 of 12, well above floor_percent 60, while M20 has 2 of 5, or 40 percent, and so
// stands under ambiguous. The ordered JSON type keeps the keys in the order written here when the
// document is dumped.
inline Json dc_doc() {
  return Json::parse(R"({
    "schema": "icd10-dc-reference/1",
    "generated": "2026-01-01",
    "source": {"name": "table", "sha256": "ab", "bytes": 10, "rows": 5},
    "code_list": {"name": "icd10", "sha256": "cd", "rows": 9},
    "policy": {"floor_percent": 60, "category_length": 3, "vote_basis": "children"},
    "counts": {"source_rows": 5, "direct_usable": 3, "cdc_missing": 0, "direct_category_rows": 0,
               "derived_categories": 2, "ambiguous_categories": 1, "distinct_dcs": 5},
    "direct": {"L400": ["7816", "verified"], "E119": ["7913", "high"], "I10": ["7101", "verified"]},
    "derived": {"L40": ["7816", 11, 12], "F43": ["9411", 12, 12]},
    "ambiguous": {"M20": ["5280", 2, 5]},
    "dc_names": {"7816": "Psoriasis", "7913": "Diabetes mellitus", "7101": "Hypertensive vascular disease",
                 "9411": "Posttraumatic stress disorder", "5280": "Hallux valgus"}
  })");
}

// The counts follow from the bridge: four rows, two of them (6961 and 4019) with two targets, make
// 1 + 2 + 1 + 2 = 6 slots, and no target repeats, so six are distinct. The audit's 3 mapped and 1
// unmapped add up to the same four rows.
inline Json gem_doc() {
  return Json::parse(R"({
    "schema": "icd9-gem-bridge/1",
    "generated": "2026-01-01",
    "source": {"name": "gem", "sha256": "ab", "bytes": 10, "rows": 4},
    "code_list": {"name": "icd10", "sha256": "cd", "rows": 9},
    "policy": {"floor_percent": 60, "dispositions": ["ambiguous", "mapped", "unmapped"], "vote_basis": "targets"},
    "counts": {"source_rows": 4, "bridge_rows": 4, "multi_target_rows": 2, "target_slots": 6, "distinct_targets": 6,
               "targets_outside_code_list": 0, "rows_with_no_current_target": 0},
    "bridge": {"25000": ["E119"], "6961": ["L400", "E1165"], "V4581": ["Z951"], "4019": ["I10", "I119"]},
    "ledger": {},
    "dc_audit": {"reference": {"name": "dc_reference.json", "sha256": "ef"},
                 "counts": {"ambiguous": 0, "mapped": 3, "unmapped": 1}}
  })");
}

// Holds one or more concepts for each state that has a count: two direct, one with two groups, one
// conditional, whose second row is the OTHERWISE fallback in the same group, and one that cannot
// be classified and has the single blank target. Row values stand in the order of row_fields. The
// rows add up to 1 + 1 + 2 + 2 + 1 = 7 over five concepts. 840539006 is in types with an empty
// type but not in the map, which makes it the one untyped concept; a new map entry touches counts,
// states and type_counts together.
inline Json snomed_doc() {
  return Json::parse(R"({
    "schema": "snomed-icd10cm-map/2",
    "generated": "2026-01-01",
    "source": {"name": "release", "entry": "map.txt", "entry_sha256": "ab", "entry_bytes": 1, "release_date": "20250301",
               "description_entry": "desc.txt", "description_entry_sha256": "cd", "description_entry_bytes": 1,
               "description_release_date": "20250301"},
    "policy": {"refset_id": "6011000124106", "excluded_refset_id": "447562003",
               "row_fields": ["mapGroup", "mapPriority", "mapRule", "mapAdvice", "mapTarget", "correlationId", "mapCategoryId"],
               "states": ["absent", "conditional", "direct", "multi_group", "no_classification"],
               "active_only": true, "description_type_id": "900000000000003001", "diagnosis_tag": "disorder"},
    "counts": {"source_rows": 7, "source_concepts": 5, "distinct_targets": 6, "blank_target_rows": 1,
               "placeholder_target_rows": 0, "typed_concepts": 5, "untyped_concepts": 1},
    "map": {
      "44054006": [[1, 1, "TRUE", "ALWAYS E11.9", "E11.9", "447561005", "447637006"]],
      "38341003": [[1, 1, "TRUE", "ALWAYS I10", "I10", "447561005", "447637006"]],
      "239720000": [[1, 1, "TRUE", "", "L40.0", "447561005", "447637006"],
                    [2, 1, "TRUE", "", "E11.65", "447561005", "447637006"]],
      "91302008": [[1, 1, "IFA 445518008 | Age at onset of clinical finding (observable entity) | < 29.0 days", "IF AGE AT ONSET OF CLINICAL FINDING BEFORE 29.0 DAYS CHOOSE P36.9 | EPISODE OF CARE INFORMATION NEEDED", "P36.9", "447561005", "447637006"],
                   [1, 2, "OTHERWISE TRUE", "ALWAYS A41.9 | EPISODE OF CARE INFORMATION NEEDED", "A41.9", "447561005", "447637006"]],
      "80146002": [[1, 1, "TRUE", "MAP SOURCE CONCEPT CANNOT BE CLASSIFIED WITH AVAILABLE DATA", "", "447562003", "447638001"]]
    },
    "ledger": {},
    "types": {"44054006": "disorder", "38341003": "disorder", "239720000": "disorder", "91302008": "disorder",
              "80146002": "procedure", "840539006": ""},
    "states": {"conditional": 1, "direct": 2, "multi_group": 1, "no_classification": 1},
    "type_counts": {"disorder": 4, "procedure": 1}
  })");
}

inline std::string gzip(const std::string& data) {
  z_stream zs{};
  // Window bits 31 are 15, the largest window, plus 16, which asks zlib for a gzip header and
  // trailer instead of its own format.
  deflateInit2(&zs, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  // deflateBound needs the initialised stream, so it comes after deflateInit2. With room for the
  // worst case, one deflate call with Z_FINISH can write everything, and no loop is needed.
  std::string out(deflateBound(&zs, data.size()) + 64, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  // Cuts the buffer to the bytes really produced; left-over zeros would otherwise become part of
  // the file and of its hash.
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// The hash covers exactly the bytes passed in, so they must be the ones written to disk. The
// schema key is left out altogether when no schema is given, rather than set to null.
inline Json manifest_for(const std::string& name, const std::string& bytes, const char* schema = nullptr) {
  Json m;
  if (schema) m["schema"] = schema;
  // A braced list of pairs that each begin with a string becomes a JSON object, here with the keys
  // name and sha256.
  m["artifact"] = {{"name", name}, {"sha256", reference::sha256_hex(bytes)}};
  return m;
}

// Writes the file and a manifest that vouches for it; returns the bytes written.
inline std::string write_dc(const std::string& dir, const Json& doc) {
  // Dumped once and kept, so that the file, its hash and the returned string are the same bytes. A
  // test that changes the file afterwards must write a new manifest too, unless the mismatch is
  // what it wants.
  const std::string bytes = doc.dump(1);
  write(dir + "/dc_reference.json", bytes);
  write(dir + "/dc_reference.manifest.json", manifest_for("dc_reference.json", bytes, "icd10-dc-reference/1").dump(1));
  return bytes;
}

// Works as write_dc does, but its manifest carries no schema key.
inline std::string write_gem(const std::string& dir, const Json& doc) {
  const std::string bytes = doc.dump(1);
  write(dir + "/icd9_gem_reference.json", bytes);
  write(dir + "/icd9_gem_reference.manifest.json", manifest_for("icd9_gem_reference.json", bytes).dump(1));
  return bytes;
}

inline std::string write_snomed(const std::string& dir, const Json& doc) {
  // Compressed before hashing: the manifest vouches for the gzip bytes, not for the JSON inside,
  // and the caller gets the compressed bytes back as well.
  const std::string bytes = gzip(doc.dump(1));
  write(dir + "/snomed_icd10cm_reference.json.gz", bytes);
  write(dir + "/snomed_icd10cm_reference.manifest.json",
        manifest_for("snomed_icd10cm_reference.json.gz", bytes).dump(1));
  return bytes;
}

}  // namespace icd::testing
