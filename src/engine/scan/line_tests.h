// Pure tests of one line of a record, shared by the named-diagnosis,
// other-system and page-stamp passes: cleaning, headings, list ends, names,
// and the packaging that sits between list entries.
#pragma once

#include <string>
#include <string_view>

namespace icd::text {
class Regex;
}

namespace icd::scan {

std::u32string clean_dx(std::u32string_view s);
// The same, without copying unless the line holds a no-break space inside:
// the result views `s` or `buf`.
std::u32string_view clean_dx(std::u32string_view s, std::u32string& buf);

// Trigger words that the line passes' caseless patterns spell out. A word a
// line lacks means its pattern cannot match there. Letters compare as the
// patterns' caseless matching does, the Kelvin sign and long s included.
enum LineWord : unsigned char {
  kWordPage = 1,
  kWordReviewed = 2,
  kWordIcd = 4,
  kWordNomed = 8,
  kWordDiagno = 16,
  kWordProblem = 32,
  kWordConclusion = 64,  // "impression" or "assessment", for the wider reading
};
unsigned char line_words(std::u32string_view line);

// Without white space, lower-cased.
std::u32string squash(std::u32string_view s);
// Lower-cased, ASCII letters a-z only.
std::u32string letters_only(std::u32string_view s);

bool is_dx_header(std::u32string_view line);
bool is_stop(std::u32string_view line);
bool looks_like_diagnosis(std::u32string_view name, std::size_t min_len = 4);
bool is_block_noise(std::u32string_view line);

// A medication, order or patient-banner cue anywhere in the line.
const text::Regex& med_cue();
// Column labels of a problem-list table, matched against the squashed line.
const text::Regex& noise_squash();

inline constexpr std::size_t LONGEST_NAME = 90;
inline constexpr std::size_t CAPITALS_LIMIT = 12;

}  // namespace icd::scan
