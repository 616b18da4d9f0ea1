#include <gtest/gtest.h>

#include "support/encoded.h"
#include "text/encoding.h"
#include "text/escape.h"
#include "text/lines.h"
#include "text/regex.h"
#include "text/unicode.h"
#include "text/utf.h"

namespace icd::text {
namespace {

using testing::encoded;

TEST(Decode, DropsLeadingBomAndReplacesBadBytes) {
  struct Case {
    std::string bytes;
    std::u32string want;
  } cases[] = {
      {"\xEF\xBB\xBFI10", U"I10"},
      {"I10\xEF\xBB\xBF", U"I10\uFEFF"},        // only a leading mark is dropped
      {"caf\xE9 I10", U"caf\uFFFD I10"},        // Windows-1252 byte
      {"\xE2\x82 x", U"\uFFFD x"},              // truncated sequence: one replacement
      {"\xE0\x80\x80", U"\uFFFD\uFFFD\uFFFD"},  // overlong: every byte replaced
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},  // surrogate
      {"\xF0\x9F\x98\x80!", U"\U0001F600!"},
      {"\xC3", U"\uFFFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_lenient(c.bytes), c.want) << c.bytes;
}

TEST(Decode, StrictCheckNamesTheFault) {
  EXPECT_EQ(utf8_error("plain \xC3\xA9"), "");
  EXPECT_NE(utf8_error("ab\xE9").find("0xe9 at byte offset 2"), std::string::npos);
}

TEST(Lines, SplitsAtEveryBreakKind) {
  const std::u32string text = U"a\nb\rc\r\nd\ve\ff\x1cg\x1dh\x1ei\x85j\u2028k\u2029l";
  const auto lines = split_lines(text);
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines.front(), U"a");
  EXPECT_EQ(lines.back(), U"l");
  EXPECT_EQ(lines[3], U"d");
}

TEST(Lines, FinalBreakMakesNoEmptyLine) {
  EXPECT_EQ(split_lines(U"a\n").size(), 1u);
  EXPECT_EQ(split_lines(U"a\n\n").size(), 2u);
  EXPECT_EQ(split_lines(U"\r\n").size(), 1u);
  EXPECT_TRUE(split_lines(U"").empty());
  EXPECT_EQ(split_lines(U"\n\nx"), (std::vector<std::u32string_view>{U"", U"", U"x"}));
}

TEST(Unicode, LowerCasingIsFull) {
  EXPECT_EQ(lower(U"PLAN OF CARE"), U"plan of care");
  EXPECT_EQ(lower(U"\u0130X"), U"i\u0307x");           // dotted capital I grows
  EXPECT_EQ(lower(U"\u039F\u03A3"), U"\u03BF\u03C2");  // final sigma
  EXPECT_EQ(lower(U"\u00C9TAT"), U"\u00E9tat");
}

TEST(Unicode, WhiteSpaceIsTheUnicodeProperty) {
  for (char32_t c : {U' ', U'\t', U'\n', U'\u00A0', U'\u2003', U'\u3000', U'\u0085', U'\u2028'})
    EXPECT_TRUE(is_space(c)) << static_cast<unsigned>(c);
  for (char32_t c : {U'a', U'\u200B', U'\uFEFF', U'_'}) EXPECT_FALSE(is_space(c)) << static_cast<unsigned>(c);
  EXPECT_EQ(trim(U"\u00A0 x y\u3000"), U"x y");
  EXPECT_TRUE(is_blank(U" \t\u00A0"));
}

TEST(Regex, OffsetsAreCodePoints) {
  const Regex re(R"(\b([A-Z]\d\d)\b)");
  const std::u32string s = U"\u00E9\u00E9 \U0001F600 I10";
  Match m;
  ASSERT_TRUE(re.search(s, m));
  EXPECT_EQ(m.begin(1), 5u);
  EXPECT_EQ(m.group(s, 1), U"I10");
}

TEST(Regex, UnicodeClassesAndCaseFolding) {
  EXPECT_FALSE(Regex(R"(\bI10\b)").contains(U"\u00E9I10"));  // accented letter is a word char
  EXPECT_TRUE(Regex(R"(\d{2})").contains(U"\u0661\u0662"));  // Arabic-Indic digits
  EXPECT_TRUE(Regex(R"(a\sb)").contains(U"a\u00A0b"));
  EXPECT_TRUE(Regex("stra\u00DFe", Regex::kCaseless).contains(U"STRA\u1E9EE"));
  EXPECT_FALSE(Regex("care").contains(U"CARE"));
}

TEST(Regex, DollarAlsoMatchesBeforeFinalBreak) {
  const Regex re(R"(dob:\s?$)", Regex::kCaseless);
  EXPECT_TRUE(re.contains(U"DOB:"));
  EXPECT_TRUE(re.contains(U"x dob:\n"));
  EXPECT_FALSE(re.contains(U"dob:\nx"));
}

// Feeds `bytes` to a decoder `size` bytes at a time.
std::u32string decode_in_pieces(std::string_view bytes, std::size_t size, std::size_t* replaced = nullptr) {
  Decoder decoder;
  std::u32string out;
  for (std::size_t at = 0; at < bytes.size(); at += size)
    decoder.feed(bytes.substr(at, size), out, at + size >= bytes.size());
  if (bytes.empty()) decoder.feed({}, out, true);
  if (replaced) *replaced = decoder.replaced();
  return out;
}

TEST(Utf8, DecodingInPiecesEqualsDecodingTheWhole) {
  const std::string cases[] = {
      "\xEF\xBB\xBF"
      "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 ok",      // a mark, then 2-, 3- and 4-byte sequences
      "bad \xE0\x80 \xC3 \xF0\x9F\x98 \xFF end \xE2\x82",  // broken sequences, one at the very end
      "\xEF\xBB",                                          // the start of a mark, and no more
  };
  for (const std::string& bytes : cases)
    for (std::size_t size = 1; size <= 5; ++size)
      EXPECT_EQ(decode_in_pieces(bytes, size), decode_lenient(bytes)) << size;
}

TEST(Encoding, EveryUnicodeFormToldByItsMarkOrItsZeroBytes) {
  const std::u32string text = U"Dx: I10 hypertension, caf\u00E9 \U0001F600 seen 01/02/2024\r\nE11.9\n";
  for (Encoding e : {Encoding::kUtf8, Encoding::kUtf16Le, Encoding::kUtf16Be, Encoding::kUtf32Le, Encoding::kUtf32Be})
    for (bool mark : {true, false}) {
      const std::string bytes = encoded(text, e, mark);
      const Sniffed s = sniff(bytes);
      EXPECT_EQ(s.encoding, e) << static_cast<int>(e) << " mark " << mark;
      EXPECT_EQ(s.mark, mark ? encoded(U"\uFEFF", e, false).size() : 0u);
      for (std::size_t size : {std::size_t{1}, std::size_t{3}, std::size_t{7}, bytes.size()}) {
        std::size_t replaced = 99;
        EXPECT_EQ(decode_in_pieces(bytes, size, &replaced), text) << static_cast<int>(e) << " in pieces of " << size;
        EXPECT_EQ(replaced, 0u);
      }
      std::size_t replaced = 99;
      EXPECT_EQ(to_utf8(bytes, &replaced), encode(text));
      EXPECT_EQ(replaced, 0u);
    }
}

TEST(Encoding, BytesThatDecodeToNothingAreReplacedAndCounted) {
  using namespace std::string_literals;
  struct Case {
    std::string bytes;
    std::u32string want;
    std::size_t replaced;
  } cases[] = {
      {"caf\xE9 I10 \xEF\xBF\xBD"s, U"caf\uFFFD I10 \uFFFD", 1},  // a U+FFFD of the text's own is not counted
      {"\xFF\xFE"
       "A\0\x00\xDC"
       "B\0"s,
       U"A\uFFFDB", 1},                         // UTF-16LE: a low surrogate alone
      {"\xFE\xFF\xD8\x00\0A"s, U"\uFFFDA", 1},  // UTF-16BE: a high surrogate without its pair
      {"\xFF\xFE"
       "A\0B"s,
       U"A\uFFFD", 1},  // a unit cut short by the end
      {"\xFF\xFE\0\0"
       "A\0\0\0\0\0\x11\0"s,
       U"A\uFFFD", 1},  // UTF-32LE: beyond U+10FFFF
      {""s, U"", 0},
  };
  for (const auto& c : cases)
    for (std::size_t size : {std::size_t{1}, c.bytes.size() + 1}) {
      std::size_t replaced = 99;
      EXPECT_EQ(decode_in_pieces(c.bytes, size, &replaced), c.want) << c.bytes.size();
      EXPECT_EQ(replaced, c.replaced) << c.bytes.size();
    }
}

TEST(Encoding, ZeroBytesInsideUtf8TextDoNotMakeItUtf16) {
  EXPECT_EQ(sniff("I10 hypertension with one stray \0 byte").encoding, Encoding::kUtf8);
  EXPECT_EQ(sniff("").encoding, Encoding::kUtf8);
  EXPECT_EQ(sniff("x").encoding, Encoding::kUtf8);
}

TEST(Escape, ControlsBidiAndBadBytesShownEscaped) {
  struct Case {
    std::string in, escaped, printable;
  } cases[] = {
      {"plain caf\xC3\xA9.txt", "plain caf\xC3\xA9.txt", "plain caf\xC3\xA9.txt"},
      {"a\tb", "a\tb", "a\\tb"},  // a tab is kept in text, shown in a name
      {"a\nb\r\x1b[2J\x7f", "a\\nb\\r\\x1b[2J\\x7f", "a\\nb\\r\\x1b[2J\\x7f"},
      {"\xC2\x85\xC2\x9F", "\\x85\\x9f", "\\x85\\x9f"},  // C1 controls
      {"\xE2\x80\xAEtxt.exe \xE2\x81\xA6x\xE2\x81\xA9 \xE2\x80\xAA", "\\u202etxt.exe \\u2066x\\u2069 \\u202a",
       "\\u202etxt.exe \\u2066x\\u2069 \\u202a"},
      {"\xE2\x80\xA8\xEF\xBB\xBF", "\\u2028\\ufeff", "\\u2028\\ufeff"},
      {"bad \xFF\xE9 end", "bad \\xff\\xe9 end", "bad \\xff\\xe9 end"},
      // Characters that show nothing: direction marks (letters stay), the soft
      // hyphen, invisible operators, annotation marks, and tag characters
      // that spell a hidden "ignore".
      {"\xE2\x80\x8F rtl mark, \xD7\x90 Hebrew", "\\u200f rtl mark, \xD7\x90 Hebrew",
       "\\u200f rtl mark, \xD7\x90 Hebrew"},
      {"\xE2\x80\x8E\xD8\x9C di\xC2\xAD"
       "ag \xE2\x81\xA0\xE2\x81\xA4 \xEF\xBF\xB9\xEF\xBF\xBB",
       "\\u200e\\u061c di\\u00adag \\u2060\\u2064 \\ufff9\\ufffb",
       "\\u200e\\u061c di\\u00adag \\u2060\\u2064 \\ufff9\\ufffb"},
      {"ok\xF3\xA0\x81\xA9\xF3\xA0\x81\xA7\xF3\xA0\x81\xBF", "ok\\U000e0069\\U000e0067\\U000e007f",
       "ok\\U000e0069\\U000e0067\\U000e007f"},
      {"zero\xE2\x80\x8Bwidth \xE2\x80\x8D joiner", "zero\xE2\x80\x8Bwidth \xE2\x80\x8D joiner",
       "zero\xE2\x80\x8Bwidth \xE2\x80\x8D joiner"},  // joiners shape scripts and emoji: kept
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escaped(c.in), c.escaped) << c.in;
    EXPECT_EQ(printable(c.in), c.printable) << c.in;
    EXPECT_EQ(escaped(escaped(c.in)), escaped(c.in)) << "escaping twice changes nothing";
  }
}

// In JSON the same characters take JSON's own escapes, which decode to the
// record's words; the rest of the document is left as it is.
TEST(Escape, JsonEscapesKeepTheWords) {
  EXPECT_EQ(json_escaped("{\"a\": \"x\xC2\x9B[2J \xE2\x80\xAEy\xC2\xAD\x7f caf\xC3\xA9\"}"),
            "{\"a\": \"x\\u009b[2J \\u202ey\\u00ad\\u007f caf\xC3\xA9\"}");
  EXPECT_EQ(json_escaped("\"\xF3\xA0\x81\xA9\""), "\"\\udb40\\udc69\"");  // a surrogate pair
  const std::string plain = "{\n \"wording\": \"Type 2 diabetes\"\n}";
  EXPECT_EQ(json_escaped(plain), plain);
}

TEST(Escape, LongTextCutWithAMark) {
  const std::string e300(300, 'e');
  EXPECT_EQ(cut(e300), e300);
  EXPECT_EQ(cut(e300 + "x"), e300 + "\u2026");
  // Code points are counted, never bytes: a sequence is never split.
  EXPECT_EQ(cut("\xC3\xA9\xC3\xA9\xC3\xA9", 2), "\xC3\xA9\xC3\xA9\u2026");
  EXPECT_EQ(cut("\xC3\xA9\xC3\xA9", 2), "\xC3\xA9\xC3\xA9");
  EXPECT_EQ(cut("", 0), "");
}

TEST(Regex, LookaroundAndAnchoring) {
  const Regex re(R"((?<=ICD-10: )[A-Z]\d\d(?!\d))");
  Match m;
  EXPECT_TRUE(re.search(U"ICD-10: E11", m));
  EXPECT_FALSE(re.contains(U"ICD-9: E11"));
  EXPECT_TRUE(Regex(R"(\d+)").match_at(U"ab12", 2, m));
  EXPECT_FALSE(Regex(R"(\d+)").match_at(U"ab12", 1, m));
  EXPECT_TRUE(Regex(R"(\d+)").full_match(U"123"));
  EXPECT_FALSE(Regex(R"(\d+)").full_match(U"123a"));
}

TEST(Regex, RunawayBacktrackingIsNoMatch) {
  const Regex re(R"((a+)+$)");
  const std::u32string s = std::u32string(5000, U'a') + U"!";
  EXPECT_FALSE(re.contains(s));  // limit hit, not a crash or a hang
}

}  // namespace
}  // namespace icd::text
