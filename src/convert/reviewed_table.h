// The reviewed table of the DC reference (data/dc_verified.tsv): rows a person
// checked by hand against VA's tables, each marking codes "verified" under a
// DC, or keeping a code out of the reference ("-").
#pragma once

#include <string>
#include <vector>

namespace icd::convert {

struct ReviewedRow {
  std::vector<std::string> patterns;  // dotless codes; a trailing "*" takes every code under it too
  std::string dc;                     // a DC number, or empty: no row for these codes
  std::string condition;              // VA's condition term the exam form and PACT flag come from; may be empty
  std::string checked;                // what the row was checked against
  int line = 0;
};

// Tab-separated: codes (comma-separated patterns), DC or "-", VA condition
// term or "-", what it was checked against. Lines starting with "#" and
// blank lines are comments. Throws std::runtime_error naming the line of a
// malformed row.
std::vector<ReviewedRow> parse_reviewed(const std::string& text);

// Whether a dotless code is taken by a pattern.
bool pattern_takes(const std::string& pattern, const std::string& code);

}  // namespace icd::convert
