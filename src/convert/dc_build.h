// Building the diagnostic-code reference (dc_reference.json) from VA's
// condition tables, the ICD-10-CM code list and tabular list, and the
// reviewed table: which DC a diagnosis with each code is commonly rated under.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "convert/reviewed_table.h"
#include "convert/tabular_terms.h"
#include "convert/va_tables.h"

namespace icd::convert {

// Dotless code -> title, in the code list's order.
using CodeTitles = std::vector<std::pair<std::string, std::string>>;
CodeTitles parse_code_list(const std::string& tsv);

struct DcRow {
  std::string dc, confidence;  // confidence "verified" or "high"
  std::string exam, pact;      // from VA's condition the row came from (reference only); may be empty
  std::string condition;       // that condition's term
};

struct Rollup {
  std::string dc;
  long long votes = 0, total = 0;
  std::string exam, pact;
};

struct DcBuild {
  std::map<std::string, DcRow> direct;  // dotless code -> row
  std::map<std::string, Rollup> derived, ambiguous;
  std::map<std::string, std::string> dc_names;
  std::size_t matched = 0, verified = 0, withheld = 0;  // rows by where they came from; codes kept out
  std::size_t reviewed_missing = 0;                     // reviewed patterns that take no code of the code list
};

// The chapters whose titles are matched with VA's terms: diseases (A-N).
// Symptoms (R), injuries (S, T), external causes, pregnancy, perinatal and
// congenital conditions and factors such as status codes (Z) get rows only
// from the reviewed table.
bool matched_chapter(const std::string& code);

DcBuild build_dc(const CodeTitles& codes, const TabularTerms& tabular, const VaTables& va,
                 const std::vector<ReviewedRow>& reviewed);

// A named file a reference was built from, as its metadata records it.
struct SourceFile {
  std::string name, sha256;
  std::size_t bytes = 0, rows = 0;
};

// The reference's JSON text: one entry of each section to a line, keys in
// code-point order, nothing that depends on when or where it was built.
std::string dc_reference_json(const DcBuild& b, const SourceFile& conditions, const std::vector<SourceFile>& also,
                              const SourceFile& code_list);

// A detached manifest: {"schema"?, "artifact": {"name", "sha256"}}.
std::string manifest_json(const std::string& schema, const std::string& name, const std::string& bytes);

}  // namespace icd::convert
