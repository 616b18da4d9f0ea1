// VA's condition tables from its claims classification service: the
// conditions a veteran may claim, with their terms, diagnostic code (DC),
// exam form and PACT Act flag, and the table of DCs with their names.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace icd::convert {

struct VaCondition {
  std::string term;                // the main condition term as VA writes it
  std::vector<std::string> terms;  // the main term, its parts and its synonyms, as written
  std::string dc;                  // one DC number; empty when VA gives a group ("Multiple") or none
  std::string description;         // VA's DC description or DC group
  std::string exam;                // the disability benefits questionnaire, "reference only" in VA's words
  std::string pact;                // PACT Act presumptive: "yes", "no", "yes, if head or neck" or empty
};

struct VaTables {
  std::vector<VaCondition> conditions;          // active terms only, in file order
  std::size_t condition_rows = 0;               // rows of the condition table, removed terms included
  std::map<std::string, std::string> dc_names;  // DC -> name: the DC table's, else the condition table's description
  std::size_t dc_rows = 0;                      // rows of the DC table
};

// The condition table (cc_taxonomy_master) and the DC table (dc_lookup), as
// text. Terms VA marks removed are left out; a DC the DC table lacks is named
// by the condition table's description of it.
VaTables read_va_tables(const std::string& conditions_csv, const std::string& dc_csv);

}  // namespace icd::convert
