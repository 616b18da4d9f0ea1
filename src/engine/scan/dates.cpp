/*
 * Finds the dates in a block and chooses the one that governs a code. all_dates collects them by
 * pattern, date_candidates drops birth dates and separates repeated banner dates from the rest,
 * and pick_date then searches the two groups in order of preference. Dates are compared by value
 * where they can be parsed, so different spellings of one day count as the same date. Candidates
 * are views into the block's text, which must outlive them.
 */
#include "scan/dates.h"

#include <map>
#include <set>

#include "text/lines.h"
#include "text/regex.h"
#include "text/unicode.h"

namespace icd::scan {
namespace {

using text::Match;
using text::Regex;

const Regex& slash_re() {
  static const Regex re(R"(\b(\d{1,2}/\d{1,2}/\d{2,4})\b)");
  return re;
}
const Regex& iso_re() {
  static const Regex re(R"(\b(\d{4}-\d{2}-\d{2})\b)");
  return re;
}
const Regex& month_re() {
  static const Regex re(R"(\b((?:Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)[a-z]*\.?\s+\d{1,2},?\s+\d{4})\b)",
                        Regex::kCaseless);
  return re;
}
// Applied to the text just before a date and anchored at its end, so the label must lead straight
// into the date. The middle letter of "DOB" may also be a zero.
const Regex& dob_label_re() {
  static const Regex re(R"((?:\bd\.?\s?[o0]\.?\s?b\.?|\bdate\s+of\s+birth|\bbirth\s*date|\bborn)\s*[:;.,-]?\s*$)",
                        Regex::kCaseless);
  return re;
}
const Regex& whole_slash_re() {
  static const Regex re(R"(^(\d{1,2})/(\d{1,2})/(\d{2,4})$)");
  return re;
}
const Regex& whole_iso_re() {
  static const Regex re(R"(^(\d{4})-(\d{2})-(\d{2})$)");
  return re;
}
const Regex& whole_month_re() {
  static const Regex re(R"(^([A-Za-z]+)\.?\s+(\d{1,2}),?\s+(\d{4})$)");
  return re;
}

// Callers pass groups of at most four digits, so the sum cannot overflow.
int number(std::u32string_view digits) {
  int v = 0;
  for (char32_t c : digits) v = v * 10 + text::digit_value(c);
  return v;
}

// Compares just the first three letters, ignoring case: "Sept" and "September" both give 9.
// Returns 0 for a word that starts like no month.
int month_number(std::u32string_view word) {
  static const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};
  if (word.size() < 3) return 0;
  char abbr[4] = {0, 0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    char32_t c = word[i];
    if (c >= 'A' && c <= 'Z') c += 32;
    abbr[i] = static_cast<char>(c);
  }
  for (int m = 0; m < 12; ++m)
    if (std::string_view(abbr, 3) == kMonths[m]) return m + 1;
  return 0;
}

// A candidate's key: its value when it has one, else its text.
struct Key {
  std::optional<DateValue> value;
  std::u32string text;
  // Keys with a value sort before keys with only text, and each kind is compared within itself,
  // which gives std::map the consistent order it needs.
  bool operator<(const Key& o) const {
    if (value.has_value() != o.value.has_value()) return value.has_value();
    return value ? *value < *o.value : text < o.text;
  }
};

Key key_of(const DateCandidate& c) {
  Key k;
  k.value = date_value(c.text);
  if (!k.value) k.text = std::u32string(c.text);
  return k;
}

}  // namespace

std::vector<DateCandidate> all_dates(std::u32string_view text) {
  std::vector<DateCandidate> out;
  // The result is grouped by pattern and not sorted by position, so users must compare `pos`.
  for (const Regex* re : {&slash_re(), &iso_re(), &month_re()})
    re->for_each(text, [&](const Match& m) { out.push_back({m.begin(1), m.group(text, 1)}); });
  return out;
}

std::optional<DateValue> date_value(std::u32string_view s) {
  s = text::trim(s);
  Match m;
  if (whole_slash_re().full_match(s, m)) {
    int year = number(m.group(s, 3));
    // Two-digit years pivot at 50: "49" becomes 2049 and "50" becomes 1950.
    if (year < 100) year += year < 50 ? 2000 : 1900;
    // No calendar check is made here: "13/45/2020" yields (2020, 13, 45), and date_key is what
    // turns it down.
    return DateValue{year, number(m.group(s, 1)), number(m.group(s, 2))};
  }
  if (whole_iso_re().full_match(s, m))
    return DateValue{number(m.group(s, 1)), number(m.group(s, 2)), number(m.group(s, 3))};
  if (whole_month_re().full_match(s, m)) {
    if (const int month = month_number(m.group(s, 1)))
      return DateValue{number(m.group(s, 3)), month, number(m.group(s, 2))};
  }
  return std::nullopt;
}

