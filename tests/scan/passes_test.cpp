// The line passes over whole lists: other-system codes, named diagnoses,
// page stamps and the merge of bare names.
#include <gtest/gtest.h>

#include "report/labels.h"
#include "scan/diagnoses.h"
#include "scan/name_merge.h"
#include "scan/other_codes.h"
#include "scan/page_meta.h"
#include "scan/problem_lines.h"
#include "text/lines.h"
#include "text/utf.h"

namespace icd::scan {
namespace {

using core::CodeList;
using core::Location;
using core::LocKind;
using core::PageStamp;
using core::Row;
using core::System;

// Each test feeds a hand-built page through one of the line passes, or through both, and compares
// the resulting rows with short strings. A Page joins its entries into text and splits it into
// lines, the passes append rows to a caller's vector and record what they met in a SeenSet, and
// names() turns the rows into "place|code|wording". The vector and the set belong together: cases
// that must not affect each other get new ones, while the shared-set test hands the same pair to
// two passes in turn. The last tests check the page stamps and the merge that drops a bare name
// with a coded twin.
const CodeList kCodes = {{"I10", "Essential (primary) hypertension"}, {"E119", "Type 2 diabetes"}};

// A line feed follows each entry, so an empty entry becomes a blank line, which the list tests use
// to end a list. An entry's position in the braces, counted from 1, is therefore its line number.
struct Page {
  std::u32string text;
  Lines lines;
  explicit Page(std::initializer_list<std::u32string_view> ls) {
    for (auto l : ls) {
      text += l;
      text += U'\n';
    }
    // Splitting waits until the whole text is joined and reads the member, not the constructor's
    // arguments, so text and lines describe the same page.
    lines = text::split_lines(text);
  }
};

// With the flag false, rows from any line of the page carry the same place, "p1".
LocFor page_label() { return LocFor{{LocKind::kPage, 1}, false}; }
LocFor line_label() { return LocFor{{LocKind::kLine, 0}, true}; }

// "p1|code|wording", the system written after the wording as the report does.
std::vector<std::string> names(const std::vector<Row>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) {
    // Only rows of another coding system get the bracketed suffix. An ICD-10 row such as K60.2 and
    // a bare name print without one, and a bare name shows "-" as its code. Dates are not printed,
    // so tests that care about them check the field themselves.
    const std::string sys = core::is_other_system(r.sys) ? "  [" + report::system_label(r.sys) + "]" : "";
    out.push_back(report::location_label(r.loc) + "|" + report::code_cell(r) + "|" + r.desc + sys);
  }
  return out;
}

// Starts with an empty SeenSet on each call, so a name found in one case cannot suppress it in the
// next. Besides returning the printed rows, it checks that this pass gives named rows without
// dates.
std::vector<std::string> diagnoses(const Page& page, LocFor loc = page_label()) {
  std::vector<Row> rows;
  SeenSet seen;
  scan_diagnoses(page.lines, kCodes, loc, rows, seen);
  for (const auto& r : rows) {
    EXPECT_EQ(r.sys, System::kNamed);
    EXPECT_TRUE(r.date.empty());
  }
  return names(rows);
}

TEST(NamedDiagnoses, WorkedExamples) {
  // The unnumbered "polyneuropathy" is joined to item 1. Item 2 carries its own code, I10, and so
  // gives no bare name. "3" without a full stop still counts as a marker after numbered items, and
  // "4. Gout", below the page stamp and the signature, is not listed.
  EXPECT_EQ(
      diagnoses(Page{U"Visit Diagnoses", U"Dia nosis", U"1. Type 2 diabetes mellitus with diabetic", U"polyneuropathy",
                     U"2. Essential hypertension I10", U"3 Hyperlipidemia", U"Page 2 of 3",
                     U"Electronically signed by Dr A", U"4. Gout"}),
      (std::vector<std::string>{"p1|-|Type 2 diabetes mellitus with diabetic polyneuropathy", "p1|-|Hyperlipidemia"}));
  // Labelled fields: "Problem Name:" gives its value, or the next line when it is empty. An empty
  // "Onset:" takes "childhood" with it, and the reviewed stamp's trailing comma takes "Dr Jones",
  // so neither is listed as a diagnosis. The comma inside the last name does not split it.
  EXPECT_EQ(
      diagnoses(Page{U"Problem List:", U"Problem Name: Chronic kidney disease", U"Status: Active", U"Onset:",
                     U"childhood", U"Problem Name:", U"Gastroesophageal reflux disease",
                     U"Last Reviewed Date: 03/02/2024 10:15,", U"Dr Jones", U"Major depressive disorder, recurrent"}),
      (std::vector<std::string>{"p1|-|Chronic kidney disease", "p1|-|Gastroesophageal reflux disease",
                                "p1|-|Major depressive disorder, recurrent"}));
  // The qualifier after the dash is cut from "Asthma - primary". COPD is accepted because an entry
  // came before it, whereas CHF straight under a heading in ListBoundaries gives nothing. NKDA
  // closes the list, so Gout is left out.
  EXPECT_EQ(diagnoses(Page{U"Diagnosis: Asthma - primary", U"COPD", U"NKDA", U"Gout"}),
            (std::vector<std::string>{"p1|-|Asthma", "p1|-|COPD"}));
}

// Pairs of nearly equal pages fix where a list opens and closes. "Diagnoses and Plan" opens one
// without a colon, but a lone "Diagnosis" does not. CHF needs its "1." to be taken as a first
// entry. "3 Hyperlipidemia" keeps its digit here because no numbered item precedes it, unlike in
// WorkedExamples. Where the first line is a medication, another field or a capitals-only line, the
// Gout below it is lost as well.
TEST(NamedDiagnoses, ListBoundaries) {
  struct Case {
    Page page;
    std::vector<std::string> want;
  } cases[] = {
      {Page{U"Diagnoses: Low back pain"}, {"p1|-|Low back pain"}},
      {Page{U"Diagnoses and Plan", U"Low back pain"}, {"p1|-|Low back pain"}},
      {Page{U"Diagnosis", U"Low back pain"}, {}},
      {Page{U"Diagnoses:", U"Asthma", U"", U"Gout"}, {"p1|-|Asthma"}},  // a blank line ends the list
      {Page{U"Diagnoses:", U"CHF", U"Gout"}, {}},
      {Page{U"Diagnoses:", U"1. CHF", U"Gout"}, {"p1|-|CHF", "p1|-|Gout"}},
      {Page{U"Diagnoses:", U"CHRONIC KIDNEY DISEASE", U"Gout"}, {}},
      {Page{U"Diagnoses:", U"3 Hyperlipidemia"}, {"p1|-|3 Hyperlipidemia"}},
      {Page{U"Diagnoses:", U"Asthma", U"Asthma", U"mild intermittent", U"Gout"},
       {"p1|-|Asthma", "p1|-|Gout"}},  // a duplicate's wrapped line is dropped
      {Page{U"Diagnoses:", U"Asthma", U"E11.9 is rejected elsewhere but listed", U"mild intermittent"},
       {"p1|-|Asthma mild intermittent"}},  // joined across the coded line
      {Page{U"Diagnoses:", U"Condition: Asthma", U"Gout"}, {}},
      {Page{U"Diagnoses:", U"Group B strep carrier", U"Gout"}, {}},
      {Page{U"Diagnoses:", U"Metformin 500 mg daily", U"Gout"}, {}},
      {Page{U"Diagnoses:", U"Asthma / Active", U"Anxiety / No longer active"}, {"p1|-|Asthma", "p1|-|Anxiety"}},
  };
  // The cases share one expectation, so the page text in the message is what tells which of them
  // failed.
  for (const auto& c : cases) EXPECT_EQ(diagnoses(c.page), c.want) << text::encode(c.page.text);
}

// Thirty-one entries go under the first heading, one more than the cap. The names run from
// "Condition number B1" to "Condition number F31" (31 % 26 is 5, five letters after A), all
// different, so the cap and not the duplicate check drops the last one.
TEST(NamedDiagnoses, EntryCapAndRestart) {
  std::vector<std::u32string> owned{U"Diagnoses:"};
  for (int i = 1; i <= 31; ++i)
    owned.push_back(U"Condition number " + std::u32string(1, U'A' + (i % 26)) +
                    text::decode_lenient(std::to_string(i)));
  // A new heading must be noticed even after the cap is reached, and it starts a fresh count.
  owned.push_back(U"Final diagnoses:");
  owned.push_back(U"Gout");
  std::u32string text;
  for (auto& l : owned) text += l + U"\n";
  // The entries are made at run time, so the page starts from an empty list and its fields are
  // filled by hand. The lines have to be split again once the text is in place.
  Page page{};
  page.text = text;
  page.lines = text::split_lines(page.text);
  const auto rows = diagnoses(page);
  // ASSERT rather than EXPECT, because it leaves the test on a mismatch and back() needs a row to
  // exist.
  ASSERT_EQ(rows.size(), 31u);  // 30 from the first heading, then the restarted list
  EXPECT_EQ(rows.back(), "p1|-|Gout");
}

TEST(NamedDiagnoses, DeliberateChoices) {
  // A field label or stamp ending one list does not swallow the next list's first entry.
  EXPECT_EQ(diagnoses(Page{U"Diagnoses:", U"Asthma", U"Onset:", U"", U"Diagnoses:", U"Gout"}),
            (std::vector<std::string>{"p1|-|Asthma", "p1|-|Gout"}));
  // The stamp ends in a comma, which in WorkedExamples pulls in the following line. A heading
  // there must stay a heading, or Gout would be lost.
  EXPECT_EQ(diagnoses(Page{U"Diagnoses:", U"Asthma", U"Last Reviewed Date: 01/01/2024,", U"Diagnoses:", U"Gout"}),
            (std::vector<std::string>{"p1|-|Asthma", "p1|-|Gout"}));
  // A lettered item starts a new entry; an unmarked lower-case line still wraps.
  EXPECT_EQ(diagnoses(Page{U"Diagnoses:", U"a) Asthma", U"b) Gout", U"of the left foot"}),
            (std::vector<std::string>{"p1|-|Asthma", "p1|-|Gout of the left foot"}));
}

// Duplicates are judged per place. On a page the second Asthma is dropped, but here the two lines
// have different labels and both stay.
TEST(NamedDiagnoses, TextFilesLabelEveryLine) {
  EXPECT_EQ(diagnoses(Page{U"Diagnoses:", U"Asthma", U"Asthma"}, line_label()),
            (std::vector<std::string>{"line 2|-|Asthma", "line 3|-|Asthma"}));
}

// The name may stand before the label or on an earlier line, even across a blank one. Spelling
// decides the system: "icd9" gives ICD-9, while "ICD 9 CM" gives ICD-9-CM. An overlong fraction is
// cut off, so 250.0001 becomes 250. ICD-10 labels, a one-digit SNOMED code and NKDA give no row.
TEST(OtherCodes, SystemsAndNames) {
  struct Case {
    Page page;
    std::vector<std::string> want;
  } cases[] = {
      {Page{U"Hypertension / SNOMED CT 38341003 / Confirmed"}, {"p1|38341003|Hypertension  [SNOMED CT]"}},
      {Page{U"Type 2 diabetes mellitus", U"", U"ICD-9-CM: 250.00"}, {"p1|250.00|Type 2 diabetes mellitus  [ICD-9-CM]"}},
      {Page{U"Asthma icd9 493.90"}, {"p1|493.90|Asthma  [ICD-9]"}},
      {Page{U"Gout ICD 9 CM #274.9"}, {"p1|274.9|Gout  [ICD-9-CM]"}},
      {Page{U"Diabetes ICD-9 250.0001"}, {"p1|250|Diabetes  [ICD-9]"}},
      {Page{U"Diabetes ICD-10 E11.9"}, {}},
      {Page{U"Asthma SNOMED-CT 4"}, {}},
      {Page{U"NKDA SNOMED 716186003"}, {}},
      {Page{U"Hypertension ICD-9-CM 401.9", U"Hypertension SNOMED CT 38341003"},
       {"p1|401.9|Hypertension  [ICD-9-CM]"}},  // one name per page
      // A portal's problem row: a name in capitals, its label in brackets.
      {Page{U"FEVER UNSPECIFIED, [ICD9: 780.60]   06/22/2015   Active"}, {"p1|780.60|FEVER UNSPECIFIED  [ICD-9]"}},
      {Page{U"Nebulizer Therapy, [ICD9: 93.94]"}, {}},  // a procedure code
      {Page{U"Acute posttraumatic stress disorder (SCT 313182004)"},
       {"p1|313182004|Acute posttraumatic stress disorder  [SNOMED CT]"}},
  };
  for (const auto& c : cases) {
    std::vector<Row> rows;
    SeenSet seen;
    scan_other_codes(c.page.lines, page_label(), rows, seen);
    EXPECT_EQ(names(rows), c.want) << text::encode(c.page.text);
    for (const auto& r : rows) EXPECT_TRUE(core::is_other_system(r.sys));
  }
  // Case and the separators between the parts of a label do not matter.
  EXPECT_EQ(label_system(U"icd 9 cm"), System::kIcd9Cm);
  EXPECT_EQ(label_system(U"ICD9"), System::kIcd9);
  EXPECT_EQ(label_system(U"snomed"), System::kSnomedCt);
  // Fields are cut only at a slash with spaces around it, and wording such as "mild persistent"
  // stays part of the name.
  EXPECT_EQ(trim_fields(U"A / B / High"), U"A");
  EXPECT_EQ(trim_fields(U"Asthma/Active"), U"Asthma/Active");
  EXPECT_EQ(trim_fields(U"Asthma / mild persistent"), U"Asthma / mild persistent");
}

// A labelled code is dated as a code is, by the date nearest it on its line.
TEST(OtherCodes, DatedByTheirLine) {
  const Page page{U"FEVER UNSPECIFIED, [ICD9: 780.60]   06/22/2015   Active"};
  std::vector<Row> rows;
  SeenSet seen;
  scan_other_codes(page.lines, page_label(), rows, seen);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].date, "06/22/2015");
  // The text keeps the date as printed, while the key is year, month and day as one number: 2015 *
  // 10000 + 6 * 100 + 22 = 20150622.
  EXPECT_EQ(rows[0].date_key, 20150622);
}

