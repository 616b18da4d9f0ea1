#include <gtest/gtest.h>

#include "core/code_text.h"
#include "report/labels.h"
#include "scan/codes.h"
#include "support/fixtures.h"
#include "text/utf.h"

namespace icd::scan {
namespace {

using core::CodeList;
using core::Location;
using core::LocKind;
using core::Row;

constexpr Location P1{LocKind::kPage, 1}, P2{LocKind::kPage, 2};
constexpr Location LINE1{LocKind::kLine, 1}, LINE2{LocKind::kLine, 2};

CodeList worked_list() {
  return {{"E119", "Type 2 diabetes mellitus without complications"},
          {"I10", "Essential (primary) hypertension"},
          {"R51", "Headache"},
          {"Z794", "Long term (current) use of insulin"},
          {"J4520", "Mild intermittent asthma"}};
}

std::vector<Row> scan(const std::u32string& text, const CodeList& codes, SeenSet* seen = nullptr) {
  std::vector<Row> rows;
  SeenSet local;
  scan_block(text, codes, P1, rows, seen ? *seen : local);
  return rows;
}

std::vector<std::string> codes_of(const std::vector<Row>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.code);
  return out;
}

const std::u32string kWorkedPage =
    U"Visit 01/15/2024\n"
    U"E11.9 Type 2 diabetes mellitus\n"
    U"I10 Hypertension, controlled\n"
    U"Device model R51 serial 4411\n"
    U"Account Z79.4-7734521\n"
    U"ICD-9: J45.20\n"
    U"E11.9 again\n";

TEST(CodeScan, WorkedExample) {
  const auto rows = scan(kWorkedPage, worked_list());
  ASSERT_EQ(codes_of(rows), (std::vector<std::string>{"E11.9", "I10"}));
  for (const auto& r : rows) {
    EXPECT_EQ(r.date, "01/15/2024");
    EXPECT_EQ(r.loc, P1);
    EXPECT_EQ(r.sys, core::System::kIcd10);
    EXPECT_FALSE(r.ocr);
  }
  EXPECT_EQ(rows[0].desc, "Type 2 diabetes mellitus without complications");
}

TEST(CodeScan, CarePlanSilencesBareCategoriesOnly) {
  const auto rows = scan(kWorkedPage + U"Plan of care reviewed\n", worked_list());
  EXPECT_EQ(codes_of(rows), std::vector<std::string>{"E11.9"});
  EXPECT_TRUE(scan(U"NURSING DIAGNOSIS: I10 hypertension", worked_list()).empty());
}

TEST(CodeScan, RejectionRules) {
  const CodeList codes = {{"E119", "Type 2 diabetes mellitus without complications"},
                          {"I10", "Essential (primary) hypertension"},
                          {"E11", "Type 2 diabetes mellitus"},
                          {"B99", "Other and unspecified disorder"},
                          {"A00", "Cholera"},
                          {"U071", "COVID-19"},
                          {"E119A", "made-up child"}};
  struct Case {
    std::u32string text;
    std::vector<std::string> want;
  } cases[] = {
      {U"E11.9 - 123456", {}},           // separators and a long number
      {U"E11.9 1234 units", {"E11.9"}},  // four digits are fine
      {U"E11.9:/ 99999", {}},
      {U"E11.9        123456", {"E11.9"}},  // only four digits within the tail
      {U"icd9 code E11.9", {}},
      {U"(ICD-9) E11.9", {}},
      {U"ICD-9 was 250.00; now E11.9", {"E11.9"}},  // marker more than 12 characters before
      {U"I10 on model line 4411", {}},              // bare category without a keyword
      {U"I10 essential", {"I10"}},
      {U"I10 hypertensive", {}},  // keywords match whole words only
      {U"B99 infectious", {}},    // description without keywords: never
      {U"e11.9 lower case", {}},
      {U"U07.1 covid", {}},
      {U"E119 written without a dot", {}},
      {U"E11.9x diabetes mellitus", {"E11"}},  // falls back to the bare category
      {U"E11.9A diabetes", {"E11.9A"}},        // never retried shorter
      {U"A00-B99 cholera", {"A00"}},
      {U"\u00E9E11.9 glued to a letter", {}},
      {U"E11.9_x diabetes", {"E11"}},  // underscore is a word character
  };
  for (const auto& c : cases) EXPECT_EQ(codes_of(scan(c.text, codes)), c.want) << text::encode(c.text);
  // Without E119A in the list, neither E11.9 nor E11 is tried instead.
  const CodeList without = {{"E119", "Type 2 diabetes mellitus"}, {"E11", "Type 2 diabetes mellitus"}};
  EXPECT_TRUE(scan(U"E11.9A diabetes", without).empty());
  EXPECT_TRUE(scan(U"E11.9 I10 hypertension", {}).empty());  // empty code list
}

TEST(CodeScan, SeenSetIsPerLocationAndOnlyForAcceptedMatches) {
  const CodeList codes = worked_list();
  SeenSet seen;
  std::vector<Row> rows;
  // A rejected first occurrence does not hide a later good one.
  scan_block(U"ICD-9: E11.9 ... later E11.9 again 03/04/2020", codes, LINE1, rows, seen);
  scan_block(U"E11.9", codes, LINE2, rows, seen);
  scan_block(U"E11.9", codes, LINE2, rows, seen);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].loc, LINE1);
  EXPECT_EQ(rows[0].date, "03/04/2020");
  EXPECT_EQ(rows[1].loc, LINE2);
}