int date_key(std::u32string_view s) {
  const auto v = date_value(s);
  if (!v) return 0;
  // Only a day of the calendar: a misread "13/45/2020" sorts as no date.
  const auto [y, m, day] = *v;
  static constexpr int DAYS[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is tested before it indexes DAYS. February passes with 29 here and the leap-year
  // test below settles it.
  if (y < 1000 || y > 9999 || m < 1 || m > 12 || day < 1 || day > DAYS[m - 1]) return 0;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (m == 2 && day == 29 && !leap) return 0;
  // March 7, 2024 gives 20240307, so keys compare as integers in date order.
  return y * 10000 + m * 100 + day;
}

DateCandidates date_candidates(std::u32string_view text) {
  DateCandidates out;
  std::vector<DateCandidate> all = all_dates(text);
  if (all.empty()) return out;

  // Labelled birth dates go, and so does every other copy of their value.
  std::set<DateValue> birth;
  std::vector<DateCandidate> kept;
  Match m;
  for (const DateCandidate& c : all) {
    const std::size_t from = c.pos > DOB_WINDOW ? c.pos - DOB_WINDOW : 0;
    // A labelled date is dropped even when it has no value; its value, if any, is remembered so
    // that unlabelled copies can go too.
    if (dob_label_re().search(text.substr(from, c.pos - from), m)) {
      if (auto v = date_value(c.text)) birth.insert(*v);
    } else {
      kept.push_back(c);
    }
  }
  if (!birth.empty()) {
    std::erase_if(kept, [&](const DateCandidate& c) {
      auto v = date_value(c.text);
      return v && birth.count(*v);
    });
  }
  if (kept.empty()) return out;

  // The header zone: the first half of the block's lines, 1 to 10 of them.
  const auto lines = text::split_lines(text);
  // 1 line gives a zone of 1, 7 lines give 3, and 40 lines give 10.
  std::size_t zone_lines = std::min(std::max<std::size_t>(lines.size() / 2, 1), HEADER_LINES);
  zone_lines = std::min(zone_lines, lines.size());
  std::size_t zone_end = 0;
  // The extra one stands for the line break, which turns line lengths into an offset comparable
  // with `pos`.
  for (std::size_t i = 0; i < zone_lines; ++i) zone_end += lines[i].size() + 1;

  struct Tally {
    int count = 0;
    bool in_zone = false;
  };
  std::map<Key, Tally> tally;
  std::vector<Key> keys;
  keys.reserve(kept.size());
  for (const DateCandidate& c : kept) {
    keys.push_back(key_of(c));
    Tally& t = tally[keys.back()];
    ++t.count;
    if (c.pos < zone_end) t.in_zone = true;
  }
  for (std::size_t i = 0; i < kept.size(); ++i) {
    // A date is a banner when it occurs at least twice and one copy lies in the zone; then all its
    // copies go to the header list, including those further down.
    const Tally& t = tally[keys[i]];
    (t.count >= 2 && t.in_zone ? out.header : out.body).push_back(kept[i]);
  }
  return out;
}

// Tries body dates at or before the code, header dates before it, body dates after it, then header
// dates after it. Distance decides only within one group: for a code at 200, a body date at 20
// beats a header date at 150 and a body date at 210.
std::u32string_view pick_date(const DateCandidates& c, std::size_t pos) {
  auto nearest = [pos](const std::vector<DateCandidate>& list, bool before) -> const DateCandidate* {
    const DateCandidate* best = nullptr;
    std::size_t best_d = 0;
    for (const DateCandidate& d : list) {
      if (before ? d.pos > pos : d.pos <= pos) continue;
      const std::size_t dist = before ? pos - d.pos : d.pos - pos;
      if (!best || dist < best_d) {
        best = &d;
        best_d = dist;
      }
    }
    return best;
  };
  for (auto [list, before] :
       {std::pair{&c.body, true}, std::pair{&c.header, true}, std::pair{&c.body, false}, std::pair{&c.header, false}})
    if (const DateCandidate* d = nearest(*list, before)) return d->text;
  return {};
}

}  // namespace icd::scan
