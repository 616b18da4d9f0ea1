/*
 * Checks how a run's rows become the entries of a claim handoff, and how the handoff text is laid
 * out from them. The helpers build rows and files in memory, and run_of tallies them before
 * handoff_entries or claim_handoff_text reads the run. Reference data is attached to the run
 * afterwards, because the lookups happen when the entries or the findings table are built. The
 * later tests go below that level and check the table layout and the grouping by diagnostic code
 * on values written by hand.
 */
#include <gtest/gtest.h>

#include "handoff/document.h"
#include "handoff/entries.h"
#include "reference/dc_reference.h"
#include "reference/gem_reference.h"
#include "report/findings_table.h"
#include "report/labels.h"
#include "run/collapse.h"

namespace icd::handoff {
namespace {

using core::Row;
using core::System;

Row make_row(int line, std::string code, std::string desc, System sys, int repeat = 1) {
  Row r;
  r.loc = {core::LocKind::kLine, line};
  r.code = std::move(code);
  r.desc = std::move(desc);
  r.sys = sys;
  r.repeat = repeat;
  return r;
}

// A run over the given files, tallied as a run tallies them.
core::RunRecord run_of(std::vector<core::FileEntry> files, bool unique) {
  // The files are moved in before the tally, which reads run.files; the parameter itself is
  // empty-handed after the move and must not be tallied instead.
  core::RunRecord run;
  run.unique = unique;
  run.files = std::move(files);
  run.tallies = run::tally_codes(run.files);
  return run;
}

// There is no default case, so a compiler that warns about unhandled enumerators can point out a
// section added later. The empty string after the switch serves values outside the enumeration.
std::string section_name(Section s) {
  switch (s) {
    case Section::kMatch: return "match";
    case Section::kOther: return "other";
    case Section::kAdmin: return "admin";
    case Section::kProcedure: return "procedure";
    case Section::kVerify: return "verify";
  }
  return {};
}

// The "(x2)" in the first wording stays in the text and its count stays 1. Only Row::repeat gives
// a count, as the 3 on "Gout" shows.
TEST(Handoff, ARecordsOwnRepeatMarkIsWordingNotACount) {
  core::FileEntry f;
  f.path = "a.txt";
  f.rows = {make_row(1, "", "Fracture of rib (x2)", System::kNamed), make_row(2, "", "Gout", System::kNamed, 3)};
  const auto entries = handoff_entries(run_of({f}, true));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].desc, "Fracture of rib (x2)");
  EXPECT_EQ(entries[0].repeat, 1);
  EXPECT_EQ(entries[1].repeat, 3);
}

// An order needs both a number in parentheses and a closing word such as "resulted" or "ORDERED.",
// where neither capitals nor the full stop matter. The refused wordings each lack one of these:
// "reviewed" is no such word, "CBC ordered" has no number, and the last has no closing word.
TEST(Handoff, LaboratoryOrders) {
  EXPECT_TRUE(looks_like_an_order("CBC with diff (12345) resulted"));
  EXPECT_TRUE(looks_like_an_order("Lipid panel (54321) - ORDERED."));
  EXPECT_FALSE(looks_like_an_order("CBC (12345) reviewed"));
  EXPECT_FALSE(looks_like_an_order("CBC ordered"));
  EXPECT_FALSE(looks_like_an_order("(12345) 123"));
}

