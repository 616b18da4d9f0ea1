/*
 * Checks how the tool's own output is told apart from patient records, so that a later run does
 * not read its codes back in. One test feeds opening text straight to the signature function,
 * which names the kind of output or gives nothing; the other writes files and checks that both
 * type and content decide.
 */
#include <gtest/gtest.h>

#include "run/own_output.h"
#include "support/fixtures.h"

namespace icd::run {
namespace {

using testing::TempDir;

TEST(OwnOutput, Signatures) {
  // With 2100 spaces between the brace and the key, the export is no longer recognised: the key
  // has to come near the start of the text.
  const std::string pad(2100, ' ');
  struct Case {
    std::string head;
    std::optional<std::string> want;
  } cases[] = {
      {"ICD-10 diagnosis codes extracted\nScanned: x\n", "report"},
      {"\xEF\xBB\xBFICD-10 diagnosis codes extracted\r\nScanned: x\r\n", "report"},
      {"\n\nICD-10 diagnosis codes extracted\n", "report"},
      {"ICD-10 diagnosis codes extracted   \n", "report"},
      {"   \nICD-10 diagnosis codes extracted\n", std::nullopt},  // a line of spaces is a line
      {"icd-10 diagnosis codes extracted\n", std::nullopt},
      {"CLAIM FILE HANDOFF\n", "handoff"},
      {"{\n \"format\": \"kestrovan.extractor-handoff\",\n", "export"},
      {"  \n{\"format\":\"kestrovan.extractor-handoff\"}", "export"},
      {"{" + pad + "\"format\": \"kestrovan.extractor-handoff\"}", std::nullopt},
      {"x{\"format\": \"kestrovan.extractor-handoff\"}", std::nullopt},
      {"{\"format\": \"Kestrovan.extractor-handoff\"}", std::nullopt},
      {"Patient note\nICD-10 diagnosis codes extracted\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(own_output_signature(c.head), c.want) << c.head;
}

TEST(OwnOutput, OnlyTextLikeFilesAreExamined) {
  TempDir dir;
  const std::string banner = "ICD-10 diagnosis codes extracted\n";
  for (const char* name : {"copy.txt", "r.HTM", "r.html", "e.json"}) {
    testing::write(dir / name, banner);
    EXPECT_TRUE(is_own_report(dir / name)) << name;
  }
  for (const char* name : {"r.pdf", "r.docx", "r.xml", "noext"}) {
    testing::write(dir / name, banner);
    EXPECT_FALSE(is_own_report(dir / name)) << name;
  }
  // The name of a report does not make a file one: its text opens as a note, so it counts as a
  // record. A file that does not exist gives false, not an error.
  testing::write(dir / "icd10_report.txt", "Progress note\nE11.9\n");
  EXPECT_FALSE(is_own_report(dir / "icd10_report.txt"));
  EXPECT_FALSE(is_own_report(dir / "missing.txt"));
}

}  // namespace
}  // namespace icd::run
