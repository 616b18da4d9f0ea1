// Runs the built icd_extract from a temporary install folder (program copy,
// code list, acceptance record) and compares what a user sees.
#include <gtest/gtest.h>

#include <regex>

#include "support/docx.h"
#include "support/fixtures.h"

namespace icd {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::install_program(install_.path(), testing::kCodeList, ICD_EXTRACT_BIN);
#ifdef ICD_EXTRACT_GUI_BIN
    fs::copy_file(ICD_EXTRACT_GUI_BIN, install_ / "icd_extract_gui");
#endif
  }
  testing::Result cli(const std::string& args) {
    return testing::run_command("cd " + testing::quote(work_.str()) +
                                    " && env -u LOCALAPPDATA -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME=" +
                                    testing::quote(work_.str()) +
                                    " XDG_DATA_HOME= " + testing::quote(install_ / "icd_extract") + " " + args,
                                scratch_.path());
  }
  static std::string mask_when(std::string report) {
    return std::regex_replace(report, std::regex("\nWhen:    [0-9-]+ [0-9:]+\n"), "\nWhen:    <when>\n");
  }

  TempDir install_, work_, scratch_;
};

TEST_F(Cli, WholeReportOverAFolder) {
  const std::string recs = work_ / "recs";
  testing::write(recs + "/visit.txt",
                 "Clinic note\nDOB: 03/19/1969\nSeen 03/02/2024: E11.9 diabetes, I10 hypertension\n"
                 "Account Z79.4-7734521\n");
  testing::write(recs + "/sub/sleep.html", "<p>Study June 4, 2023: <b>G47.33</b> apnea</p>");
  testing::write_docx(recs + "/note.docx", testing::docx_para("Exam 11/08/2023 M54.16 radiculopathy") +
                                               testing::docx_para("L40 psoriasis, L40.0 plaques"));
  testing::write(recs + "/empty.txt", "");
  testing::write(recs + "/scan.pdf", "%PDF-1.4");
  const auto r = cli("recs --unique");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string want = R"(ICD-10 diagnosis codes extracted
Scanned: recs
When:    <when>
Date column is APPROXIMATE (nearest date to the code).
CODE "-" means a diagnosis was named in the record with no code at all.
A code tagged [ICD-9-CM] or [SNOMED CT] is coded under that system, NOT ICD-10.
==============================================================================

recs/empty.txt
   (no ICD-10 codes or named diagnoses found)

recs/note.docx

   clinical entries found
      WHERE      CODE         DATE         DESCRIPTION
      ----------------------------------------------------------------------
      para 1     M54.16       11/08/2023   Radiculopathy, lumbar region
      para 2     L40          -            Psoriasis
      para 2     L40.0        -            Psoriasis vulgaris

recs/scan.pdf
   could not read: cannot open the PDF: no objects found

recs/sub/sleep.html

   clinical entries found
      WHERE      CODE         DATE         DESCRIPTION
      ----------------------------------------------------------------------
      line 2     G47.33       -            Obstructive sleep apnea (adult) (pediatric)

recs/visit.txt

   clinical entries found
      WHERE      CODE         DATE         DESCRIPTION
      ----------------------------------------------------------------------
      line 3     E11.9        03/02/2024   Type 2 diabetes mellitus without complications
      line 3     I10          03/02/2024   Essential (primary) hypertension

==============================================================================
6 clinical record entry line(s) across 5 file(s).

Potential VA Diagnostic Code - research cross-reference
------------------------------------------------------------------------------
A LOCAL RESEARCH AID ONLY. This is not an official VA crosswalk, not a rating,
not an entitlement decision, and not advice about what to claim. It reports
which VA diagnostic code a diagnosis is commonly rated under, nothing more.
Confirm anything you rely on against the source document and 38 CFR Part 4.

Reference data unavailable, so no potential diagnostic codes could be
looked up. EVERY DIAGNOSIS ABOVE IS UNAFFECTED: this section is the only
thing missing.
Reason: (dc_reference.json is missing, damaged, or not vouched for by dc_reference.manifest.json)

ICD-10 CODES  (paste into https://kestrovan.com/dc/icd-codes)
------------------------------------------------------------------------------
E11.9
G47.33
I10
L40.0
M54.16)";
  EXPECT_EQ(mask_when(r.out), want + "\n\nWritten to icd10_report.txt\n");
  EXPECT_EQ(mask_when(testing::slurp(work_ / "icd10_report.txt")), want + "\n");
  EXPECT_EQ(r.err,
            "Reading empty.txt ...\nReading note.docx ...\nReading scan.pdf ...\nReading sleep.html ...\n"
            "Reading visit.txt ...\nDone - 6 clinical record entry line(s). Report saved.\n");

  // A second run does not read the first run's report back, nor a renamed copy.
  fs::copy_file(work_ / "icd10_report.txt", recs + "/saved copy.txt");
  fs::copy_file(work_ / "icd10_report.txt", recs + "/icd10_report.txt");
  const auto again = cli("recs --unique -o recs/icd10_report.txt");
  ASSERT_EQ(again.status, 0);
  EXPECT_NE(again.out.find("6 clinical record entry line(s) across 5 file(s)."), std::string::npos);
}