TEST(Handoff, PlacementAndKinds) {
  core::FileEntry f;
  f.path = "a.txt";
  f.rows = {make_row(1, "Z79.4", "Long term insulin", System::kIcd10),
            make_row(2, "R51", "Headache", System::kIcd10),
            make_row(3, "E11.9", "Type 2 diabetes", System::kIcd10),
            make_row(4, "", "CBC (12345) resulted", System::kNamed, 2),
            make_row(5, "", "Gout", System::kNamed),
            make_row(6, "250.00", "Diabetes", System::kIcd9Cm),
            make_row(7, "38341003", "Hypertension", System::kSnomedCt),
            make_row(8, "L40", "Psoriasis", System::kIcd10),
            make_row(9, "L40.0", "Psoriasis vulgaris", System::kIcd10)};
  // The failed file is first in the run and still takes the number F1, so the sources expected
  // from the readable file all begin with F2.
  core::FileEntry failed;
  failed.path = "b.pdf";
  failed.error = "broken";
  const core::RunRecord run = run_of({failed, f}, true);
  const auto entries = handoff_entries(run);
  std::vector<std::string> got;
  // Each entry is flattened into one string, so a mismatch shows the whole entry. A repeat of 1
  // has an empty label, which leaves two bars side by side.
  for (const auto& e : entries)
    got.push_back(e.code + "|" + section_name(e.section) + "|" + kind_label(e.kind) + "|" + e.desc + "|" +
                  report::repeat_label(e.repeat) + "|" + e.source + "|" + kind_text(e));
  EXPECT_EQ(
      got, (std::vector<std::string>{
               "Z79.4|admin|Status/encounter|Long term insulin||F2 line 1|ICD-10 status or encounter code",
               "R51|other|Finding/symptom|Headache||F2 line 2|reference data unavailable",
               "E11.9|other|Diagnosis|Type 2 diabetes||F2 line 3|reference data unavailable",
               "-|verify|Test order|CBC (12345) resulted|x2|F2 line 4|appears to be an ordered laboratory test",
               "-|verify|Clinical entry|Gout||F2 line 5|type not established from the record",
               "250.00|other|Diagnosis|Diabetes||F2 line 6|ICD-9-CM, bridge/reference data unavailable",
               "38341003|verify|Clinical entry|Hypertension||F2 line 7|the licensed release does not type this concept",
               "L40.0|other|Diagnosis|Psoriasis vulgaris||F2 line 9|reference data unavailable"}));
  // No map: the SNOMED CT row says so in its lines.
  EXPECT_EQ(entries[6].facts.lines,
            (std::vector<std::string>{"SNOMED concept type : clinical entry, type unavailable",
                                      "Potential ICD-10-CM : not available", "Map basis           : unavailable"}));
}

// With no map beside the program (it is licensed: none ships), a SNOMED CT
// row carries no "unavailable" text of its own; the document says once, in
// the section that lists such rows, what would type them.
TEST(Handoff, NoMapAddedIsSaidOnceNotOnEveryRow) {
  core::FileEntry f;
  f.path = "a.txt";
  f.rows = {make_row(1, "38341003", "Hypertension", System::kSnomedCt),
            make_row(2, "195967001", "Asthma", System::kSnomedCt)};
  core::RunRecord run = run_of({f}, true);
  // This flag is what sets these rows apart from the SNOMED CT row in the placement test, where it
  // is left unset and the same code carries three lines about missing data.
  run.refs.snomed_not_added = true;
  const auto entries = handoff_entries(run);
  ASSERT_EQ(entries.size(), 2u);
  for (const auto& e : entries) {
    EXPECT_EQ(section_name(e.section), "verify");
    EXPECT_EQ(kind_text(e), "SNOMED clinical entry");
    EXPECT_TRUE(e.facts.lines.empty());
    EXPECT_TRUE(e.facts.status.empty());
  }
  const std::string doc = claim_handoff_text(run);
  EXPECT_EQ(doc.find("unavailable"), std::string::npos) << doc;
  EXPECT_EQ(doc.find("does not type"), std::string::npos);
  // Each search starts one character past the last hit, so the loop moves on and ends at npos.
  // Counting, rather than a plain find, is what proves the sentence is not repeated.
  std::size_t n = 0;
  for (std::size_t at = doc.find("SNOMED CT codes among them"); at != std::string::npos;
       at = doc.find("SNOMED CT codes among them", at + 1))
    ++n;
  EXPECT_EQ(n, 1u);
}

