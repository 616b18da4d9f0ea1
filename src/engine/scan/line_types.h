// What the line passes take: the lines of a page or file, and where each
// line stands.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"

namespace icd::scan {

using Lines = std::vector<std::u32string_view>;

// The location of line i (0-based): every line of a page stands on that page;
// a line of a text file is numbered on its own.
struct LocFor {
  core::Location base;
  bool numbered = false;  // line i is base.kind number i + 1
  core::Location operator()(std::size_t i) const {
    return numbered ? core::Location{base.kind, static_cast<int>(i) + 1} : base;
  }
};

// Per line, the trigger words it spells (see line_words), worked out once and
// shared by the passes; a pass given none works them out itself.
using LineWordsList = std::vector<unsigned char>;

}  // namespace icd::scan
