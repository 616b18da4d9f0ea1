#include <gtest/gtest.h>

#include "scan/dates.h"
#include "scan/document_date.h"
#include "text/lines.h"
#include "text/utf.h"

namespace icd::scan {
namespace {

std::string pick(const std::u32string& text, std::size_t pos) {
  return text::encode(pick_date(date_candidates(text), pos));
}

std::size_t at(const std::u32string& text, const std::u32string& needle) { return text.find(needle); }

TEST(DateValue, Shapes) {
  struct Case {
    std::u32string text;
    std::optional<DateValue> want;
  } cases[] = {
      {U"3/19/1969", DateValue{1969, 3, 19}},
      {U"03/19/69", DateValue{1969, 3, 19}},
      {U"1969-03-19", DateValue{1969, 3, 19}},
      {U"March 19, 1969", DateValue{1969, 3, 19}},
      {U"12/01/49", DateValue{2049, 12, 1}},
      {U"12/01/50", DateValue{1950, 12, 1}},
      {U"Sept. 5, 2023", DateValue{2023, 9, 5}},
      {U"13/45/2020", DateValue{2020, 13, 45}},
      {U"1/2/123", DateValue{123, 1, 2}},
      {U" 1/2/03 ", DateValue{2003, 1, 2}},
      {U"Foo 5, 2023", std::nullopt},
      {U"2023-1-5", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(date_value(c.text), c.want) << text::encode(c.text);
}

TEST(AllDates, ShapesAndOrder) {
  const std::u32string text =
      U"Mar 3 2024; 2024-01-02; 5/6/2024; JUNE 4, 2023; Sept. 5, 2023; Jan 5,2023; 2023-1-5; "
      U"ID12/31/2023; 1/1/20245";
  std::vector<std::string> got;
  for (const auto& c : all_dates(text)) got.push_back(text::encode(c.text));
  EXPECT_EQ(got, (std::vector<std::string>{"5/6/2024", "2024-01-02", "Mar 3 2024", "JUNE 4, 2023", "Sept. 5, 2023"}));
}

TEST(DateChoice, WorkedExample) {
  std::vector<std::u32string> lines(40, U"filler text");
  lines[0] = U"Encounter 03/02/2024";
  lines[3] = U"DOB: 03/19/1969";
  lines[5] = U"Seen 03/02/2024";
  lines[11] = U"3/19/69 reviewed";
  lines[19] = U"Labs drawn 02/27/2024";
  lines[21] = U"CODE HERE";
  lines[38] = U"Faxed 04/01/2024";
  auto join = [&] {
    std::u32string t;
    for (const auto& l : lines) t += l + U"\n";
    return t;
  };
  std::u32string page = join();
  EXPECT_EQ(pick(page, at(page, U"CODE HERE")), "02/27/2024");
  lines[19] = U"Labs drawn";
  page = join();
  const DateCandidates c = date_candidates(page);
  EXPECT_EQ(c.header.size(), 2u);
  EXPECT_EQ(c.body.size(), 1u);  // only the footer's date
  EXPECT_EQ(pick(page, at(page, U"CODE HERE")), "03/02/2024");
  EXPECT_EQ(text::encode(pick_date(c, at(page, U"CODE HERE"))), "03/02/2024");
  EXPECT_EQ(pick_date(c, at(page, U"CODE HERE")).data(),
            page.data() + at(page, U"Seen 03/02/2024") + 5);  // the copy on line 6
}

TEST(DateChoice, BirthDateLabels) {
  struct Case {
    std::u32string text;
    std::string want;  // date chosen for a code at the end of the block
  } cases[] = {
      {U"DOB: 03/19/1969 X", ""},
      {U"D.O.B. 03/19/1969 X", ""},
      {U"D. O. B. 03/19/1969 X", ""},
      {U"d0b 03/19/1969 X", ""},
      {U"Date of Birth - 03/19/1969 X", ""},
      {U"birthdate 03/19/1969 X", ""},
      {U"Born March 19, 1969 X", ""},
      {U"DOB :  03/19/1969 X", ""},
      {U"DOB:: 03/19/1969 X", "03/19/1969"},                     // two marks
      {U"DOB (03/19/1969) X", "03/19/1969"},                     // bracket
      {U"DOB:                     03/19/1969 X", "03/19/1969"},  // label beyond 24 characters
      {U"newborn 03/19/1969 X", "03/19/1969"},                   // not at a word boundary
      {U"DOB 03/19/69, seen March 19, 1969 and 1969-03-19 X", ""},
      {U"DOB 03/19/69, seen 04/01/2024 X", "04/01/2024"},
  };
  for (const auto& c : cases) EXPECT_EQ(pick(c.text, c.text.size() - 1), c.want) << text::encode(c.text);
}

TEST(DateChoice, BannerDatesYieldWithinEachSide) {
  // Lines: 1 banner, 2..3 body; zone is line 1 of 4.
  const std::u32string text = U"Seen 01/01/2024\nNote 02/02/2024 CODE\n01/01/2024 again\nFax 03/03/2024";
  EXPECT_EQ(pick(text, at(text, U"CODE")), "02/02/2024");
  // A body date before the code beats a banner date that stands nearer before it.
  const std::u32string t1 = U"Note 02/02/2024\nSeen 01/01/2024 CODE\n01/01/2024\nx";
  EXPECT_EQ(pick(t1, at(t1, U"CODE")), "02/02/2024");
  // Banner before the code beats a body date after it.
  const std::u32string t2 = U"Seen 01/01/2024\nCODE\n01/01/2024 again\nFax 03/03/2024";
  EXPECT_EQ(pick(t2, at(t2, U"CODE")), "01/01/2024");
  // With nothing before, the body date after wins over the banner after it.
  const std::u32string t3 = U"CODE 01/01/2024 05/05/2024 01/01/2024";
  EXPECT_EQ(pick(t3, 0), "05/05/2024");  // one-line block: a repeated value is a banner value
  // A value printed twice below the zone is a body value.
  const std::u32string t4 = U"a\nb\nc\nCODE\n06/06/2024\n06/06/2024";
  EXPECT_EQ(date_candidates(t4).header.size(), 0u);
  EXPECT_EQ(pick(U"no dates here", 0), "");
}

TEST(DateChoice, HeaderZoneSize) {
  // N lines -> zone of clamp(N / 2, 1, 10) lines: check with a repeated value
  // whose first copy is on line Z (inside) or Z + 1 (outside).
  struct Case {
    int n, line;
    bool banner;
  } cases[] = {{3, 1, true},  {3, 2, false},   {5, 2, true},   {5, 3, false},
               {19, 9, true}, {19, 10, false}, {30, 10, true}, {30, 11, false}};
  for (const auto& c : cases) {
    std::u32string t;
    for (int i = 1; i <= c.n; ++i) {
      if (i == c.line)
        t += U"07/07/2024";
      else if (i == c.n)
        t += U"07/07/2024 end";
      else
        t += U"x";
      t += U"\n";
    }
    EXPECT_EQ(date_candidates(t).header.size() == 2, c.banner) << c.n << " " << c.line;
  }
}

// The document's own date: named by a label in its first lines, never a
// birth date, never a date further down.
TEST(DocumentDate, LabelledDateInTheFirstLines) {
  struct Case {
    std::u32string text;
    std::string want;
  } cases[] = {
      {U"Clinic note\nDate of visit: 05/10/2023\nE11.9", "05/10/2023"},
      {U"DOB: 03/19/1969   Visit date: 2024-01-02", "2024-01-02"},
      {U"Date of birth: 03/19/1969\nSeen for follow up", ""},
      {U"Birth date: 03/19/1969", ""},
      {U"Birthdate: 03/19/1969", ""},
      {U"REPORT DATE - June 4, 2023", "June 4, 2023"},
      {U"Printed 11/08/2023 14:02", "11/08/2023"},
      {U"DOS: 1/2/24", "1/2/24"},
      {U"Date: 02/03/2022 Signed on 02/05/2022", "02/03/2022"},
      {U"Follow up on 02/03/2022", ""},  // a date in the text, not the document's
      {U"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\nDate of visit: 05/10/2023", ""},
      {U"", ""},
  };
  for (const auto& c : cases) {
    const auto lines = text::split_lines(c.text);
    EXPECT_EQ(text::encode(document_date(lines)), c.want) << text::encode(c.text);
  }
}

}  // namespace
}  // namespace icd::scan
