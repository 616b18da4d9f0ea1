/*
 * Walks the header lines from the top, takes each line's dates from left to right, and returns the
 * first one whose preceding text ends in a document-date label.
 */
#include "scan/document_date.h"

#include <algorithm>

#include "scan/dates.h"
#include "text/regex.h"

namespace icd::scan {
namespace {

using text::Regex;

// How far before a date its label is looked for, on the same line.
constexpr std::size_t LABEL_WINDOW = 40;

// The pattern ends in $, so a label counts only when it runs right up to the date; "Date of
// birth:" fails on that, and the lookbehinds keep "birth date" out.
const Regex& label_re() {
  static const Regex re(
      R"((?:\bdate\s+of\s+(?:visit|service|report|exam(?:ination)?|encounter|admission|discharge|procedure|dictation|study|consultation)|\b(?:visit|service|report|exam|encounter|admission|discharge|procedure|study|print(?:ed)?|dictated|signed|transcribed)\s+(?:date|on)|\bprinted|\bdos|(?<!birth\s)(?<!birth)\bdate)\s*[:#.-]?\s*$)",
      Regex::kCaseless);
  return re;
}

}  // namespace

std::u32string_view document_date(const Lines& lines) {
  const std::size_t n = std::min(lines.size(), DOCUMENT_DATE_LINES);
  for (std::size_t i = 0; i < n; ++i) {
    const std::u32string_view line = lines[i];
    std::vector<DateCandidate> dates = all_dates(line);
    std::sort(dates.begin(), dates.end(), [](const auto& a, const auto& b) { return a.pos < b.pos; });
    for (const DateCandidate& d : dates) {
      // A date at 50 is searched from 10, one at 25 from 0.
      const std::size_t from = d.pos > LABEL_WINDOW ? d.pos - LABEL_WINDOW : 0;
      if (label_re().contains(line.substr(from, d.pos - from))) return d.text;
    }
  }
  return {};
}

}  // namespace icd::scan
