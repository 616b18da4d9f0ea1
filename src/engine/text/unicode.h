// Unicode white space and lower-casing on code-point strings.
#pragma once

#include <string>
#include <string_view>

namespace icd::text {

// The Unicode White_Space property.
bool is_space(char32_t c);

// Full Unicode lower-casing (root locale: U+0130 becomes "i" U+0307, a final
// sigma becomes U+03C2). The result may be longer than the input.
std::u32string lower(std::u32string_view s);
std::string lower_utf8(std::string_view s);

// True for a lower-case letter (the Unicode Lowercase property).
bool is_lower(char32_t c);

// A character the Unicode database classes as a digit (decimal or other digit,
// such as a superscript two).
bool is_digit_char(char32_t c);

// Value 0-9 of a Unicode decimal digit, or -1.
int digit_value(char32_t c);

std::u32string_view trim(std::u32string_view s);
std::u32string_view trim_left(std::u32string_view s);
std::u32string_view trim_right(std::u32string_view s);
std::string trim_utf8(std::string_view s);

// True when the text holds nothing but white space.
bool is_blank(std::u32string_view s);

// Trailing white space removed, UTF-8 in and out.
std::string trim_right_utf8(std::string_view s);

// Padded with blanks to `width` code points; a longer text is never cut.
std::string pad(std::string_view s, std::size_t width);

}  // namespace icd::text
