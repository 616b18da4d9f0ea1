// The report's cross-reference block with fixture references beside the program.
#include <gtest/gtest.h>

#include <regex>

#include "support/fixtures.h"
#include "support/reference_fixtures.h"

namespace icd {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// Runs the built program as a user would, in a shell, and checks the cross-reference part of its
// report. The fixture puts the program and a small code table in one temporary folder and a single
// record in another. Each test then chooses which reference files to write beside the program
// before it calls run(), since their presence and condition are what changes the report. The tests
// cover a full set, a partial set, a damaged map and a file that no longer matches its manifest,
// and check that the program still exits with 0 in the first, second and last of these.
class CrossReference : public ::testing::Test {
 protected:
  void SetUp() override {
    // Codes are stored here without dots, while the record below writes them with dots: L40.0 in
    // the note is L400 in this table.
    testing::install_program(
        install_.path(),
        "L40\tPsoriasis\nL400\tPsoriasis vulgaris\nE119\tType 2 diabetes mellitus without complications\n"
        "I10\tEssential (primary) hypertension\nM5416\tRadiculopathy, lumbar region\nM20\tAcquired deformities of "
        "fingers and toes\n",
        ICD_EXTRACT_BIN);
    testing::write(work_ / "recs/problems.txt",
                   "Visit 01/02/2024: L40 psoriasis, L40.0 plaques, E11.9, I10 essential, M54.16, M20 deformities\n"
                   "Old chart: Diabetes ICD-9-CM 250.00\n"
                   "Psoriasis ICD-9-CM 696.1\n"
                   "Heart trouble ICD-9-CM 999.9\n"
                   "Problem List:\n"
                   "Type 2 diabetes / SNOMED CT 44054006 / Active\n"
                   "Psoriasis with diabetes / SNOMED CT 239720000 / Active\n"
                   "Sepsis of newborn / SNOMED CT 91302008 / Active\n"
                   "Appendectomy done / SNOMED CT 80146002 / Resolved\n"
                   "Unknown concept / SNOMED CT 123456789 / Active\n");
  }
  // Returns everything from the heading to the end of the report. If the heading is absent, find
  // gives npos and substr throws std::out_of_range, so the test fails instead of comparing an
  // empty string.
  std::string block(const std::string& report) { return report.substr(report.find("\nPotential VA Diagnostic Code")); }
  testing::Result run() {
    // The cd makes recs and out.txt resolve inside work_, while the program is named by its path
    // in install_, so the two folders stay separate.
    return testing::run_command(
        "cd " + testing::quote(work_.str()) + " && " + testing::quote(install_ / "icd_extract") + " recs -o out.txt",
        scratch_.path());
  }
  // GoogleTest builds a new fixture object for each test, so reference files written by one test
  // never reach another.
  TempDir install_, work_, scratch_;
};

TEST_F(CrossReference, AllThreeLanes) {
  testing::write_dc(install_.str(), testing::dc_doc());
  testing::write_gem(install_.str(), testing::gem_doc());
  testing::write_snomed(install_.str(), testing::snomed_doc());
  const auto r = run();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("44054006     -            Type 2 diabetes  [SNOMED CT disorder]"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("80146002     -            Appendectomy done  [SNOMED CT procedure]"), std::string::npos);
  // Even with the map installed this code gets the bare label, with no disorder or procedure after
  // it.
  EXPECT_NE(r.out.find("123456789    -            Unknown concept  [SNOMED CT]"), std::string::npos);
  // An exact comparison: a change to wording or spacing anywhere from the heading onward needs the
  // fixture file changed too.
  EXPECT_EQ(block(r.out), testing::slurp(std::string(ICD_SOURCE_DIR) + "/tests/fixtures/cross_reference_all.txt"));
}

TEST_F(CrossReference, MissingFilesCostOnlyTheirLanes) {
  testing::write_dc(install_.str(), testing::dc_doc());
  const auto r = run();
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string b = block(r.out);
  EXPECT_NE(b.find("   L40.0        7816   direct (verified)                  Psoriasis\n"), std::string::npos) << b;
  EXPECT_NE(
      b.find(
          "   Bridge data unavailable, so these codes could not be crossed. EVERY\n   DIAGNOSIS ABOVE IS UNAFFECTED.\n"
          "   Reason: (icd9_gem_reference.json is missing, damaged, or not vouched for by "
          "icd9_gem_reference.manifest.json)\n"),
      std::string::npos);
  // No map added (it is licensed, none ships): said once, calmly, with no
  // SNOMED CT lane in the Potential-DC block.
  EXPECT_EQ(b.find("Reason: (snomed"), std::string::npos) << b;
  EXPECT_EQ(b.find("Codes the record labels SNOMED CT and the licensed US Edition"), std::string::npos) << b;
  EXPECT_NE(b.find("These codes are listed as the records wrote them. What each one is, and what\n"),
            std::string::npos);
  // Without the map the type is lost: the same line ends in "[SNOMED CT disorder]" when all three
  // files are present.
  EXPECT_NE(r.out.find("44054006     -            Type 2 diabetes  [SNOMED CT]"), std::string::npos);
  // Files that are simply not there are no news on the progress stream.
  EXPECT_EQ(r.err.find("not used"), std::string::npos) << r.err;

  // A map that is there but damaged is a failure, and the report says so.
  testing::write(install_ / "snomed_icd10cm_reference.json.gz", "not gzip");
  testing::write(install_ / "snomed_icd10cm_reference.manifest.json", "{}");
  // Second run in the same folders, so the bridge file is still absent and only the map's state
  // has changed.
  const std::string d = block(run().out);
  // This text and the next differ in "crossed" and "typed or crossed", so one message cannot
  // satisfy both checks.
  EXPECT_NE(d.find("   Map data unavailable, so these codes could not be crossed. EVERY\n"), std::string::npos) << d;
  EXPECT_NE(d.find("Map data unavailable, so these codes could not be typed or crossed. EVERY\n"), std::string::npos);
  EXPECT_NE(d.find("   Reason: (snomed_icd10cm_reference.json.gz is missing, damaged, or not vouched for by "
                   "snomed_icd10cm_reference.manifest.json)\n"),
            std::string::npos);
}

TEST_F(CrossReference, ARefusedFileSaysWhyOnTheProgressStream) {
  testing::write_dc(install_.str(), testing::dc_doc());
  // A trailing space leaves the JSON's meaning intact but changes its bytes, so the digest no
  // longer matches the manifest written a line earlier.
  testing::write(install_ / "dc_reference.json", testing::slurp(install_ / "dc_reference.json") + " ");
  const auto r = run();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("   dc_reference.json not used: its SHA-256 is not the one in dc_reference.manifest.json\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(block(r.out).find("Reference data unavailable, so no potential diagnostic codes could be"),
            std::string::npos);
}

}  // namespace
}  // namespace icd