// Problem lists printed as lines: under a problems heading or a "Problem #n"
// label, a row with a bracketed part gives its name, its bracketed date and
// the SNOMED CT concept it brackets; prose and other lists give nothing.
TEST(ProblemLines, PortalRows) {
  // Overweight shows two limits at once: its start date is used and not its end date, and the
  // short [1234] is not taken as a concept, so the code stays "-". MEDICATIONS closes the problems
  // section, and "Health Concerns" does not open another.
  const Page page{U"Active Concerns",
                  U"Problem #1",
                  U"Essential Hypertension [Start Date: 10/5/2011] [59621000]",
                  U"PROBLEMS",
                  U"Chronic Rejection Of Renal Transplant [Start Date: 12/31/2011] [236578006]",
                  U"Overweight [Start Date: 12/31/2006] [End Date: 6/1/2007] [1234]",
                  U"The patient feels well and walks daily.",
                  U"MEDICATIONS",
                  U"Lisinopril 10 mg [Start Date: 1/1/2012]",
                  U"Health Concerns",
                  U"Chronic sickness [Start Date: 1/1/2012]"};
  std::vector<Row> rows;
  SeenSet seen;
  scan_problem_lines(page.lines, page_label(), rows, seen);
  std::vector<std::string> got;
  // One row goes in and one string comes out, so front() has something to return; the date is
  // added because names() leaves it out.
  for (const Row& r : rows) got.push_back(names({r}).front() + "|" + r.date);
  EXPECT_EQ(got, (std::vector<std::string>{
                     "p1|59621000|Essential Hypertension  [SNOMED CT]|10/5/2011",
                     "p1|236578006|Chronic Rejection Of Renal Transplant  [SNOMED CT]|12/31/2011",
                     "p1|-|Overweight|12/31/2006",
                 }));
}

