// What the line passes take: the lines of a page or file, and the label of each.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace icd::scan {

using Lines = std::vector<std::u32string_view>;
// Maps a 0-based line index to the line's location label.
using LocFor = std::function<std::string(std::size_t)>;
// Per line, the trigger words it spells (see line_words), worked out once and
// shared by the passes; a pass given none works them out itself.
using LineWordsList = std::vector<unsigned char>;

}  // namespace icd::scan
