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
// and paragraph separators, the byte-order mark, the bidirectional
// embeddings, overrides and isolates (U+202A-202E, U+2066-2069) and the
// characters that show nothing (direction marks U+200E, U+200F, U+061C; the
// soft hyphen U+00AD; U+2060-2064; U+FFF9-FFFB) become \uNNNN, the tag
// characters (U+E0000-E007F) \UNNNNNNNN.
// Text without any of them is returned as it is.
std::string escaped(std::string_view bytes);

// A name for showing on one line: escaped, and a tab shown as \t too.
std::string printable(std::string_view bytes);

// How much of a description a finding keeps.
inline constexpr std::size_t DESCRIPTION_LIMIT = 300;

// At most `limit` code points of `utf8`, the rest replaced by "…".
std::string cut(std::string_view utf8, std::size_t limit = DESCRIPTION_LIMIT);

// A JSON document with the characters text::escaped would show escaped
// (delete and the C1 controls, separators, the byte-order mark, reordering and invisible
// characters) written as JSON's own \uNNNN escapes (a surrogate pair past
// U+FFFF): they stand only inside strings, whose decoded words stay the
// record's own. JSON writers escape the C0 controls themselves.
std::string json_escaped(std::string_view json);

}  // namespace icd::text
