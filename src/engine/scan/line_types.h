// What the line passes take: the lines of a page or file, where each line
// stands, and where a stretch of a line stands in its location's text.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"

namespace icd::scan {

using Lines = std::vector<std::u32string_view>;

// Where a line of a reading stands when its reader took it from elsewhere
// (the lines of a report saved as PDF, read as one text): its location, and
// the code point of that location's text the line begins at (none when the
// line is the reader's own joining of two).
struct LinePlace {
  core::Location loc;
  std::optional<std::size_t> offset;
};

// The location of line i (0-based): every line of a page stands on that page;
// a line of a text file is numbered on its own; lines a reader placed stand
// where it says.
struct LocFor {
  core::Location base;
  bool numbered = false;  // line i is base.kind number i + 1
  // A page's text, which the lines are views into: a line's place in it is
  // where its view starts.
  const char32_t* text = nullptr;
  std::span<const LinePlace> places;  // when not empty, line i stands at places[i]

  core::Location operator()(std::size_t i) const {
    if (i < places.size()) return places[i].loc;
    return numbered ? core::Location{base.kind, static_cast<int>(i) + 1} : base;
  }

  // Where code points [begin, end) of `line` (line i, a view its reader
  // handed over) stand in the text of their location; none when the lines
  // are no view of that text (a section's narrative read as a list).
  std::optional<core::Span> span(std::size_t i, std::u32string_view line, std::size_t begin, std::size_t end) const {
    std::size_t at = 0;
    if (i < places.size()) {
      if (!places[i].offset) return std::nullopt;
      at = *places[i].offset;
    } else if (text) {
      at = static_cast<std::size_t>(line.data() - text);
    } else if (!numbered) {
      return std::nullopt;
    }
    return core::Span{at + begin, at + end, 0};
  }
};

// Per line, the trigger words it spells (see line_words), worked out once and
// shared by the passes; a pass given none works them out itself.
using LineWordsList = std::vector<unsigned char>;

// Where `name`, a name a pass made of `raw` (cleaned, cut, trimmed), stands
// in it: the first place its words stand in order, runs of white space and
// the marks cleaning drops counting as one space. Code points of `raw`; none
// when its words are not all there.
std::optional<std::pair<std::size_t, std::size_t>> place_of(std::u32string_view raw, std::u32string_view name);

}  // namespace icd::scan
