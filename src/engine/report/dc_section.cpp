/*
 * Builds the report section that lists potential VA diagnostic codes, as a vector of text lines.
 * dc_section decides which parts appear: a notice alone when there is nothing to look up or no DC
 * data, otherwise a table of ICD-10 codes followed by the ICD-9 and SNOMED lanes. The two lane
 * functions cross their codes to ICD-10-CM first and take the DC result from the same answer.
 * Missing bridge or map data costs only its own lane, which then prints a notice and, if one is
 * given, the reason.
 */
#include "report/dc_section.h"

#include "reference/dc_reference.h"
#include "reference/gem_reference.h"
#include "reference/snomed_map.h"
#include "text/unicode.h"

namespace icd::report {

using reference::DcState;
using text::pad;

std::vector<std::string> dc_section(const DcSectionInput& in) {
  std::vector<std::string> lines{"", DC_HEADING, std::string(78, '-')};
  if (in.codes_found.empty() && in.icd9_found.empty() && in.snomed_found.empty()) {
    lines.push_back("No ICD-10 codes were found above, so there is nothing to look up.");
    return lines;
  }
  // These lines go in before the data check, so the disclaimer appears whenever a code was found,
  // even if nothing can be looked up.
  lines.insert(lines.end(), {"A LOCAL RESEARCH AID ONLY. This is not an official VA crosswalk, not a rating,",
                             "not an entitlement decision, and not advice about what to claim. It reports",
                             "which VA diagnostic code a diagnosis is commonly rated under, nothing more.",
                             "Confirm anything you rely on against the source document and 38 CFR Part 4.", ""});
  // All three parts end in a DC lookup, so without this data the function returns here and the
  // lanes below are not reached. They therefore receive a non-null `dc` from this function.
  if (!in.dc) {
    lines.insert(lines.end(),
                 {"Reference data unavailable, so no potential diagnostic codes could be",
                  "looked up. EVERY DIAGNOSIS ABOVE IS UNAFFECTED: this section is the only", "thing missing."});
    if (!in.dc_reason.empty()) lines.push_back("Reason:" + in.dc_reason);
    return lines;
  }
  if (!in.codes_found.empty()) {
    lines.push_back("   " + pad("ICD-10", 12) + " " + pad("DC", 6) + " " + pad("BASIS", 34) + " VA DIAGNOSTIC CODE");
    // Three spaces and 75 dashes come to 78, the length of the rule under the section heading.
    lines.push_back("   " + std::string(75, '-'));
    // Every code gets a row whatever the outcome. An ambiguous one shows "-" for the DC and its
    // basis unpadded, as the last text on the row.
    for (const auto& code : in.codes_found) {
      const auto a = reference::dc_for_code(in.dc, code);
      if (a.state == DcState::kMapped)
        lines.push_back("   " + pad(code, 12) + " " + pad(a.dc, 6) + " " + pad(a.basis, 34) + " " + a.name);
      else if (a.state == DcState::kAmbiguous)
        lines.push_back("   " + pad(code, 12) + " " + pad("-", 6) + " " + a.basis);
      else
        lines.push_back("   " + pad(code, 12) + " " + pad("-", 6) + " no mapping in this reference");
    }
  }
  if (!in.icd9_found.empty()) {
    // `gem` is passed on unchecked because the lane tests it for null itself; the ICD-10 rows
    // already added stay as they are.
    auto lane = icd9_bridge_lines(in.icd9_found, in.dc, in.gem, in.gem_reason);
    lines.insert(lines.end(), lane.begin(), lane.end());
  }
  // snomed_not_added drops the whole lane, including its introduction.
  if (!in.snomed_found.empty() && !in.snomed_not_added) {
    auto lane = snomed_lines(in.snomed_found, in.dc, in.snomed, in.snomed_reason);
    lines.insert(lines.end(), lane.begin(), lane.end());
  }
  return lines;
}

// The leading empty string sets the lane apart from what precedes it. The introduction comes
// before the null check, so a reader sees what was attempted even when the bridge data is missing.
std::vector<std::string> icd9_bridge_lines(const std::vector<std::string>& codes, const reference::DcReference* dc,
                                           const reference::GemReference* gem, const std::string& reason) {
  std::vector<std::string> lines{"", "   Codes the record labels ICD-9-CM, bridged through a frozen ICD-9 to ICD-10-CM",
                                 "   GEM and then looked up above. The GEM is a conversion table, not a VA document,",
                                 "   and the ICD-9 code in the diagnosis rows above is unchanged."};
  if (!gem) {
    lines.push_back("   Bridge data unavailable, so these codes could not be crossed. EVERY");
    lines.push_back("   DIAGNOSIS ABOVE IS UNAFFECTED.");
    if (!reason.empty()) lines.push_back("   Reason:" + reason);
    return lines;
  }
  lines.push_back("   " + pad("ICD-9-CM", 10) + " " + pad("ICD-10-CM", 18) + " " + pad("DC", 6) + " " +
                  pad("BASIS", 30) + " VA DIAGNOSTIC CODE");
  lines.push_back("   " + std::string(75, '-'));
  for (const auto& code : codes) {
    // One answer carries both the ICD-10-CM targets and the DC result, so the targets are printed
    // even when no DC follows. Every state other than kMapped shares the second row form, where
    // the basis stands in for the result.
    const auto a = reference::gem_bridge(gem, dc, code);
    const std::string targets = reference::gem_targets_text(a.targets);
    if (a.state == DcState::kMapped)
      lines.push_back("   " + pad(code, 10) + " " + pad(targets, 18) + " " + pad(a.dc, 6) + " " + pad(a.basis, 30) +
                      " " + a.name);
    else
      lines.push_back("   " + pad(code, 10) + " " + pad(targets, 18) + " " + pad("-", 6) + " " + a.basis);
  }
  return lines;
}

// Works in two steps: codes are first filtered to those typed as disorders, then each one left is
// mapped and printed with its conditions and advice beneath it.
std::vector<std::string> snomed_lines(const std::vector<std::string>& codes, const reference::DcReference* dc,
                                      const reference::SnomedReference* snomed, const std::string& reason) {
  std::vector<std::string> lines{"",
                                 "   Codes the record labels SNOMED CT and the licensed US Edition types as a",
                                 "   DISORDER, crossed through the SNOMED CT to ICD-10-CM map and then looked up",
                                 "   above. That map is a terminology map, not a VA document, and the SNOMED code in",
                                 "   the rows above is unchanged. A target is looked up only where the map resolves",
                                 "   it without needing patient context; anything conditional is reported for review,",
                                 "   never answered. Findings, procedures, events and situations are NOT listed here;",
                                 "   they are reported in the SNOMED CT terminology section below."};
  if (!snomed) {
    lines.push_back("   Map data unavailable, so these codes could not be crossed. EVERY");
    lines.push_back("   DIAGNOSIS ABOVE IS UNAFFECTED.");
    if (!reason.empty()) lines.push_back("   Reason:" + reason);
    return lines;
  }
  // Filtering before the heading is written avoids a table without rows. The order of `codes` is
  // kept, and so are repeats.
  std::vector<std::string> disorders;
  for (const auto& c : codes)
    if (reference::snomed_is_diagnosis(snomed, c)) disorders.push_back(c);
  if (disorders.empty()) {
    lines.push_back("   No SNOMED CT code in this report is typed as a disorder by the licensed");
    lines.push_back("   release, so none is eligible for a potential diagnostic code. See the");
    lines.push_back("   SNOMED CT terminology section below for what each one actually is.");
    return lines;
  }
  // The heading is built first so that the rule below can take its length; rows pad with the same
  // width constants, so changing one moves both together.
  const std::string heading = pad("SNOMED CT", SNOMED_CODE_WIDTH) + " " +
                              pad("POTENTIAL ICD-10-CM", SNOMED_TARGET_WIDTH) + " " +
                              pad("MAP BASIS", SNOMED_BASIS_WIDTH) + " DC / RESULT";
  lines.push_back("   " + heading);
  lines.push_back("   " + std::string(heading.size(), '-'));
  for (const auto& code : disorders) {
    const auto a = reference::snomed_map(snomed, dc, code);
    const std::string basis = reference::snomed_basis(a.state);
    // A code without findings still gets one row, so it does not vanish from the report.
    // kNoClassification has its own wording because there the map itself declines, unlike the
    // other empty results.
    if (a.findings.empty()) {
      lines.push_back(
          "   " + pad(code, SNOMED_CODE_WIDTH) + " " + pad("-", SNOMED_TARGET_WIDTH) + " " +
          pad(basis, SNOMED_BASIS_WIDTH) + " " +
          (a.state == reference::SnomedState::kNoClassification ? "(none - the map declines to classify)" : "(none)"));
    } else {
      // One code can have several targets, one row each. The code and basis appear on the first
      // row only, and blanks of equal width keep later rows aligned: with two targets, the second
      // row starts with blanks.
      for (std::size_t i = 0; i < a.findings.size(); ++i) {
        const auto& f = a.findings[i];
        std::string result;
        // This test must come first, since the branches after it dereference dc_state. An unset
        // state prints as "(not resolved)", which keeps it distinct from kUnmapped, where a lookup
        // found no mapping.
        if (!f.dc_state)
          result = "(not resolved)";
        else if (*f.dc_state == DcState::kMapped)
          result = pad(f.dc, 6) + " " + f.name;
        else if (*f.dc_state == DcState::kAmbiguous)
          result = f.basis;
        else if (*f.dc_state == DcState::kUnmapped)
          result = "no mapping in this reference";
        else
          result = "unavailable";
        lines.push_back("   " + (i == 0 ? pad(code, SNOMED_CODE_WIDTH) : std::string(SNOMED_CODE_WIDTH, ' ')) + " " +
                        pad(f.target, SNOMED_TARGET_WIDTH) + " " +
                        (i == 0 ? pad(basis, SNOMED_BASIS_WIDTH) : std::string(SNOMED_BASIS_WIDTH, ' ')) + " " +
                        result);
      }
    }
    // Conditions follow all the rows of the code so that the table is not broken up, and each
    // repeats its target to show which row it belongs to.
    for (const auto& f : a.findings)
      if (!f.condition.empty()) lines.push_back("        " + f.target + " applies when: " + f.condition);
    // Flags belong to the code as a whole and are printed even when it has no findings.
    for (const auto& flag : a.flags) lines.push_back("        Map advice: " + flag);
  }
  return lines;
}

}  // namespace icd::report
