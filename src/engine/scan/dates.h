// Choosing the date written nearest to a code within one block.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace icd::scan {

struct DateCandidate {
  std::size_t pos;           // code-point offset of the date's first character
  std::u32string_view text;  // the date exactly as written (points into the block)
};

using DateValue = std::tuple<int, int, int>;  // (year, month, day)

inline constexpr std::size_t DOB_WINDOW = 24;
inline constexpr std::size_t HEADER_LINES = 10;

// Every date of the block: all slash dates, then ISO dates, then month-name dates.
std::vector<DateCandidate> all_dates(std::u32string_view text);

std::optional<DateValue> date_value(std::u32string_view s);

// The sortable key of a date text: yyyymmdd, or 0 when it is not a date.
int date_key(std::u32string_view s);

struct DateCandidates {
  std::vector<DateCandidate> body;
  std::vector<DateCandidate> header;
};

// Birth dates removed, the rest split into body and repeated-banner dates.
DateCandidates date_candidates(std::u32string_view text);

// The date text for a code whose match begins at `pos`; empty when none.
std::u32string_view pick_date(const DateCandidates& c, std::size_t pos);

}  // namespace icd::scan
