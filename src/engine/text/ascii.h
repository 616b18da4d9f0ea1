// ASCII letters, digits and blanks, tested and case-mapped without the C
// locale: the window runs under the user's locale, where <cctype> answers
// differently (tolower('I') is not 'i' in Turkish) and a record would read
// differently there than on the command line.
#pragma once

#include <string>
#include <string_view>

namespace icd::text {

constexpr bool is_ascii_upper(char32_t c) { return c >= 'A' && c <= 'Z'; }
constexpr bool is_ascii_lower(char32_t c) { return c >= 'a' && c <= 'z'; }
constexpr bool is_ascii_alpha(char32_t c) { return is_ascii_upper(c) || is_ascii_lower(c); }
constexpr bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_alnum(char32_t c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
// The blanks of the C locale's isspace: space, tab, line feed, vertical tab,
// form feed, carriage return.
constexpr bool is_ascii_space(char32_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

constexpr char ascii_lower(char c) {
  return is_ascii_upper(static_cast<unsigned char>(c)) ? static_cast<char>(c + 32) : c;
}
constexpr char ascii_upper(char c) {
  return is_ascii_lower(static_cast<unsigned char>(c)) ? static_cast<char>(c - 32) : c;
}

// ASCII letters lower-cased; every other byte, UTF-8 included, kept.
inline std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

}  // namespace icd::text
