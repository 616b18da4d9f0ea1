// A text document decoded to code points as it is read, the one way every
// reader of plain text decodes its bytes.
#pragma once

#include <string>

#include "readers/source.h"

namespace icd::readers {

// Appends the decoded text of `source` (UTF-8, UTF-16 or UTF-32, as its
// head tells) to `out`; returns the places that could not be decoded.
// Throws as Source does.
std::size_t decode_source(const Source& source, std::u32string& out);

}  // namespace icd::readers
