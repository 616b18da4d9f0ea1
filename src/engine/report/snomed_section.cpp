#include "report/snomed_section.h"

namespace icd::report {

std::vector<std::string> snomed_terminology_section(const std::vector<std::string>& codes,
                                                    const reference::SnomedReference* snomed,
                                                    const std::string& reason) {
  std::vector<std::string> lines{
      "",
      SNOMED_HEADING,
      std::string(78, '-'),
      "What the licensed SNOMED CT US Edition says each of these codes IS, and what it",
      "translates to in ICD-10-CM. A TERMINOLOGY MAP, not a VA document and not a",
      "diagnosis: a direct map means the translation needed no patient context, never",
      "that the record confirmed a disease. Only a concept typed as a DISORDER is",
      "eligible for the potential diagnostic codes above. Nothing here is pasted into",
      "the ICD-10 list at the end.",
      ""};
  if (!snomed) {
    lines.push_back("Map data unavailable, so these codes could not be typed or crossed. EVERY");
    lines.push_back("ENTRY ABOVE IS UNAFFECTED: this section is the only thing missing.");
    if (!reason.empty()) lines.push_back("Reason:" + reason);
    for (const auto& c : codes) lines.push_back("   " + c);
    return lines;
  }
  // Typing and crossing against a loaded map arrive with the map loader; no
  // loader can hand a map to this section yet.
  return lines;
}

}  // namespace icd::report
