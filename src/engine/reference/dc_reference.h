// The diagnostic-code reference: ICD-10-CM code -> the VA diagnostic code a
// diagnosis with that code is commonly rated under. Verified in full against
// its detached manifest before any of it is used.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "reference/loaded.h"

namespace icd::reference {

inline constexpr std::string_view DC_REF_NAME = "dc_reference.json";
inline constexpr std::string_view DC_MANIFEST_NAME = "dc_reference.manifest.json";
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
  // VA's exam form (disability benefits questionnaire) and PACT Act
  // presumptive flag for a code's row, both "reference only" in VA's words:
  // read from the file's own "reference_only" key, which the checks above do
  // not cover and which is left out whole when it is not as written.
  struct ExamNote {
    std::string exam, pact;
  };
  std::unordered_map<std::string, ExamNote> reference_only;
};

// The verified reference in `folder`, or why there is none.
Loaded<DcReference> load_dc_reference(const std::string& folder);

// How a code stands in a reference.
enum class DcState : unsigned char { kMapped, kAmbiguous, kUnmapped, kUnavailable };

struct DcAnswer {
  DcState state = DcState::kUnavailable;
  std::string dc, name, basis;
  bool operator==(const DcAnswer&) const = default;
};

DcAnswer dc_for_code(const DcReference* ref, const std::string& code);

// The exam form and PACT Act flag of the row that maps the code (direct, or a
// category's derived row), or null.
const DcReference::ExamNote* exam_note(const DcReference* ref, const std::string& code);

// The vote meets the floor: votes * 100 >= 60 * total, in integers.
inline bool meets_floor(long long votes, long long total) { return votes * 100 >= DC_FLOOR_PERCENT * total; }

}  // namespace icd::reference
