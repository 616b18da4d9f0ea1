#include "scan/problem_table.h"

#include <algorithm>
#include <array>

#include "scan/dates.h"
#include "text/regex.h"
#include "text/unicode.h"
#include "text/utf.h"

namespace icd::scan {
namespace {

// Letters and digits lower-cased, every other run of characters one space.
std::string folded(std::u32string_view s) {
  std::string out;
  bool space = false;
  for (char32_t c : s) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum) {
      space = !out.empty();
      continue;
    }
    if (space) out.push_back(' ');
    space = false;
    out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
  }
  return out;
}

bool has_word(const std::string& folded_text, std::string_view word) {
  for (std::size_t at = folded_text.find(word); at != std::string::npos; at = folded_text.find(word, at + 1))
    if (at == 0 || folded_text[at - 1] == ' ') return true;
  return false;
}

bool any_word(const std::string& f, std::initializer_list<std::string_view> words) {
  return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return has_word(f, w); });
}

// The column whose heading names the diagnosis: the first whose heading is
// one of these, best first.
constexpr std::array<std::string_view, 17> NAME_HEADINGS = {
    "condition name", "problem name", "diagnosis name", "problem description", "diagnosis description",
    "problem",        "problems",     "diagnosis",      "diagnoses",           "condition",
    "conditions",     "health issue", "issue",          "description",         "name",
    "problem list",   "assessment"};
// Headings that say the column names what the table is about, not a generic name.
bool specific_name_heading(std::string_view h) { return h != "description" && h != "name"; }

std::optional<std::size_t> name_column(const std::vector<std::string>& header, bool& specific) {
  for (std::string_view want : NAME_HEADINGS)
    for (std::size_t i = 0; i < header.size(); ++i)
      if (header[i] == want) {
        specific = specific_name_heading(want);
        return i;
      }
  return std::nullopt;
}

// The column that dates the diagnosis: its onset, else when it was made or
// noted, else a plain date; never when it ended or was last treated.
std::optional<std::size_t> date_column(const std::vector<std::string>& header) {
  auto rank = [](const std::string& h) -> int {
    if (any_word(h, {"resolution", "resolved", "end", "last", "stop", "inactive", "updated", "treatment", "birth",
                     "abatement", "modified"}))
      return -1;
    if (has_word(h, "onset")) return 0;
    if (has_word(h, "diagnosis") && has_word(h, "date")) return 1;
    if (any_word(h, {"noted", "recorded", "identified", "entered", "diagnosed", "start", "started"})) return 2;
    if (h == "date" || has_word(h, "date")) return 3;
    return -1;
  };
  std::optional<std::size_t> best;
  int best_rank = 99;
  for (std::size_t i = 0; i < header.size(); ++i)
    if (const int r = rank(header[i]); r >= 0 && r < best_rank) {
      best = i;
      best_rank = r;
    }
  return best;
}

std::optional<std::size_t> column_with(const std::vector<std::string>& header,
                                       std::initializer_list<std::string_view> words) {
  for (std::size_t i = 0; i < header.size(); ++i)
    if (any_word(header[i], words)) return i;
  return std::nullopt;
}

// A code its system labels: "[ICD9: 780.60]", "(ICD-10-CM E11.9)", "SNOMED 38341003", "(SCT 446175003)".
const text::Regex& labelled_code_re() {
  static const text::Regex re(
      R"([\[(]?\s*\b(ICD[-\s]?10(?:[-\s]?CM)?|ICD[-\s]?9(?:[-\s]?CM)?|SNOMED(?:[-\s]?CT)?|SCT)\b\s*[:#]?\s*([A-Z]?\d[0-9A-Z]*(?:\.[0-9A-Z]+)?)\s*[\])]?)",
      text::Regex::kCaseless);
  return re;
}

core::System system_of_label(std::u32string_view label) {
  const std::string f = folded(label);
  if (f.rfind("snomed", 0) == 0 || f == "sct") return core::System::kSnomedCt;
  if (f.find("10") != std::string::npos) return core::System::kIcd10;
  return core::System::kIcd9Cm;
}

// A code cell without a label: told by its column's heading, else by its shape.
core::System system_of_column(const std::string& heading, std::u32string_view code) {
  if (any_word(heading, {"snomed", "sct"})) return core::System::kSnomedCt;
  if (heading.find("icd 9") != std::string::npos || heading.find("icd9") != std::string::npos)
    return core::System::kIcd9Cm;
  const bool letter_first = !code.empty() && code[0] >= 'A' && code[0] <= 'Z';
  if (letter_first) return core::System::kIcd10;
  return code.size() >= 6 && code.find('.') == std::u32string_view::npos ? core::System::kSnomedCt
                                                                         : core::System::kIcd9Cm;
}

