/*
 * Finds ICD-10-CM codes in a block of text and appends a row for each one that passes a chain of
 * context tests. Regexes propose tokens, with OCR look-alikes added for text that came from OCR,
 * and scan_block looks each up in the code list and weighs the words around it. Bare categories
 * and corrected tokens have to earn acceptance through nearby words, since their shape alone
 * proves little. The seen set is shared with the caller and keeps a code from being reported twice
 * at one location.
 */
#include "scan/codes.h"

#include <algorithm>
#include <array>
#include <optional>

#include "core/code_text.h"
#include "scan/dates.h"
#include "text/regex.h"
#include "text/unicode.h"
#include "text/utf.h"

namespace icd::scan {
namespace {

using text::Match;
using text::Regex;

constexpr std::array<std::u32string_view, 5> CAREPLAN_MARKERS = {
    U"nursing diagnosis", U"desired outcome", U"nursing intervention", U"plan of care", U"care plan"};

constexpr std::array<std::string_view, 14> DESC_STOP = {"and",     "left",     "site",      "type",       "with",
                                                        "acute",   "other",    "right",     "chronic",    "disease",
                                                        "without", "disorder", "disorders", "unspecified"};

// Matched right behind a code: separators and then five or more digits, as in "F32-123456", mean
// the token is the head of a longer number and not a diagnosis.
const Regex& tail_number_re() {
  static const Regex re(R"([\s:/-]*\d{5,})");
  return re;
}

// Calls f(run) for every maximal run of four or more ASCII letters a-z.
template <typename F>
void for_each_word(std::u32string_view lowered, F&& f) {
  std::size_t i = 0;
  const std::size_t n = lowered.size();
  while (i < n) {
    if (lowered[i] >= 'a' && lowered[i] <= 'z') {
      std::size_t j = i;
      while (j < n && lowered[j] >= 'a' && lowered[j] <= 'z') ++j;
      if (j - i >= 4) f(lowered.substr(i, j - i));
      i = j;
    } else {
      ++i;
    }
  }
}

// Narrows by plain cast, so it may only be given text already known to be ASCII, such as groups of
// the code patterns or words from for_each_word.
std::string ascii(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t c : s) out.push_back(static_cast<char>(c));
  return out;
}

// Looks for the markers anywhere in the block, so one marker affects every bare category in it.
bool is_careplan(std::u32string_view block) {
  const std::u32string low = text::lower(block);
  for (auto marker : CAREPLAN_MARKERS)
    if (low.find(marker) != std::u32string::npos) return true;
  return false;
}

}  // namespace

const Regex& code_re() {
  static const Regex re(R"(\b([A-TV-Z][0-9][0-9AB])(?:\.([0-9A-TV-Z]{1,4}))?\b)");
  return re;
}

// The distinct lowercase words of four or more letters, less the stop words: "Type 2 diabetes
// mellitus without complications" gives "complications", "diabetes" and "mellitus".
std::set<std::string> desc_keywords(std::string_view desc) {
  std::set<std::string> out;
  const std::u32string low = text::lower(text::decode_lenient_keep_bom(desc));
  for_each_word(low, [&](std::u32string_view w) {
    std::string word = ascii(w);
    for (auto stop : DESC_STOP)
      if (word == stop) return;
    out.insert(std::move(word));
  });
  return out;
}

bool looks_coded_diagnosis(std::u32string_view text, std::size_t start, std::size_t end, std::string_view desc) {
  const std::set<std::string> keys = desc_keywords(desc);
  // A description made only of short or stop words can vouch for nothing, so a code that needs a
  // keyword is refused.
  if (keys.empty()) return false;
  // Clamped at both ends of the text: a code at 100 to 103 is judged on 30 to 173. A word cut by
  // the window's edge counts only if the remaining piece is itself a keyword.
  const std::size_t from = start > KEYWORD_WINDOW ? start - KEYWORD_WINDOW : 0;
  const std::size_t to = std::min(text.size(), end + KEYWORD_WINDOW);
  const std::u32string window = text::lower(text.substr(from, to - from));
  bool found = false;
  for_each_word(window, [&](std::u32string_view w) {
    if (!found && keys.count(ascii(w))) found = true;
  });
  return found;
}

char32_t ocr_letter_for(char32_t digit) {
  switch (digit) {
    case '1': return 'I';
    case '2': return 'Z';
    case '5': return 'S';
    case '0': return 'O';
    case '8': return 'B';
    case '$': return 'S';
    default: return 0;
  }
}

