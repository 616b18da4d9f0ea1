#include "scan/ink.h"

#include <algorithm>

#include "text/unicode.h"
#include "text/utf.h"

namespace icd::scan {

std::optional<int> confidence_over(std::span<const InkWord> words, std::size_t begin, std::size_t end) {
  std::optional<int> lowest;
  for (const InkWord& w : words)
    if (w.begin < end && begin < w.end) lowest = std::min(lowest.value_or(100), w.confidence);
  return lowest;
}

std::optional<int> mean_confidence(std::span<const InkWord> words) {
  if (words.empty()) return std::nullopt;
  long sum = 0;
  for (const InkWord& w : words) sum += w.confidence;
  return static_cast<int>((sum + static_cast<long>(words.size()) / 2) / static_cast<long>(words.size()));
}

void set_confidences(std::u32string_view text, std::size_t ocr_from, std::span<const InkWord> words,
                     std::vector<core::Row>& rows, std::size_t first) {
  if (ocr_from > text.size()) ocr_from = text.size();
  const std::u32string folded = text::lower(text.substr(ocr_from));
  for (std::size_t i = first; i < rows.size(); ++i) {
    core::Row& row = rows[i];
    if (!row.ocr || row.ocr_confidence) continue;
    // Other-system codes keep the code as written, named diagnoses the name
    // as the record gives it: either is found again as it stands.
    const std::u32string needle = text::lower(text::decode_lenient_keep_bom(row.code.empty() ? row.desc : row.code));
    const std::size_t at = needle.empty() ? std::u32string::npos : folded.find(needle);
    if (at != std::u32string::npos)
      row.ocr_confidence = confidence_over(words, ocr_from + at, ocr_from + at + needle.size());
    if (!row.ocr_confidence) row.ocr_confidence = mean_confidence(words);
  }
}

}  // namespace icd::scan
