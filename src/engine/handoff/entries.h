// The handoff entries: every retained row of a run with its section, kind,
// reason, research facts and source reference. Built once per document and
// shared by the Claim File Handoff and the export.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/records.h"

namespace icd::handoff {

inline constexpr std::size_t HANDOFF_FIELD_WIDTH = 19;
inline constexpr const char* HANDOFF_ORDINARY_NO_MATCH = "no mapping in the local reference";

// Where an entry is placed in the document.
enum class Section : unsigned char { kMatch, kOther, kAdmin, kProcedure, kVerify };

// What an entry is.
enum class EntryKind : unsigned char {
  kDiagnosis,
  kFindingSymptom,
  kFinding,
  kProcedure,
  kEvent,
  kSituation,
  kStatus,
  kTestOrder,
  kClinicalEntry,
};

// Why an entry is flagged for review.
// kSnomedNotAdded: a SNOMED CT code with no map beside the program; it has
// no wording of its own (the document says once why such codes are untyped).
enum class Reason : unsigned char { kNone, kOrder, kUntyped, kSnomedUntyped, kSnomedNotAdded };

// "Diagnosis", "Finding/symptom", ..., "Clinical entry".
std::string kind_label(EntryKind kind);
// The reason's wording; empty for none.
std::string reason_text(Reason reason);

// A potential diagnostic code an entry reached.
struct Match {
  std::string dc, name, basis;
};

struct Facts {
  std::vector<Match> matches;
  std::string status;              // why there is no match; empty when there is one
  std::string shown_status;        // what the type column says of it; empty when nothing
  std::vector<std::string> lines;  // appendix field lines (none for an ordinary code without a match)
};

struct Entry {
  std::string alias;  // "F2": the file's number in the run
  const core::FileEntry* file = nullptr;
  std::size_t file_index = 0;  // 0-based position in the run's files
  core::Location loc;
  std::string docpage, reviewer, reviewed;
  std::string printed_page;  // the page's own number, of docpage
  std::string code;          // as the CODE column shows it ("-" for a named diagnosis)
  core::System sys = core::System::kNamed;
  std::string desc, date;
  int repeat = 1;
  bool ocr = false;
  Facts facts;
  Section section = Section::kVerify;
  EntryKind kind = EntryKind::kClinicalEntry;
  Reason reason = Reason::kNone;
  std::string source;  // "F2 p5/d2"
};

// "label" padded to 19, " : ", value.
std::string field_line(const std::string& label, const std::string& value);

// How an entry holds the record's words: escaped for a text document
// (text::escaped), or as the record has them, for a format with escapes of
// its own (the JSON export).
enum class Wording { kEscaped, kRaw };

std::vector<Entry> handoff_entries(const core::RunRecord& run, Wording wording = Wording::kEscaped);
bool looks_like_an_order(const std::string& wording);
// The TYPE / REASON column of an entry.
std::string kind_text(const Entry& e);
std::vector<Entry> sorted(const std::vector<Entry>& entries);

struct DcGroup {
  std::string dc, name;
  std::vector<std::pair<const Entry*, std::string>> members;  // entry, basis
};
std::vector<DcGroup> dc_groups(const std::vector<Entry>& entries);

}  // namespace icd::handoff
