// The wider reading on lists as clinical notes write them: list marks, an
// item cleaned into a name, rule-outs and other non-diagnoses, and whole
// sections of the note styles it meets (visit notes, GP notes, H&P and
// radiology notes), each against what a reader of the note would list.
#include <gtest/gtest.h>

#include "scan/diagnoses.h"
#include "scan/list_items.h"
#include "text/lines.h"
#include "text/utf.h"

namespace icd::scan {
namespace {

// The names expected from scan_diagnoses below come from the text of the notes, not from this
// list: "Gout", for one, is in no description here.
const core::CodeList kCodes = {{"I10", "Essential (primary) hypertension"}};

using Names = std::vector<std::string>;

// Runs scan_diagnoses over a whole note and keeps each row's description, in the order the rows
// were added. Order and repeats therefore count when two lists are compared, while locations and
// codes are dropped and go unchecked. The rows and the SeenSet are new on each call, so reading a
// note with wide on leaves nothing behind that could hide a name when it is read again with wide
// off.
Names names(const std::u32string& text, bool wide = true) {
  std::vector<core::Row> rows;
  SeenSet seen;
  scan_diagnoses(text::split_lines(text), kCodes, LocFor{{core::LocKind::kLine, 0}, true}, rows, seen, false, nullptr,
                 wide);
  Names out;
  for (const auto& r : rows) out.push_back(r.desc);
  return out;
}

TEST(ListItems, MarksAreNeverPartOfTheName) {
  // A hyphen and an en dash share one kind, apart from the round bullets, the asterisk and the
  // tick. A number counts as a mark even with no stop or bracket after it, as in "  1 Gout", which
  // is why a decimal such as 1.5 needs its own row.
  struct Case {
    std::u32string_view line;
    MarkKind kind;
    std::u32string_view rest;
  } cases[] = {
      {U"1. Gout", MarkKind::kNumber, U"Gout"},
      {U"1) Gout", MarkKind::kNumber, U"Gout"},
      {U"(1) Gout", MarkKind::kNumber, U"Gout"},
      {U"#1 Gout", MarkKind::kNumber, U"Gout"},
      {U"  1 Gout", MarkKind::kNumber, U"Gout"},
      {U"b) Gout", MarkKind::kLetter, U"Gout"},
      {U"IV. Gout", MarkKind::kRoman, U"Gout"},
      {U"\u2022 Gout", MarkKind::kBullet, U"Gout"},
      {U"* Gout", MarkKind::kBullet, U"Gout"},
      {U"\u2713 Gout", MarkKind::kBullet, U"Gout"},
      {U"- Gout", MarkKind::kDash, U"Gout"},
      {U"\u2013 Gout", MarkKind::kDash, U"Gout"},
      // Not marks: a decimal, a word.
      {U"1.5 packs a day", MarkKind::kNone, U"1.5 packs a day"},
      {U"Gout", MarkKind::kNone, U"Gout"},
  };
  for (const auto& c : cases) {
    const ListMark m = list_mark(c.line);
    EXPECT_EQ(m.kind, c.kind) << text::encode(c.line);
    // The end is an offset from the start of the line and takes in the leading spaces, the mark
    // and the space after it. "  1 Gout" gives 4, which leaves "Gout"; with no mark it is 0 and
    // the whole line stays. An end past the line would make substr throw std::out_of_range.
    EXPECT_EQ(c.line.substr(m.end), c.rest) << text::encode(c.line);
  }
}

TEST(ListItems, ItemCleanedIntoAName) {
  struct Case {
    std::u32string_view item;
    std::string name;
  } cases[] = {
      {U"Congestive heart failure.", "Congestive heart failure"},
      {U"**Hypertension**", "Hypertension"},
      {U"Axis I: Major depressive disorder", "Major depressive disorder"},
      {U"Axis II:", ""},
      {U"AXIS IV: Family financial pressures", ""},
      {U"Forearm laceration, secondary to a fall from a ladder, healing well",
       "Forearm laceration, secondary to a fall from a ladder, healing well"},
      // Hedged and commenting tails go; a name after a spaced dash stays.
      {U"Right knee pain, likely patellar tendinopathy.", "Right knee pain"},
      {U"L lower lid stye likely \u2013 small, tender", "L lower lid stye"},
      {U"Scabies \u2013 recurrent, mild, itchy at night", "Scabies"},
      {U"Incidental Renal Cyst - Non-urgent follow-up recommended", "Incidental Renal Cyst"},
      {U"Suspicious Liver Lesion - Requires further imaging", "Suspicious Liver Lesion"},
      {U"Septic Shock - Urinary Source", "Septic Shock - Urinary Source"},
      {U"Tension headache / ?migraine \u2013 daily + stress", "Tension headache"},
      {U"R hip pain \u2192 likely bursitis", "R hip pain"},
      {U"Cough 2/52, no red flags. ddx: asthma", "Cough 2/52"},
      {U"Chest pain r/o MI", "Chest pain"},
      // Long telegraphic items: cut at their first clause or status word.
      {U"Chronic sinusitis clinically stable mild nasal congestion in keeping with seasonal pattern",
       "Chronic sinusitis"},
      {U"Known gout w stable urate and occasional mild toe pain at night", "Known gout"},
      {U"HTN controlled on two agents", "HTN"},
      {U"Intermittent left flank pain in pt with known renal cysts on scan 2022", "Intermittent left flank pain"},
      {U"Gastric polyps in the antrum and the fundus of the stomach, benign appearance, removed",
       "Gastric polyps in the antrum and the fundus of the stomach, benign appearance, removed"},
      // Qualifiers inside parentheses stay.
      {U"Type 2 Diabetes Mellitus (Uncontrolled)", "Type 2 Diabetes Mellitus (Uncontrolled)"},
      {U"Acute viral URTI on background asthma", "Acute viral URTI on background asthma"},
  };
  for (const auto& c : cases) EXPECT_EQ(text::encode(item_name(c.item)), c.name) << text::encode(c.item);
}

TEST(ListItems, WhatIsNoDiagnosis) {
  // The three answers are separate functions, and every row is put to all three, so a row also
  // checks that the other two stay silent. No row expects more than one true, and three times
  // false means the text may stand as a diagnosis. "Nodular goiter" and "Notalgia paresthetica"
  // are there because they begin with the letters of "No" without being negations.
  struct Case {
    std::u32string_view text;
    bool rule_out, negated, other;
  } cases[] = {
      {U"R/O sepsis", true, false, false},
      {U"rule out pneumonia", true, false, false},
      {U"RULE-OUT COLITIS", true, false, false},
      {U"?Acute cholecystitis 1\u00B0 dx", true, false, false},
      {U"Possible CVA", true, false, false},
      {U"Fatigue ?", true, false, false},
      {U"Scabies ?mites \u2013 unlikely", true, false, false},
      {U"No acute hemorrhage", false, true, false},
      {U"Nil current features of sepsis", false, true, false},
      {U"Recommend MRI for characterization", false, false, true},
      {U"Preop examination", false, false, true},
      {U"Overall suicide risk low", false, false, true},
      {U"Clear margins", false, false, true},
      {U"Dr. P. Novak, Radiology", false, false, true},
      // Diagnoses, whatever their words.
      {U"Mechanical neck pain \u2013 acute, disc unlikely", false, false, false},
      {U"Chest pain r/o MI", false, false, false},  // a name with a rule-out tail (cut, see above)
      {U"BP 150/95", false, false, true},
      {U"|TAB||NOWRAP|", false, false, true},
      {U"STILL NO FINDINGS", false, false, true},
      {U"Nodular goiter", false, false, false},
      {U"Notalgia paresthetica", false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_rule_out(c.text), c.rule_out) << text::encode(c.text);
    EXPECT_EQ(is_negated(c.text), c.negated) << text::encode(c.text);
    EXPECT_EQ(is_not_diagnosis(c.text), c.other) << text::encode(c.text);
  }
}

TEST(ListItems, FieldsAndListEnds) {
  EXPECT_TRUE(is_field_value(U"Total NIHSS: 6"));
  EXPECT_TRUE(is_field_value(U"Margins: Pending"));
  EXPECT_TRUE(is_field_value(U"Alcohol Use: No"));
  EXPECT_TRUE(is_field_value(U"Location:   CITY VA MEDICAL CENTER"));
  // This has the same shape as "Alcohol Use: No", a label, a colon and a value, so the shape alone
  // must not make a line a field. Otherwise a diagnosis followed by its status would be lost.
  EXPECT_FALSE(is_field_value(U"Diabetes: poorly controlled"));
  for (std::u32string_view l : {U"Plan", U"P", U"PLAN:", U"Ix", U"F/U", U"Safety net:", U"Billing: Level B", U"# Plan",
                                U"RECOMMENDATION:", U"Follow-up:"})
    EXPECT_TRUE(ends_list(l)) << text::encode(l);
  // Each ending has to match as a word, not as the first letters of one: "P" and "Plan" end a
  // list, but "Pneumonia" and "Plantar fasciitis" are items in it.
  for (std::u32string_view l : {U"Pneumonia", U"Plantar fasciitis", U"Osteoporosis"})
    EXPECT_FALSE(ends_list(l)) << text::encode(l);
  for (std::u32string_view l : {U"DDx", U"Differentials considered", U"Diffs considered", U"Less likely:"})
    EXPECT_TRUE(is_differential_heading(l)) << text::encode(l);
  // "Diabetes" starts with the same two letters as "Differentials" and "Diffs", so a match on too
  // short a beginning would take it for a heading.
  EXPECT_FALSE(is_differential_heading(U"Diabetes"));
}

// Whole sections as the note styles write them; the default reading takes
// none of these headings, and must stay so.
TEST(ListItems, NoteSections) {
  // The wide field holds the names expected with the wide reading on, in note order. In the first
  // note "Health maintenance." gives no name and "Asthma" comes after PLAN has ended the list,
  // which leaves two. In the note with a differential, the dashed lines after "DDx discussed" are
  // skipped, item 2 opens the list again, and its name is cut before "known dx".
  struct Case {
    const char* name;
    std::u32string text;
    Names wide;
  } cases[] = {
      {"visit note: items between their reasoning bullets, past a blank line and prose",
       U"ASSESSMENT AND PLAN\n\nMr. Roe is a 61-year-old male seen for follow-up.\n\nAtrial fibrillation.\n\u2022 "
       U"Medical Reasoning: Rate is controlled.\n\u2022 Medical Treatment: Continue metoprolol 25 mg daily.\n\nHTN\n"
       U"\u2022 Medical Reasoning: Stable.\n\nHealth maintenance.\n\u2022 Additional Testing: Lipids.\n\nPLAN\n"
       U"Asthma\n",
       {"Atrial fibrillation", "HTN"}},
      {"numbered list with sub-bullets and indented prose",
       U"A/P\n1) Plantar fasciitis \u2013 6/52, no red flags\n   - Stretches shown\n   - Analgesia: paracetamol\n2) "
       U"T2DM \u2013 fair control\n   - Cont metformin\n3) Hypothyroid \u2013 stable\n\nPlan\n1) Review in 2 weeks\n",
       {"Plantar fasciitis", "T2DM", "Hypothyroid"}},
      {"a failing first item does not let its sub-lines in",
       U"A\n1 Travel vaccination need\n   Planning trip with family abroad\n2 Gout of left big toe\n   Recurrent "
       U"with tophi\n3 BP 150/95\n",
       {"Gout of left big toe"}},
      {"a differential suspends the list until its next item",
       U"Assessment\n1 Low back pain likely muscular\nDDx discussed\n\u2013 Renal colic ? esp with haematuria\n\u2013 "
       U"Disc prolapse less likely\n2 Carpal tunnel syndrome R wrist known dx stable sx\n",
       {"Low back pain", "Carpal tunnel syndrome R wrist"}},
      {"rule-outs, negations and plans under an impression",
       U"IMPRESSION:\n1. R/O pneumonia\n2. No acute fracture\n3. Recommend MRI\n4. Acute pancreatitis\n",
       {"Acute pancreatitis"}},
      {"capitals alone as the first line, then a heading in capitals",
       U"IMPRESSION:\nACUTE SMALL BOWEL OBSTRUCTION\nRecommend surgical review\nSOCIAL HISTORY\nSmoker\n",
       {"ACUTE SMALL BOWEL OBSTRUCTION"}},
      {"empty axis labels are no names",
       U"FINAL DIAGNOSIS\nAxis I: Posttraumatic stress disorder\nAxis II:\nAxis III: Deferred\n",
       {"Posttraumatic stress disorder"}},
      {"heading forms", U"Dx:\n1) OSA \u2013 on CPAP\n2) CAD \u2013 stable today\n", {"OSA", "CAD"}},
      {"SOAP assessment line",
       U"A - 1.  Ingrown toenail.\n2.  Tinea pedis.\nP - Soaks.\n",
       {"Ingrown toenail", "Tinea pedis"}},
      {"an axis line is an item, not a heading",
       U"INITIAL IMPRESSION:\nAXIS I:  Major depressive disorder, recurrent.\nAXIS IV:  Job loss.\n",
       {"Major depressive disorder, recurrent"}},
      {"a medication after the name, and a sentence after a comma",
       U"IMPRESSION:  Anemia, the patient has a low ferritin.\n\nASSESSMENT AND PLAN:\n1.  Migraine.  "
       U"Sumatriptan 50 mg was given.\n2.  Lisinopril 10 mg tablet daily\n",
       {"Anemia", "Migraine"}},
      {"problem list without a colon", U"Problem List\nAsthma\nGERD\n\nSOCIAL HISTORY:\nSmoker\n", {"Asthma", "GERD"}},
      {"markdown bold heading", U"**Assessment:**\n- Benign essential tremor\n", {"Benign essential tremor"}},
      {"qualified assessments are no conclusion",
       U"NIHSS ASSESSMENT:\nBest Gaze: 1 (Partial palsy)\nSpiritual assessment:\nHopeful\nNutritional "
       U"Assessment\nMalnutrition risk\n",
       {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(names(c.text), c.wide) << c.name;
    // Every case must come out empty here, so a note added to the table needs a heading that the
    // default reading does not know. "FINAL DIAGNOSIS" qualifies because it has no colon;
    // is_dx_header accepts "Final Diagnosis :".
    EXPECT_EQ(names(c.text, false), Names{}) << c.name << " (default reading)";
  }
}

// Lines that hold no name are passed over, one by one, and lose nothing: the
// item after them is still found.
TEST(ListItems, JunkLinesArePassedOverNotFatal) {
  // The short entries are marks or labels with nothing after them. The long ones check that a
  // line's length does no harm: 3000 digits fit no built-in integer, so code that turned the mark
  // into a number would overflow or throw. The last entry is a second heading with its text on the
  // same line, placed inside a list that is already open.
  const std::u32string junk[] = {U"1.",
                                 U"\u2022",
                                 U"- ",
                                 U"?",
                                 U"#",
                                 U"**",
                                 U"Axis I:",
                                 U"(1)",
                                 U"\u2192",
                                 U"\u2013 \u2013 \u2013",
                                 U"1) ?",
                                 std::u32string(5000, U'*'),
                                 std::u32string(5000, U'('),
                                 std::u32string(3000, U'1') + U" gout",
                                 U"Assessment: " + std::u32string(4000, U'x')};
  for (const auto& line : junk) {
    // The junk stands directly under the heading, before any good item, so the list has to survive
    // a bad first line. The good item is numbered 2, so it must be accepted without an item 1
    // before it.
    const std::u32string text = U"Assessment:\n" + line + U"\n2. Gout\n";
    const Names found = names(text);
    // This has to be an ASSERT, since calling back() on an empty vector is undefined. It also ends
    // the test, so the junk lines after a failing one are not tried.
    ASSERT_FALSE(found.empty()) << text::encode(line.substr(0, 40));
    // Looks at the last name alone, because some junk, such as the digits followed by "gout", may
    // give a name of its own. The message shows at most 40 characters of the line, to keep the
    // long entries readable.
    EXPECT_EQ(found.back(), "Gout") << text::encode(line.substr(0, 40));
  }
}

}  // namespace
}  // namespace icd::scan
