#include <gtest/gtest.h>

#include "export/export.h"
#include "handoff/document.h"
#include "handoff/entries.h"
#include "run/errors.h"

namespace icd::handoff {
namespace {

Row make_row(std::string loc, std::string code, std::string desc, std::optional<std::string> sys, std::string csys = "",
             std::string date = "") {
  Row r;
  r.loc = std::move(loc);
  r.code = std::move(code);
  r.desc = std::move(desc);
  r.sys = std::move(sys);
  r.csys = std::move(csys);
  r.date = std::move(date);
  return r;
}

TEST(Handoff, RepeatSplitOnlyWhenTheRunCollapsed) {
  EXPECT_EQ(split_repeat("Asthma  [SNOMED CT]  (x3)", true), (std::pair<std::string, std::string>{"Asthma  [SNOMED CT]", "x3"}));
  EXPECT_EQ(split_repeat("Asthma", true), (std::pair<std::string, std::string>{"Asthma", ""}));
  // A record's own wording that ends in "(x2)" stays whole when nothing was collapsed.
  EXPECT_EQ(split_repeat("Fracture of rib (x2)", false), (std::pair<std::string, std::string>{"Fracture of rib (x2)", ""}));
}

TEST(Handoff, LaboratoryOrders) {
  EXPECT_TRUE(looks_like_an_order("CBC with diff (12345) resulted"));
  EXPECT_TRUE(looks_like_an_order("Lipid panel (54321) - ORDERED."));
  EXPECT_FALSE(looks_like_an_order("CBC (12345) reviewed"));
  EXPECT_FALSE(looks_like_an_order("CBC ordered"));
  EXPECT_FALSE(looks_like_an_order("(12345) 123"));
}

TEST(Handoff, PlacementAndKinds) {
  RunRecord run;
  run.unique = true;
  FileEntry f;
  f.path = "a.txt";
  f.rows = {make_row("line 1", "Z79.4", "Long term insulin", "icd10"),
            make_row("line 2", "R51", "Headache", "icd10"),
            make_row("line 3", "E11.9", "Type 2 diabetes", "icd10"),
            make_row("line 4", "-", "CBC (12345) resulted  (x2)", std::nullopt),
            make_row("line 5", "-", "Gout", std::nullopt),
            make_row("line 6", "250.00", "Diabetes  [ICD-9-CM]", "other", "ICD-9-CM"),
            make_row("line 7", "38341003", "Hypertension  [SNOMED CT]", "other", "SNOMED CT"),
            make_row("line 8", "L40", "Psoriasis", "icd10"),
            make_row("line 9", "L40.0", "Psoriasis vulgaris", "icd10")};
  FileEntry failed;
  failed.path = "b.pdf";
  failed.error = "broken";
  run.files = {failed, f};
  const auto entries = handoff_entries(run);
  std::vector<std::string> got;
  for (const auto& e : entries)
    got.push_back(e.code + "|" + e.section + "|" + e.label + "|" + e.desc + "|" + e.repeat + "|" + e.source + "|" + kind(e));
  EXPECT_EQ(got, (std::vector<std::string>{
                     "Z79.4|admin|Status/encounter|Long term insulin||F2 line 1|ICD-10 status or encounter code",
                     "R51|other|Finding/symptom|Headache||F2 line 2|reference data unavailable",
                     "E11.9|other|Diagnosis|Type 2 diabetes||F2 line 3|reference data unavailable",
                     "-|verify|Test order|CBC (12345) resulted|x2|F2 line 4|appears to be an ordered laboratory test",
                     "-|verify|Clinical entry|Gout||F2 line 5|type not established from the record",
                     "250.00|other|Diagnosis|Diabetes||F2 line 6|ICD-9-CM, bridge/reference data unavailable",
                     "38341003|verify|Clinical entry|Hypertension||F2 line 7|the licensed release does not type this concept",
                     "L40.0|other|Diagnosis|Psoriasis vulgaris||F2 line 9|reference data unavailable"}));
  // No map: the SNOMED CT row says so in its lines.
  EXPECT_EQ(entries[6].facts.lines, (std::vector<std::string>{"SNOMED concept type : clinical entry, type unavailable",
                                                              "Potential ICD-10-CM : not available",
                                                              "Map basis           : unavailable"}));
}

TEST(Handoff, TableLayout) {
  // The worked example: widths 8, 46, 11 and 8.
  const std::vector<std::vector<std::string>> rows{
      {"E11.9", std::string(46, 'w'), "03/19/2024*", "F1 p1/d1"}};
  const auto lines = table(rows, {"CODE", "CLINICAL ENTRY", "DATE", "SOURCE"}, {8, 46, 11, 8});
  EXPECT_EQ(lines[1], "   " + std::string(8, '-') + " " + std::string(46, '-') + " " + std::string(11, '-') + " " +
                          std::string(8, '-'));
  EXPECT_EQ(lines[2], "   E11.9    " + std::string(46, 'w') + " 03/19/2024* F1 p1/d1");
  EXPECT_EQ(column_width({"E11.9", "E11.65"}, 8, 18), 8u);
  EXPECT_EQ(column_width({std::string(20, '1')}, 8, 18), 18u);
  // Wrapping at the last blank in the second half; a hard cut otherwise.
  const std::string wording = std::string(40, 'a') + " " + std::string(19, 'b');
  const auto wrapped = table({{"X", wording}}, {"CODE", "CLINICAL ENTRY"}, {8, 46});
  ASSERT_EQ(wrapped.size(), 4u);
  EXPECT_EQ(wrapped[2], "   X        " + std::string(40, 'a'));
  EXPECT_EQ(wrapped[3], "            " + std::string(19, 'b'));
  const auto hard = table({{"X", "ab " + std::string(50, 'c')}}, {"CODE", "TYPE / REASON"}, {8, 8});
  EXPECT_EQ(hard[0], "   CODE     TYPE / R");
  EXPECT_EQ(hard[2], "   X        ab ccccc");
  const auto date = table({{"September 30, 2023*"}}, {"DATE"}, {12});
  EXPECT_EQ(date[2], "   September");
  EXPECT_EQ(date[3], "   30, 2023*");
}

TEST(Handoff, NoRunIsABadInputError) {
  try {
    claim_handoff_text(nullptr);
    ADD_FAILURE();
  } catch (const BadInputError& e) {
    EXPECT_STREQ(e.what(), "No completed extraction to organize - run an extraction first.");
  }
  try {
    exporter::extractor_export_json(nullptr);
    ADD_FAILURE();
  } catch (const BadInputError& e) {
    EXPECT_STREQ(e.what(), "No completed extraction to export - run an extraction first.");
  }
}

}  // namespace
}  // namespace icd::handoff
