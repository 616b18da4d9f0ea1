// Review marks kept between runs: keyed to the file's content, the place and
// the code or name, so a re-run finds them and a changed file loses only its
// own; a damaged marks file is reported and kept.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/review_marks.h"
#include "readers/reader.h"
#include "support/example_codes.h"
#include "support/fixtures.h"
#include "support/read.h"

namespace icd::app {
namespace {

using testing::TempDir;

// The rows of each file as a run reads them, with each file's content key.
struct Read {
  std::string hash;
  std::vector<core::Row> rows;
};
Read read(const std::string& path) {
  return {content_hash(path), testing::read_with(path, testing::example_codes()).rows};
}

TEST(ReviewMarks, SurviveARerunAndAChangedFileLosesOnlyItsOwn) {
  TempDir dir;
  testing::write(dir / "a.txt", "Seen 01/02/2024: E11.9 diabetes\nI10 hypertension\n");
  testing::write(dir / "b.txt", "Diagnoses:\nChronic low back pain\n");
  const std::string store = (dir.path() / "user" / "review_marks.json").string();
  {
    ReviewMarks marks = ReviewMarks::load(store);
    EXPECT_EQ(marks.problem(), "");
    const Read a = read(dir / "a.txt"), b = read(dir / "b.txt");
    ASSERT_EQ(a.rows.size(), 2u);
    ASSERT_EQ(b.rows.size(), 1u);
    marks.set(mark_key(a.hash, a.rows[0]), {Verdict::kChecked, ""});
    marks.set(mark_key(a.hash, a.rows[1]), {Verdict::kNotDiagnosis, "family history"});
    marks.set(mark_key(b.hash, b.rows[0]), {Verdict::kChecked, "seen on p2"});
    marks.save();
  }
  ASSERT_TRUE(std::filesystem::exists(store));
  if (testing::kPosix) {
    EXPECT_EQ(testing::mode_of(store), 0600);
  }

  // A re-run: new rows, the same marks.
  auto marks_of = [&](const std::string& file) {
    const ReviewMarks marks = ReviewMarks::load(store);
    EXPECT_EQ(marks.problem(), "");
    const Read r = read(dir / file);
    std::vector<std::string> out;
    for (const core::Row& row : r.rows) out.push_back(review_text(marks.find(mark_key(r.hash, row))));
    return out;
  };
  EXPECT_EQ(marks_of("a.txt"), (std::vector<std::string>{"checked", "not a diagnosis: family history"}));
  EXPECT_EQ(marks_of("b.txt"), (std::vector<std::string>{"checked: seen on p2"}));

  // a.txt changes (a line added at the end, its findings where they were):
  // its marks no longer apply; b.txt keeps its own.
  testing::write(dir / "a.txt", "Seen 01/02/2024: E11.9 diabetes\nI10 hypertension\nPlan: diet\n");
  EXPECT_EQ(marks_of("a.txt"), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(marks_of("b.txt"), (std::vector<std::string>{"checked: seen on p2"}));
}

TEST(ReviewMarks, KeyedByPlaceAndCodeOrName) {
  core::Row coded;
  coded.loc = {core::LocKind::kPage, 3};
  coded.code = "E11.9";
  coded.desc = "Type 2 diabetes mellitus without complications";
  coded.sys = core::System::kIcd10;
  core::Row named;
  named.loc = {core::LocKind::kPage, 3};
  named.desc = "Chronic low back pain";
  EXPECT_EQ(mark_key("h", coded).what, "E11.9");
  EXPECT_EQ(mark_key("h", named).what, "Chronic low back pain");
  core::Row elsewhere = coded;
  elsewhere.loc.n = 4;
  EXPECT_NE(mark_key("h", coded), mark_key("h", elsewhere));
  EXPECT_NE(mark_key("h", coded), mark_key("h2", coded));
}

// A marks file that cannot be read is said to be so and kept: the first save
// moves it aside rather than over-writing what the user had.
TEST(ReviewMarks, AnUnreadableFileIsReportedAndKept) {
  TempDir dir;
  const std::string store = dir / "review_marks.json";
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"not JSON", "{\"marks\": [ {\"file_sha256\": \"ab"},
      {"another JSON file", "{\"terms\": true}"},
      {"a mark with an unknown verdict",
       "{\"format\":\"icd-extract review marks\",\"version\":1,\"marks\":[{\"file_sha256\":\"a\",\"kind\":\"page\","
       "\"n\":1,\"what\":\"I10\",\"mark\":\"maybe\"}]}"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(dir.path());
    std::filesystem::create_directories(dir.path());
    testing::write(store, c.text);
    ReviewMarks marks = ReviewMarks::load(store);
    EXPECT_EQ(marks.size(), 0u) << c.name;
    EXPECT_EQ(marks.problem().rfind("Your review marks in " + store + " could not be read (", 0), 0u)
        << c.name << ": " << marks.problem();
    EXPECT_EQ(testing::slurp(store), c.text) << c.name;  // loading touched nothing
    core::Row row;
    row.code = "I10";
    row.sys = core::System::kIcd10;
    marks.set(mark_key("h", row), {Verdict::kChecked, ""});
    marks.save();
    EXPECT_EQ(testing::slurp(store + ".unreadable"), c.text) << c.name;
    const ReviewMarks again = ReviewMarks::load(store);
    EXPECT_EQ(again.problem(), "") << c.name;
    EXPECT_NE(again.find(mark_key("h", row)), nullptr) << c.name;
  }
}

TEST(ReviewMarks, ALongNoteIsRefusedAndChangesNothing) {
  ReviewMarks marks = ReviewMarks::load("/nonexistent/review_marks.json");
  core::Row row;
  row.code = "I10";
  const MarkKey key = mark_key("h", row);
  marks.set(key, {Verdict::kChecked, "short"});
  EXPECT_THROW(marks.set(key, {Verdict::kNotDiagnosis, std::string(NOTE_LIMIT + 1, 'x')}), std::invalid_argument);
  EXPECT_EQ(review_text(marks.find(key)), "checked: short");
  marks.set(key, {Verdict::kNotDiagnosis, std::string(NOTE_LIMIT, 'x')});
  EXPECT_EQ(marks.find(key)->verdict, Verdict::kNotDiagnosis);
}

}  // namespace
}  // namespace icd::app
