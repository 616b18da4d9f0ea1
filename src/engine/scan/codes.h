// The ICD-10-CM code scan of one block of text.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/code_list.h"
#include "core/records.h"
#include "scan/ink.h"
#include "scan/seen.h"

namespace icd::text {
class Regex;
}

namespace icd::scan {

// \b([A-TV-Z][0-9][0-9AB])(?:\.([0-9A-TV-Z]{1,4}))?\b, case-sensitive.
const text::Regex& code_re();

inline constexpr std::size_t KEYWORD_WINDOW = 70;
inline constexpr std::size_t TAIL_WINDOW = 12;
// How far before an OCR look-alike a code cue ("diagnosis code", "Dx:") is looked for.
inline constexpr std::size_t CUE_WINDOW = 24;

std::set<std::string> desc_keywords(std::string_view desc);

// True when a keyword of `desc` stands within 70 characters of [start, end).
bool looks_coded_diagnosis(std::u32string_view text, std::size_t start, std::size_t end, std::string_view desc);

// Appends one row per accepted code that is new for (loc, code) in `seen`.
// Text from `ocr_from` on came from OCR: there a token whose leading 1, 2, 5,
// 0, 8 or $ stands for the letter I, Z, S, O, B or S is read as that code when
// the corrected code is listed and its description's keywords stand nearby.
// `ink`: the recognised words of the OCR text, which give an OCR row its
// confidence. `offset`: where `text` begins in its location's text (a line of
// a page), which places each row's span; none when it stands in none.
void scan_block(std::u32string_view text, const core::CodeList& codes, core::Location loc,
                std::vector<core::Row>& results, SeenSet& seen, bool ocr = false,
                std::size_t ocr_from = std::u32string_view::npos, std::span<const InkWord> ink = {},
                std::optional<std::size_t> offset = 0);

// The letter an OCR engine misread as this character, or 0.
char32_t ocr_letter_for(char32_t digit);

}  // namespace icd::scan
