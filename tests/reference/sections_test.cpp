// The cross-reference block's lanes against fixture references.
#include <gtest/gtest.h>

#include "reference/dc_reference.h"
#include "reference/gem_reference.h"
#include "reference/snomed_reference.h"
#include "report/dc_section.h"
#include "report/snomed_section.h"
#include "support/reference_fixtures.h"

namespace icd::report {
namespace {

using testing::TempDir;

// Each test gets fresh references: SetUp writes the three fixture documents into a temporary
// folder and reads them back through the loaders. The tests pass raw pointers taken with get(), so
// the handles kept here must outlive those calls. A loader that gives no handle fails the ASSERT,
// and the test body is then not run.
class Sections : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::write_dc(dir_.str(), testing::dc_doc());
    testing::write_gem(dir_.str(), testing::gem_doc());
    testing::write_snomed(dir_.str(), testing::snomed_doc());
    dc_ = reference::load_dc_reference(dir_.str()).handle;
    gem_ = reference::load_gem_reference(dir_.str()).handle;
    snomed_ = reference::load_snomed_reference(dir_.str()).handle;
    ASSERT_TRUE(dc_ && gem_ && snomed_);
  }
  // Ends each line with a newline, so a search text that ends in one also proves that nothing
  // follows on that line.
  static std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
  }
  TempDir dir_;
  std::shared_ptr<const reference::DcReference> dc_;
  std::shared_ptr<const reference::GemReference> gem_;
  std::shared_ptr<const reference::SnomedReference> snomed_;
};

// codes_found stays empty, so the ICD-10 column heading must be missing, while 250.00 still gets
// its row, bridged to E11.9 and 7913.
TEST_F(Sections, OnlyIcd9CodesGiveNoIcd10Table) {
  DcSectionInput in;
  in.dc = dc_.get();
  in.icd9_found = {"250.00"};
  in.gem = gem_.get();
  const std::string s = joined(dc_section(in));
  EXPECT_EQ(s.find("   ICD-10       DC"), std::string::npos);
  EXPECT_NE(s.find("   250.00     E11.9              7913   bridged, 1 of 1 agree (100%)   Diabetes mellitus\n"),
            std::string::npos)
      << s;
}

// in.dc is left null while the codes and references of the other lanes are filled in, so their
// absence comes from the missing DC reference alone.
TEST_F(Sections, AbsentDcReferenceHidesEveryLane) {
  DcSectionInput in;
  in.codes_found = {"E11.9"};
  in.icd9_found = {"250.00"};
  in.gem = gem_.get();
  in.snomed_found = {"44054006"};
  in.snomed = snomed_.get();
  in.dc_reason = " (dc_reference.json is missing, damaged, or not vouched for by dc_reference.manifest.json)";
  const auto lines = dc_section(in);
  EXPECT_EQ(lines.back(),
            "Reason: (dc_reference.json is missing, damaged, or not vouched for by dc_reference.manifest.json)");
  EXPECT_EQ(joined(lines).find("ICD-9-CM"), std::string::npos);
}

TEST_F(Sections, CategoryBasisOverflowsItsColumn) {
  DcSectionInput in;
  in.dc = dc_.get();
  in.codes_found = {"L40"};
  const auto lines = dc_section(in);
  // "Category match only - 92% confidence" is 36 characters: the name moves two to the right.
  EXPECT_EQ(lines.back(), "   L40          7816   Category match only - 92% confidence Psoriasis");
}

TEST_F(Sections, SnomedLaneWithOnlyNonDisorders) {
  DcSectionInput in;
  in.dc = dc_.get();
  in.snomed_found = {"80146002", "840539006"};
  in.snomed = snomed_.get();
  const auto lines = dc_section(in);
  // The index below is unsigned: with fewer than three lines it would wrap around, so the test
  // ends here first.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 3], "   No SNOMED CT code in this report is typed as a disorder by the licensed");
  EXPECT_EQ(lines.back(), "   SNOMED CT terminology section below for what each one actually is.");
}

TEST_F(Sections, TerminologySectionWithoutAMap) {
  const auto lines = snomed_terminology_section({"38341003", "44054006"}, nullptr, " (why)");
  // The last five lines are three of notice, the reason included, then one bare line for each of
  // the two codes, in the order given.
  const std::vector<std::string> tail(lines.end() - 5, lines.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"Map data unavailable, so these codes could not be typed or crossed. EVERY",
                                            "ENTRY ABOVE IS UNAFFECTED: this section is the only thing missing.",
                                            "Reason: (why)", "   38341003", "   44054006"}));
}

}  // namespace
}  // namespace icd::report