// A row that says the patient has no problem, or that its entry is void.
bool says_none(const std::string& f) {
  return f.empty() || f == "none" || f == "n a" || any_word(f, {"no known", "no active", "not applicable"}) ||
         f.rfind("no ", 0) == 0 || f.rfind("none ", 0) == 0 || f.rfind("this patient has no", 0) == 0;
}

bool void_status(const std::string& f) { return any_word(f, {"entered in error", "refuted", "ruled out", "error"}); }

// The date a cell gives, as written (its first date).
std::string date_in(std::u32string_view cell) {
  const std::vector<DateCandidate> dates = all_dates(cell);
  if (dates.empty()) return {};
  const auto first = std::min_element(dates.begin(), dates.end(),
                                      [](const DateCandidate& a, const DateCandidate& b) { return a.pos < b.pos; });
  return text::encode(first->text);
}

// The name a cell gives, without a code its label appends, and the code.
void split_code(std::u32string_view cell, ProblemRow& row) {
  text::Match m;
  std::size_t end = cell.size();
  if (labelled_code_re().search(cell, 0, m)) {
    row.code = text::encode(m.group(cell, 2));
    row.sys = system_of_label(m.group(cell, 1));
    end = m.begin();
  }
  std::u32string_view name = text::trim(cell.substr(0, end));
  while (!name.empty() && (name.back() == ',' || name.back() == ';' || name.back() == ':' || name.back() == '-' ||
                           name.back() == '[' || name.back() == '('))
    name = text::trim(name.substr(0, name.size() - 1));
  row.name = std::u32string(name);
  row.length = name.size();
}

}  // namespace

bool is_problem_title(std::u32string_view title) {
  const std::string f = folded(title);
  if (any_word(f, {"concern",   "concerns",   "family", "allergies",   "allergy",      "medication",    "medications",
                   "procedure", "procedures", "result", "results",     "immunization", "immunizations", "vital",
                   "social",    "goal",       "goals",  "instruction", "instructions", "insurance",     "contact",
                   "contacts",  "payer",      "order",  "orders",      "referral",     "plan"}))
    return false;
  return any_word(f, {"problem", "problems", "diagnosis", "diagnoses", "condition", "conditions"});
}

std::vector<ProblemRow> problem_rows(const Table& table) {
  std::vector<std::string> header;
  for (const std::u32string& h : table.header) header.push_back(folded(h));
  bool specific = false;
  std::optional<std::size_t> name = header.empty() ? std::optional<std::size_t>(0) : name_column(header, specific);
  if (!name) return {};
  // A table is a problem list by its own headings, or by the heading it
  // stands under.
  if (!(specific || is_problem_title(table.title)) || any_word(folded(table.title), {"concern", "concerns"})) return {};
  const auto date = date_column(header);
  const auto code = column_with(header, {"code", "icd", "snomed", "sct"});
  const auto status = column_with(header, {"status"});
  std::vector<ProblemRow> out;
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    const std::vector<TableCell>& cells = table.rows[r];
    if (*name >= cells.size() || !cells[*name].at) continue;
    const TableCell& cell = cells[*name];
    if (status && *status < cells.size() && void_status(folded(cells[*status].text))) continue;
    ProblemRow row;
    row.row = r;
    split_code(cell.text, row);
    const std::string f = folded(row.name);
    if (says_none(f) || f.find_first_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos) continue;
    // The name stands where its cell's words begin: the cell's text is its words.
    row.at = *cell.at;
    if (row.code.empty() && code && *code < cells.size() && code != name) {
      const std::u32string_view c = text::trim(cells[*code].text);
      text::Match m;
      if (labelled_code_re().search(c, 0, m)) {
        row.code = text::encode(m.group(c, 2));
        row.sys = system_of_label(m.group(c, 1));
      } else if (!c.empty() && c.size() <= 20 && c.find(U' ') == std::u32string_view::npos) {
        row.code = text::encode(c);
        row.sys = system_of_column(header[*code], c);
      }
    }
    if (date && *date < cells.size()) row.date = date_in(cells[*date].text);
    out.push_back(std::move(row));
  }
  return out;
}

}  // namespace icd::scan
