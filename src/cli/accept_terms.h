// Accepting the terms of use from a terminal, for machines without a window.
#pragma once

#include <iostream>

namespace icd::cli {

// Shows the terms on `out` and records their acceptance when the answer read
// from `in` is exactly "I accept" (on a terminal, what the user types; from a
// pipe, its first line). Returns the exit status: 0 accepted, 3 not.
int accept_terms(std::istream& in, std::ostream& out, bool interactive);

}  // namespace icd::cli