TEST_F(Cli, StatusesAndMessages) {
  testing::write(work_ / "a.txt", "E11.9");
  struct Case {
    std::string args;
    int status;
    std::string err_has;
  } cases[] = {
      {"missing-folder", 1, "ERROR: No supported files (.pdf .docx .txt .htm .html .xml) to scan."},
      {"a.txt --bogus", 2, "--bogus"},
      {"a.txt -o", 2, "-o"},
      {"a.txt -o /nonexistent/dir/r.txt", 1, "No such file or directory"},
#ifdef ICD_EXTRACT_GUI_BIN
      {"", 1, "no display to open the window on"},
      {"a.txt --gui", 1, "no display to open the window on"},
#endif
  };
  for (const auto& c : cases) {
    const auto r = cli(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
    EXPECT_NE(r.err.find(c.err_has), std::string::npos) << c.args << "\n" << r.err;
  }
  const auto help = cli("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("collapse repeats of the same diagnosis within a file to one line"), std::string::npos);
  EXPECT_EQ(cli("--version").out, "icd_extract 3.2\n");
}

TEST_F(Cli, CodeListFailures) {
  fs::remove(install_ / "icd10_data.tsv");
  auto r = cli("does-not-exist");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "ERROR: icd10_data.tsv not found next to the program.\n");
  testing::write(install_ / "icd10_data.tsv", "E119\tDiab\xE8te\n");
  r = cli(".");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("ERROR: icd10_data.tsv is not UTF-8 text"), std::string::npos) << r.err;
}

TEST_F(Cli, TermsMustBeAcceptedForThisVersion) {
  testing::write(work_ / "a.txt", "E11.9");
  testing::write(install_ / "icd_tool_accepted.txt", "Version:   3.1\n");
  auto r = cli("a.txt");
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err.rfind("ERROR: The terms of use", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("\n   1. Double-click  icd_extract_gui.exe\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(work_ / "icd10_report.txt"));
  fs::remove(install_ / "icd_tool_accepted.txt");
  EXPECT_EQ(cli("a.txt").status, 3);
}

TEST_F(Cli, ProblemListWithNamedAndLabelledDiagnoses) {
  testing::write(work_ / "recs/problems.txt", R"(Springfield VA Medical Center
Problem List                                   Page 2 of 5
Last Reviewed Date: 03/02/2024 10:15 AM;Smith,
John MD

Problem List:
Hypertension / SNOMED CT 38341003 / Confirmed
Asthma / SNOMED CT 195967001 / Active
Chronic kidney disease / Active
Type 2 diabetes mellitus / ICD-9-CM 250.00 / Active

Visit Diagnoses
Dia nosis
1. Type 2 diabetes mellitus with diabetic
polyneuropathy
2. Essential hypertension I10
3 Hyperlipidemia
Page 2 of 3
Electronically signed by Dr A

Diagnosis: Asthma - primary
COPD
NKDA
Hypertension
)");
  testing::write(install_ / "icd10_data.tsv",
                 "I10\tEssential (primary) hypertension\nE119\tType 2 diabetes mellitus without complications\n");
  const auto r = cli("recs -o out.txt");
  ASSERT_EQ(r.status, 0) << r.err;
  // The named "Asthma" under the last heading is merged into the SNOMED CT row
  // eleven lines above it: a text file is one scope.
  EXPECT_EQ(mask_when(r.out), std::string(R"(ICD-10 diagnosis codes extracted
Scanned: recs
When:    <when>
Date column is APPROXIMATE (nearest date to the code).
CODE "-" means a diagnosis was named in the record with no code at all.
A code tagged [ICD-9-CM] or [SNOMED CT] is coded under that system, NOT ICD-10.
==============================================================================

recs/problems.txt

   clinical entries found   |   document page 2 of 5
   Reviewed 03/02/2024 10:15 AM by Smith, John MD
      WHERE      CODE         DATE         DESCRIPTION
      ----------------------------------------------------------------------
      line 16    I10          -            Essential (primary) hypertension
      line 7     38341003     -            Hypertension  [SNOMED CT]
      line 8     195967001    -            Asthma  [SNOMED CT]
      line 10    250.00       -            Type 2 diabetes mellitus  [ICD-9-CM]
      line 9     -            -            Chronic kidney disease
      line 14    -            -            Type 2 diabetes mellitus with diabetic polyneuropathy
      line 17    -            -            Hyperlipidemia
      line 22    -            -            COPD

==============================================================================
8 clinical record entry line(s) across 1 file(s).

Potential VA Diagnostic Code - research cross-reference
------------------------------------------------------------------------------
A LOCAL RESEARCH AID ONLY. This is not an official VA crosswalk, not a rating,
not an entitlement decision, and not advice about what to claim. It reports
which VA diagnostic code a diagnosis is commonly rated under, nothing more.
Confirm anything you rely on against the source document and 38 CFR Part 4.

Reference data unavailable, so no potential diagnostic codes could be
looked up. EVERY DIAGNOSIS ABOVE IS UNAFFECTED: this section is the only
thing missing.
Reason: (dc_reference.json is missing, damaged, or not vouched for by dc_reference.manifest.json)

SNOMED CT clinical concepts - terminology cross-reference
------------------------------------------------------------------------------
What the licensed SNOMED CT US Edition says each of these codes IS, and what it
translates to in ICD-10-CM. A TERMINOLOGY MAP, not a VA document and not a
diagnosis: a direct map means the translation needed no patient context, never
that the record confirmed a disease. Only a concept typed as a DISORDER is
eligible for the potential diagnostic codes above. Nothing here is pasted into
the ICD-10 list at the end.

Map data unavailable, so these codes could not be typed or crossed. EVERY
ENTRY ABOVE IS UNAFFECTED: this section is the only thing missing.
Reason: (snomed_icd10cm_reference.json.gz is missing, damaged, or not vouched for by snomed_icd10cm_reference.manifest.json)
   195967001
   38341003

ICD-10 CODES  (paste into https://kestrovan.com/dc/icd-codes)
------------------------------------------------------------------------------
I10)") + "\n\nWritten to out.txt\n");
}

}  // namespace
}  // namespace icd
