/*
 * Collects the printed page number and the last review, with its reviewer, from a run of lines.
 * Word flags pick the lines worth cleaning and searching; the first hit of each kind is kept, and
 * the scan stops once it has both.
 */
#include "scan/page_meta.h"

#include "scan/line_tests.h"
#include "text/regex.h"
#include "text/unicode.h"
#include "text/utf.h"

namespace icd::scan {

using text::Match;
using text::Regex;

core::PageStamp scan_page_meta(const Lines& lines, const LineWordsList* words) {
  static const Regex meta_page(R"(\bPage\s+([\d,]+)\s*(?:of|/)\s*([\d,]+)\b)", Regex::kCaseless);
  static const Regex meta_reviewed(R"(\bLast\s+Reviewed\s+Date\s*:\s*(.+)$)", Regex::kCaseless);
  core::PageStamp stamp;
  bool reviewed = false;
  Match m;
  std::u32string buf;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (stamp.docpage && reviewed) break;
    // Flags passed in are indexed like the lines, so the two lists must run parallel.
    const unsigned char w = words ? (*words)[i] : line_words(lines[i]);
    const bool want_page = !stamp.docpage && (w & kWordPage);
    const bool want_review = !reviewed && (w & kWordReviewed);
    if (!want_page && !want_review) continue;
    const std::u32string_view line = clean_dx(lines[i], buf);
    if (want_page && meta_page.search(line, m)) {
      stamp.docpage = text::encode(m.group(line, 1)) + " of " + text::encode(m.group(line, 2));
      stamp.printed_page = text::encode(m.group(line, 1));
    }
    if (want_review && meta_reviewed.search(line, m)) {
      reviewed = true;
      std::u32string tail(text::trim(m.group(line, 1)));
      // A value that ends in a comma goes on in the next line, and joining repeats while the
      // joined text still ends in one.
      for (std::size_t j = i; !tail.empty() && tail.back() == ',' && j + 1 < lines.size();) {
        ++j;
        tail = std::u32string(text::trim(tail + U" " + clean_dx(lines[j])));
      }
      const std::size_t semi = tail.find(U';');
      // Without a semicolon semi is npos, and the whole tail is taken.
      stamp.reviewed = text::encode(text::trim(std::u32string_view(tail).substr(0, semi)));
      if (semi != std::u32string::npos) {
        const std::u32string_view who = text::trim(std::u32string_view(tail).substr(semi + 1));
        if (!who.empty()) stamp.reviewer = text::encode(who);
      }
    }
  }
  return stamp;
}

}  // namespace icd::scan
