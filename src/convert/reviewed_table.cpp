/*
 * Reads the hand-checked table into rows and tells whether a code falls under one of their
 * patterns. Parsing cuts the text into lines, the lines into tab-separated fields and the first
 * field into patterns. It is strict: the first malformed row throws, and no partial table is
 * returned.
 */
#include "convert/reviewed_table.h"

#include <sstream>
#include <stdexcept>

#include "core/code_text.h"

namespace icd::convert {
namespace {

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, sep)) out.push_back(part);
  // getline yields nothing after a final separator, so the empty last field is added here: "a\t"
  // gives "a" and "". An empty string gives no parts.
  if (!s.empty() && s.back() == sep) out.emplace_back();
  return out;
}

std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

}  // namespace

std::vector<ReviewedRow> parse_reviewed(const std::string& text) {
  std::vector<ReviewedRow> rows;
  int n = 0;
  for (const std::string& raw : split(text, '\n')) {
    ++n;
    const std::string line = trim(raw);
    if (line.empty() || line[0] == '#') continue;
    // The raw line is split, since trimming strips tabs and would lose empty fields at either end.
    // A row ending in a tab still has four fields and is refused below for its empty last one.
    const auto f = split(raw, '\t');
    auto bad = [&](const std::string& why) {
      throw std::runtime_error("reviewed table, line " + std::to_string(n) + ": " + why);
    };
    if (f.size() != 4) bad("expected 4 tab-separated fields, found " + std::to_string(f.size()));
    ReviewedRow r;
    r.line = n;
    for (const auto& p : split(f[0], ',')) {
      const std::string t = trim(p);
      const bool prefix = !t.empty() && t.back() == '*';
      const std::string code = core::dotless(prefix ? t.substr(0, t.size() - 1) : t);
      // A full code needs at least three characters; a prefix needs one, so "E*" passes while "*"
      // alone is refused. A stray comma, as in "I10,", leaves an empty part and is refused too.
      if (code.empty() || (!prefix && code.size() < 3)) bad("\"" + t + "\" is not a code or a code followed by *");
      r.patterns.push_back(code + (prefix ? "*" : ""));
    }
    r.dc = trim(f[1]) == "-" ? std::string() : trim(f[1]);
    if (!r.dc.empty() && r.dc.find_first_not_of("0123456789") != std::string::npos)
      bad("the diagnostic code \"" + r.dc + "\" is not a number or -");
    r.condition = trim(f[2]) == "-" ? std::string() : trim(f[2]);
    r.checked = trim(f[3]);
    if (r.checked.empty()) bad("no word on what the row was checked against");
    rows.push_back(std::move(r));
  }
  return rows;
}

// "H931*" takes "H931" itself and "H9311", but not the shorter "H93". Without the star the two
// must be equal.
bool pattern_takes(const std::string& pattern, const std::string& code) {
  if (!pattern.empty() && pattern.back() == '*')
    return code.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
  return pattern == code;
}

}  // namespace icd::convert
