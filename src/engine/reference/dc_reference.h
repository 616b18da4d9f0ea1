// The diagnostic-code reference: ICD-10-CM code -> the VA diagnostic code a
// diagnosis with that code is commonly rated under. Verified in full against
// its detached manifest before any of it is used.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

namespace icd::reference {

inline constexpr const char* DC_REF_NAME = "dc_reference.json";
inline constexpr const char* DC_MANIFEST_NAME = "dc_reference.manifest.json";
inline constexpr const char* DC_REF_SCHEMA = "icd10-dc-reference/1";
inline constexpr int DC_FLOOR_PERCENT = 60;

struct DcReference {
  struct Direct {
    std::string dc, confidence;
  };
  struct Rollup {
    std::string dc;
    long long votes = 0, total = 0;
  };
  std::unordered_map<std::string, Direct> direct;
  std::unordered_map<std::string, Rollup> derived, ambiguous;
  std::unordered_map<std::string, std::string> dc_names;
};

// The verified reference in `folder`, or null for anything wrong.
std::shared_ptr<const DcReference> load_dc_reference(const std::string& folder);

struct DcAnswer {
  std::string state;  // "mapped", "ambiguous", "unmapped", "unavailable"
  std::string dc, name, basis;
  bool operator==(const DcAnswer&) const = default;
};

DcAnswer dc_for_code(const DcReference* ref, const std::string& code);

// The vote meets the floor: votes * 100 >= 60 * total, in integers.
inline bool meets_floor(long long votes, long long total) { return votes * 100 >= DC_FLOOR_PERCENT * total; }

}  // namespace icd::reference