// VA's exam form and PACT Act flag stand beside the potential DC in the
// handoff's appendix and in the findings table, for a code looked up and for
// an ICD-9-CM code bridged; nothing when the row has no note.
TEST(Handoff, ExamFormAndPactFlagBesideThePotentialDc) {
  // The reference tables are keyed by codes without the dot, so the row's E11.9 is found under
  // E119. Only E119 has a note on form and flag; I10 has a diagnostic code but no note.
  auto dc = std::make_shared<reference::DcReference>();
  dc->dc_names = {{"7913", "diabetes mellitus"}, {"7101", "hypertensive vascular disease"}};
  dc->direct = {{"E119", {"7913", "verified"}}, {"I10", {"7101", "verified"}}};
  dc->reference_only = {{"E119", {"DBQ ENDO Diabetes mellitus", "no"}}};
  auto gem = std::make_shared<reference::GemReference>();
  // The old code reaches its diagnostic code in two steps: 250.00 is looked up as 25000, which
  // gives E119, and E119 gives 7913 together with its note.
  gem->bridge = {{"25000", {"E119"}}};
  core::FileEntry f;
  f.path = "a.txt";
  f.rows = {make_row(1, "E11.9", "Type 2 diabetes", System::kIcd10), make_row(2, "I10", "Hypertension", System::kIcd10),
            make_row(3, "250.00", "Diabetes", System::kIcd9Cm)};
  core::RunRecord run = run_of({f}, true);
  run.refs.dc = dc;
  run.refs.gem = gem;
  const auto entries = handoff_entries(run);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(
      entries[0].facts.lines,
      (std::vector<std::string>{
          "Potential VA DC     : 7913 diabetes mellitus  (direct (verified)) [research cross-reference]",
          "Exam form (reference only) : DBQ ENDO Diabetes mellitus", "PACT Act presumptive (reference only) : no"}));
  EXPECT_EQ(entries[1].facts.lines.size(), 1u);  // no note for I10
  // Only the last line is compared, so this check does not depend on what a bridged entry prints
  // before its flag.
  EXPECT_EQ(entries[2].facts.lines.back(), "PACT Act presumptive (reference only) : no");
  const auto table = report::findings_table(run);
  ASSERT_EQ(table.size(), 3u);
  // Cells are read by position: 10 holds the diagnostic code with its name, 11 the exam form and
  // 12 the flag. A column added before them means changing these numbers.
  EXPECT_EQ(report::cell(table[0], 10), "7913 diabetes mellitus");
  EXPECT_EQ(report::cell(table[0], 11), "DBQ ENDO Diabetes mellitus");
  EXPECT_EQ(report::cell(table[0], 12), "no");
  EXPECT_EQ(report::cell(table[1], 10), "7101 hypertensive vascular disease");
  EXPECT_EQ(report::cell(table[1], 11), "");
  EXPECT_EQ(report::cell(table[2], 10), "7913 diabetes mellitus");
  EXPECT_EQ(report::cell(table[2], 11), "DBQ ENDO Diabetes mellitus");
}

TEST(Handoff, TableLayout) {
  // The worked example: widths 8, 46, 11 and 8.
  const std::vector<std::vector<std::string>> rows{{"E11.9", std::string(46, 'w'), "03/19/2024*", "F1 p1/d1"}};
  const auto lines = table(rows, {"CODE", "CLINICAL ENTRY", "DATE", "SOURCE"}, {8, 46, 11, 8});
  EXPECT_EQ(lines[1], "   " + std::string(8, '-') + " " + std::string(46, '-') + " " + std::string(11, '-') + " " +
                          std::string(8, '-'));
  EXPECT_EQ(lines[2], "   E11.9    " + std::string(46, 'w') + " 03/19/2024* F1 p1/d1");
  // The longest value sets the width, held between the two limits: "E11.65" needs 6 and is raised
  // to 8, while 20 characters are held to 18.
  EXPECT_EQ(column_width({"E11.9", "E11.65"}, 8, 18), 8u);
  EXPECT_EQ(column_width({std::string(20, '1')}, 8, 18), 18u);
  // Wrapping at the last blank in the second half; a hard cut otherwise.
  const std::string wording = std::string(40, 'a') + " " + std::string(19, 'b');
  // The wording has 60 characters and its blank is at position 40, inside the second half of 46,
  // so the break falls there. The second line leaves the code column empty: 3 + 8 + 1 gives its 12
  // leading blanks.
  const auto wrapped = table({{"X", wording}}, {"CODE", "CLINICAL ENTRY"}, {8, 46});
  ASSERT_EQ(wrapped.size(), 4u);
  EXPECT_EQ(wrapped[2], "   X        " + std::string(40, 'a'));
  EXPECT_EQ(wrapped[3], "            " + std::string(19, 'b'));
  const auto hard = table({{"X", "ab " + std::string(50, 'c')}}, {"CODE", "TYPE / REASON"}, {8, 8});
  EXPECT_EQ(hard[0], "   CODE     TYPE / R");
  EXPECT_EQ(hard[2], "   X        ab ccccc");
  // With a width of 12 the blank at position 9 is the last that fits, and the line carries no
  // padding after "September".
  const auto date = table({{"September 30, 2023*"}}, {"DATE"}, {12});
  EXPECT_EQ(date[2], "   September");
  EXPECT_EQ(date[3], "   30, 2023*");
}

