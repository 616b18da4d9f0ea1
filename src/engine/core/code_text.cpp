/*
 * Converts codes between their written forms and recognises procedure codes by shape alone,
 * without looking anything up.
 */
#include "core/code_text.h"

#include <algorithm>

namespace icd::core {

std::string dotless(std::string_view code) {
  std::string out;
  for (char c : code) {
    // Works on ASCII bytes and ignores the locale; points, blanks and non-ASCII bytes are dropped.
    if (c >= 'a' && c <= 'z')
      out.push_back(static_cast<char>(c - 32));
    else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
      out.push_back(c);
  }
  return out;
}

std::string dotted(std::string_view category, std::string_view subdivision) {
  std::string out(category);
  if (!subdivision.empty()) {
    out.push_back('.');
    out.append(subdivision);
  }
  return out;
}

std::string dotted(std::string_view d) {
  // "I10" has nothing after its category and gets no point. The size test also keeps `substr(3)`
  // from throwing on shorter input.
  return dotted(d.substr(0, 3), d.size() > 3 ? d.substr(3) : std::string_view());
}

bool is_procedure_code(std::string_view code) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  const std::string key = dotless(code);
  // "S72001A" also has seven characters, but a letter then a digit, so it is not a procedure.
  if (code.find('.') == std::string_view::npos && key.size() == 7) return digit(key[0]) || letter(key[1]);
  // "250.0" fails here because its point comes fourth.
  if (code.size() >= 4 && code.size() <= 5 && digit(code[0]) && digit(code[1]) && code[2] == '.')
    return std::all_of(code.begin() + 3, code.end(), digit);
  return code.size() == 5 && std::all_of(code.begin(), code.end(), digit);
}

}  // namespace icd::core