namespace {

// A code-shaped token of the block, as found or as corrected from OCR.
struct Candidate {
  std::size_t begin, end;
  std::string cat, sub;
  bool corrected;
};

// The code pattern with a look-alike in place of the leading letter. That character stays outside
// the groups, so group 1 holds just the two characters after it and candidates() puts the letter
// in front.
const Regex& ocr_token_re() {
  // "$" (for S) is no word character, so it needs its own left edge.
  static const Regex re(R"((?:(?<![\w$])\$|\b[12508])([0-9][0-9AB])(?:\.([0-9A-TV-Z]{1,4}))?\b)");
  return re;
}

// Anchored at the end of the text it is given, so the cue must stand directly before the token,
// with only spaces and one punctuation mark between.
const Regex& code_cue_re() {
  static const Regex re(R"((?:\bcode|\bdx|\bicd(?:[\s-]?10(?:-?cm)?)?)\s*[:#.-]?\s*$)", Regex::kCaseless);
  return re;
}

// An OCR look-alike right after a code cue ("diagnosis code", "Dx:",
// "ICD-10") is as plainly a code as one beside words of its description.
bool after_code_cue(std::u32string_view text, std::size_t begin) {
  const std::size_t from = begin > CUE_WINDOW ? begin - CUE_WINDOW : 0;
  return code_cue_re().contains(text.substr(from, begin - from));
}

// Gathers the codes as written from the whole text, then look-alikes from `ocr_from` on. "125.10"
// there becomes category "I25" with sub "10".
std::vector<Candidate> candidates(std::u32string_view text, std::size_t ocr_from) {
  std::vector<Candidate> out;
  code_re().for_each(text, [&](const Match& m) {
    out.push_back({m.begin(), m.end(), ascii(m.group(text, 1)), ascii(m.group(text, 2)), false});
  });
  if (ocr_from >= text.size()) return out;
  std::vector<Candidate> fixed;
  std::size_t pos = ocr_from;
  Match m;
  while (ocr_token_re().search(text, pos, m)) {
    pos = m.end();
    bool overlaps = false;
    // Half-open ranges overlap when each begins before the other ends; a code that reads correctly
    // as written wins over a correction touching it.
    for (const Candidate& c : out) overlaps |= c.begin < m.end() && m.begin() < c.end;
    if (overlaps) continue;
    std::string cat(1, static_cast<char>(ocr_letter_for(text[m.begin()])));
    cat += ascii(m.group(text, 1));
    fixed.push_back({m.begin(), m.end(), cat, ascii(m.group(text, 2)), true});
  }
  if (fixed.empty()) return out;
  out.insert(out.end(), fixed.begin(), fixed.end());
  // Corrections were appended after all plain matches; sorting restores text order, so rows come
  // out in that order and the first acceptable occurrence of a code is the one kept.
  std::sort(out.begin(), out.end(), [](const Candidate& a, const Candidate& b) { return a.begin < b.begin; });
  return out;
}

}  // namespace

void scan_block(std::u32string_view text, const core::CodeList& codes, core::Location loc,
                std::vector<core::Row>& results, SeenSet& seen, bool ocr, std::size_t ocr_from,
                std::span<const InkWord> ink, std::optional<std::size_t> offset) {
  // Dates and the care-plan test are worked out on first need: most blocks
  // hold no accepted code.
  std::optional<DateCandidates> dates;
  std::optional<bool> careplan;
  std::string key;

  // Runs the tests for one token and records it if all pass. `key` is the dotless form the code
  // list uses, so "E11.9" is looked up as "E119"; its buffer is reused between calls.
  auto consider = [&](std::size_t begin, std::size_t end, std::string_view cat, std::string_view sub, bool corrected) {
    key.assign(cat);
    key.append(sub);
    const auto desc = codes.description(key);
    if (!desc) return;
    // In a care plan a bare category is dropped even when words of its description are near; codes
    // with a sub part are unaffected.
    if (sub.empty()) {
      if (!careplan) careplan = is_careplan(text);
      if (*careplan) return;
    }
    // A bare category, and every code read through an OCR correction, needs a
    // word of its description nearby.
    if ((sub.empty() || corrected) && !(corrected && after_code_cue(text, begin)) &&
        !looks_coded_diagnosis(text, begin, end, *desc))
      return;
    Match tail;
    if (tail_number_re().match_at(text.substr(end, TAIL_WINDOW), 0, tail)) return;
    const std::size_t from = begin > TAIL_WINDOW ? begin - TAIL_WINDOW : 0;
    // A mention of ICD-9 within the 12 characters before the token marks it as belonging to the
    // older code set.
    const std::u32string before = text::lower(text.substr(from, begin - from));
    if (before.find(U"icd-9") != std::u32string::npos || before.find(U"icd9") != std::u32string::npos) return;
    // Must stay behind the tests above: a rejected occurrence would otherwise mark the code as
    // seen and suppress a later, valid one at the same location.
    if (!seen.emplace(loc, key).second) return;
    if (!dates) dates = date_candidates(text);
    core::Row row;
    row.loc = loc;
    row.code = core::dotted(cat, sub);
    row.desc = *desc;
    // With no usable date this is empty, which leaves the row's date empty and its key 0.
    const std::u32string_view date = pick_date(*dates, begin);
    row.date = text::encode(date);
    row.date_key = date_key(date);
    row.ocr = ocr;
    // Token positions are relative to `text`; adding the offset makes them relative to the
    // location's text.
    if (offset) row.span = core::Span{*offset + begin, *offset + end, 0};
    if (ocr) {
      row.ocr_mended = corrected;
      // A page can mix its own text with OCR text, so only a code that begins in the OCR part has
      // recognised words to take a confidence from.
      if (begin >= ocr_from) row.ocr_confidence = confidence_over(ink, begin, end);
    }
    row.sys = core::System::kIcd10;
    results.push_back(std::move(row));
  };

  if (ocr_from >= text.size()) {
    // Every code starts with a capital (not U) right before a digit; most
    // lines have no such pair and need no regex at all.
    bool candidate = false;
    // This must not be stricter than code_re(), or codes would be lost without notice. It serves
    // only text without an OCR part, because a look-alike such as "125.10" has no capital to find.
    for (std::size_t i = 0; i + 1 < text.size() && !candidate; ++i)
      candidate = text[i] >= 'A' && text[i] <= 'Z' && text[i] != 'U' && text[i + 1] >= '0' && text[i + 1] <= '9';
    if (!candidate) return;
    code_re().for_each(text, [&](const Match& m) {
      consider(m.begin(), m.end(), ascii(m.group(text, 1)), ascii(m.group(text, 2)), false);
    });
    return;
  }
  for (const Candidate& c : candidates(text, ocr_from)) consider(c.begin, c.end, c.cat, c.sub, c.corrected);
}

}  // namespace icd::scan
