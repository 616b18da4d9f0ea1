// Record text and names made safe to show: control characters, the
// characters that reorder or hide text, and bytes that are not UTF-8 shown
// escaped; long text cut with a mark. Every renderer of record text calls it
// (report, handoff, terminal, the findings table).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace icd::text {

// Text for one line of a UTF-8 document: bytes that are not UTF-8 become
// \xNN; C0 and C1 control characters but the tab become \n, \r or \xNN; line
// and paragraph separators, the byte-order mark and the bidirectional
// embeddings, overrides and isolates (U+202A-202E, U+2066-2069) become \uNNNN.
// Text without any of them is returned as it is.
std::string escaped(std::string_view bytes);

// A name for showing on one line: escaped, and a tab shown as \t too.
std::string printable(std::string_view bytes);

// How much of a description a finding keeps.
inline constexpr std::size_t DESCRIPTION_LIMIT = 300;

// At most `limit` code points of `utf8`, the rest replaced by "…".
std::string cut(std::string_view utf8, std::size_t limit = DESCRIPTION_LIMIT);

}  // namespace icd::text
