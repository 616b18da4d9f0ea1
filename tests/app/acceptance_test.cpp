#include <gtest/gtest.h>

#include <cstdlib>

#include "app/acceptance.h"
#include "app/terms.h"
#include "core/program_dirs.h"
#include "support/fixtures.h"

namespace icd::app {
namespace {

using namespace core;

using testing::TempDir;

using testing::EnvGuard;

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
  const auto in = [](std::string dir) {
    // The system's own separator between the parts it joins.
    return (std::filesystem::path(dir) / "ICD_Tool").string();
  };
  testing::set_env("LOCALAPPDATA", "/la");
  testing::set_env("XDG_DATA_HOME", "/xdg");
  testing::set_env("HOME", "/home/u");
  EXPECT_EQ(user_dir(), in("/la"));
  testing::set_env("LOCALAPPDATA", "");
  EXPECT_EQ(user_dir(), in("/xdg"));
  // A relative folder is no folder (the XDG rule): the OCR cache, text of
  // the records, would land wherever the program was started.
  testing::set_env("XDG_DATA_HOME", "data");
  EXPECT_EQ(user_dir(), (std::filesystem::path("/home/u") / ".local" / "share" / "ICD_Tool").string());
  testing::unset_env("XDG_DATA_HOME");
  EXPECT_EQ(user_dir(), (std::filesystem::path("/home/u") / ".local" / "share" / "ICD_Tool").string());
  testing::set_env("HOME", "home/u");
  EXPECT_EQ(user_dir(), std::nullopt);
  EXPECT_EQ(candidate_dirs().front(), install_dir());
}

TEST(Acceptance, ExistingRecordInUserFolderWins) {
  // Folders of the test's own stand for the program's and the user's, so a
  // record an earlier run left beside the test program changes nothing.
  TempDir program, user;
  const std::vector<std::string> dirs{program.str(), user.str()};
  const std::string rec = user / "icd_tool_accepted.txt";
  testing::write(rec, "Version:   3.2\n");
  EXPECT_EQ(acceptance_path(dirs), rec);
  EXPECT_TRUE(accepted("3.2", dirs));
  testing::write(rec, "Version:   3.1\n");
  EXPECT_FALSE(accepted("3.2", dirs));
  EXPECT_TRUE(accepted("3.1", dirs));
  // A record beside the program is found first; with none anywhere, the
  // program folder is where one would be written.
  testing::write(program / "icd_tool_accepted.txt", "Version:   3.2\n");
  EXPECT_EQ(acceptance_path(dirs), program / "icd_tool_accepted.txt");
  EXPECT_TRUE(accepted("3.2", dirs));
  std::filesystem::remove(program / "icd_tool_accepted.txt");
  std::filesystem::remove(rec);
  EXPECT_EQ(acceptance_path(dirs), program / "icd_tool_accepted.txt");
}

// A program folder is written into only when it is the account's own: never
// an installation, a folder of another account, or one it cannot write.
TEST(Acceptance, OwnFolderIsNeverAnInstallation) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX folders, links and owners; scripts/windows/test checks Program Files";
#else
  TempDir dir;
  testing::write(dir / "file", "x");
  std::filesystem::create_symlink("/usr/bin", dir / "to_usr");
  std::filesystem::create_directories(dir / "ro");
  std::filesystem::permissions(dir / "ro", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  const bool root = testing::running_as_root();
  struct Case {
    std::string dir;
    bool own;
  } cases[] = {
      {dir.str(), true},
      {"/usr/bin", false},
      {"/usr/local/bin", false},
      {"/opt", false},
      {dir / "to_usr", false},  // a link into the installation is the installation
      {dir / "file", false},
      {dir / "absent", false},
      {dir / "ro", root},  // root writes anywhere that is not an
                           // installation
      {"/usrlocal", false},
  };
  for (const auto& c : cases) EXPECT_EQ(own_folder(c.dir), c.own) << c.dir;
  if (root) {
    std::filesystem::create_directories(dir / "theirs");
    ASSERT_EQ(::chown((dir / "theirs").c_str(), 65534, 65534), 0);
    EXPECT_FALSE(own_folder(dir / "theirs"));
  }
#endif
}

// The acceptance record holds who accepted and when: the account's alone.
TEST(Acceptance, RecordIsPrivateToTheAccount) {
  TempDir dir;
  const auto written = record_acceptance("3.2", {dir.str()});
  ASSERT_EQ(written.size(), 1u);
  if (testing::kPosix)
    EXPECT_EQ(std::filesystem::status(written[0]).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(accepted_version(written[0]), "3.2");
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
