// Line splitting shared by every reader and pass.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace icd::text {

// True for every code point that ends a line: LF, CR, VT, FF, U+001C-U+001E,
// U+0085, U+2028, U+2029 (CR LF counts as one break).
constexpr bool is_line_break(char32_t c) {
  if (c < 0x20) return (c >= 0x0A && c <= 0x0D) || (c >= 0x1C && c <= 0x1E);
  return c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Splits at every line break; a final break makes no empty last line, and an
// empty text gives no lines. The views point into `text`.
std::vector<std::u32string_view> split_lines(std::u32string_view text);

}  // namespace icd::text
