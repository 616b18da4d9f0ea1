/*
 * Checks the wrapped terms text against a stored copy, the wrapping rules on small strings, and
 * the acceptance record from its text to the files on disk. The record test sets the Windows name
 * variables first and unsets them midway, so its order matters.
 */
#include <gtest/gtest.h>

#include "app/acceptance.h"
#include "app/terms.h"
#include "core/system.h"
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
  // Width 4 cuts the ten-letter word into "abcd" and "efgh"; the remaining "ij" plus a space and
  // "k" is exactly 4, so they share a line.
  EXPECT_EQ(wrap_text("abcdefghij k", 4), (std::vector<std::string>{"abcd", "efgh", "ij k"}));
  EXPECT_EQ(wrap_text("  one   two  ", 20), (std::vector<std::string>{"one two"}));
}

TEST(Terms, AcceptanceRecordHasFortyFourLinesAndReadsBack) {
  testing::TempDir dir;
  testing::set_env("USERNAME", "Pat");
  testing::set_env("COMPUTERNAME", "PC-1");
  const std::string text = acceptance_record_text(testing::kVersion, "2026-01-02 03:04:05");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 44);
  EXPECT_EQ(text.rfind("ICD-10 Zadevuvuv Azuvavire - terms accepted\nVersion:   " + testing::kVersion +
                           "\nAccepted:  2026-01-02 03:04:05\n"
                           "User:      Pat\nMachine:   PC-1\n\n",
                       0),
            0u);
  // 79 is the closing rule of 78 dashes plus its newline.
  EXPECT_EQ(text.substr(text.size() - 79), std::string(78, '-') + "\n");
  // Without the Windows names, the login and host names.
  testing::unset_env("USERNAME");
  testing::unset_env("COMPUTERNAME");
  EXPECT_NE(acceptance_record_text(testing::kVersion, "t")
                .find(std::string("User:      ") + core::sys::account_name() +
                      "\nMachine:   " + core::sys::computer_name() + "\n"),
            std::string::npos);
  // Written in every folder that can be written, read back from each.
  testing::write(dir / "a/icd_tool_accepted.txt", "Version: 3.1\n");
  // A regular file where a parent folder is needed makes "file/below" impossible to create,
  // whatever the account's rights. The call must skip it, go on to "b", and replace the 3.1 record
  // in "a".
  testing::write(dir / "file", "x");
  const auto written = record_acceptance(testing::kVersion, {dir / "a", dir / "file/below", dir / "b"});
  EXPECT_EQ(written, (std::vector<std::string>{dir / "a/icd_tool_accepted.txt", dir / "b/icd_tool_accepted.txt"}));
  for (const auto& path : written) EXPECT_EQ(accepted_version(path), testing::kVersion);
}

}  // namespace
}  // namespace icd::app
