/*
 * Exercises an extraction run from the listing of files to the reports left on disk. The first
 * tests call single steps directly: gathering, collapsing, consolidating codes, the DC section and
 * the reading of one file. The Run fixture then drives run_extraction on temporary folders and
 * checks the report text, the record, the summary and the files written. Observers steer these
 * runs: their answers stop or end a run, and their callbacks are also used to change files while
 * they are being read.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "core/errors.h"
#include "report/dc_section.h"
#include "run/collapse.h"
#include "run/extraction.h"
#include "run/gather.h"
#include "support/docx.h"
#include "support/fixtures.h"
#include "support/read.h"

namespace icd::run {
namespace {

using core::Row;
using testing::TempDir;
namespace fs = std::filesystem;

// Puts the reason for an unread item in brackets after its path, so that one comparison of vectors
// checks order, omissions and reasons together.
std::vector<std::string> paths(const std::vector<Gathered>& items) {
  std::vector<std::string> out;
  for (const auto& g : items) out.push_back(g.path + (g.unread ? " (" + *g.unread + ")" : ""));
  return out;
}

// The lock file, notes.doc and image.png are left out without an entry, the extension is matched
// whatever its case (a.TXT), and the rest comes back in path order, subfolders included.
TEST(Gather, WalksSortsAndSkips) {
  TempDir dir;
  for (const char* name :
       {"b.txt", "a.TXT", "sub/c.docx", "sub/deeper/d.html", "~$lock.docx", "notes.doc", "image.png", "z.pdf", "x.xml"})
    testing::write(dir / name, "text");
  testing::write(dir / "old_report.txt", "ICD-10 diagnosis codes extracted\n");
  // The target ends in a slash here, and the paths expected below hold that slash once, not twice.
  const std::string root = dir.str() + "/";
  const auto files = gather(root);
  EXPECT_EQ(paths(files), (std::vector<std::string>{
                              root + "a.TXT", root + "b.txt", root + "old_report.txt (" + EARLIER_OUTPUT_REASON + ")",
                              root + testing::native("sub/c.docx"), root + testing::native("sub/deeper/d.html"),
                              root + "x.xml", root + "z.pdf"}));
  EXPECT_TRUE(gather(dir / "missing").empty());
  // A single file is taken whatever its type, unless it is an own output.
  EXPECT_EQ(paths(gather(dir / "notes.doc")), std::vector<std::string>{dir / "notes.doc"});
  // Inside a folder an earlier output is listed with its reason, as above; named as the target
  // itself it gives an empty list.
  EXPECT_TRUE(gather(dir / "old_report.txt").empty());
}

// Nothing under the target is passed over without a word: a folder that
// cannot be listed is named with the reason.
TEST(Gather, UnlistableFolderIsListedWithTheReason) {
  // Permissions do not bind root, so the folder would be listed and no reason given.
  if (testing::running_as_root()) GTEST_SKIP() << "running as root: every folder can be listed";
  if (!testing::kPosix) GTEST_SKIP() << "no folder permissions to take away on Windows";
  TempDir dir;
  testing::write(dir / "a.txt", "E11.9");
  testing::write(dir / "locked/b.txt", "I10");
  fs::permissions(dir / "locked", fs::perms::none);
  EXPECT_EQ(paths(gather(dir.str())),
            (std::vector<std::string>{dir / "a.txt",
                                      dir / "locked (a folder that could not be listed (Permission denied))"}));
  // Given back before the temporary folder is cleaned up: the content of a folder without
  // permissions cannot be listed or removed.
  fs::permissions(dir / "locked", fs::perms::owner_all);
}

// Seven rows become four, in order of first appearance. E11.9 stands at 0, 2 and 4 and gets repeat
// 3. The rows without a code are matched by description, whatever its case: Asthma and ASTHMA make
// one row with repeat 2 that keeps the first wording. I10 and the rib fracture stay at 1.
TEST(Collapse, KeysAndCounts) {
  auto row = [](std::string code, std::string desc, core::System sys) {
    Row r;
    r.code = std::move(code);
    r.desc = std::move(desc);
    r.sys = sys;
    return r;
  };
  using core::System;
  const std::vector<Row> rows = {row("E11.9", "Diabetes", System::kIcd10),       row("", "Asthma", System::kNamed),
                                 row("E11.9", "Diabetes", System::kIcd10),       row("", "ASTHMA", System::kNamed),
                                 row("E11.9", "Diabetes", System::kIcd10),       row("I10", "HTN", System::kIcd10),
                                 row("", "Fracture of rib (x2)", System::kNamed)};
  const auto out = collapse_duplicates(rows);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].repeat, 3);
  EXPECT_EQ(out[1].desc, "Asthma");
  EXPECT_EQ(out[1].repeat, 2);
  EXPECT_EQ(out[2].repeat, 1);
  EXPECT_EQ(out[3].desc, "Fracture of rib (x2)");  // the record's own wording, never a count
  EXPECT_EQ(out[3].repeat, 1);
  EXPECT_EQ(rows[0].repeat, 1);  // the reader's rows are untouched
}

// L40 goes when L40.0 or L40.50 is there too, but L41.0 is no child of it, so L40 then stays. This
// step is not a removal of duplicates: I10 given twice comes back twice, and the order is kept.
TEST(Consolidate, BareParentsWithAnExtractedChildGo) {
  EXPECT_EQ(consolidate_codes({"L40", "L40.0", "L40.50"}), (std::vector<std::string>{"L40.0", "L40.50"}));
  EXPECT_EQ(consolidate_codes({"L40", "L41.0"}), (std::vector<std::string>{"L40", "L41.0"}));
  EXPECT_EQ(consolidate_codes({"I10", "E11.9", "I10"}), (std::vector<std::string>{"I10", "E11.9", "I10"}));
}

// With no codes at all the section is four lines and does not mention the missing reference. One
// ICD-9 code is enough to bring the notice and the reason instead.
TEST(DcSection, WithoutReferenceData) {
  report::DcSectionInput in;
  EXPECT_EQ(report::dc_section(in),
            (std::vector<std::string>{"", report::DC_HEADING, std::string(78, '-'),
                                      "No ICD-10 codes were found above, so there is nothing to look up."}));
  in.icd9_found = {"250.00"};
  in.dc_reason = " (why)";
  const auto lines = report::dc_section(in);
  // Fixes the length before the lines are taken by index; the reason at 11 is then also known to
  // be the last line.
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[3], "A LOCAL RESEARCH AID ONLY. This is not an official VA crosswalk, not a rating,");
  EXPECT_EQ(lines[7], "");
  EXPECT_EQ(lines[8], "Reference data unavailable, so no potential diagnostic codes could be");
  EXPECT_EQ(lines[11], "Reason: (why)");
}

// A file whose time runs out while it is read ends there with a note, what
// came before kept, and the run goes on; a stop asked while a file is read
// ends it the same way, marked stopped. Each reader polls: the files are
// large enough to be read in more than one piece.
TEST(ProcessFile, EveryReaderEndsAFileWhoseTimeIsUp) {
  // In all four files E11.9 stands at the very start and filler follows, about 15 MB of it in
  // big.txt (300,000 lines of 52 bytes). A reader that looks at the clock between pieces can thus
  // have the code in hand and still have much left to read.
  TempDir dir;
  const core::CodeList codes = core::CodeList::parse(testing::kCodeList);
  std::string lines = "E11.9 diabetes\n";
  for (int i = 0; i < 300'000; ++i) lines += "Follow up visit, nothing new today, plan unchanged.\n";
  testing::write(dir / "big.txt", lines);
  std::string html = "<html><body><p>E11.9 diabetes</p>";
  for (int i = 0; i < 300'000; ++i) html += "<p>Follow up <b>visit</b></p>";
  testing::write(dir / "big.html", html + "</body></html>");
  std::string paras = testing::docx_para("E11.9 diabetes");
  for (int i = 0; i < 100'000; ++i) paras += testing::docx_para("Follow up visit, nothing new today.");
  testing::write_docx(dir / "big.docx", paras);
  std::string xml =
      "<ClinicalDocument xmlns=\"urn:hl7-org:v3\"><section>"
      "<value code=\"E11.9\" codeSystem=\"2.16.840.1.113883.6.90\" displayName=\"DM\"/>";
  for (int i = 0; i < 100'000; ++i) xml += "<entry><observation><code code=\"8302-2\"/></observation></entry>";
  testing::write(dir / "big.xml", xml + "</section></ClinicalDocument>");

  struct Case {
    const char* name;
    bool keeps_first;  // what came before the deadline is listed
  };
  for (const Case c : {Case{"big.txt", true}, Case{"big.html", false}, Case{"big.docx", true}, Case{"big.xml", true}}) {
    SCOPED_TRACE(c.name);
    readers::ReadContext ctx;
    // Already past when the reading starts, so the test need not wait for a real limit to run out.
    ctx.deadline = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    const auto timed_out = process_file(dir / c.name, codes, ctx);
    ASSERT_TRUE(timed_out.has_value());
    // Running out of time is neither an error nor a stop: it shows only as the last note.
    EXPECT_FALSE(timed_out->error) << *timed_out->error;
    EXPECT_FALSE(timed_out->stopped);
    ASSERT_FALSE(timed_out->notes.empty());
    EXPECT_EQ(timed_out->notes.back().kind, core::NoteKind::kTimedOut);
    // The count of this note carries the time limit in seconds, not the time that was really
    // spent.
    EXPECT_EQ(timed_out->notes.back().count, static_cast<std::size_t>(FILE_SECONDS));
    // Compares two truths, so the HTML case also fails if its first row does turn out to be E11.9.
    EXPECT_EQ(!timed_out->rows.empty() && timed_out->rows[0].code == "E11.9", c.keeps_first);

    // A stop asked from the first poll on. No deadline is set in this context, so the note that
    // ends the file can only come from the stop.
    testing::Observer observer;
    observer.stop = [] { return true; };
    readers::ReadContext stopping;
    stopping.observer = &observer;
    const auto stopped = process_file(dir / c.name, codes, stopping);
    ASSERT_TRUE(stopped.has_value());
    EXPECT_TRUE(stopped->stopped);
    ASSERT_FALSE(stopped->notes.empty());
    EXPECT_EQ(stopped->notes.back().kind, core::NoteKind::kStoppedInFile);

    // The control: without a deadline or an observer the same file is read to its end with no
    // note. For big.html this also shows that the code is there to be found, though the timed-out
    // reading did not list it.
    const auto whole = process_file(dir / c.name, codes, readers::ReadContext{});
    ASSERT_TRUE(whole.has_value());
    EXPECT_FALSE(whole->stopped);
    EXPECT_TRUE(whole->notes.empty());
    ASSERT_FALSE(whole->rows.empty());
    EXPECT_EQ(whole->rows[0].code, "E11.9");
  }
}

// The code list, the records and the output each have a folder of their own, so a report written
// by one run is not found among the records by the next. Tests that want the folders to meet pass
// their own paths to run_extraction.
class Run : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::write(base_ / "icd10_data.tsv", testing::kCodeList);
    options_.base_dir = base_.str();
    // The options hold only a pointer, so the observer has to live as long as a reader may still
    // report to it; as a member it outlives the test body.
    options_.observer = &observer_;
  }
  // Keeps the whole result for the checks on record, summary and paths, and returns the report
  // text. Each call replaces the result before it; when run_extraction throws, the old one stays.
  std::string run(const std::string& target) {
    result_ = run_extraction(target, out_ / "r.txt", options_);
    return result_.report;
  }
  // Follows the pointer without a check, so it may be called only after a run that has returned.
  const core::RunRecord& record() const { return *result_.record; }

  TempDir base_, records_, out_;
  RunOptions options_;
  testing::Observer observer_;
  // A reference, not a copy: it shows the lines that the observer holds at the moment a test
  // looks.
  const std::vector<std::string>& progress_ = observer_.lines;
  RunResult result_;
};

TEST_F(Run, MissingCodeListComesFirst) {
  // The output folder holds no code list, and the target does not exist either. The error type
  // tells which of the two was looked at first.
  options_.base_dir = out_.str();
  EXPECT_THROW(run(records_ / "does-not-exist"), core::MissingCodeListError);
}

TEST_F(Run, CodeListThatIsNotUtf8) {
  // The byte E8 opens a three-byte sequence in UTF-8, but a plain t follows it, so the line cannot
  // be decoded.
  testing::write(base_ / "icd10_data.tsv", "E119\tDiab\xE8te\n");
  try {
    run(records_.str());
    FAIL();
  } catch (const core::BadInputError& e) {
    EXPECT_NE(std::string(e.what()).find("not UTF-8"), std::string::npos);
  }
}

// A folder that holds nothing but an earlier report has no records, and the message says why the
// file seen there does not count. A target that does not exist gets a different message, with its
// path.
TEST_F(Run, NothingToScan) {
  testing::write(records_ / "copy_of_report.txt", "ICD-10 diagnosis codes extracted\n");
  try {
    run(records_.str());
    FAIL();
  } catch (const core::BadInputError& e) {
    EXPECT_EQ(std::string(e.what()),
              "No supported files (.pdf .docx .txt .htm .html .xml) to scan. (Reports written by "
              "this tool are skipped.)");
  }
  try {
    run(records_ / "missing");
    FAIL();
  } catch (const core::BadInputError& e) {
    EXPECT_EQ(std::string(e.what()), records_ / "missing" + ": no such file or folder");
  }
}

TEST_F(Run, DamagedFileIsOneLineAndTheRunGoesOn) {
  testing::write(records_ / "a.docx", "not a zip");
  testing::write(records_ / "b.txt", "E11.9 on 01/02/2023\n");
  const std::string report = run(records_.str());
  EXPECT_NE(report.find(records_ / "a.docx" + "\n   could not read: not a Word .docx package"), std::string::npos);
  EXPECT_NE(report.find("line 1     E11.9        01/02/2023   Type 2 diabetes"), std::string::npos);
  // The damaged file keeps its place in the record, with an error and no rows, and the summary
  // counts it among the 2 files.
  ASSERT_EQ(record().files.size(), 2u);
  EXPECT_TRUE(record().files[0].error.has_value());
  EXPECT_TRUE(record().files[0].rows.empty());
  EXPECT_EQ(record().files[1].rows.size(), 1u);
  EXPECT_EQ(result_.summary.rows, 1u);
  EXPECT_EQ(result_.summary.files, 2u);
  // The file on disk has one newline more than the report text held in memory.
  EXPECT_EQ(testing::slurp_text(out_ / "r.txt"), report + "\n");
  // Files are read side by side, so their start lines may come in either order.
  EXPECT_NE(std::find(progress_.begin(), progress_.end(), "Reading a.docx ..."), progress_.end());
  EXPECT_EQ(progress_.back(), "Done - 1 clinical record entry line(s). Report saved.");
}

// The file is counted in the report and named with the reason, but the record has no entry for it,
// since nothing was read. The E11.9 inside must not reach the code lists.
TEST_F(Run, UnsupportedSingleFileIsNamedNotSilentlyEmpty) {
  testing::write(records_ / "notes.doc", "E11.9");
  const std::string report = run(records_ / "notes.doc");
  EXPECT_NE(report.find("\n\n" + records_ / "notes.doc" +
                        "\n   not read: unsupported file type (.doc) - supported: .pdf .docx .txt .htm .html .xml\n"),
            std::string::npos);
  EXPECT_NE(report.find("0 clinical record entry line(s) across 1 file(s)."), std::string::npos);
  EXPECT_NE(report.find("nothing to look up"), std::string::npos);
  EXPECT_TRUE(record().files.empty());
}

// The answer is yes from the first question on, so no file is opened. The report still counts both
// files found, which is why it has to say that it is partial.
TEST_F(Run, StopBeforeTheFirstFile) {
  testing::write(records_ / "a.txt", "E11.9");
  testing::write(records_ / "b.txt", "I10 hypertension");
  observer_.stop = [] { return true; };
  const std::string report = run(records_.str());
  EXPECT_NE(report.find("0 clinical record entry line(s) across 2 file(s).\n"
                        "STOPPED EARLY - partial results, NOT a complete scan of the target."),
            std::string::npos);
  EXPECT_TRUE(record().stopped);
  EXPECT_TRUE(result_.summary.stopped);
  EXPECT_TRUE(record().files.empty());
}

// Asks to end now as soon as a file is started, and tells when the readers
// left in their files are done.
class EndNowObserver : public core::RunObserver {
 public:
  void progress(const std::string&) override {}
  // Reports come from the reader while the test thread waits or asks, so both fields change under
  // the lock. An update that names a file is the sign that reading has begun.
  void update(const core::RunProgress& p) override {
    std::lock_guard<std::mutex> lock(m_);
    if (!p.file.empty()) started_ = true;
    done_ = p.files_done;
    cv_.notify_all();
  }
  // Says no until a file has been started, so the run is ended with that file in hand and not
  // before it.
  bool end_now_requested() override {
    std::lock_guard<std::mutex> lock(m_);
    return started_;
  }
  bool wait_until_done(std::size_t files) {
    std::unique_lock<std::mutex> lock(m_);
    // The condition is tested before the first wait, so a count that has already come in is not
    // missed. The limit of one minute makes a reader that never finishes a failed test, not a
    // hanging one.
    return cv_.wait_for(lock, std::chrono::minutes(1), [&] { return done_ >= files; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool started_ = false;
  std::size_t done_ = 0;
};

// Ending now writes what is done without waiting for the file in hand; its
// reader goes on after the run has returned, with all it reads by (the code
// list, the progress) still there.
TEST_F(Run, EndingNowLeavesTheFileInHandToItsReader) {
  std::string big;
  // Two codes on each of 300,000 lines keep the reader busy long enough for the end to be asked
  // while it is still in the file.
  for (int i = 0; i < 300'000; ++i) big += "Seen 01/02/2024: E11.9 diabetes, I10 hypertension, follow up\n";
  testing::write(records_ / "a.txt", big);
  EndNowObserver observer;
  options_.observer = &observer;
  options_.jobs = 1;
  run(records_.str());
  EXPECT_TRUE(record().stopped);
  // The file in hand gives no partial entry: it is named as not reached, even though its reading
  // had begun.
  EXPECT_TRUE(record().files.empty());
  EXPECT_EQ(record().not_reached, std::vector<std::string>{records_ / "a.txt"});
  // The reader still reports to this local observer after run() has returned, so the test waits
  // for its count before the observer goes out of scope.
  EXPECT_TRUE(observer.wait_until_done(1));
}

// A record replaced by a named pipe after the folder was listed is named and
// never waited on; a record that changes while it is read says so.
TEST_F(Run, RecordsThatChangeUnderTheRun) {
#ifdef _WIN32
  GTEST_SKIP() << "named pipes are POSIX files";
#else
  std::string big;
  for (int i = 0; i < 100'000; ++i) big += "Seen 01/02/2024: E11.9 diabetes\n";
  testing::write(records_ / "a.txt", big);
  testing::write(records_ / "b.txt", "I10 hypertension");
  // One file at a time: a.txt is taken first, so b.txt can be swapped after the listing but before
  // its turn comes.
  options_.jobs = 1;
  // The stop is asked before each file and while a file is read: the first
  // time, b.txt becomes a pipe; later, a.txt (then being read) grows.
  std::atomic<int> calls{0};
  // Call 1 swaps b.txt for the pipe. Calls 2 to 39 each add 17 bytes to a.txt, at most 646 in all.
  // The upper bound keeps the file from growing for as long as it is read, which could put off its
  // end.
  observer_.stop = [&] {
    const int n = ++calls;
    if (n == 1) {
      fs::remove(records_ / "b.txt");
      EXPECT_EQ(::mkfifo((records_ / "b.txt").c_str(), 0600), 0);
    } else if (n < 40) {
      std::ofstream(records_ / "a.txt", std::ios::app) << "I10 hypertension\n";
    }
    // Never asks for a stop, so both files get their turn and the report shows both changes.
    return false;
  };
  const std::string report = run(records_.str());
  // Opening a pipe to read blocks until something writes to it, and here nothing does, so its type
  // must be found out first.
  EXPECT_NE(report.find("b.txt\n   not read: a named pipe, not a file\n"), std::string::npos) << report;
  // The search text ends before the sizes, since they depend on how often the stop was asked.
  EXPECT_NE(report.find("   NOTE: the file changed while it was read (it grew from "), std::string::npos) << report;
  EXPECT_NE(report.find("); what was read is listed, and it may not be all the file holds now.\n"), std::string::npos);
#endif
}

TEST_F(Run, UnwritableReportFailsTheRun) {
  testing::write(records_ / "a.txt", "E11.9");
  // The folder for the report does not exist. The failure reaches the caller as an exception; a
  // report that was not saved must not pass for a finished run.
  EXPECT_THROW(run_extraction(records_.str(), out_ / "no/such/dir/r.txt", options_), core::IoError);
}

// What -o may not name: the run refuses before reading, with a reason, and
// leaves the thing it names as it was.
TEST_F(Run, ReportPathsThatAreRefused) {
#ifdef _WIN32
  GTEST_SKIP() << "named pipes and links are POSIX files";
#else
  testing::write(records_ / "a.txt", "E11.9");
  testing::write(out_ / "other.txt", "E11.9");
  fs::create_directories(out_ / "folder");
  ASSERT_EQ(::mkfifo((out_ / "pipe").c_str(), 0600), 0);
  fs::create_symlink(out_ / "other.txt", out_ / "link.txt");
  struct Case {
    std::string output, says;
  } cases[] = {
      {records_ / "a.txt", "it is one of the records this run reads"},
      {out_ / "folder", "it is a folder, not a file"},
      {out_ / "pipe", "it is a named pipe, not a file"},
      {out_ / "link.txt", "it is a link, not a file"},
  };
  // Each refusal must give its own reason and also name the option, so that the user knows which
  // argument to change.
  for (const auto& c : cases) {
    try {
      run_extraction(records_.str(), c.output, options_);
      ADD_FAILURE() << c.output;
    } catch (const core::BadInputError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("(-o)"), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(testing::slurp(records_ / "a.txt"), "E11.9");
  // Only the type is checked, because reading the pipe would block. For the link, both the link
  // and the text of its target must be unchanged.
  EXPECT_TRUE(fs::is_fifo(out_ / "pipe"));
  EXPECT_TRUE(fs::is_symlink(out_ / "link.txt"));
  EXPECT_EQ(testing::slurp(out_ / "other.txt"), "E11.9");
#endif
}

#ifndef _WIN32
// A pid no process has: a child's, once it has ended.
pid_t ended_pid() {
  const pid_t pid = ::fork();
  // The child leaves by _exit, which skips the exit handlers and buffers copied from the test
  // program. The parent then waits for it: until that is done the ended child still holds its pid
  // and would count as present.
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

fs::perms mode_of(const std::string& path) { return fs::status(path).permissions() & fs::perms::mask; }

TEST_F(Run, ReportsPrivateWhenNewTheirModeKeptAndKilledRunsCopiesRemoved) {
  testing::write(records_ / "a.txt", "E11.9");
  // Each pair is a suffix and a text. The suffix goes on the report's name without its extension,
  // so r.txt brings r_side.txt with it.
  options_.beside = [](const core::RunRecord&) {
    return std::vector<std::pair<std::string, std::string>>{{"_side.txt", "side"}};
  };
  const std::string dead = std::to_string(ended_pid()), alive = std::to_string(::getpid());
  // The names are built as dot, target name, pid, six characters. The first two belong to
  // documents of this run and to a dead pid, so they go. The third has the pid of the test itself,
  // which is alive; the fourth belongs to notes.txt, which this run does not write. Both must
  // stay.
  for (const std::string& name : {".r.txt." + dead + ".a1b2c3", ".r_side.txt." + dead + ".zzzzzz",
                                  ".r.txt." + alive + ".a1b2c3", ".notes.txt." + dead + ".a1b2c3"})
    testing::write(out_ / name, "a copy");
  run(records_.str());
  EXPECT_EQ(mode_of(out_ / "r.txt"), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(mode_of(out_ / "r_side.txt"), fs::perms::owner_read | fs::perms::owner_write);
  // Only the copies of the report's run that was killed go.
  EXPECT_FALSE(fs::exists(out_ / (".r.txt." + dead + ".a1b2c3")));
  EXPECT_FALSE(fs::exists(out_ / (".r_side.txt." + dead + ".zzzzzz")));
  EXPECT_TRUE(fs::exists(out_ / (".r.txt." + alive + ".a1b2c3")));
  EXPECT_TRUE(fs::exists(out_ / (".notes.txt." + dead + ".a1b2c3")));
  // Mode 0640 differs from the 0600 of a new report, so the next check tells a kept mode from one
  // set afresh.
  fs::permissions(out_ / "r.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  run(records_.str());
  EXPECT_EQ(mode_of(out_ / "r.txt"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}
#endif

TEST_F(Run, StoppedRunWritesBesideACompleteEarlierReport) {
  testing::write(records_ / "a.txt", "E11.9");
  // The side document says which kind of run wrote it, so the checks below can tell a kept file
  // from a replaced one.
  options_.beside = [](const core::RunRecord& r) {
    return std::vector<std::pair<std::string, std::string>>{{"_side.txt", r.stopped ? "partial" : "complete"}};
  };
  const std::string complete = run(records_.str()) + "\n";
  observer_.stop = [] { return true; };
  // The second round finds r_partial.txt already there: it is replaced, while r.txt is still kept.
  for (int again = 0; again < 2; ++again) {
    run(records_.str());
    EXPECT_EQ(testing::slurp_text(out_ / "r.txt"), complete);
    EXPECT_EQ(testing::slurp(out_ / "r_side.txt"), "complete");
    EXPECT_EQ(result_.report_path, out_ / "r_partial.txt");
    EXPECT_EQ(result_.kept_report, out_ / "r.txt");
    EXPECT_EQ(testing::slurp_text(out_ / "r_partial.txt"), result_.report + "\n");
    EXPECT_EQ(testing::slurp(out_ / "r_partial_side.txt"), "partial");
    EXPECT_NE(std::find_if(progress_.begin(), progress_.end(),
                           [&](const std::string& l) {
                             return l == "The earlier complete report " + out_ / "r.txt" +
                                             " was kept; this stopped run's report was written beside it: " +
                                             out_ / "r_partial.txt";
                           }),
              progress_.end());
  }
  // A stopped run's report is no complete one: the next stopped run replaces it.
  fs::rename(out_ / "r_partial.txt", out_ / "r.txt");
  run(records_.str());
  EXPECT_EQ(result_.report_path, out_ / "r.txt");
  EXPECT_FALSE(result_.kept_report);
}

// The report and the documents beside it are replaced together: one that
// cannot be written leaves every earlier file as it was, and no copy behind.
TEST_F(Run, ReportAndDocumentsBesideItReplacedTogether) {
  testing::write(records_ / "a.txt", "E11.9");
  testing::write(out_ / "r.txt", "earlier");
  options_.beside = [](const core::RunRecord&) {
    // The first document can be written, but the second would land in a folder that does not
    // exist. The failure thus comes when part of the work is already done.
    return std::vector<std::pair<std::string, std::string>>{{"_side.txt", "side"}, {"/no/such/dir.txt", "x"}};
  };
  EXPECT_THROW(run(records_.str()), core::IoError);
  EXPECT_EQ(testing::slurp(out_ / "r.txt"), "earlier");
  std::vector<std::string> left;
  // The listing includes names that start with a dot, so a leftover working copy would show up
  // here as well.
  for (const auto& e : fs::directory_iterator(out_.path())) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"r.txt"});
}

TEST_F(Run, EarlierOutputsListedUnreadButNotThisRunsOwnReport) {
  testing::write(records_ / "a.txt", "E11.9");
  testing::write(records_ / "copy.txt", "ICD-10 diagnosis codes extracted\nI10\n");
  // The report goes into the records folder itself. In the second round r.txt is there from the
  // first, and as the output of this run it must be left out, while copy.txt is listed as unread.
  // The 2 files counted are therefore a.txt and copy.txt.
  for (int again = 0; again < 2; ++again) result_ = run_extraction(records_.str(), records_ / "r.txt", options_);
  EXPECT_NE(result_.report.find(records_ / "copy.txt" +
                                "\n   not read: written by this tool (a report, handoff or export), not a record\n"),
            std::string::npos)
      << result_.report;
  EXPECT_EQ(result_.report.find(records_ / "r.txt"), std::string::npos);
  EXPECT_NE(result_.report.find("1 clinical record entry line(s) across 2 file(s)."), std::string::npos);
}

TEST_F(Run, CollapseAndCodeLists) {
  testing::write(records_ / "a.txt", "E11.9\nE11.9\nL40 psoriasis\nE11.9\n");
  testing::write(records_ / "b.txt", "E11.9\nL40.0\n");
  options_.unique = true;
  const std::string report = run(records_.str());
  EXPECT_NE(report.find("E11.9        -            Type 2 diabetes mellitus without complications  (x3)"),
            std::string::npos);
  EXPECT_NE(report.find("4 clinical record entry line(s) across 2 file(s)."), std::string::npos);
  EXPECT_NE(report.find("ICD-10 CODES  (paste into https://kestrovan.com/dc/icd-codes)\n" + std::string(78, '-') +
                        "\nE11.9\nL40.0"),
            std::string::npos);
  // The list to paste drops L40 because its child L40.0 was found, even though in the other file.
  // The tallies keep all three codes.
  EXPECT_EQ(result_.summary.codes, (std::vector<std::string>{"E11.9", "L40.0"}));
  EXPECT_EQ(record().tallies.icd10, (std::vector<std::string>{"E11.9", "L40", "L40.0"}));
  EXPECT_TRUE(record().unique);
}

}  // namespace
}  // namespace icd::run
