/*
 * Builds small samples of the two release layouts, parses them into code and description pairs,
 * and checks the merged table and the Latin-1 conversion.
 */
#include <gtest/gtest.h>

#include "convert/cdc_release.h"

namespace icd::convert {
namespace {

// Lines in the release's fixed-width layout.
std::string order_line(const std::string& num, const std::string& code, char flag, const std::string& shrt,
                       const std::string& lng) {
  // The code is padded to 7 columns and the short text to 60, so the long description starts at
  // offset 77 after a five-digit number. Longer arguments would wrap the unsigned subtraction.
  std::string l = num + " " + code + std::string(7 - code.size(), ' ') + " " + flag + " " + shrt +
                  std::string(60 - shrt.size(), ' ') + " " + lng;
  return l;
}

TEST(CdcRelease, OrderFileKeepsHeadersWithLongDescriptions) {
  const std::string text =
      order_line("00001", "A00", '0', "Cholera", "Cholera") + "\r\n" +
      order_line("00002", "A000", '1', "Cholera due to Vibrio cholerae 01, biovar cholerae",
                 "Cholera due to Vibrio cholerae 01, biovar cholerae") +
      "\n" +
      order_line("00003", "E1165", '1', "Type 2 diabetes mellitus with hyperglycemia",
                 "Type 2 diabetes mellitus with hyperglycemia") +
      "\n" +
      order_line("00004", "S060X1A", '1', "Concussion w LOC of 30 minutes or less, init",
                 "Concussion with loss of consciousness of 30 minutes or less, initial encounter") +
      "\n\n";
  // The sample mixes CRLF and LF and ends in a blank line; four entries means neither leaves a
  // trace.
  const Entries e = parse_order_file(text);
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0], (std::pair<std::string, std::string>{"A00", "Cholera"}));
  EXPECT_EQ(e[3].first, "S060X1A");
  EXPECT_EQ(e[3].second, "Concussion with loss of consciousness of 30 minutes or less, initial encounter");

  const Entries codes = parse_codes_file(
      "A000    Cholera due to Vibrio cholerae 01, biovar cholerae\nZ794    Long term (current) use of insulin\n");
  // A000 is in both inputs and comes out once; Z794 is just in the second and is still added.
  EXPECT_EQ(to_tsv(e, codes),
            "A00\tCholera\nA000\tCholera due to Vibrio cholerae 01, biovar cholerae\n"
            "E1165\tType 2 diabetes mellitus with hyperglycemia\n"
            "S060X1A\tConcussion with loss of consciousness of 30 minutes or less, initial encounter\n"
            "Z794\tLong term (current) use of insulin\n");
}

TEST(CdcRelease, Latin1IsConverted) {
  // 0xE9 becomes C3 A9: its top two bits go into the first byte, its low six into the second.
  EXPECT_EQ(as_utf8("M\xE9ni\xE8re"), "M\xC3\xA9ni\xC3\xA8re");
  EXPECT_EQ(as_utf8("plain"), "plain");
}

}  // namespace
}  // namespace icd::convert
