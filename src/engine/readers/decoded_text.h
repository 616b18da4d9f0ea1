// A text document decoded to code points as it is read, the one way every
// reader of plain text decodes its bytes.
#pragma once

#include <string>

#include "readers/source.h"

namespace icd::readers {

// Appends the decoded text of `source` to `out`. Throws as Source does.
void decode_source(const Source& source, std::u32string& out);

}  // namespace icd::readers
