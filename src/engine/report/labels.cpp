/*
 * Turns a finding's place and coding system into the short tags that report lines are built from.
 */
#include "report/labels.h"

namespace icd::report {

std::string location_label(core::Location loc) {
  const std::string n = std::to_string(loc.n);
  switch (loc.kind) {
    case core::LocKind::kPage: return "p" + n;
    case core::LocKind::kLine: return "line " + n;
    case core::LocKind::kPara: return "para " + n;
    case core::LocKind::kEntry: return "entry " + n;
    case core::LocKind::kFile: return "file";
  }
  return {};
}

std::string system_label(core::System sys) {
  switch (sys) {
    case core::System::kIcd10: return "ICD-10-CM";
    case core::System::kIcd9Cm: return "ICD-9-CM";
    case core::System::kIcd9: return "ICD-9";
    case core::System::kSnomedCt: return "SNOMED CT";
    // A named diagnosis has no tag; system_name catches this case before calling here, so that its
    // own wording is shown in place of an empty cell.
    case core::System::kNamed: return {};
  }
  return {};
}

}  // namespace icd::report
