/*
 * Keeps from a reader's output a window of encoded lines, or the coded entry with the wanted
 * number.
 */
#include "evidence/block_keeper.h"

#include <algorithm>

#include "text/utf.h"

namespace icd::evidence {

void BlockKeeper::lines(scan::LineBlock block) {
  const scan::Lines& lines = block.lines;
  count = static_cast<int>(lines.size());
  // Block 2 with context 3 starts at 1, not -1.
  first = std::max(1, at_.n - context_);
  const int last = std::min(count, at_.n + context_);
  kept.clear();
  for (int i = first; i <= last; ++i) kept.push_back(text::encode(lines[static_cast<std::size_t>(i - 1)]));
}

void BlockKeeper::coded(readers::CodedEntry e) {
  if (e.n == at_.n) entry = std::move(e);
}

}  // namespace icd::evidence
