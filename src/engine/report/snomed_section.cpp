/*
 * Builds the SNOMED section as a list of lines, one of three ways. With no map and `not_added`
 * set, it gives a short note and the bare codes; with no map otherwise, the preamble, an
 * unavailability message and the bare codes; with a map, the preamble and a table. Codes are
 * printed in the order given, repeats included.
 */
#include "report/snomed_section.h"

#include "reference/snomed_map.h"
#include "report/dc_section.h"
#include "text/unicode.h"
#include "text/utf.h"

namespace icd::report {

using text::pad;

std::vector<std::string> snomed_terminology_section(const std::vector<std::string>& codes,
                                                    const reference::SnomedReference* snomed, const std::string& reason,
                                                    bool not_added) {
  // The flag counts only while the handle is null: a loaded map gets its table whatever
  // `not_added` says.
  if (!snomed && not_added) {
    std::vector<std::string> lines{"", SNOMED_HEADING, std::string(78, '-')};
    for (const char* l : SNOMED_NOT_ADDED) lines.push_back(l);
    lines.push_back("");
    for (const auto& c : codes) lines.push_back("   " + c);
    return lines;
  }
  std::vector<std::string> lines{"",
                                 SNOMED_HEADING,
                                 std::string(78, '-'),
                                 "What the licensed SNOMED CT US Edition says each of these codes IS, and what it",
                                 "translates to in ICD-10-CM. A TERMINOLOGY MAP, not a VA document and not a",
                                 "diagnosis: a direct map means the translation needed no patient context, never",
                                 "that the record confirmed a disease. Only a concept typed as a DISORDER is",
                                 "eligible for the potential diagnostic codes above. Nothing here is pasted into",
                                 "the ICD-10 list at the end.",
                                 ""};
  // The preamble is already in `lines` here, so this outcome carries it too, unlike the not-added
  // one.
  if (!snomed) {
    lines.push_back("Map data unavailable, so these codes could not be typed or crossed. EVERY");
    lines.push_back("ENTRY ABOVE IS UNAFFECTED: this section is the only thing missing.");
    if (!reason.empty()) lines.push_back("Reason:" + reason);
    for (const auto& c : codes) lines.push_back("   " + c);
    return lines;
  }
  const auto rstrip = text::trim_right_utf8;
  const std::string heading = pad("SNOMED CT", SNOMED_CODE_WIDTH) + " " + pad("TYPE", SNOMED_TYPE_WIDTH) + " " +
                              pad("POTENTIAL ICD-10-CM", SNOMED_TARGET_WIDTH) + " " +
                              pad("MAP BASIS", SNOMED_BASIS_WIDTH);
  lines.push_back(rstrip("   " + heading));
  // Measured on the untrimmed heading, so the rule also spans the last column's padding.
  lines.push_back("   " + std::string(heading.size(), '-'));
  for (const auto& code : codes) {
    const auto a = reference::snomed_map(snomed, nullptr, code);
    const std::string type = reference::snomed_type_name(snomed, code);
    const std::string basis = reference::snomed_basis(a.state);
    std::vector<std::string> targets;
    for (const auto& f : a.findings) targets.push_back(f.target);
    // The placeholder makes the loop below run at least once; without it a code with no target
    // would lose its row, type and basis.
    if (targets.empty()) targets.push_back("-");
    // One row per target: a code with two targets fills code, type and basis on the first row, and
    // the second has blanks of the same widths so its target stays in column.
    for (std::size_t i = 0; i < targets.size(); ++i) {
      const bool first = i == 0;
      lines.push_back(rstrip("   " + (first ? pad(code, SNOMED_CODE_WIDTH) : std::string(SNOMED_CODE_WIDTH, ' ')) +
                             " " + (first ? pad(type, SNOMED_TYPE_WIDTH) : std::string(SNOMED_TYPE_WIDTH, ' ')) + " " +
                             pad(targets[i], SNOMED_TARGET_WIDTH) + " " + (first ? basis : std::string())));
    }
    // Conditions follow all of the code's target rows, so each names its target again.
    for (const auto& f : a.findings)
      if (!f.condition.empty()) lines.push_back("        " + f.target + " applies when: " + f.condition);
    for (const auto& flag : a.flags) lines.push_back("        Map advice: " + flag);
  }
  return lines;
}

}  // namespace icd::report
