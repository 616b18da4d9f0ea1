// Where a finding's code or name stands in a line of text, or among the
// words OCR read from a page.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"
#include "evidence/evidence.h"
#include "readers/ocr_module.h"

namespace icd::evidence {

// Every place in `line` (UTF-8) that shows the finding: its code as a whole
// token (with or without its dot, in any letter case), or for a diagnosis
// named without a code its name (in any letter case; when the whole name is
// not there, its longest leading part of two words or more).
std::vector<Span> find_in_line(std::string_view line, const core::Row& row);

// The text to look for on a PDF page's text layer: the code as shown, then
// without its dot; a name, then its first words.
std::vector<std::string> search_texts(const core::Row& row);

// The OCR words that show the finding, and how the code was read when OCR
// gave a look-alike ("110" for I10).
struct WordMatch {
  std::vector<std::size_t> words;  // indexes into the word list
  std::string read_as;
};
WordMatch find_in_words(const std::vector<readers::OcrWord>& words, const core::Row& row);

}  // namespace icd::evidence
