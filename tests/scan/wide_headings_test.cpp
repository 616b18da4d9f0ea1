// The wider reading of diagnosis sections, on and off over the same text:
// each heading form and section shape it adds, and the near-misses that must
// stay out either way.
#include <gtest/gtest.h>

#include "report/labels.h"
#include "scan/diagnoses.h"
#include "scan/wide_headings.h"
#include "text/lines.h"
#include "text/utf.h"

namespace icd::scan {
namespace {

// Runs the same text through the diagnosis pass twice, with the wide reading on and off, and
// compares the names found. A second table asks the heading classifier directly which kind of
// section a line opens. Together they separate two causes of a failure: a heading that is not
// recognized, and a section whose items are read wrongly. The near-misses matter as much as the
// hits, since a looser heading rule would let them in.
const core::CodeList kCodes = {{"I10", "Essential (primary) hypertension"}};

// The names found in `text` (lines joined by line feeds).
std::vector<std::string> names(const std::u32string& text, bool wide) {
  // Rows and the seen set are new on each call; otherwise names found by the wide run could be
  // missing from the default run over the same text.
  std::vector<core::Row> rows;
  SeenSet seen;
  scan_diagnoses(text::split_lines(text), kCodes, LocFor{{core::LocKind::kPage, 1}, false}, rows, seen, false, nullptr,
                 wide);
  std::vector<std::string> out;
  // Only the wording is compared, so a wrong place or system would not show up here.
  for (const auto& r : rows) out.push_back(r.desc);
  return out;
}

using Names = std::vector<std::string>;

// The wide reading crosses the blank line under FINAL DIAGNOSIS and strips Roman numerals as it
// does "1.". From an impression item it keeps the first sentence, so "We will start Megace" is
// dropped. A line is split at commas when its parts read as names, giving four for the cervical
// case, but the prose with commas gives none.
TEST(WideHeadings, SectionShapesOnAndOff) {
  struct Case {
    const char* name;
    std::u32string text;
    // An empty list here marks a near-miss that the option must not let in.
    Names wide;  // with the option; off, the default reading finds `off`
    // Empty in these cases, so whatever the wide list holds comes from the option alone.
    Names off;
  } cases[] = {
      {"(ES) heading", U"DISCHARGE DIAGNOSIS (ES):\n1. Pneumonia\n2. Hypokalemia\n", {"Pneumonia", "Hypokalemia"}, {}},
      {"heading without a colon, name on the next line",
       U"PREOPERATIVE DIAGNOSIS\nBilateral macromastia.\n",
       {"Bilateral macromastia"},
       {}},
      {"qualified heading", U"SPEECH AND LANGUAGE THERAPY DIAGNOSIS: Expressive aphasia\n", {"Expressive aphasia"}, {}},
      {"markdown heading", U"## DIAGNOSES\n- Tinnitus\n", {"Tinnitus"}, {}},
      {"blank line and Roman numerals",
       U"FINAL DIAGNOSIS:\n\nI. Ligature strangulation.\nII. Fracture of the hyoid.\n",
       {"Ligature strangulation", "Fracture of the hyoid"},
       {}},
      {"impression list, first sentence of each item",
       U"IMPRESSION:\n1. Nausea and poor appetite.  We will start Megace.\n2. Shortness of breath.\n",
       {"Nausea and poor appetite", "Shortness of breath"},
       {}},
      {"assessment on the heading line",
       U"ASSESSMENT:  Viral conjunctivitis.\n\nPLAN: Drops.\n",
       {"Viral conjunctivitis"},
       {}},
      {"assessment and plan ends at Plan", U"Assessment and plan:\n1. Gout\nPlan: colchicine\nAsthma\n", {"Gout"}, {}},
      {"long heading line split at its commas",
       U"PREOPERATIVE DIAGNOSES: Cervical degenerative disc disease, Spondylosis, Severe myelopathy, Spinal cord "
       U"compression at C3-C4\n",
       {"Cervical degenerative disc disease", "Spondylosis", "Severe myelopathy", "Spinal cord compression at C3-C4"},
       {}},
      {"history items kept under a diagnosis heading",
       U"Discharge diagnoses:\nHistory of hypertension\nGout\n",
       {"History of hypertension", "Gout"},
       {}},
      // Near-misses: out either way.
      {"nursing diagnoses", U"Nursing Diagnoses:\nImpaired mobility\n", {}, {}},
      // A sentence is passed over, not the end of the list.
      {"prose under an assessment", U"Assessment:\nThe patient is doing well.\nGout\n", {"Gout"}, {}},
      {"a normal result is no name", U"IMPRESSION: Normal study.\n", {}, {}},
      {"medications under an impression", U"Impression:\nLisinopril 10 mg tablet daily\n", {}, {}},
      {"a long line of prose is not split",
       U"IMPRESSION: The patient was seen today, she is stable, and we discussed the plan at length with the family.\n",
       {},
       {}},
  };
  // Both runs are checked for each case, and the suffix in the message says which reading failed.
  for (const auto& c : cases) {
    EXPECT_EQ(names(c.text, true), c.wide) << c.name << " (wide)";
    EXPECT_EQ(names(c.text, false), c.off) << c.name << " (default)";
  }
}

// Diagnosis headings are told apart from conclusions such as impressions and assessments.
// Capitals, a "##" prefix, "(ES)", a missing colon or text after the colon do not prevent a match.
// "Nursing" and "Differential" rule a diagnosis heading out even with its colon, and a sentence
// that merely begins with "Impression" is no heading.
TEST(WideHeadings, HeadingForms) {
  struct Case {
    std::u32string_view line;
    WideSection section;
  } cases[] = {
      {U"ADMISSION DIAGNOSIS (ES):", WideSection::kDiagnosis},
      {U"POSTOPERATIVE DIAGNOSIS", WideSection::kDiagnosis},
      {U"MEDICAL DIAGNOSIS: x", WideSection::kDiagnosis},
      {U"## DIAGNOSES", WideSection::kDiagnosis},
      {U"CLINICAL IMPRESSION:", WideSection::kConclusion},
      {U"IMPRESSIONS", WideSection::kConclusion},
      {U"ASSESSMENT/PLAN:", WideSection::kConclusion},
      {U"ENDOSCOPIC IMPRESSION:", WideSection::kConclusion},
      {U"Nursing Diagnoses:", WideSection::kNone},
      {U"DIFFERENTIAL DIAGNOSIS:", WideSection::kNone},
      {U"The diagnosis was made in 2019 by his physician", WideSection::kNone},
      {U"Impression of the knee was taken", WideSection::kNone},
  };
  // Only the section is compared; the line in the message identifies the failing case.
  for (const auto& c : cases) EXPECT_EQ(wide_heading(c.line).section, c.section) << text::encode(c.line);
}

}  // namespace
}  // namespace icd::scan
