// icd_extract --handoff --export end to end, with fixture references.
#include <gtest/gtest.h>

#include <regex>

#include "support/fixtures.h"
#include "support/reference_fixtures.h"

namespace icd {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

TEST(HandoffE2e, DocumentsBesideTheReport) {
  // The program with its references, the records with the output, and the command runner's scratch
  // files each get their own folder, so a scan of recs meets only what the test put there.
  TempDir install, work, scratch;
  testing::install_program(
      install.path(),
      "L40\tPsoriasis\nL400\tPsoriasis vulgaris\nE119\tType 2 diabetes mellitus without complications\n"
      "Z794\tLong term (current) use of insulin\nR51\tHeadache\n",
      ICD_EXTRACT_BIN);
  testing::write_dc(install.str(), testing::dc_doc());
  testing::write_gem(install.str(), testing::gem_doc());
  testing::write_snomed(install.str(), testing::snomed_doc());
  testing::write(work / "recs/problems.txt",
                 testing::slurp(std::string(ICD_SOURCE_DIR) + "/tests/fixtures/handoff_records.txt"));
  // An unreadable record must not fail the run: the second run below still has to exit with 0 with
  // this file in the folder.
  testing::write(work / "recs/broken.docx", "not a package");
  const auto r =
      testing::run_command("cd " + testing::quote(work.str()) + " && " + testing::quote(install / "icd_extract") +
                               " recs -o out/report.txt --handoff --export",
                           scratch.path());
  // The report's folder does not exist: the report fails and nothing else is written.
  EXPECT_EQ(r.status, 1);
  // Creating the folder is the only change between the two runs, so the same command must now
  // succeed.
  fs::create_directories(work / "out");
  const auto ok =
      testing::run_command("cd " + testing::quote(work.str()) + " && " + testing::quote(install / "icd_extract") +
                               " recs -o out/report.txt --handoff --export",
                           scratch.path());
  // Fatal, because everything below reads files that only a successful run leaves behind.
  ASSERT_EQ(ok.status, 0) << ok.err;
  // Both extra names come from the report's own: out/report.txt loses its extension and gains
  // _claim_handoff.txt or _kestrovan.json.
  EXPECT_NE(ok.err.find("\nWritten to out/report.txt\nHandoff written to out/report_claim_handoff.txt\n"
                        "Export written to out/report_kestrovan.json\n"),
            std::string::npos);
  // The time of the run differs each time, so a fixed mark replaces it before the exact
  // comparison. If the line changes its format, the pattern no longer matches, the real time stays
  // in and the comparison fails.
  const std::string handoff = std::regex_replace(testing::slurp(work / "out/report_claim_handoff.txt"),
                                                 std::regex("\nWhen:    [0-9-]+ [0-9:]+\n"), "\nWhen:    <when>\n");
  const std::string exported =
      std::regex_replace(testing::slurp(work / "out/report_kestrovan.json"),
                         std::regex("\"exported_at\": \"[0-9T:Z-]+\""), "\"exported_at\": \"<when>\"");
  // Written before the comparisons and with the times already masked, so the kept copies can
  // replace the fixtures as they are.
  if (const char* keep = std::getenv("ICD_KEEP_ACTUAL")) {  // to refresh the expected documents
    testing::write(std::string(keep) + "/handoff_expected.txt", handoff);
    testing::write(std::string(keep) + "/export_expected.json", exported);
  }
  EXPECT_EQ(handoff, testing::slurp(std::string(ICD_SOURCE_DIR) + "/tests/fixtures/handoff_expected.txt"));
  EXPECT_EQ(exported, testing::slurp(std::string(ICD_SOURCE_DIR) + "/tests/fixtures/export_expected.json"));
  EXPECT_EQ(exported.find(work.str()), std::string::npos);  // no full path leaves in the export

  // A later folder scan reads neither document; the handoff, under a
  // record's name, is listed as not read.
  fs::copy_file(work / "out/report_claim_handoff.txt", work / "recs/h.txt");
  fs::copy_file(work / "out/report_kestrovan.json", work / "recs/e.json");
  const auto again = testing::run_command(
      "cd " + testing::quote(work.str()) + " && " + testing::quote(install / "icd_extract") + " recs -o out/r2.txt",
      scratch.path());
  // The three are problems.txt, broken.docx and h.txt; e.json is not counted.
  EXPECT_NE(again.out.find("across 3 file(s)."), std::string::npos) << again.out;
  EXPECT_NE(again.out.find("recs/h.txt\n   not read: written by this tool (a report, handoff or export), not a "
                           "record\n"),
            std::string::npos)
      << again.out;
}

}  // namespace
}  // namespace icd
