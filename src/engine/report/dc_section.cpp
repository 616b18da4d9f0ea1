#include "report/dc_section.h"

#include <set>

#include "scan/codes.h"

namespace icd::report {

std::vector<std::string> consolidate_codes(const std::vector<std::string>& codes) {
  std::set<std::string> parents;
  for (const auto& c : codes) {
    const std::string d = scan::dotless(c);
    if (d.size() > 3) parents.insert(d.substr(0, 3));
  }
  std::vector<std::string> out;
  for (const auto& c : codes) {
    const std::string d = scan::dotless(c);
    if (d.size() == 3 && parents.count(d)) continue;
    out.push_back(c);
  }
  return out;
}

std::vector<std::string> dc_section(const DcSectionInput& in) {
  std::vector<std::string> lines{"", DC_HEADING, std::string(78, '-')};
  if (in.codes_found.empty() && in.icd9_found.empty() && in.snomed_found.empty()) {
    lines.push_back("No ICD-10 codes were found above, so there is nothing to look up.");
    return lines;
  }
  lines.insert(lines.end(),
               {"A LOCAL RESEARCH AID ONLY. This is not an official VA crosswalk, not a rating,",
                "not an entitlement decision, and not advice about what to claim. It reports",
                "which VA diagnostic code a diagnosis is commonly rated under, nothing more.",
                "Confirm anything you rely on against the source document and 38 CFR Part 4.", ""});
  if (!in.dc) {
    lines.insert(lines.end(),
                 {"Reference data unavailable, so no potential diagnostic codes could be",
                  "looked up. EVERY DIAGNOSIS ABOVE IS UNAFFECTED: this section is the only",
                  "thing missing."});
    if (!in.dc_reason.empty()) lines.push_back("Reason:" + in.dc_reason);
    return lines;
  }
  // Lookups against a loaded reference arrive with the reference loaders; no
  // loader can hand a reference to this block yet.
  return lines;
}

}  // namespace icd::report
