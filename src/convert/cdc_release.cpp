/*
 * Parses two release layouts into pairs of code and description, in file order, and merges them
 * into tab-separated lines. Both parsers go through for_each_line(), which drops a trailing
 * carriage return and skips blank lines. The parsers do not convert encodings; as_utf8() is a step
 * of its own.
 */
#include "convert/cdc_release.h"

#include <set>
#include <sstream>

#include "text/utf.h"

namespace icd::convert {
namespace {

std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

template <typename F>
void for_each_line(const std::string& text, F&& f) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!trim(line).empty()) f(line);
  }
}

}  // namespace

std::string as_utf8(const std::string& bytes) {
  if (text::utf8_error(bytes).empty()) return bytes;
  std::string out;
  // A Latin-1 byte is its own code point, so E9 becomes the two bytes C3 A9.
  for (unsigned char c : bytes) text::append_utf8(out, c);
  return out;
}

Entries parse_order_file(const std::string& text) {
  Entries out;
  for_each_line(text, [&](const std::string& line) {
    // substr() throws when it starts past the end, so the cut at 16 below needs at least 16
    // characters.
    if (line.size() < 16) return;
    const std::string code = trim(line.substr(6, 7));
    if (code.empty()) return;
    std::string desc = line.size() > 77 ? trim(line.substr(77)) : std::string();
    if (desc.empty()) desc = trim(line.substr(16, 60));
    out.emplace_back(code, desc);
  });
  return out;
}

Entries parse_codes_file(const std::string& text) {
  Entries out;
  for_each_line(text, [&](const std::string& line) {
    const auto end = line.find_first_of(" \t");
    const std::string code = line.substr(0, end);
    out.emplace_back(code, end == std::string::npos ? std::string() : trim(line.substr(end)));
  });
  return out;
}

std::string to_tsv(const Entries& order, const Entries& codes) {
  std::string out;
  std::set<std::string> seen;
  for (const Entries* list : {&order, &codes})
    for (const auto& [code, desc] : *list) {
      // The order list comes first, so its description wins for a code in both.
      if (!seen.insert(code).second) continue;
      out += code + "\t" + desc + "\n";
    }
  return out;
}

}  // namespace icd::convert
