// What the recogniser said of the words of a page it read: where each word
// stands in the page's text and how sure it was of it. The scan gives an OCR
// finding the confidence of the words that show it.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/records.h"

namespace icd::scan {

// A recognised word: code points [begin, end) of the block's text, the
// recogniser's confidence in it (0 to 100), and its box in the pixels of
// the picture it was read from (x1, y1 exclusive).
struct InkWord {
  std::size_t begin = 0, end = 0;
  int confidence = 0;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The lowest confidence among the words that overlap [begin, end): a finding
// is as sure as its least sure word. Nullopt when no word overlaps.
std::optional<int> confidence_over(std::span<const InkWord> words, std::size_t begin, std::size_t end);

// Gives each OCR row of rows[first..] the confidence of the words under its
// span: a finding is as sure as its least sure word.
void set_confidences(std::span<const InkWord> words, std::vector<core::Row>& rows, std::size_t first);

// The words under a span.
std::vector<InkWord> words_under(std::span<const InkWord> words, const core::Span& span);

}  // namespace icd::scan