TEST(CodeScan, KeywordWindowIsSeventyCharacters) {
  const CodeList codes = {{"I10", "Essential (primary) hypertension"}};
  // The 12-letter keyword fits the window with 58 characters of padding; with
  // 59 the window's edge cuts it and its inside part no longer matches.
  const std::u32string pad58(58, U' '), pad59(59, U' ');
  EXPECT_EQ(scan(U"I10" + pad58 + U"hypertension", codes).size(), 1u);
  EXPECT_EQ(scan(U"I10" + pad59 + U"hypertension", codes).size(), 0u);
  EXPECT_EQ(scan(U"hypertension" + pad58 + U"I10", codes).size(), 1u);
  EXPECT_EQ(scan(U"hypertension" + pad59 + U"I10", codes).size(), 0u);
}

TEST(CodeScan, OcrFlagAndDottedForm) {
  std::vector<Row> rows;
  SeenSet seen;
  scan_block(U"Dx E11.9", worked_list(), P2, rows, seen, true);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0].ocr);
  EXPECT_EQ(core::dotted("L40", ""), "L40");
  EXPECT_EQ(core::dotted("L40", "50"), "L40.50");
  EXPECT_EQ(core::dotted("L4050"), "L40.50");
  EXPECT_EQ(core::dotless("l40.5-0"), "L4050");
}

TEST(CodeScan, OcrMisreadLeadingLetters) {
  const CodeList codes = {{"I10", "Essential (primary) hypertension"},
                          {"I2510", "Atherosclerotic heart disease of native coronary artery"},
                          {"Z794", "Long term (current) use of insulin"},
                          {"S060X1A", "Concussion with loss of consciousness"},
                          {"O24419", "Gestational diabetes mellitus in pregnancy"},
                          {"B20", "Human immunodeficiency virus disease"}};
  struct Case {
    std::u32string ocr_text;
    std::vector<std::string> want;
  } cases[] = {
      {U"110 essential hypertension", {"I10"}},
      {U"125.10 atherosclerotic heart disease", {"I25.10"}},
      {U"279.4 long term insulin", {"Z79.4"}},
      {U"506.0X1A concussion", {"S06.0X1A"}},
      {U"024.419 gestational diabetes", {"O24.419"}},
      {U"820 immunodeficiency", {"B20"}},
      {U"$06.0X1A concussion", {"S06.0X1A"}},
      {U"A$06.0X1A concussion", {}},
      {U"125.10 seen today", {}},  // no word of its description nearby
      {U"110 mmHg systolic", {}},
      {U"379.4 insulin", {}},          // 3 stands for no letter
      {U"279.4-1234567 insulin", {}},  // every other rule still applies
      {U"ICD-9 279.4 insulin", {}},
      {U"I10 and 110 hypertension", {"I10"}},  // one row per code and page
      // A code cue right before the look-alike stands for its description.
      {U"diagnosis code 110", {"I10"}},
      {U"Dx: 110", {"I10"}},
      {U"DX 125.10", {"I25.10"}},
      {U"ICD-10: 279.4", {"Z79.4"}},
      {U"ICD10-CM 110", {"I10"}},
      {U"code #110", {"I10"}},
      {U"barcode 110", {}},                    // a cue is a word of its own
      {U"diagnosis code: see below 110", {}},  // not right before it
      {U"ICD-9 code 279.4", {}},
      {U"Dx: 110-1234567", {}},
  };
  for (const auto& c : cases) {
    std::vector<Row> rows;
    SeenSet seen;
    const std::u32string text = U"Clinic letterhead\n" + c.ocr_text;
    scan_block(text, codes, P1, rows, seen, true, 18);
    EXPECT_EQ(codes_of(rows), c.want) << text::encode(c.ocr_text);
    // The same words in a text layer are never corrected.
    std::vector<Row> layer_rows;
    SeenSet layer_seen;
    scan_block(text, codes, P1, layer_rows, layer_seen, false);
    for (const auto& r : layer_rows) EXPECT_TRUE(r.code.front() >= 'A' && r.code.front() <= 'Z');
  }
}

TEST(Keywords, DescriptionKeywords) {
  EXPECT_EQ(desc_keywords("Essential (primary) hypertension"),
            (std::set<std::string>{"essential", "primary", "hypertension"}));
  EXPECT_TRUE(desc_keywords("Other and unspecified disorder").empty());
  EXPECT_EQ(desc_keywords("Crohn's d\u00E9bris-site long-term"),
            (std::set<std::string>{"crohn", "bris", "long", "term"}));  // an accented letter ends a run
}

// The row carries its date's sortable value, whatever shape the date was
// written in, so that nothing downstream has to read the text again.
TEST(CodeScan, RowCarriesTheChosenDatesSortKey) {
  struct Case {
    std::u32string text;
    std::string date;
    int key;
  } cases[] = {
      {U"Seen 3/4/2021: E11.9 diabetes", "3/4/2021", 20210304},
      {U"Seen 03/04/21: E11.9 diabetes", "03/04/21", 20210304},
      {U"Seen 2021-03-04: E11.9 diabetes", "2021-03-04", 20210304},
      {U"Seen March 4, 2021: E11.9 diabetes", "March 4, 2021", 20210304},
      {U"E11.9 diabetes, no date", "", 0},
  };
  for (const auto& c : cases) {
    const auto rows = scan(c.text, worked_list());
    ASSERT_EQ(rows.size(), 1u) << text::encode(c.text);
    EXPECT_EQ(rows[0].date, c.date) << text::encode(c.text);
    EXPECT_EQ(rows[0].date_key, c.key) << text::encode(c.text);
  }
}

}  // namespace
}  // namespace icd::scan
