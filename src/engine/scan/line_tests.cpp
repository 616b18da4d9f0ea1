/*
 * Answers yes-or-no questions about a single line with patterns and word tables, and provides the
 * cleaning and squashing they rest on. The word tables hold squashed or letters-only text, so a
 * line is brought to the same form before it is compared, while the private patterns read the line
 * as given. Nothing is kept between calls but the compiled patterns, each built on first use, so
 * the tests can be called in any order.
 */
#include "scan/line_tests.h"

#include <array>

#include "text/regex.h"
#include "text/unicode.h"

namespace icd::scan {
namespace {

using text::Regex;

// The plural at the start of a line is a heading even without a colon; the singular has to meet
// the stricter pattern below.
const Regex& dx_headers() {
  static const Regex re(R"(^(?:visit\s+)?diagnoses\b)", Regex::kCaseless);
  return re;
}
// The colon is required here, so "Post-op diagnosis: Gout" matches while "Final diagnosis pending"
// does not.
const Regex& dx_headers_weak() {
  static const Regex re(
      R"(^(?:(?:pre|post)[\s-]*(?:operative|op)\s*)?(?:associated|admission|admitting|discharge|final|principal|primary|working)?\s*diagnos[ei]s\s*:|^problem\s+list\s*:)",
      Regex::kCaseless);
  return re;
}
// Case counts here: "PLAN:" matches and "Plan:" does not. From 2 to 61 characters may stand before
// the colon.
const Regex& caps_section() {
  static const Regex re(R"(^[A-Z][A-Z0-9 ,/()&.'-]{1,60}:)");
  return re;
}
// The five digits in parentheses and the status word may come in either order, but both must be on
// the line.
const Regex& lab_wrapper() {
  static const Regex re(
      R"(\(\s*\d{5}\s*\)[^\n]*\b(?:final|reviewed|collected\s*:)|\b(?:final|reviewed|collected\s*:)[^\n]*\(\s*\d{5}\s*\))",
      Regex::kCaseless);
  return re;
}
const Regex& timestamp_line() {
  static const Regex re(R"(^\d{1,2}/\d{1,2}/\d{2,4}(?:\s+\d{1,2}:\d{2}(?:\s*[ap]\.?m\.?)?)?$)", Regex::kCaseless);
  return re;
}
const Regex& dob_banner() {
  static const Regex re(R"(\b(?:d\.?\s?[o0]\.?\s?b\.?|date\s+of\s+birth)\b\s*:?\s*\d{1,2}/\d{1,2}/\d{2,4})",
                        Regex::kCaseless);
  return re;
}
const Regex& field_tail() {
  static const Regex re(R"([:;]\s*$)");
  return re;
}
const Regex& meta_field() {
  static const Regex re(
      R"(^(?:status|certainty|probability|recorder|severity(?:\s+class)?|life\s+cycle\s+status|last\s+(?:updated|reviewed)|responsible\s+provider|onset|resolved|classification|source|entered\s+by|confirmation|diagnosis\s+(?:date|type|code)|clinical\s+dx|code|date|secondary\s+description)\s*:)",
      Regex::kCaseless);
  return re;
}
const Regex& address_cue() {
  static const Regex re(
      R"(^(?:ste|suite|apt|unit|rm|room|fl|floor|bldg)\b\s*[\d#]|,\s*[A-Z]{2}\s+\d{5}(?:-\d{4})?\s*$|\b(?:phone|fax|tel)\b\s*:|\btel:\+)",
      Regex::kCaseless);
  return re;
}
const Regex& form_rule() {
  static const Regex re(R"(__|(?<=\S)-{3,}(?=\S)|-{3,}\s)");
  return re;
}
const Regex& unreadable() {
  static const Regex re(R"(\x{FFFD}|^\s*\.{2,})");
  return re;
}

// Matched as prefixes of the squashed line, so an entry must be lower-case without spaces, and a
// short one reaches far: "note" also stops "Noted". The array's size must equal the number of
// entries, since a spare slot would be an empty string, which is a prefix of every line.
constexpr std::array<std::u32string_view, 60> STOP_PREFIX = {
    U"insuran",        U"member",          U"subscriber",   U"plan/",        U"name:",
    U"orders",         U"vital",           U"medication",   U"immuniz",      U"results",
    U"allerg",         U"history",         U"reason",       U"referred",     U"note",
    U"bluecross",      U"payer",           U"group",        U"policy",       U"signed",
    U"electronically", U"provider",        U"physician",    U"department",   U"encounter",
    U"specialty",      U"careteam",        U"labresult",    U"component",    U"narrative",
    U"authorizing",    U"performing",      U"collection",   U"specimen",     U"comment",
    U"laborator",      U"analysis",        U"performed",    U"time",         U"value",
    U"laterality",     U"modality",        U"anatomical",   U"impressions",  U"testmethod",
    U"refrange",       U"range",           U"resulttype",   U"resultstatus", U"procedure",
    U"anesthesia",     U"estimatedblood",  U"injectib",     U"complication", U"descriptionof",
    U"chiefcomplaint", U"reviewofsystems", U"healthstatus", U"physicalexam", U"condition:"};

// Compared with the whole squashed name once dots and colons are stripped from its ends, so
// "None." and "N/A:" are both found.
constexpr std::array<std::u32string_view, 13> NON_DX = {
    U"na",        U"nka",        U"nkda",         U"none",          U"unknown", U"deferred", U"seebelow",
    U"noneknown", U"nonelisted", U"nonereported", U"notapplicable", U"n/a",     U"<none>"};

// Compared with the letters of the whole line: "ICD Code #1" becomes "icdcode" and is found, while
// "Code blue" is not.
constexpr std::array<std::u32string_view, 18> LABEL_LETTERS = {
    U"code",      U"date",      U"type",        U"status",      U"icdcode",     U"primary",
    U"dagnosis",  U"dianosis",  U"iagnoses",    U"iagnosis",    U"problems",    U"diagnoses",
    U"diagnosis", U"secondary", U"allproblems", U"description", U"problemlist", U"visitdiagnoses"};

template <std::size_t N>
bool in(const std::array<std::u32string_view, N>& table, std::u32string_view s) {
  for (auto e : table)
    if (e == s) return true;
  return false;
}

std::u32string_view strip_chars(std::u32string_view s, std::u32string_view chars) {
  while (!s.empty() && chars.find(s.front()) != std::u32string_view::npos) s.remove_prefix(1);
  while (!s.empty() && chars.find(s.back()) != std::u32string_view::npos) s.remove_suffix(1);
  return s;
}

bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

const Regex& med_cue() {
  static const Regex re(
      R"((\b\d+\s*(?:MG|MCG|ML|G|IU|UNIT|MG/DOSE)\b|\b(?:tablet|capsule|solution|powder|spray|inhaler|injection|suspension|ointment|cream|patch)\b|\boral;|\bduration\s*:|\btake\s|\bplace\s|\binhale\b|\bapply\b|\bDOB\s*:|\bacc\s*no|\bMRN\b))",
      Regex::kCaseless);
  return re;
}

const Regex& noise_squash() {
  static const Regex re(
      R"(^(?:visit)?dia?g?nos[ei]s$|^status$|^\(?icdcode\)?$|^code$|^type$|^date$|^description$|^primary$|^secondary$|^allproblems$|^problemlist$)",
      Regex::kCaseless);
  return re;
}

std::u32string_view clean_dx(std::u32string_view s, std::u32string& buf) {
  auto trim = [](std::u32string_view v) {
    while (!v.empty() && text::is_space(v.front())) v.remove_prefix(1);
    while (!v.empty() && text::is_space(v.back())) v.remove_suffix(1);
    return v;
  };
  // U+00A0 is white space, so trimming treats it as the space it becomes.
  std::u32string_view v = trim(s);
  while (!v.empty() && v.back() == '.') v.remove_suffix(1);
  // The order of the steps shows in the result: "- Gout." loses its dot and then its dash, but
  // "Gout.-" comes out as "Gout." because dots are not looked at again.
  v = trim(v);
  v = strip_chars(v, U"-_ \u00A0");
  v = trim(v);
  if (v.find(U'\u00A0') == std::u32string_view::npos) return v;
  buf.assign(v);
  for (char32_t& c : buf)
    if (c == 0xA0) c = ' ';
  return buf;
}

std::u32string clean_dx(std::u32string_view s) {
  std::u32string buf;
  // The view may point into the local buf, so it is copied before buf goes.
  return std::u32string(clean_dx(s, buf));
}

namespace {

// A code point as a lower-case ASCII letter when it is one in any case; 0
// otherwise.
char32_t fold_letter(char32_t c) {
  // Setting bit 0x20 turns 'P' (0x50) into 'p' (0x70); a sign such as '@' becomes 0x60, which is
  // outside a to z and gives 0.
  if (c < 0x80) return ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') ? (c | 0x20) : 0;
  if (c == 0x17F) return 's';   // long s
  if (c == 0x212A) return 'k';  // Kelvin sign
  return 0;
}

// Whether `line` spells `word` at `i`, whose first letter is known to match.
bool spells_at(std::u32string_view line, std::size_t i, std::string_view word) {
  // Position i must lie inside the line, or this subtraction wraps.
  if (line.size() - i < word.size()) return false;
  for (std::size_t k = 1; k < word.size(); ++k)
    if (fold_letter(line[i + k]) != static_cast<char32_t>(word[k])) return false;
  return true;
}

}  // namespace

// One pass over the line, looking further only at a trigger's first letter
// (never a non-ASCII code point: no trigger starts with k or s).
unsigned char line_words(std::u32string_view line) {
  static constexpr auto kFirst = [] {
    std::array<bool, 128> t{};
    for (char c : std::string_view("prinda")) t[c] = t[c - 'a' + 'A'] = true;
    return t;
  }();
  unsigned char w = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char32_t c = line[i];
    if (c >= 128 || !kFirst[c]) continue;
    // Words are found inside longer ones too ("homepage" sets kWordPage), so a set bit means a
    // pattern may match, not that it does.
    switch (c | 0x20) {
      case 'p':
        if (spells_at(line, i, "page"))
          w |= kWordPage;
        else if (spells_at(line, i, "problem"))
          w |= kWordProblem;
        break;
      case 'r':
        if (spells_at(line, i, "reviewed")) w |= kWordReviewed;
        break;
      case 'i':
        if (spells_at(line, i, "icd"))
          w |= kWordIcd;
        else if (spells_at(line, i, "impression"))
          w |= kWordConclusion;
        break;
      case 'n':
        // Starting at the n finds "SNOMED" without making s a first letter, which would mean
        // looking at the non-ASCII long s as well.
        if (spells_at(line, i, "nomed")) w |= kWordNomed;
        break;
      case 'd':
        if (spells_at(line, i, "diagno")) w |= kWordDiagno;
        break;
      default:  // 'a'
        if (spells_at(line, i, "assessment")) w |= kWordConclusion;
        break;
    }
  }
  return w;
}

std::u32string squash(std::u32string_view s) {
  std::u32string t;
  t.reserve(s.size());
  for (char32_t c : s)
    if (!text::is_space(c)) t.push_back(c);
  return text::lower(t);
}

std::u32string letters_only(std::u32string_view s) {
  std::u32string out;
  for (char32_t c : text::lower(s))
    if (c >= 'a' && c <= 'z') out.push_back(c);
  return out;
}

bool is_dx_header(std::u32string_view line) {
  static const Regex skip("nursing", Regex::kCaseless);
  text::Match m;
  if (!dx_headers().match_at(line, 0, m) && !dx_headers_weak().match_at(line, 0, m)) return false;
  // The word vetoes the heading wherever it stands: "Diagnoses (nursing)" is refused.
  return !skip.contains(line);
}

// The capitals pattern is tried on the line as given, because squashing lowers its case.
// "DIAGNOSES:" passes this test as well as is_dx_header, so a caller that must tell a new
// diagnosis section from the end of a list has to ask is_dx_header first.
bool is_stop(std::u32string_view line) {
  const std::u32string sq = squash(line);
  if (sq.find(U"documented") != std::u32string::npos) return true;
  text::Match m;
  if (caps_section().match_at(line, 0, m)) return true;
  for (auto p : STOP_PREFIX)
    if (sq.rfind(p, 0) == 0) return true;
  return false;
}

bool looks_like_diagnosis(std::u32string_view name, std::size_t min_len) {
  const std::u32string sq = squash(name);
  if (in(NON_DX, strip_chars(sq, U".:"))) return false;
  if (name.size() < min_len || name.size() > LONGEST_NAME) return false;
  std::size_t letters = 0, capitals = 0;
  for (char32_t c : name)
    if (is_ascii_letter(c)) {
      ++letters;
      if (c <= 'Z') ++capitals;
    }
  if (letters == 0) return false;
  if (med_cue().contains(name)) return false;
  // Names all in capitals pass up to 12 letters: "HYPERTENSION" (12) does, "OSTEOARTHRITIS" (14)
  // does not, and a single small letter lifts the limit.
  if (letters > CAPITALS_LIMIT && capitals == letters) return false;
  return true;
}

bool is_block_noise(std::u32string_view line) {
  text::Match m;
  if (in(LABEL_LETTERS, letters_only(line))) return true;
  if (lab_wrapper().contains(line)) return true;
  if (timestamp_line().match_at(line, 0, m) || dob_banner().contains(line)) return true;
  if (field_tail().contains(line) || meta_field().match_at(line, 0, m)) return true;
  if (address_cue().contains(line) || form_rule().contains(line)) return true;
  if (unreadable().contains(line)) return true;
  std::size_t punct = 0;
  for (char32_t c : line)
    if (c == '\'' || c == '"' || c == '-' || c == '_') ++punct;
  // Both bounds must be met: four marks are enough in a line of 26 characters (3.9 needed) but not
  // in one of 27 (4.05), so a long name with a few hyphens or apostrophes is not taken for noise.
  return punct >= 4 && static_cast<double>(punct) >= 0.15 * static_cast<double>(line.size());
}

}  // namespace icd::scan
