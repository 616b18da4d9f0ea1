#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include "app/acceptance.h"
#include "app/terms.h"
#include "support/fixtures.h"
#include "text/utf.h"

namespace icd::app {
namespace {

TEST(Terms, WrappedTextIsTheThirtyFourLineRecordBody) {
  const std::string want = testing::slurp(std::string(ICD_SOURCE_DIR) + "/tests/fixtures/terms_78.txt");
  EXPECT_EQ(disclaimer_text(78), want);
  EXPECT_EQ(std::count(want.begin(), want.end(), '\n'), 34);
}

TEST(Terms, WrapBreaksAfterHyphensAndLongWords) {
  EXPECT_EQ(wrap_text("aaa bbb-ccc", 8), (std::vector<std::string>{"aaa bbb-", "ccc"}));
  EXPECT_EQ(wrap_text("abcdefghij k", 4), (std::vector<std::string>{"abcd", "efgh", "ij k"}));
  EXPECT_EQ(wrap_text("  one   two  ", 20), (std::vector<std::string>{"one two"}));
}

TEST(Terms, AcceptanceRecordHasFortyFourLinesAndReadsBack) {
  testing::TempDir dir;
  setenv("USERNAME", "Pat", 1);
  setenv("COMPUTERNAME", "PC-1", 1);
  const std::string text = acceptance_record_text(testing::kVersion, "2026-01-02 03:04:05");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 44);
  EXPECT_EQ(text.rfind("ICD-10 Zadevuvuv Azuvavire - terms accepted\nVersion:   " + testing::kVersion +
                           "\nAccepted:  2026-01-02 03:04:05\n"
                           "User:      Pat\nMachine:   PC-1\n\n",
                       0),
            0u);
  EXPECT_EQ(text.substr(text.size() - 79), std::string(78, '-') + "\n");
  // Without the Windows names, the login and host names.
  unsetenv("USERNAME");
  unsetenv("COMPUTERNAME");
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  EXPECT_NE(acceptance_record_text(testing::kVersion, "t")
                .find(std::string("User:      ") + getpwuid(geteuid())->pw_name + "\nMachine:   " + host + "\n"),
            std::string::npos);
  // Written in every folder that can be written, read back from each.
  testing::write(dir / "a/icd_tool_accepted.txt", "Version: 3.1\n");
  testing::write(dir / "file", "x");
  const auto written = record_acceptance(testing::kVersion, {dir / "a", dir / "file/below", dir / "b"});
  EXPECT_EQ(written, (std::vector<std::string>{dir / "a/icd_tool_accepted.txt", dir / "b/icd_tool_accepted.txt"}));
  for (const auto& path : written) EXPECT_EQ(accepted_version(path), testing::kVersion);
}

}  // namespace
}  // namespace icd::app