TEST(OtherCodes, SharedSeenSetKeepsOneRowPerName) {
  const Page page{U"Problem List:", U"Hypertension / SNOMED CT 38341003 / Confirmed", U"Asthma"};
  std::vector<Row> rows;
  SeenSet seen;
  scan_other_codes(page.lines, page_label(), rows, seen);
  // Runs second with the same rows and set, so Hypertension keeps its coded row and only Asthma is
  // added.
  scan_diagnoses(page.lines, kCodes, page_label(), rows, seen);
  EXPECT_EQ(names(rows), (std::vector<std::string>{"p1|38341003|Hypertension  [SNOMED CT]", "p1|-|Asthma"}));
}

// The first page stamp wins, "Homepage" is no stamp, and a slash between the numbers is rewritten
// as "of". A semicolon separates the review date from the reviewer; without one, both stay in the
// date field. A trailing comma continues onto the next line that is not blank, and a second review
// stamp is ignored.
TEST(PageMeta, Stamps) {
  struct Case {
    Page page;
    PageStamp want;
  } cases[] = {
      {Page{U"Printed 03/02/2024 PAGE 2 OF 5", U"Page 3 of 5"}, {"2 of 5", {}, {}}},
      {Page{U"Homepage 2 of 5"}, {}},
      {Page{U"Page 1,000/1,200"}, {"1,000 of 1,200", {}, {}}},
      {Page{U"Last Reviewed Date: 03/02/2024 10:15 AM;Smith,", U"John MD"},
       {{}, "03/02/2024 10:15 AM", "Smith, John MD"}},
      {Page{U"Last Reviewed Date: ;Dr Y"}, {{}, "", "Dr Y"}},
      {Page{U"Last Reviewed Date:"}, {}},
      {Page{U"Last Reviewed Date: 03/02/2024,", U"", U"", U"Dr X", U"Last Reviewed Date: later"},
       {{}, "03/02/2024, Dr X", {}}},
  };
  for (const auto& c : cases) EXPECT_EQ(scan_page_meta(c.page.lines), c.want) << text::encode(c.page.text);
}

