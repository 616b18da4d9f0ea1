// The findings as files for spreadsheets: what a spreadsheet would change or
// run is kept as text, dates of real days are dates, and a workbook that
// cannot be written says why and leaves the earlier one whole.
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>

#include "core/errors.h"
#include "export/findings_csv.h"
#include "export/findings_xlsx.h"
#include "scan/dates.h"
#include "support/fixtures.h"
#include "text/utf.h"

namespace icd::exporter {
namespace {

namespace fs = std::filesystem;

report::Finding finding(std::string code, std::string desc, std::string date, std::string path = "a.txt") {
  report::Finding f;
  f.code = std::move(code);
  f.system = f.code.empty() ? "named without a code" : "ICD-9-CM";
  f.description = std::move(desc);
  f.date = std::move(date);
  f.date_key = scan::date_key(text::decode_lenient_keep_bom(f.date));
  f.path = std::move(path);
  f.where = "line 1";
  return f;
}

// The CSV's line for one finding, without its line end.
std::string csv_line(const report::Finding& f) {
  const std::string csv = findings_csv(std::vector<report::Finding>{f});
  const std::size_t start = csv.find("\r\n") + 2;
  return csv.substr(start, csv.size() - start - 2);
}

TEST(FindingsCsv, HeaderNamesEveryColumn) {
  EXPECT_EQ(findings_csv(std::vector<report::Finding>{}),
            "Code,System,Description,Date,Date as written,Document date,File,Where,OCR,Confidence,Review,Potential VA "
            "DC,Exam form (reference only),PACT Act presumptive (reference only)\r\n");
}

TEST(FindingsCsv, CodesAndDatesStayAsWritten) {
  struct Case {
    std::string code, date, want;
  } cases[] = {
      {"E11.9", "", "E11.9,ICD-9-CM,d,,,,a.txt,line 1,,,,,,"},
      {"V45.1", "", "V45.1,ICD-9-CM,d,,,,a.txt,line 1,,,,,,"},
      // A spreadsheet would read these as numbers: 533.9, 3.83E+07.
      {"533.90", "", "\"=\"\"533.90\"\"\",ICD-9-CM,d,,,,a.txt,line 1,,,,,,"},
      {"38341003", "", "\"=\"\"38341003\"\"\",ICD-9-CM,d,,,,a.txt,line 1,,,,,,"},
      {"E11.9", "01/02/2024", "E11.9,ICD-9-CM,d,2024-01-02,\"=\"\"01/02/2024\"\"\",,a.txt,line 1,,,,,,"},
      {"E11.9", "June 4, 2023", "E11.9,ICD-9-CM,d,2023-06-04,\"=\"\"June 4, 2023\"\"\",,a.txt,line 1,,,,,,"},
      // Not a real day: no ISO date, the text kept.
      {"E11.9", "02/30/2023", "E11.9,ICD-9-CM,d,,\"=\"\"02/30/2023\"\"\",,a.txt,line 1,,,,,,"},
      {"E11.9", "13/45/2020", "E11.9,ICD-9-CM,d,,\"=\"\"13/45/2020\"\"\",,a.txt,line 1,,,,,,"},
  };
  for (const auto& c : cases) EXPECT_EQ(csv_line(finding(c.code, "d", c.date)), c.want) << c.code << " " << c.date;
}

// The research cross-reference's answer stands in the last three columns.
TEST(FindingsCsv, PotentialDcWithExamFormAndPactFlag) {
  report::Finding f = finding("E11.9", "d", "");
  f.potential_dc = "7913 diabetes mellitus";
  f.exam = "DBQ ENDO Diabetes mellitus";
  f.pact = "no";
  EXPECT_EQ(csv_line(f), "E11.9,ICD-9-CM,d,,,,a.txt,line 1,,,,7913 diabetes mellitus,DBQ ENDO Diabetes mellitus,no");
}

// Text from a record never runs as a formula, never moves the cursor or
// reorders the line, and a name that is not UTF-8 leaves the file UTF-8.
TEST(FindingsCsv, RecordTextIsSafeToOpen) {
  struct Case {
    std::string desc, path, want;
  } cases[] = {
      {"=HYPERLINK(\"http://x\",\"y\")", "a.txt", ",named without a code,\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
      {"+cmd|' /C calc'!A0", "a.txt", ",named without a code,'+cmd|' /C calc'!A0"},
      {"-2+3", "a.txt", ",named without a code,'-2+3"},
      {"@SUM(A1)", "a.txt", ",named without a code,'@SUM(A1)"},
      {"\t=1+1", "a.txt", ",named without a code,'\\t=1+1"},
      {"\r=1+1", "a.txt", ",named without a code,'\\r=1+1"},
      {"Gout", "=evil.txt", ",named without a code,Gout,,,,'=evil.txt"},
      {"Gout \x1b[31mred", "a.txt", ",named without a code,Gout \\x1b[31mred"},
      {"Gout", "x\xE2\x80\xAEtxt.exe", ",named without a code,Gout,,,,x\\u202etxt.exe"},
      {"Gout", "new\nline\xff.txt", ",named without a code,Gout,,,,new\\nline\\xff.txt"},
      {"Back pain - chronic", "a.txt", ",named without a code,Back pain - chronic"},
  };
  for (const auto& c : cases) {
    const std::string line = csv_line(finding("", c.desc, "", c.path));
    EXPECT_EQ(line.rfind(c.want, 0), 0u) << line;
    EXPECT_EQ(line.find_first_of("\n\r\t\x1b"), std::string::npos) << line;
  }
}

// The parts of a workbook, read back from its zip.
std::string part(const std::string& xlsx, const char* name) {
  int err = 0;
  zip_t* z = zip_open(xlsx.c_str(), ZIP_RDONLY, &err);
  if (!z) return {};
  std::string out;
  if (zip_file_t* f = zip_fopen(z, name, 0)) {
    char buf[4096];
    zip_int64_t n;
    while ((n = zip_fread(f, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    zip_fclose(f);
  }
  zip_close(z);
  return out;
}

TEST(FindingsXlsx, CodesAsTextDatesAsDatesHeaderFrozenAndFiltered) {
  testing::TempDir dir;
  const std::string path = dir / "out_findings.xlsx";
  write_findings_xlsx(path, {finding("533.90", "Ulcer", "01/02/2024"), finding("", "=1+1", "")});
  const std::string sheet = part(path, "xl/worksheets/sheet1.xml");
  const std::string strings = part(path, "xl/sharedStrings.xml");
  ASSERT_FALSE(sheet.empty());
  // Text cells only for the code and the formula-like name: never a number, never a formula.
  EXPECT_NE(strings.find("<t>533.90</t>"), std::string::npos) << strings;
  EXPECT_NE(strings.find("<t>=1+1</t>"), std::string::npos) << strings;
  EXPECT_EQ(sheet.find("<f>"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("<c r=\"D2\" s=\"3\"><v>45293</v></c>"), std::string::npos) << sheet;  // 2024-01-02
  EXPECT_NE(sheet.find("ySplit=\"1\""), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("<autoFilter ref=\"A1:N3\"/>"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("<col min=\"3\" max=\"3\" width=\"60.7109375\""), std::string::npos) << sheet;
  if (testing::kPosix) {
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::group_read, fs::perms::none);
  }
}

TEST(FindingsXlsx, AWorkbookThatCannotBeWrittenSaysWhyAndKeepsTheEarlierOne) {
  testing::TempDir dir;
  const std::string path = dir / "out_findings.xlsx";
  write_findings_xlsx(path, {finding("E11.9", "Diabetes", "")});
  const std::string before = testing::slurp(path);
  try {
    write_findings_xlsx((dir / "missing") + "/x.xlsx", std::vector<report::Finding>{});
    ADD_FAILURE() << "no error";
  } catch (const core::IoError& e) {
    EXPECT_EQ(e.reason(), "No such file or directory");
  }
  fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
  if (!testing::running_as_root() && testing::kPosix) {
    EXPECT_THROW(write_findings_xlsx(path, std::vector<report::Finding>{}), core::IoError);
  }
  fs::permissions(dir.path(), fs::perms::owner_all);
  EXPECT_EQ(testing::slurp(path), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace icd::exporter
