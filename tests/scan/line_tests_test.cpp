/*
 * Checks, one line of text at a time, the helpers that clean a diagnosis, spot trigger words and
 * tell headings, list stops, names and noise apart. Each is called directly, so a failure points
 * at one rule and not at a whole scan. Tables pair a line with its expected answer and use EXPECT,
 * so one wrong row does not hide those after it. The tests share no state and can run in any
 * order.
 */
#include <gtest/gtest.h>

#include "scan/line_tests.h"
#include "text/utf.h"

namespace icd::scan {
namespace {

std::string u8(std::u32string_view s) { return text::encode(s); }

// Where the full stop stands decides whether it goes: "- _ -COPD- . " loses the stop and then the
// dash before it, while "Gout. -" loses its dash and keeps the stop.
TEST(LineTests, CleanDx) {
  struct Case {
    std::u32string in, want;
  } cases[] = {
      {U"  2. Anemia.  ", U"2. Anemia"},  {U"--- Asthma ___", U"Asthma"}, {U"Gout. -", U"Gout."}, {U".....", U""},
      {U"\u00A0Asthma\u00A0", U"Asthma"}, {U"- _ -COPD- . ", U"COPD"},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_dx(c.in), c.want) << u8(c.in);
  EXPECT_EQ(squash(U"Dia nosis\t X"), U"dianosisx");
  EXPECT_EQ(letters_only(U"D iagnosis 1"), U"diagnosis");
}

// A word a line spells in any case must be found, or its pass never runs
// there; a near miss must not be.
TEST(LineTests, TriggerWords) {
  // The answer is a set of bits, so a line naming both icd and SNOMED carries two, and a word
  // written twice sets its bit once. "Impression" and "assessment" share one bit.
  struct Case {
    std::u32string line;
    unsigned char want;
  } cases[] = {
      {U"Page 3 of 9", kWordPage},
      {U"PROBLEM LIST", kWordProblem},
      {U"Reviewed by Dr. Lee", kWordReviewed},
      {U"icd-10: E11.9, SNOMED CT 44054006", kWordIcd | kWordNomed},
      {U"DIAGNOSES:", kWordDiagno},
      {U"IMPRESSION and Assessment", kWordConclusion},
      {U"a\u017Fsessment", kWordConclusion},  // long s, as caseless matching takes it
      {U"pag", 0},
      {U"diagn\u00F6sis", 0},
      {U"", 0},
      {U"pagepage problemproblem", kWordPage | kWordProblem},
  };
  for (const auto& c : cases) EXPECT_EQ(line_words(c.line), c.want) << u8(c.line);
}

TEST(LineTests, Headings) {
  for (std::u32string h :
       {U"Visit Diagnoses", U"DIAGNOSES", U"Diagnosis:", U"Discharge Diagnoses:", U"Post-op diagnosis:",
        U"Problem List:", U"Diagnoses and Plan", U"preoperative diagnosis:", U"Final Diagnosis :"})
    EXPECT_TRUE(is_dx_header(h)) << u8(h);
  // The colon can decide: "Diagnosis:" and "Problem List:" are headings, but not without it. So
  // can the word in front: "Discharge" passes, "Nursing" does not.
  for (std::u32string h :
       {U"Diagnosis", U"Secondary diagnosis:", U"Problem List", U"Nursing Diagnoses:", U"The diagnoses:"})
    EXPECT_FALSE(is_dx_header(h)) << u8(h);
}

TEST(LineTests, Stops) {
  for (std::u32string s : {U"Reason for visit", U"Electronically signed by", U"Blue Cross", U"Range of motion",
                           U"Condition: stable", U"PLAN:", U"PAST MEDICAL HISTORY:", U"Plan/ follow up",
                           U"Group B strep carrier", U"as documented above", U"Medications"})
    EXPECT_TRUE(is_stop(s)) << u8(s);
  // "PLAN:" alone stops a list, but text after the colon makes the line ordinary.
  for (std::u32string s : {U"Plan: follow up", U"Asthma", U"Hypertension, controlled"})
    EXPECT_FALSE(is_stop(s)) << u8(s);
}

TEST(LineTests, DiagnosisNames) {
  // The caller sets the shortest length, so "CHF" fails at 4 and passes at 2. The longest is fixed
  // at 90 characters.
  struct Case {
    std::u32string name;
    std::size_t min_len;
    bool want;
  } cases[] = {
      {U"CHF", 4, false},
      {U"CHF", 2, true},
      {U"CHRONIC KIDNEY DISEASE", 4, false},
      {U"COPD", 4, true},
      {U"N/A", 2, false},
      {U"None.", 2, false},
      {U"See below", 2, false},
      {U"Not applicable", 2, false},
      {U"NKDA", 2, false},
      {U"<none>", 2, false},
      {U"Metformin 500 mg tablet", 4, false},
      {U"Pain, 100 units", 4, true},
      {U"Allergy to tablets", 4, true},
      {U"Take with food", 4, false},
      {U"1234 5678", 4, false},
      {std::u32string(91, U'a'), 4, false},
      {std::u32string(90, U'a'), 4, true},
      {U"MRN 1234", 4, false},
      {U"HYPERTENSION", 4, true},  // twelve capitals are still a name
      {U"HYPERTENSIONS", 4, false},
  };
  for (const auto& c : cases) EXPECT_EQ(looks_like_diagnosis(c.name, c.min_len), c.want) << u8(c.name);
}

// Near misses mark the limits: three dashes in a row are noise and two are not. Page numbers are
// not caught here, so a caller must drop them another way.
TEST(LineTests, BlockNoise) {
  struct Case {
    std::u32string line;
    bool want;
  } cases[] = {
      {U"D iagnosis 1", true},
      {U"(ICD Code)", true},
      {U"CBC (12345) Final", true},
      {U"Collected: 01/02/2024 (54321)", true},
      {U"03/02/2024 10:15 a.m.", true},
      {U"03/02/2024", true},
      {U"DOB: 01/02/1960 John", true},
      {U"D.O.B. 01/02/1960", false},
      {U"Onset:", true},
      {U"Status: Active", true},
      {U"Severity class: mild", true},
      {U"Suite 200", true},
      {U"Springfield, IL 62701", true},
      {U"Fax: 555", true},
      {U"Unity Hospital", false},
      {U"Telephone: 555", false},  // "phone" inside a word
      {U"a--b", false},
      {U"a---b", true},
      {U"x --- y", true},
      {U"Name ____", true},
      {U"Bad \uFFFD byte", true},
      {U"...continued", true},
      {U"'''' \"\"", true},
      {U"Page 1 of 2", false},
      {U"Asthma", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_block_noise(c.line), c.want) << u8(c.line);
}

}  // namespace
}  // namespace icd::scan
