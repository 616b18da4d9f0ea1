/*
 * Cuts decoded text into views of its lines in one pass, with is_line_break deciding where each
 * line ends.
 */
#include "text/lines.h"

namespace icd::text {

std::vector<std::u32string_view> split_lines(std::u32string_view text) {
  std::vector<std::u32string_view> lines;
  lines.reserve(text.size() / 48 + 1);
  std::size_t start = 0, i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const char32_t c = text[i];
    // Most characters are printable and below U+0085.
    if (c >= 0x20 && c < 0x85) {
      ++i;
      continue;
    }
    if (is_line_break(c)) {
      lines.push_back(text.substr(start, i - start));
      // The LF of a CR LF is skipped: in "a\r\nb", i goes from 1 to 2 here and start becomes 3.
      if (c == 0x0D && i + 1 < n && text[i + 1] == 0x0A) ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  if (start < n) lines.push_back(text.substr(start));
  return lines;
}

}  // namespace icd::text
