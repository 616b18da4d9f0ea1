/*
 * Turns the two VA tables from CSV text into conditions and a map of DC names. The DC table is
 * read first so that its names take precedence, and the condition table then fills the gaps. Cell
 * text is cleaned before it is tested or stored, so stray spaces do not affect the checks. A
 * missing column throws, while a row that does not qualify is skipped or stored with the field
 * left empty.
 */
#include "convert/va_tables.h"

#include <stdexcept>

#include "convert/csv_table.h"

namespace icd::convert {
namespace {

// Unicode no-break spaces become plain ones; white space runs become one
// space; the ends are trimmed.
std::string clean(const std::string& s) {
  std::string t;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // The no-break space is two bytes in UTF-8, so the second one is stepped over.
    if (s.compare(i, 2, "\xC2\xA0") == 0) {
      t += ' ';
      ++i;
    } else {
      t += (s[i] == '\n' || s[i] == '\r' || s[i] == '\t') ? ' ' : s[i];
    }
  }
  std::string out;
  for (char c : t)
    if (c != ' ' || (!out.empty() && out.back() != ' ')) out += c;
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

bool all_digits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Throwing here makes a renamed column stop the build instead of reading as blank cells.
const std::string& field(const std::map<std::string, std::string>& rec, const char* name) {
  const auto it = rec.find(name);
  if (it == rec.end()) throw std::runtime_error(std::string("the VA condition table has no column \"") + name + "\"");
  return it->second;
}

// "tinnitus (ringing or hissing in ears)" is also "tinnitus" and "ringing or
// hissing in ears"; synonyms are separated by "|" or line breaks.
std::vector<std::string> terms_of(const std::string& main, const std::string& synonyms) {
  // The whole term comes first, then the term without its first parenthesis, then the words inside
  // it. Text after the closing parenthesis is kept in the second form. If the parenthesis is not
  // closed, only the part before it is added.
  std::vector<std::string> out{clean(main)};
  if (const auto open = main.find(" ("); open != std::string::npos) {
    const auto close = main.find(')', open);
    out.push_back(clean(main.substr(0, open) + (close == std::string::npos ? "" : main.substr(close + 1))));
    if (close != std::string::npos) out.push_back(clean(main.substr(open + 2, close - open - 2)));
  }
  std::string part;
  // The added line break ends the last synonym, which would otherwise stay in part.
  for (char c : synonyms + "\n") {
    if (c == '|' || c == '\n') {
      if (const std::string t = clean(part); !t.empty()) out.push_back(t);
      part.clear();
    } else {
      part += c;
    }
  }
  return out;
}

}  // namespace

VaTables read_va_tables(const std::string& conditions_csv, const std::string& dc_csv) {
  VaTables t;
  for (const auto& rec : csv_records(dc_csv)) {
    ++t.dc_rows;
    const std::string dc = clean(field(rec, "DIAGNOSTIC_CODE")), name = clean(field(rec, "RATED_ISSUE_NAME"));
    // emplace keeps the first name when a DC is repeated.
    if (all_digits(dc) && !name.empty()) t.dc_names.emplace(dc, name);
  }
  for (const auto& rec : csv_records(conditions_csv)) {
    // Counted before the skips below, so the total covers removed and empty terms too.
    ++t.condition_rows;
    // Any text in this column marks the term as removed; the row then supplies neither a condition
    // nor a DC name.
    if (!clean(field(rec, "Term removed")).empty()) continue;
    VaCondition c;
    c.term = clean(field(rec, "Main condition/term"));
    if (c.term.empty()) continue;
    c.terms = terms_of(field(rec, "Main condition/term"), field(rec, "All synonyms"));
    const std::string dc = clean(field(rec, "Diagnostic Code(s)"));
    c.description = clean(field(rec, "Diagnostic Description or DC Group"));
    // A group such as "Multiple" is not a number, so dc stays empty while the description is still
    // kept.
    c.dc = all_digits(dc) ? dc : std::string();
    const std::string exam = clean(field(rec, "DBQ (reference only)"));
    // Text that does not begin with "DBQ" is not taken as a form name.
    c.exam = exam.rfind("DBQ", 0) == 0 ? exam : std::string();
    c.pact = clean(field(rec, "PACT Presumptive (reference only)"));
    if (!c.dc.empty() && !t.dc_names.count(c.dc) && !c.description.empty()) t.dc_names.emplace(c.dc, c.description);
    t.conditions.push_back(std::move(c));
  }
  return t;
}

}  // namespace icd::convert
