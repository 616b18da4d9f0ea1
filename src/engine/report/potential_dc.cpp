#include "report/potential_dc.h"

#include <algorithm>

#include "core/code_text.h"
#include "reference/dc_reference.h"
#include "reference/gem_reference.h"
#include "reference/snomed_map.h"

namespace icd::report {
namespace {

using reference::DcState;

// Appends a value not already among the "; "-separated ones.
void add(std::string& to, const std::string& value) {
  if (value.empty()) return;
  for (std::size_t pos = 0; pos < to.size();) {
    const std::size_t end = std::min(to.find("; ", pos), to.size());
    if (to.compare(pos, end - pos, value) == 0 && end - pos == value.size()) return;
    pos = end + 2;
  }
  to += (to.empty() ? "" : "; ") + value;
}

// The DC with its name, and the exam form and flag of the code that gave it.
void add_answer(PotentialDc& out, const reference::DcReference* dc, const std::string& code, const std::string& number,
                const std::string& name) {
  add(out.dc, number + " " + name);
  if (const auto* note = reference::exam_note(dc, code)) {
    add(out.exam, note->exam);
    add(out.pact, note->pact);
  }
}

}  // namespace

PotentialDc potential_dc(const core::References& refs, const core::Row& row) {
  PotentialDc out;
  const auto* dc = refs.dc.get();
  if (row.sys == core::System::kIcd10) {
    const auto a = reference::dc_for_code(dc, row.code);
    if (a.state == DcState::kMapped) add_answer(out, dc, row.code, a.dc, a.name);
  } else if (core::is_icd9(row.sys)) {
    const auto a = reference::gem_bridge(refs.gem.get(), dc, row.code);
    if (a.state != DcState::kMapped) return out;
    add(out.dc, a.dc + " " + a.name);
    // The form of the first target that voted for the answer.
    for (const auto& t : a.targets)
      if (reference::dc_for_code(dc, t).dc == a.dc)
        if (const auto* note = reference::exam_note(dc, t)) {
          add(out.exam, note->exam);
          add(out.pact, note->pact);
          break;
        }
  } else if (row.sys == core::System::kSnomedCt && reference::snomed_is_diagnosis(refs.snomed.get(), row.code)) {
    for (const auto& f : reference::snomed_map(refs.snomed.get(), dc, row.code).findings)
      if (f.dc_state == DcState::kMapped) add_answer(out, dc, f.target, f.dc, f.name);
  }
  return out;
}

}  // namespace icd::report
