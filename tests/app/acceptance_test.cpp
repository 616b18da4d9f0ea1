#include <gtest/gtest.h>

#include <cstdlib>

#include "app/acceptance.h"
#include "core/program_dirs.h"
#include "support/fixtures.h"

namespace icd::app {
namespace {

using namespace core;

using testing::TempDir;

class EnvGuard {
 public:
  explicit EnvGuard(const char* name) : name_(name) {
    if (const char* v = std::getenv(name)) old_ = v;
  }
  ~EnvGuard() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(Acceptance, VersionLineIsReadBack) {
  TempDir dir;
  struct Case {
    std::string body;
    std::optional<std::string> want;
  } cases[] = {
      {"ICD-10 Zadevuvuv Azuvavire - terms accepted\nVersion:   3.2\nAccepted:  x\n", "3.2"},
      {"\xEF\xBB\xBFVERSION: 3.1 \r\n", "3.1"},
      {"Accepted: 2024\nversion:3.2:extra\n", "3.2:extra"},
      {"no version here\n", std::nullopt},
  };
  for (const auto& c : cases) {
    testing::write(dir / "rec.txt", c.body);
    EXPECT_EQ(accepted_version(dir / "rec.txt"), c.want) << c.body;
  }
  EXPECT_EQ(accepted_version(std::nullopt), std::nullopt);
  EXPECT_EQ(accepted_version(dir / "absent.txt"), std::nullopt);
}

TEST(Acceptance, PerUserFolderFallsBackAcrossSystems) {
  EnvGuard a("LOCALAPPDATA"), b("XDG_DATA_HOME"), c("HOME");
  setenv("LOCALAPPDATA", "/la", 1);
  setenv("XDG_DATA_HOME", "/xdg", 1);
  setenv("HOME", "/home/u", 1);
  EXPECT_EQ(user_dir(), "/la/ICD_Tool");
  setenv("LOCALAPPDATA", "", 1);
  EXPECT_EQ(user_dir(), "/xdg/ICD_Tool");
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(user_dir(), "/home/u/.local/share/ICD_Tool");
  EXPECT_EQ(candidate_dirs().front(), install_dir());
}

TEST(Acceptance, ExistingRecordInUserFolderWins) {
  EnvGuard a("LOCALAPPDATA");
  TempDir dir;
  setenv("LOCALAPPDATA", dir.str().c_str(), 1);
  const std::string rec = dir / "ICD_Tool/icd_tool_accepted.txt";
  testing::write(rec, "Version:   3.2\n");
  // The test program's own folder holds no record, so the user folder's is found.
  EXPECT_EQ(acceptance_path(), rec);
  EXPECT_TRUE(terms_accepted());
  testing::write(rec, "Version:   3.1\n");
  EXPECT_FALSE(terms_accepted());
  EXPECT_TRUE(accepted("3.1"));
}

TEST(Acceptance, WritableProbeLeavesNoFile) {
  TempDir dir;
  const std::string sub = dir / "a/b";
  EXPECT_TRUE(writable(sub));
  EXPECT_TRUE(std::filesystem::is_empty(sub));
  testing::write(dir / "file", "x");
  EXPECT_FALSE(writable(dir / "file/below"));
}

}  // namespace
}  // namespace icd::app
