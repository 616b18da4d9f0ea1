#include "scan/other_codes.h"

#include "core/code_text.h"
#include "scan/dates.h"
#include "scan/line_tests.h"
#include "text/regex.h"
#include "text/unicode.h"
#include "text/utf.h"

namespace icd::scan {
namespace {

using text::Match;
using text::Regex;

// Field separator: a slash with white space on both sides.
const Regex& field_sep() {
  static const Regex re(R"(\s+/\s+)");
  return re;
}

// The name before a match: cleaned, the punctuation that opened the label
// ("Fever, [ICD9:", "Fever (SCT") and white space at its end removed.
std::u32string name_part(std::u32string_view text) {
  std::u32string name = clean_dx(text);
  while (!name.empty() && (name.back() == '/' || name.back() == '[' || name.back() == '(' || name.back() == ',' ||
                           name.back() == ';' || text::is_space(name.back()))) {
    name.pop_back();
    name = std::u32string(text::trim_right(name));
  }
  return std::u32string(text::trim(name));
}

// A name in capitals ("FEVER UNSPECIFIED") is tested as the words it is.
bool names_a_diagnosis(const std::u32string& name) {
  bool lower = false;
  for (char32_t c : name) lower = lower || (c >= 'a' && c <= 'z');
  return looks_like_diagnosis(lower ? name : text::lower(name), 4);
}

// Where the code a cleaned copy of `raw` shows at `cleaned_at` stands in
// `raw`: its occurrence nearest that place (cleaning only trims the ends).
std::optional<core::Span> code_span(std::u32string_view raw, std::u32string_view code, std::size_t cleaned_at,
                                    const LocFor& loc_for, std::size_t i) {
  std::size_t best = std::u32string_view::npos;
  for (std::size_t at = raw.find(code); at != std::u32string_view::npos; at = raw.find(code, at + 1)) {
    const auto distance = [&](std::size_t p) { return p > cleaned_at ? p - cleaned_at : cleaned_at - p; };
    if (best == std::u32string_view::npos || distance(at) < distance(best)) best = at;
  }
  if (best == std::u32string_view::npos) return std::nullopt;
  return loc_for.span(i, raw, best, best + code.size());
}

}  // namespace

const Regex& other_sys_re() {
  static const Regex re(
      R"(\b(ICD[-\s]?9(?:[-\s]?CM)?|SNOMED(?:[-\s]?CT)?|SCT)\s*[:#]?\s*([A-Z]?\d{2,}(?:\.\d{1,3})?)\b)",
      Regex::kCaseless);
  return re;
}

const Regex& row_meta() {
  static const Regex re(
      R"(^(?:confirmed|(?:no\s*longer\s*)?active|inactive|resolved|chronic|acute|principal|primary|secondary|final|working|suspected|probable|ruled\s*out|rank|unranked|low|medium|high|mild|moderate|severe)\.?$)",
      Regex::kCaseless);
  return re;
}

std::u32string trim_fields(std::u32string_view s) {
  std::vector<std::u32string_view> parts;
  std::size_t pos = 0;
  Match m;
  while (field_sep().search(s, pos, m)) {
    parts.push_back(text::trim(s.substr(pos, m.begin() - pos)));
    pos = m.end();
  }
  parts.push_back(text::trim(s.substr(pos)));
  if (parts.size() >= 2 && !parts[0].empty()) {
    for (std::size_t i = 1; i < parts.size(); ++i) {
      if (other_sys_re().contains(parts[i]) || row_meta().match_at(parts[i], 0, m)) return std::u32string(parts[0]);
    }
  }
  return std::u32string(s);
}

core::System label_system(std::u32string_view raw) {
  std::u32string t;
  for (char32_t c : raw)
    if (c != '-' && !text::is_space(c)) t.push_back(c >= 'a' && c <= 'z' ? c - 32 : c);
  if (t.rfind(U"SNOMED", 0) == 0 || t == U"SCT") return core::System::kSnomedCt;
  if (t.size() >= 2 && t.compare(t.size() - 2, 2, U"CM") == 0) return core::System::kIcd9Cm;
  return core::System::kIcd9;
}

void scan_other_codes(const Lines& lines, const LocFor& loc_for, std::vector<core::Row>& results, SeenSet& seen,
                      bool ocr, const LineWordsList* words) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Every label spells "icd" or "nomed", or is VA's "SCT".
    const unsigned char w = words ? (*words)[i] : line_words(lines[i]);
    if (!(w & (kWordIcd | kWordNomed)) && lines[i].find(U"SCT") == std::u32string_view::npos) continue;
    const std::u32string line = clean_dx(lines[i]);
    other_sys_re().for_each(line, [&](const Match& m) {
      std::u32string name = name_part(std::u32string_view(line).substr(0, m.begin()));
      // A code at the start of a line takes its name from the nearest line
      // above that has one, across blank lines.
      for (std::size_t j = i; name.empty() && j > 0; --j) name = name_part(clean_dx(lines[j - 1]));
      name = trim_fields(name);
      if (!names_a_diagnosis(name)) return;
      const core::System sys = label_system(m.group(line, 1));
      // A procedure code under an ICD-9 label ("ICD-9: 33.23") is no diagnosis.
      if (sys != core::System::kSnomedCt && core::is_procedure_code(text::encode(m.group(line, 2)))) return;
      const core::Location loc = loc_for(i);
      if (!seen.emplace(loc, text::encode(text::lower(name))).second) return;
      core::Row row;
      row.loc = loc;
      row.span = code_span(lines[i], m.group(line, 2), m.begin(2), loc_for, i);
      row.code = text::encode(m.group(line, 2));
      row.desc = text::encode(name);
      row.ocr = ocr;
      row.sys = sys;
      // Dated as a code is, by the date written nearest to it on its line.
      const DateCandidates dates = date_candidates(line);
      const std::u32string_view date = pick_date(dates, m.begin(2));
      row.date = text::encode(date);
      row.date_key = date_key(date);
      results.push_back(std::move(row));
    });
  }
}

}  // namespace icd::scan