TEST(Handoff, DocumentHeadSeenColumnAndEmptySections) {
  core::FileEntry f;
  f.path = "recs/a.txt";
  f.rows = {make_row(1, "", "Gout", System::kNamed, 3), make_row(2, "", "Asthma", System::kNamed)};
  core::FileEntry empty;
  empty.path = "recs/b.txt";
  core::RunRecord run = run_of({f, empty}, true);
  run.target = "recs";
  run.output = "recs/icd10_report.txt";
  run.when = "2026-01-02 03:04";
  run.stopped = true;
  const std::string doc = claim_handoff_text(run);
  // Searching backwards from position 0 can match only at the very start, so this proves that the
  // document opens with the heading.
  EXPECT_EQ(doc.rfind("CLAIM FILE HANDOFF\n" + std::string(78, '=') + "\n", 0), 0u);
  EXPECT_NE(doc.find("Report:  recs/icd10_report.txt\n"
                     "Options: duplicate entries were collapsed (the SEEN counts show repeats).\n"
                     "STOPPED EARLY - this run was stopped by the user, so this is a PARTIAL\n"),
            std::string::npos);
  EXPECT_NE(doc.find("Files reviewed:                     2\n"), std::string::npos);
  // This counts entries, not occurrences: "Gout" is seen three times but adds one, and "Asthma"
  // adds the other.
  EXPECT_NE(doc.find("    of those, named with no code:   2\n"), std::string::npos);
  EXPECT_NE(doc.find("   (no entry in this run reached a diagnostic code in the local reference)\n"),
            std::string::npos);
  // Section 3 is empty; the verify table shows SEEN because one entry repeats.
  EXPECT_NE(doc.find("TYPE column says what each one is, and only a disorder is called a diagnosis.\n\n   (none)\n"),
            std::string::npos);
  EXPECT_NE(doc.find("   CODE     CLINICAL ENTRY       DATE       SOURCE    SEEN TYPE / REASON\n"), std::string::npos)
      << doc;
  EXPECT_NE(doc.find("   -        Gout                 -          F1 line 1 x3   type not established from the\n"),
            std::string::npos);
  EXPECT_NE(doc.find("Clinical entry      : Gout  (x3)\n"), std::string::npos);
  EXPECT_NE(doc.find("F2 - recs/b.txt\n   (no ICD-10 codes or named diagnoses found)\n"), std::string::npos);
  // The expected ending is 73 characters long, its newline included, so a change of wording needs
  // a change of this number.
  EXPECT_EQ(doc.substr(doc.size() - 73), "from the report named above. Nothing here is advice about what to claim.\n");
}

TEST(Handoff, GroupsCollectEveryMatchInOrderReached) {
  std::vector<Entry> entries(3);
  // A match holds the diagnostic code, its name and the basis. The second entry matches two codes
  // and so joins two groups, and sorting would put "10" before "7913", which tells sorted order
  // from order of arrival.
  entries[0].facts.matches = {{"7913", "Diabetes", "direct (high)"}};
  entries[1].facts.matches = {{"10", "Ten", "b"}, {"7913", "Diabetes", "other basis"}};
  entries[2].facts.matches = {{"X1", "Alpha", "c"}};
  const auto groups = dc_groups(entries);
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].dc, "7913");  // in the order first reached
  EXPECT_EQ(groups[0].members.size(), 2u);
  EXPECT_EQ(groups[0].members[1].second, "other basis");
}

}  // namespace
}  // namespace icd::handoff
