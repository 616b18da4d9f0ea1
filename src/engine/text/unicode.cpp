/*
 * Classifies single characters and lower-cases, trims and pads text, with ICU supplying the
 * properties beyond ASCII. The character tests settle ASCII by comparison before asking ICU.
 * Trimming and is_blank rest on is_space, and the trimmed views point into their argument. The
 * UTF-8 forms decode, call the code-point form and encode again, so malformed bytes come back as
 * U+FFFD.
 */
#include "text/unicode.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <vector>

#include "text/utf.h"

namespace icd::text {

bool is_space(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

bool is_lower(char32_t c) {
  if (c < 0x80) return c >= 'a' && c <= 'z';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE);
}

bool is_digit_char(char32_t c) {
  if (c < 0x80) return c >= '0' && c <= '9';
  const int t = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE);
  // Superscript two (U+00B2) passes here as a digit, but digit_value gives -1 for it because its
  // category is not decimal digit.
  return t == U_NT_DECIMAL || t == U_NT_DIGIT;
}

int digit_value(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c < 0x80) return -1;
  if (u_charType(static_cast<UChar32>(c)) != U_DECIMAL_DIGIT_NUMBER) return -1;
  return u_charDigitValue(static_cast<UChar32>(c));
}

std::u32string lower(std::u32string_view s) {
  bool ascii = true;
  for (char32_t c : s)
    if (c >= 0x80) {
      ascii = false;
      break;
    }
  if (ascii) {
    std::u32string out(s);
    for (auto& c : out)
      if (c >= 'A' && c <= 'Z') c += 32;
    return out;
  }
  // Context-dependent mappings (final sigma) need the whole string: go
  // through ICU's UTF-16 interface.
  std::vector<UChar> in16;
  in16.reserve(s.size() + 8);
  for (char32_t c : s) {
    if (c >= 0x10000) {
      // U+1F600 less 0x10000 is 0xF600: its upper bits (0x3D) give 0xD83D and its low ten (0x200)
      // give 0xDE00.
      in16.push_back(static_cast<UChar>(0xD800 + ((c - 0x10000) >> 10)));
      in16.push_back(static_cast<UChar>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      in16.push_back(static_cast<UChar>(c));
    }
  }
  // Lower-casing can lengthen text, as U+0130 becomes two units, so three are allowed for each
  // unit.
  std::vector<UChar> out16(in16.size() * 3 + 8);
  UErrorCode err = U_ZERO_ERROR;
  int32_t n = u_strToLower(out16.data(), static_cast<int32_t>(out16.size()), in16.data(),
                           static_cast<int32_t>(in16.size()), "", &err);
  if (U_FAILURE(err)) {
    // Cannot happen with the buffer above; fall back to simple mappings.
    std::u32string out(s);
    for (auto& c : out) c = static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
    return out;
  }
  std::u32string out;
  out.reserve(static_cast<std::size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    char32_t c = out16[i];
    // Only a high surrogate followed by a low one is joined; a unit without its pair is kept as it
    // is.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && out16[i + 1] >= 0xDC00 && out16[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (out16[i + 1] - 0xDC00);
      ++i;
    }
    out.push_back(c);
  }
  return out;
}

std::string lower_utf8(std::string_view s) { return encode(lower(decode_lenient_keep_bom(s))); }

std::u32string_view trim_left(std::u32string_view s) {
  std::size_t b = 0;
  while (b < s.size() && is_space(s[b])) ++b;
  return s.substr(b);
}

std::u32string_view trim_right(std::u32string_view s) {
  std::size_t e = s.size();
  while (e > 0 && is_space(s[e - 1])) --e;
  return s.substr(0, e);
}

std::u32string_view trim(std::u32string_view s) { return trim_right(trim_left(s)); }

// The decoded string is a temporary that lives until the full expression ends, so the view from
// trim is still valid when encode reads it.
std::string trim_utf8(std::string_view s) { return encode(trim(decode_lenient_keep_bom(s))); }

std::string trim_right_utf8(std::string_view s) { return encode(trim_right(decode_lenient_keep_bom(s))); }

std::string pad(std::string_view s, std::size_t width) {
  // Width counts code points, not bytes: "é" is two bytes long but gets three blanks at width 4.
  const std::size_t n = length(s);
  std::string out(s);
  if (n < width) out.append(width - n, ' ');
  return out;
}

bool is_blank(std::u32string_view s) {
  for (char32_t c : s)
    if (!is_space(c)) return false;
  // Empty text gets here too and counts as blank.
  return true;
}

}  // namespace icd::text
