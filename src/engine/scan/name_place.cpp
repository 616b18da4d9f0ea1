// Where a name a pass made of a line stands in that line.
#include "scan/line_types.h"
#include "text/unicode.h"

namespace icd::scan {
namespace {

// Marks a pass drops from a name (emphasis of marked-up notes).
bool dropped_mark(char32_t c) { return c == '*' || c == '_' || c == '`'; }

char32_t folded(char32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// The end in `raw` of `name` matched from `at`; none when it does not match there.
std::optional<std::size_t> match_from(std::u32string_view raw, std::size_t at, std::u32string_view name) {
  std::size_t i = at, k = 0;
  while (k < name.size()) {
    if (text::is_space(name[k])) {
      // A run of white space in the name is a run of white space (and dropped marks) in the line.
      while (k < name.size() && text::is_space(name[k])) ++k;
      const std::size_t from = i;
      while (i < raw.size() && (text::is_space(raw[i]) || dropped_mark(raw[i]))) ++i;
      if (i == from) return std::nullopt;
      continue;
    }
    while (i < raw.size() && dropped_mark(raw[i]) && !dropped_mark(name[k])) ++i;
    if (i >= raw.size() || folded(raw[i]) != folded(name[k])) return std::nullopt;
    ++i;
    ++k;
  }
  return i;
}

}  // namespace

std::optional<std::pair<std::size_t, std::size_t>> place_of(std::u32string_view raw, std::u32string_view name) {
  if (name.empty()) return std::nullopt;
  const char32_t first = folded(name.front());
  for (std::size_t at = 0; at < raw.size(); ++at) {
    if (folded(raw[at]) != first) continue;
    if (const auto end = match_from(raw, at, name)) return std::pair{at, *end};
  }
  return std::nullopt;
}

}  // namespace icd::scan
