// A table a record lays out as a problem or diagnosis list (a portal's
// "Problems" table, a problem list in a Word letter): which of its columns
// names the diagnosis, which dates it, which codes it, and the entry each of
// its rows gives. Other tables (contacts, medications, results) give none.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/records.h"

namespace icd::scan {

struct TableCell {
  std::u32string text;  // its words, white space collapsed
  // Where its text begins in the text its reader hands over (code points);
  // none when it has no text there.
  std::optional<std::size_t> at;
};

struct Table {
  std::u32string title;                               // the heading or caption it stands under
  std::vector<std::u32string> header;                 // the column headings; empty when it has none
  std::vector<std::optional<std::size_t>> header_at;  // where each heading stands in the reader's text
  std::vector<std::vector<TableCell>> rows;           // its body rows
};

// One row of a problem table read: its name (where it stands, and its words),
// a code its name cell or code column gives, the date its date column gives.
struct ProblemRow {
  std::size_t row = 0;  // its index among the table's rows
  std::size_t at = 0;   // where the name stands in the reader's text (code points)
  std::size_t length = 0;
  std::u32string name;
  std::string code;  // as written; empty for none
  core::System sys = core::System::kNamed;
  std::string date;  // as written; empty for none
};

// The rows of `table` when it is a problem or diagnosis list; none when it is
// not one.
std::vector<ProblemRow> problem_rows(const Table& table);

// Whether a title heads a list of the patient's problems or diagnoses
// ("Problems", "Active Problem List", "Encounter Diagnoses"), not another
// kind of list ("Health Concerns", "Family History", "Allergies").
bool is_problem_title(std::u32string_view title);

}  // namespace icd::scan
