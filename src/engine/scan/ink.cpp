/*
 * Links rows to the recogniser's words by overlap of half-open ranges, so a word that ends at 9
 * does not touch a span that begins at 9.
 */
#include "scan/ink.h"

#include <algorithm>

namespace icd::scan {

std::optional<int> confidence_over(std::span<const InkWord> words, std::size_t begin, std::size_t end) {
  std::optional<int> lowest;
  for (const InkWord& w : words)
    if (w.begin < end && begin < w.end) lowest = std::min(lowest.value_or(100), w.confidence);
  return lowest;
}

void set_confidences(std::span<const InkWord> words, std::vector<core::Row>& rows, std::size_t first) {
  for (std::size_t i = first; i < rows.size(); ++i) {
    core::Row& row = rows[i];
    // A confidence already set is kept, and a row without a span has nothing to compare with the
    // words.
    if (!row.ocr || row.ocr_confidence || !row.span) continue;
    row.ocr_confidence = confidence_over(words, row.span->begin, row.span->end);
  }
}

std::vector<InkWord> words_under(std::span<const InkWord> words, const core::Span& span) {
  std::vector<InkWord> out;
  for (const InkWord& w : words)
    if (w.begin < span.end && span.begin < w.end) out.push_back(w);
  return out;
}

}  // namespace icd::scan
