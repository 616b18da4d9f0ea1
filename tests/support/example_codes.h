// The small code list of the test fixtures, parsed once per test program.
#pragma once

#include "core/code_list.h"
#include "support/fixtures.h"

namespace icd::testing {

inline const core::CodeList& example_codes() {
  static const core::CodeList list = core::CodeList::parse(kCodeList);
  return list;
}

}  // namespace icd::testing
