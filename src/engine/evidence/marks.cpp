#include "evidence/marks.h"

#include <algorithm>

namespace icd::evidence {
namespace {

// Byte offset of code point `n` of a UTF-8 line (its length when past its end).
std::size_t byte_of(std::string_view line, std::size_t n) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < line.size(); ++i)
    if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80 && count++ == n) return i;
  return line.size();
}

std::size_t first_ink(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  return i;
}

}  // namespace

void mark_text(TextEvidence& text, const core::Span& span) {
  const auto at = static_cast<std::size_t>(text.at);
  if (at >= text.lines.size()) return;
  const std::string& line = text.lines[at];
  const std::size_t end = span.more_lines > 0 ? line.size() : byte_of(line, span.end);
  text.marks.push_back({byte_of(line, span.begin), std::max(end, byte_of(line, span.begin))});
  for (int k = 1; k <= span.more_lines && at + static_cast<std::size_t>(k) < text.lines.size(); ++k) {
    const std::string& next = text.lines[at + static_cast<std::size_t>(k)];
    const std::size_t to = k == span.more_lines ? byte_of(next, span.end) : next.size();
    text.more.push_back({at + static_cast<std::size_t>(k), {std::min(first_ink(next), to), to}});
  }
}

std::vector<Box> layer_boxes(std::span<const readers::PageRect> boxes, const core::Span& span,
                             const readers::GrayImage& picture) {
  std::vector<Box> out;
  const double scale = picture.dpi / 72.0;
  bool open = false;
  Box box;
  auto close = [&] {
    if (open) out.push_back(box);
    open = false;
  };
  for (std::size_t i = span.begin; i < span.end && i < boxes.size(); ++i) {
    const readers::PageRect& r = boxes[i];
    if (r.x1 <= r.x0 && r.y1 <= r.y0) {  // a line feed: the span goes on on the next line
      close();
      continue;
    }
    const Box b{r.x0 * scale - picture.left, r.y0 * scale - picture.top, r.x1 * scale - picture.left,
                r.y1 * scale - picture.top};
    if (!open) {
      box = b;
      open = true;
      continue;
    }
    box = {std::min(box.x0, b.x0), std::min(box.y0, b.y0), std::max(box.x1, b.x1), std::max(box.y1, b.y1)};
  }
  close();
  return out;
}

std::vector<Box> word_boxes(std::span<const scan::InkWord> words, const core::Span& span) {
  std::vector<Box> out;
  for (const scan::InkWord& w : scan::words_under(words, span))
    out.push_back({double(w.x0), double(w.y0), double(w.x1), double(w.y1)});
  return out;
}

}  // namespace icd::evidence
