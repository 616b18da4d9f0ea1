#include "scan/problem_lines.h"

#include "scan/dates.h"
#include "scan/line_tests.h"
#include "scan/list_items.h"
#include "scan/problem_table.h"
#include "text/regex.h"
#include "text/unicode.h"
#include "text/utf.h"

namespace icd::scan {
namespace {

using text::Match;
using text::Regex;

// "Problem #3", "Problem 3:": a label a portal puts over each problem.
const Regex& problem_label() {
  static const Regex re(R"(^\s*(?:problem|diagnosis|condition)\s*#?\s*\d{1,3}\s*:?\s*$)", Regex::kCaseless);
  return re;
}

// A bracketed part of a row: "[Start Date: 10/5/2011]", "[59621000]".
const Regex& bracket() {
  static const Regex re(R"(\[\s*([^\[\]]{1,60}?)\s*\])");
  return re;
}

const Regex& start_date_field() {
  static const Regex re(R"(^(?:start|onset|noted|diagnosed|entered)(?:\s+date)?\s*:\s*(.+)$)", Regex::kCaseless);
  return re;
}

// A bare number in brackets after a problem's name is the SNOMED CT concept
// it is coded under when it has the shape of one: six to eighteen digits,
// the partition of a concept ("00" or "10") before the check digit. (Sample
// records carry concepts whose check digit does not hold, so it is not
// asked.)
bool snomed_concept_id(std::u32string_view s) {
  if (s.size() < 6 || s.size() > 18) return false;
  for (char32_t c : s)
    if (c < '0' || c > '9') return false;
  const std::u32string_view partition = s.substr(s.size() - 3, 2);
  return partition == U"00" || partition == U"10";
}

// One row of a problem list as text: its name, a concept its bracket gives,
// the date a bracket or the line gives.
struct TextRow {
  std::size_t name_end = 0;
  std::u32string code;
  std::u32string_view date;
};

// The row a line holds when it has the shape of one: a name, then a
// bracketed part or a date. Prose has neither.
std::optional<TextRow> row_of(std::u32string_view line) {
  TextRow row;
  row.name_end = line.size();
  Match m;
  std::size_t pos = 0;
  bool shaped = false;
  while (bracket().search(line, pos, m)) {
    pos = m.end();
    shaped = true;
    row.name_end = std::min(row.name_end, m.begin());
    const std::u32string_view inside = m.group(line, 1);
    Match f;
    if (start_date_field().match_at(inside, 0, f) && row.date.empty()) row.date = text::trim(f.group(inside, 1));
    if (snomed_concept_id(inside) && row.code.empty()) row.code = std::u32string(inside);
  }
  if (!shaped) return std::nullopt;
  if (row.date.empty()) {
    const DateCandidates dates = date_candidates(line);
    row.date = pick_date(dates, row.name_end);
  }
  return row;
}

}  // namespace

void scan_problem_lines(const Lines& lines, const LocFor& loc_for, std::vector<core::Row>& results, SeenSet& seen,
                        bool ocr) {
  bool in_list = false;  // under a problem list's heading
  int label_waits = 0;   // a "Problem #n" label: its entry is the next line
  int misses = 0;        // lines in the list that are no row
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::u32string_view line = text::trim(lines[i]);
    if (line.empty()) continue;
    Match m;
    if (problem_label().match_at(line, 0, m)) {
      label_waits = 1;
      continue;
    }
    std::u32string_view heading = line;
    if (!heading.empty() && heading.back() == ':') heading.remove_suffix(1);
    if (heading.size() <= 40 && line.find(U'[') == std::u32string_view::npos && is_problem_title(heading)) {
      in_list = true;
      misses = 0;
      continue;
    }
    if (!in_list && label_waits == 0) continue;
    const bool labelled = label_waits > 0;
    label_waits = 0;
    const std::optional<TextRow> row = row_of(line);
    if (!row) {
      if (++misses >= 2) in_list = false;
      continue;
    }
    misses = 0;
    std::u32string name(text::trim(line.substr(0, row->name_end)));
    while (!name.empty() && (name.back() == ',' || name.back() == ';' || name.back() == '-')) name.pop_back();
    name = std::u32string(text::trim(name));
    bool lower = false;
    for (char32_t c : name) lower = lower || (c >= 'a' && c <= 'z');
    if (!looks_like_diagnosis(lower ? name : text::lower(name), labelled ? 2 : 4) || is_negated(name)) continue;
    const core::Location loc = loc_for(i);
    if (!seen.emplace(loc, text::encode(text::lower(name))).second) continue;
    core::Row out;
    out.loc = loc;
    const std::size_t from = static_cast<std::size_t>(line.data() - lines[i].data());
    out.span = loc_for.span(i, lines[i], from, from + name.size());
    out.desc = text::encode(name);
    out.ocr = ocr;
    if (!row->code.empty()) {
      out.code = text::encode(row->code);
      out.sys = core::System::kSnomedCt;
    }
    out.date = text::encode(row->date);
    out.date_key = date_key(row->date);
    results.push_back(std::move(out));
  }
}

}  // namespace icd::scan