TEST(Merge, BareNamesGoBesideTheirCodedTwin) {
  auto row = [](int page, std::string code, std::string desc, System sys) {
    Row r;
    r.loc = {LocKind::kPage, page};
    r.code = std::move(code);
    r.desc = std::move(desc);
    r.sys = sys;
    return r;
  };
  // By page, nine rows become six. The bare names on pages 1, 3 and 4 go because a coded row on
  // the same page has the same normalized name: "Diabetes [type 2]" and "Diabetes type 2" both
  // reduce to "diabetestype2". Page 2 has no coded twin, and Asthma and ASTHMA both stay since
  // neither has a code.
  const std::vector<Row> rows = {row(1, "38341003", "Hypertension", System::kSnomedCt),
                                 row(1, "", "hypertension.", System::kNamed),
                                 row(2, "", "Hypertension", System::kNamed),
                                 row(1, "", "Asthma", System::kNamed),
                                 row(1, "", "ASTHMA", System::kNamed),
                                 row(3, "K60.2", "Anal fissure, unspecified", System::kIcd10),
                                 row(3, "", "Anal fissure,unspecified", System::kNamed),
                                 row(4, "250.00", "Diabetes [type 2]", System::kIcd9Cm),
                                 row(4, "", "Diabetes type 2", System::kNamed)};
  EXPECT_EQ(names(merge_duplicate_names(rows, core::Grain::kPage)),
            (std::vector<std::string>{"p1|38341003|Hypertension  [SNOMED CT]", "p2|-|Hypertension", "p1|-|Asthma",
                                      "p1|-|ASTHMA", "p3|K60.2|Anal fissure, unspecified",
                                      "p4|250.00|Diabetes [type 2]  [ICD-9-CM]"}));
  // One scope: p2's bare name goes too.
  EXPECT_EQ(merge_duplicate_names(rows, core::Grain::kFile).size(), 5u);
  EXPECT_EQ(norm_dx("Caf\u00E9 [x] , 2 [SNOMED CT] "), "cafx2");  // only a tag at the end goes
}

}  // namespace
}  // namespace icd::scan
