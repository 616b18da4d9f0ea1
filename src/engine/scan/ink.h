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

// A recognised word: code points [begin, end) of the block's text and the
// recogniser's confidence in it, 0 to 100.
struct InkWord {
  std::size_t begin = 0, end = 0;
  int confidence = 0;
};

// The lowest confidence among the words that overlap [begin, end): a finding
// is as sure as its least sure word. Nullopt when no word overlaps.
std::optional<int> confidence_over(std::span<const InkWord> words, std::size_t begin, std::size_t end);

// The mean confidence of all the words: for a finding whose words cannot be
// told apart. Nullopt without words.
std::optional<int> mean_confidence(std::span<const InkWord> words);

// Gives each OCR row of rows[first..] that has none yet the confidence of
// the words where its code or name stands in `text` (from `ocr_from` on),
// or the page's mean when it is not found there.
void set_confidences(std::u32string_view text, std::size_t ocr_from, std::span<const InkWord> words,
                     std::vector<core::Row>& rows, std::size_t first);

}  // namespace icd::scan
