// Runs the built icd_extract from a temporary install folder (program copy,
// code list, acceptance record) and compares what a user sees.
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>

#include <regex>

#include <sys/stat.h>

#include "support/docx.h"
#include "support/fixtures.h"
#include "support/pdf_builder.h"

namespace icd {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// Gives a test its own installed program, working folder and scratch folder. GoogleTest builds a
// new fixture object for each test, so a test may delete the code list, change the acceptance
// record or alter folder permissions without disturbing the next one.
class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::install_program(install_.path(), testing::kCodeList, ICD_EXTRACT_BIN);
#ifdef ICD_EXTRACT_GUI_BIN
    fs::copy_file(ICD_EXTRACT_GUI_BIN, install_ / "icd_extract_gui");
#endif
  }
  // Runs the program from work_, so relative targets appear in reports as "recs/...". HOME is
  // work_ and XDG_DATA_HOME is empty, which puts the per-user folder at
  // work_/.local/share/ICD_Tool, where several tests look for it. The display variables are
  // removed so that no window can open. args goes to the shell unquoted and is split into words
  // there; a name with spaces needs its own quotes.
  testing::Result cli(const std::string& args) {
    return testing::run_command("cd " + testing::quote(work_.str()) +
                                    " && env -u LOCALAPPDATA -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME=" +
                                    testing::quote(work_.str()) +
                                    " XDG_DATA_HOME= " + testing::quote(install_ / "icd_extract") + " " + args,
                                scratch_.path());
  }
  // Runs the program in the background and sends it `signals` once it says
  // it is reading (a fixed wait raced a slow start: a shell's background job
  // ignores Ctrl+C until the program sets its own handler).
  testing::Result interrupted(const std::string& args, const std::string& signals) {
    // The program's standard error goes to a file so that the shell can watch it while the program
    // runs; it is copied to the shell's standard error at the end, where the caller finds it in
    // the result.
    const std::string err = testing::quote(scratch_ / "run_err.txt");
    // The loop polls every 0.01 s for "Reading" and gives up after 3000 tries, roughly 30 seconds,
    // then sends the signals anyway. The signals text is shell code and refers to the program as
    // $pid. The status of wait is saved before cat runs, because cat would replace $?, and is
    // handed back by exit. The environment is passed on as inherited, unlike in cli().
    return testing::run_command("cd " + testing::quote(work_.str()) + " && (" +
                                    testing::quote(install_ / "icd_extract") + " " + args + " 2>" + err +
                                    " & pid=$!; n=0; until grep -q Reading " + err +
                                    " || [ $n -ge 3000 ]; do sleep 0.01; n=$((n+1)); done; " + signals +
                                    "; wait $pid; status=$?; cat " + err + " >&2; exit $status)",
                                scratch_.path());
  }
  // Replaces the run's time so that whole reports can be compared as text. The pattern covers one
  // complete line of digits, dashes and colons; a time in another form stays unmasked and makes
  // the comparison fail.
  static std::string mask_when(std::string report) {
    return std::regex_replace(report, std::regex("\nWhen:    [0-9-]+ [0-9:]+\n"), "\nWhen:    <when>\n");
  }

  // scratch_ is separate from work_ so that captured output and input files do not turn up among
  // the records or reports a test looks at.
  TempDir install_, work_, scratch_;
};

// Pins the complete report, byte for byte, for a folder that mixes readable, empty and damaged
// files, then runs again with the tool's own output lying among the records.
TEST_F(Cli, WholeReportOverAFolder) {
  const std::string recs = work_ / "recs";
  testing::write(recs + "/visit.txt",
                 "Clinic note\nDOB: 03/19/1969\nSeen 03/02/2024: E11.9 diabetes, I10 hypertension\n"
                 "Account Z79.4-7734521\n");
  // The month is spelled out here, and the expected date column shows "-" for this entry.
  testing::write(recs + "/sub/sleep.html", "<p>Study June 4, 2023: <b>G47.33</b> apnea</p>");
  // Both L40 and L40.0 are listed as entries, but the code list that closes the report holds L40.0
  // alone. That is why six entry lines lead to five codes.
  testing::write_docx(recs + "/note.docx", testing::docx_para("Exam 11/08/2023 M54.16 radiculopathy") +
                                               testing::docx_para("L40 psoriasis, L40.0 plaques"));
  testing::write(recs + "/empty.txt", "");
  // A PDF header with no objects after it cannot be opened. The file still counts among the five,
  // gets its reason in the report, and does not change the exit status because other files were
  // read.
  testing::write(recs + "/scan.pdf", "%PDF-1.4");
  // One file at a time, so that the progress lines come in a known order.
  const auto r = cli("recs --unique --jobs 1");
  ASSERT_EQ(r.status, 0) << r.err;
  // Spacing and line breaks in this literal are part of the test. It ends without a newline, so
  // the comparisons below add the one the program writes. The cross-reference section is expected
  // in its fallback form, with the reason for the absent data, while the entries above it are
  // complete.
  const std::string want = R"(ICD-10 diagnosis codes extracted
Scanned: recs
When:    <when>
Date column is APPROXIMATE (nearest date to the code).
CODE "-" means a diagnosis was named in the record with no code at all.
A code tagged [ICD-9-CM] or [SNOMED CT] is coded under that system, NOT ICD-10.
==============================================================================

recs/empty.txt
   (no ICD-10 codes or named diagnoses found)

recs/note.docx

   clinical entries found
      WHERE      CODE         DATE         DESCRIPTION
      ----------------------------------------------------------------------
      para 1     M54.16       11/08/2023   Radiculopathy, lumbar region
      para 2     L40          -            Psoriasis
      para 2     L40.0        -            Psoriasis vulgaris

recs/scan.pdf
   could not read: cannot open the PDF: no objects found

recs/sub/sleep.html

   clinical entries found
      WHERE      CODE         DATE         DESCRIPTION
      ----------------------------------------------------------------------
      line 2     G47.33       -            Obstructive sleep apnea (adult) (pediatric)

recs/visit.txt

   clinical entries found
      WHERE      CODE         DATE         DESCRIPTION
      ----------------------------------------------------------------------
      line 3     E11.9        03/02/2024   Type 2 diabetes mellitus without complications
      line 3     I10          03/02/2024   Essential (primary) hypertension

==============================================================================
6 clinical record entry line(s) across 5 file(s).

Potential VA Diagnostic Code - research cross-reference
------------------------------------------------------------------------------
A LOCAL RESEARCH AID ONLY. This is not an official VA crosswalk, not a rating,
not an entitlement decision, and not advice about what to claim. It reports
which VA diagnostic code a diagnosis is commonly rated under, nothing more.
Confirm anything you rely on against the source document and 38 CFR Part 4.

Reference data unavailable, so no potential diagnostic codes could be
looked up. EVERY DIAGNOSIS ABOVE IS UNAFFECTED: this section is the only
thing missing.
Reason: (dc_reference.json is missing, damaged, or not vouched for by dc_reference.manifest.json)

ICD-10 CODES  (paste into https://kestrovan.com/dc/icd-codes)
------------------------------------------------------------------------------
E11.9
G47.33
I10
L40.0
M54.16)";
  // Standard output receives the report alone; what the program says of it
  // goes to standard error.
  EXPECT_EQ(mask_when(r.out), want + "\n");
  // The saved report must equal the one on standard output, apart from the masked time.
  EXPECT_EQ(mask_when(testing::slurp(work_ / "icd10_report.txt")), want + "\n");
  // Files are read side by side, so their start lines come in no set order.
  std::vector<std::string> said;
  // Cuts standard error at its newlines. Text after the last newline would not be collected, so a
  // message counts here once its line is finished.
  for (std::size_t at = 0, nl; (nl = r.err.find('\n', at)) != std::string::npos; at = nl + 1)
    said.push_back(r.err.substr(at, nl - at));
  // Of the eight expected lines the first five are sorted and the last three stay as they came, so
  // the order of the closing messages is tested too. The range needs at least three lines to be
  // valid.
  std::sort(said.begin(), said.end() - 3);
  EXPECT_EQ(said,
            (std::vector<std::string>{
                "Reading empty.txt ...", "Reading note.docx ...", "Reading scan.pdf ...", "Reading sleep.html ...",
                "Reading visit.txt ...", "Done - 6 clinical record entry line(s). Report saved.",
                "Written to icd10_report.txt", "1 of 5 files could not be read; see the report"}));

  // A second run does not read the first run's report back, nor a renamed
  // copy, which it lists as not read.
  fs::copy_file(work_ / "icd10_report.txt", recs + "/saved copy.txt");
  // This copy has the very name that the next run writes to. It must be left out of the scan
  // without a mention, unlike "saved copy.txt", which is listed with a reason.
  fs::copy_file(work_ / "icd10_report.txt", recs + "/icd10_report.txt");
  const auto again = cli("recs --unique -o recs/icd10_report.txt");
  ASSERT_EQ(again.status, 0);
  // The renamed copy raises the file count from 5 to 6 but adds no entries, although the report
  // inside it is full of codes.
  EXPECT_NE(again.out.find("6 clinical record entry line(s) across 6 file(s)."), std::string::npos);
  EXPECT_NE(again.out.find("\nrecs/saved copy.txt\n   not read: written by this tool (a report, handoff or export), "
                           "not a record\n"),
            std::string::npos)
      << again.out;
  EXPECT_EQ(again.out.find("recs/icd10_report.txt"), std::string::npos);
}

// Runs a table of command lines that mostly fail and checks the exit status and a piece of the
// message for each.
TEST_F(Cli, StatusesAndMessages) {
  testing::write(work_ / "a.txt", "E11.9");
  // In these rows 1 stands for a run that could not be carried out and 2 for a command line that
  // was refused. err_has is searched for anywhere in standard error, so a row may give just the
  // telling part of a message.
  struct Case {
    std::string args;
    int status;
    std::string err_has;
  } cases[] = {
      {"missing-folder", 1, "ERROR: missing-folder: no such file or folder\n"},
      {"empty", 1, "ERROR: No supported files (.pdf .docx .txt .htm .html .xml) to scan."},
      {"a.txt --bogus", 2, "ERROR: The following argument was not expected: --bogus"},
      {"a.txt -o", 2, "-o"},
      {"a.txt -o /nonexistent/dir/r.txt", 1,
       "ERROR: cannot write the report /nonexistent/dir/r.txt: No such file or directory\n"},
      {"a.txt -o a.txt", 1,
       "ERROR: The report cannot be written to a.txt: it is one of the records this run reads, and would be "
       "overwritten."},
      {"a.txt -o - --handoff", 2,
       "ERROR: --handoff, --export, --csv, --xlsx and --evidence-pdf are written beside the report"},
      {"a.txt -o - --evidence-pdf", 2, "need a report file (not -o -)"},
      // No way to open a window here: the usage.
      {"", 2, "Usage: icd_extract [OPTIONS] [target]"},
#ifdef ICD_EXTRACT_GUI_BIN
      {"a.txt --gui", 1, "no display to open the window on"},
#endif
  };
  // "empty" has to exist so that its row fails for want of supported files; "missing-folder" is
  // left uncreated so that its row fails on the path itself.
  fs::create_directories(work_ / "empty");
  for (const auto& c : cases) {
    const auto r = cli(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
    EXPECT_NE(r.err.find(c.err_has), std::string::npos) << c.args << "\n" << r.err;
    // Every failure is said on standard error, each line of it marked.
    if (c.status != 0 && c.args != "") {
      // Holds when the first "ERROR: " opens a line and no later line opens with it. For a message
      // at the very start, find gives 0 and rfind gives npos, which plus 1 wraps to 0. With no
      // mark at all the two sides differ and the check fails. The run without arguments prints the
      // usage and is exempt.
      EXPECT_EQ(r.err.find("ERROR: "), r.err.rfind("\nERROR: ") + 1) << r.err;
    }
    EXPECT_EQ(r.err.find("[Errno"), std::string::npos) << r.err;
  }
  const auto help = cli("--help");
  EXPECT_EQ(help.status, 0);
  // These pieces are matched with their spacing and line breaks, so rewording or rewrapping the
  // help can fail the test.
  for (const char* says : {"collapse repeats of the same diagnosis within a file to one line",
                           "The code list icd10_data.tsv is looked for beside the program, then in the per-user",
                           "icd_extract --accept-terms", "Without -o the report is icd10_report.txt",
                           "Exit status: 0 the report was written", "Examples:\n  icd_extract ~/records"})
    EXPECT_NE(help.out.find(says), std::string::npos) << says;
  // The count is that of testing::kCodeList, which SetUp installs; adding a code there changes the
  // 14 here.
  EXPECT_EQ(cli("--version").out,
            "icd_extract " + testing::kVersion + "\nCode list: " + (install_ / "icd10_data.tsv") + " (14 codes)\n");
}

// The OCR cache in the per-user folder: private, filled by a run, skipped
// with --no-cache, emptied with --clear-cache; a cache folder that is not a
// folder costs nothing but the cache, and is said so when clearing it.
TEST_F(Cli, OcrCacheIsPrivateSkippableAndCleared) {
  // The page consists of a picture alone, laid over 612 by 792 points, the size of US Letter. With
  // no text in the PDF, I10 can reach the report through OCR and in no other way, which makes the
  // run depend on the cache under test.
  testing::PdfPage scan;
  scan.images.push_back({testing::text_picture({"Hypertension I10 essential"}, 14, 200), 0, 0, 612, 792});
  fs::create_directories(work_ / "recs");
  testing::write_pdf(work_ / "recs/scan.pdf", {scan});
  // Follows from the HOME and empty XDG_DATA_HOME that cli() sets.
  const std::string cache = work_ / ".local/share/ICD_Tool/ocr_cache";
  // Uses the error_code forms of the directory calls, so a cache folder that does not exist, or is
  // not a folder, gives an empty list instead of an exception.
  auto entries = [&] {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(cache, ec), end; !ec && it != end; it.increment(ec)) names.push_back(it->path());
    return names;
  };
  // Keeps the nine permission bits. A path that cannot be examined gives -1, which matches no
  // expected mode.
  auto mode = [](const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
  };
  const auto first = cli("recs -q -o r1.txt");
  ASSERT_EQ(first.status, 0) << first.err;
  // Serves as the yardstick for the two later runs: reading without the cache, or with an unusable
  // one, must give the same report.
  const std::string report = mask_when(testing::slurp(work_ / "r1.txt"));
  EXPECT_NE(report.find("I10"), std::string::npos);
  // One scanned page makes one entry. The folder must be open to its owner alone, and the entry
  // readable and writable by its owner alone.
  ASSERT_EQ(entries().size(), 1u);
  EXPECT_EQ(mode(cache), 0700);
  EXPECT_EQ(mode(entries()[0]), 0600);

  const auto cleared = cli("--clear-cache");
  EXPECT_EQ(cleared.status, 0);
  EXPECT_EQ(cleared.err, "OCR cache cleared: 1 page(s) removed from " + cache + "\n");
  EXPECT_TRUE(entries().empty());
  // The cache was emptied just before, so this run has to recognize the page afresh, and the
  // folder must still be empty afterwards.
  ASSERT_EQ(cli("recs -q --no-cache -o r2.txt").status, 0);
  EXPECT_TRUE(entries().empty());
  EXPECT_EQ(mask_when(testing::slurp(work_ / "r2.txt")), report);

  // A plain file now stands where the folder should be, so the cache can be neither read nor
  // created. The scan must succeed regardless; clearing must fail with status 1 and leave the
  // file's content as it was.
  fs::remove_all(cache);
  testing::write(cache, "not a folder");
  ASSERT_EQ(cli("recs -q -o r3.txt").status, 0);
  EXPECT_EQ(mask_when(testing::slurp(work_ / "r3.txt")), report);
  const auto refused = cli("--clear-cache");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "ERROR: cannot clear the OCR cache: cannot read " + cache + ": Not a directory\n");
  EXPECT_EQ(testing::slurp(cache), "not a folder");
}

// The findings table beside the report: one header row, a row per finding,
// fields quoted where they hold a comma or a quote, dates as ISO dates beside
// the record's own text, and each document's own date from its first lines.
TEST_F(Cli, FindingsTableAsCsvAndSpreadsheet) {
  testing::write(work_ / "recs/a, b.txt",
                 "Date of visit: 05/10/2023\nSeen 01/02/2024: E11.9 diabetes\nDiagnoses:\nChronic \"low\" back pain\n");
  testing::write(work_ / "recs/b.html", "<p>Report date: June 4, 2023</p><p>G47.33 apnea</p>");
  testing::write_docx(work_ / "recs/c.docx",
                      testing::docx_para("Printed 2022-11-08") + testing::docx_para("L40 psoriasis"));
  // Both table names come from the report's name: out.txt gives out_findings.csv and
  // out_findings.xlsx. The two messages appear in spite of -q.
  const auto r = cli("recs -q --csv --xlsx -o out.txt");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "Findings table written to out_findings.csv\nSpreadsheet written to out_findings.xlsx\n");
  // The date as written is stored as the formula ="01/02/2024", so that a spreadsheet shows the
  // record's text and does not turn it into a date of its own; CSV quoting then doubles the quotes
  // inside it. Rows end in CRLF. The back pain row has an empty code and is marked as named
  // without a code.
  EXPECT_EQ(testing::slurp(work_ / "out_findings.csv"),
            "Code,System,Description,Date,Date as written,Document date,File,Where,OCR,Confidence,Review"
            ",Potential VA DC,Exam form (reference only),PACT Act presumptive (reference only)\r\n"
            "E11.9,ICD-10-CM,Type 2 diabetes mellitus without complications,2024-01-02,\"=\"\"01/02/2024\"\"\","
            "2023-05-10,\"recs/a, b.txt\",line 2,,,,,,\r\n"
            ",named without a code,\"Chronic \"\"low\"\" back pain\",,,2023-05-10,\"recs/a, b.txt\",line 4,,,,,,\r\n"
            "G47.33,ICD-10-CM,Obstructive sleep apnea (adult) (pediatric),,,2023-06-04,recs/b.html,line 2,,,,,,\r\n"
            "L40,ICD-10-CM,Psoriasis,,,2022-11-08,recs/c.docx,paragraph 2,,,,,,\r\n");
  // The spreadsheet's content is not compared; its size merely shows that more than a stub was
  // written.
  EXPECT_GT(fs::file_size(work_ / "out_findings.xlsx"), 1000u);
  // The report keeps its own nearest-date column.
  EXPECT_EQ(cli("recs/b.html -q -o -").out.find("2023-06-04"), std::string::npos);
}

// Exit statuses as pdftotext's and ripgrep's users expect: not one named
// file read is a failure with each reason on standard error; some unread is
// a success with a count, the reasons in the report.
TEST_F(Cli, StatusWhenFilesCannotBeRead) {
  // Sets up named files, a folder with one readable file of two, and a folder with none, so that
  // the same damage can lead to success or failure depending on what else was read.
  testing::write(work_ / "good.txt", "E11.9");
  testing::write(work_ / "bad.pdf", "%PDF-1.4");
  testing::write(work_ / "bad.docx", "not a zip");
  testing::write(work_ / "some/good.txt", "E11.9");
  testing::write(work_ / "some/bad.pdf", "%PDF-1.4");
  testing::write(work_ / "none/bad.pdf", "%PDF-1.4");
  testing::write(work_ / "none/bad.docx", "not a zip");
  // err_lines holds the beginnings of the expected lines, in order, and their number must match
  // exactly. An empty list therefore demands silence. The DOCX row stops after the file name and
  // leaves the reason open.
  struct Case {
    std::string args;
    int status;
    std::vector<std::string> err_lines;
  } cases[] = {
      {"bad.pdf", 1, {"ERROR: bad.pdf: cannot open the PDF: no objects found"}},
      {"none", 1, {"ERROR: none/bad.docx: ", "ERROR: none/bad.pdf: cannot open the PDF: no objects found"}},
      {"some", 0, {"1 of 2 files could not be read; see the report"}},
      {"good.txt", 0, {}},
  };
  for (const auto& c : cases) {
    const auto r = cli(c.args + " -q -o out.txt");
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
    std::vector<std::string> lines;
    for (std::size_t at = 0, nl; (nl = r.err.find('\n', at)) != std::string::npos; at = nl + 1)
      lines.push_back(r.err.substr(at, nl - at));
    // Has to be an ASSERT: the loop below uses the position of a printed line to index err_lines.
    ASSERT_EQ(lines.size(), c.err_lines.size()) << c.args << "\n" << r.err;
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind(c.err_lines[i], 0), 0u) << lines[i];
    // The report is written either way, each reason in it.
    EXPECT_NE(testing::slurp(work_ / "out.txt").find("could not read"), c.status == 1 ? std::string::npos : 0u)
        << c.args;
  }
  const auto help = cli("--help");
  EXPECT_NE(help.out.find("1 not one file could be\nread"), std::string::npos) << help.out;
}

// The wider reading is an option: off, the report is the default reading's;
// on, it says so in its header and finds the Impression's names.
TEST_F(Cli, WideHeadingsOnAndOff) {
  testing::write(work_ / "note.txt", "Seen 01/02/2024\nIMPRESSION:\n1. Gout.  Start colchicine.\n2. Tinnitus\n");
  const auto off = cli("note.txt -q -o -");
  EXPECT_EQ(off.status, 0);
  EXPECT_EQ(off.out.find("also read under Assessment"), std::string::npos);
  EXPECT_NE(off.out.find("(no ICD-10 codes or named diagnoses found)"), std::string::npos) << off.out;
  const auto on = cli("note.txt -q -o - --wide-headings");
  EXPECT_EQ(on.status, 0);
  EXPECT_NE(on.out.find("A code tagged [ICD-9-CM] or [SNOMED CT] is coded under that system, NOT ICD-10.\n"
                        "Named diagnoses also read under Assessment and Impression headings and wider heading "
                        "forms.\n====="),
            std::string::npos)
      << on.out;
  EXPECT_NE(on.out.find("line 3     -            -            Gout\n"), std::string::npos) << on.out;
  EXPECT_NE(on.out.find("line 4     -            -            Tinnitus\n"), std::string::npos) << on.out;
}

// Separates two switches: -q silences the messages, while "-o -" sends the report to standard
// output in place of a file.
TEST_F(Cli, QuietAndStandardOutput) {
  testing::write(work_ / "a.txt", "Seen 01/02/2024: E11.9 diabetes");
  auto r = cli("a.txt -q");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(fs::exists(work_ / "icd10_report.txt"));
  // Removed so that the check at the end proves something: if the file is there again, the second
  // run wrote it. The "-" must not have been taken as a file name either.
  fs::remove(work_ / "icd10_report.txt");
  r = cli("a.txt -q -o -");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("ICD-10 diagnosis codes extracted\n", 0), 0u);
  EXPECT_NE(r.out.find("E11.9        01/02/2024"), std::string::npos);
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(fs::exists(work_ / "icd10_report.txt"));
  EXPECT_FALSE(fs::exists(work_ / "-"));
}

TEST_F(Cli, CodeListFailures) {
  fs::remove(install_ / "icd10_data.tsv");
  // The target does not exist either, yet the message is about the code list, so the list is
  // looked for before the target is examined.
  auto r = cli("does-not-exist");
  EXPECT_EQ(r.status, 2);
  // The folders searched, in the order they are searched.
  const std::string looked =
      "ERROR: icd10_data.tsv not found next to the program.\n   Looked in: " + fs::canonical(install_.path()).string() +
      ", ";
  // Just the start of the message is compared, as the folders after the program's own depend on
  // the account. The path is made canonical because a temporary folder may be reached through a
  // link.
  EXPECT_EQ(r.err.substr(0, looked.size()), looked);
  EXPECT_NE(r.err.find("ICD_Tool, "), std::string::npos) << r.err;
  // 19 is the length of "/share/icd-extract" with its newline, which ends the list of searched
  // folders.
  EXPECT_EQ(r.err.substr(r.err.size() - 19), "/share/icd-extract\n");
  // Asking for the version must work without a code list and say where it was looked for.
  EXPECT_EQ(cli("--version").out.rfind("icd_extract " + testing::kVersion + "\nCode list: none found. Looked in: ", 0),
            0u);
  // 0xE8 opens a three-byte sequence in UTF-8, but a plain "t" follows, so the text is invalid. A
  // list that is found but unreadable gives status 1, where an absent one gave 2.
  testing::write(install_ / "icd10_data.tsv", "E119\tDiab\xE8te\n");
  r = cli(".");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("ERROR: icd10_data.tsv is not UTF-8 text"), std::string::npos) << r.err;
}

TEST_F(Cli, TermsMustBeAcceptedForThisVersion) {
  testing::write(work_ / "a.txt", "E11.9");
  // Overwrites the installed record with one for version 3.1. Acceptance holds for a single
  // version, so this must count no more than having no record, which is tried next.
  testing::write(install_ / "icd_tool_accepted.txt", "Version:   3.1\n");
  auto r = cli("a.txt");
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err.rfind("ERROR: The terms of use", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("\n   icd_extract --accept-terms\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\n   1. Start  icd_extract_gui\n"), std::string::npos) << r.err;
  // The refusal has to come before any report is written.
  EXPECT_FALSE(fs::exists(work_ / "icd10_report.txt"));
  fs::remove(install_ / "icd_tool_accepted.txt");
  EXPECT_EQ(cli("a.txt").status, 3);
  // A record in the per-user folder counts for every copy of the program.
  testing::write(work_ / ".local/share/ICD_Tool/icd_tool_accepted.txt", "Version:   " + testing::kVersion + "\n");
  EXPECT_EQ(cli("a.txt -q").status, 0);
}

TEST_F(Cli, AcceptingTheTermsFromATerminal) {
  // Takes away the record SetUp put there, so that whatever is found later was written by
  // --accept-terms.
  fs::remove(install_ / "icd_tool_accepted.txt");
  // Works like cli(), but feeds the program's standard input from a file, as if someone had typed
  // the answer.
  auto with_input = [&](const std::string& input, const std::string& args) {
    testing::write(scratch_ / "input.txt", input);
    return testing::run_command("cd " + testing::quote(work_.str()) +
                                    " && env -u LOCALAPPDATA HOME=" + testing::quote(work_.str()) +
                                    " XDG_DATA_HOME= " + testing::quote(install_ / "icd_extract") + " " + args + " <" +
                                    testing::quote(scratch_ / "input.txt"),
                                scratch_.path(), false);
  };
  // The capital letter matters: "i accept" is a refusal, with the same status 3 as a run without
  // acceptance.
  auto r = with_input("i accept\n", "--accept-terms");
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.out.find("Not accepted; nothing was recorded."), std::string::npos);
  EXPECT_FALSE(fs::exists(install_ / "icd_tool_accepted.txt"));
  // The answer is the first line; the further line after it does no harm.
  r = with_input("I accept\nmore\n", "--accept-terms");
  EXPECT_EQ(r.status, 0) << r.out;
  // The same terms the window shows, and the same record it writes, in both places.
  EXPECT_NE(r.out.find(testing::slurp(std::string(ICD_SOURCE_DIR) + "/tests/fixtures/terms_78.txt")),
            std::string::npos);
  // Beside the program and in the per-user folder, the record must be complete: 44 lines, as the
  // unit test of its text expects, with this version and a user name that was really found.
  for (const auto& rec : {install_ / "icd_tool_accepted.txt", work_ / ".local/share/ICD_Tool/icd_tool_accepted.txt"}) {
    EXPECT_NE(r.out.find("Terms accepted - recorded in " + rec + "\n"), std::string::npos) << r.out;
    const std::string text = testing::slurp(rec);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 44);
    EXPECT_NE(text.find("Version:   " + testing::kVersion + "\n"), std::string::npos);
    EXPECT_EQ(text.find("User:      unknown"), std::string::npos);
  }
  testing::write(work_ / "a.txt", "E11.9");
  EXPECT_EQ(cli("a.txt -q").status, 0);
}

// An installed copy is shared by every account: one account's acceptance
// never stands for another's, and nothing is written into a program folder
// that is not the running account's own. Needs root to act as two accounts.
TEST_F(Cli, AcceptanceIsPerAccountAndNeverWrittenIntoAnotherAccountsFolder) {
  if (::geteuid() != 0 || ::access("/usr/sbin/runuser", X_OK) != 0)
    GTEST_SKIP() << "needs root and runuser to run as a second account";
  testing::write(work_ / "a.txt", "E11.9");
  // Root's program folder, with root's acceptance beside the program; the
  // second account ("nobody") has its own home.
  TempDir home;
  // Others may list the folder and start the program but not write there, and the group gets
  // nothing. Without the read and execute rights the second account could not run the program at
  // all.
  fs::permissions(install_.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(work_.path(), fs::perms::all);
  // The second account must own its home, or it could not create its per-user folder there.
  ASSERT_EQ(std::system(("chown nobody " + testing::quote(home.str())).c_str()), 0);
  // Runs the program as "nobody" with that account's home and with its input from a file. work_
  // was opened to everyone above so that this account can read the record in it.
  auto as_nobody = [&](const std::string& args, const std::string& input) {
    testing::write(scratch_ / "input.txt", input);
    fs::permissions(scratch_.path(), fs::perms::all);
    return testing::run_command("cd " + testing::quote(work_.str()) +
                                    " && runuser -u nobody -- env -u LOCALAPPDATA HOME=" + testing::quote(home.str()) +
                                    " XDG_DATA_HOME= " + testing::quote(install_ / "icd_extract") + " " + args + " <" +
                                    testing::quote(scratch_ / "input.txt"),
                                scratch_.path(), false);
  };
  // A valid record lies beside the program, but it is root's, so this account is still refused.
  auto r = as_nobody("a.txt -o -", "");
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_NE(r.err.find("The terms of use of this version have not been accepted"), std::string::npos) << r.err;
  r = as_nobody("--accept-terms", "I accept\n");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const std::string rec = home / ".local/share/ICD_Tool/icd_tool_accepted.txt";
  EXPECT_NE(r.out.find("Terms accepted - recorded in " + rec + "\n"), std::string::npos) << r.out;
  // The program folder must not be named as a place where acceptance was recorded.
  EXPECT_EQ(r.out.find(install_.str()), std::string::npos) << r.out;
  // The record may be read and written by its owner and by nobody else, mode 0600.
  EXPECT_EQ(fs::status(rec).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(as_nobody("a.txt -q -o -", "").status, 0);

  // Root running a copy that another account owns: that folder's record does
  // not count and root's acceptance goes to root's own folder.
  ASSERT_EQ(std::system(("chown nobody " + testing::quote(install_.str())).c_str()), 0);
  // The record beside the program names the right version, but the folder now belongs to "nobody",
  // and root's own folder holds no record yet.
  EXPECT_EQ(cli("a.txt -o -").status, 3);
  testing::write(scratch_ / "yes.txt", "I accept\n");
  r = testing::run_command("cd " + testing::quote(work_.str()) +
                               " && env -u LOCALAPPDATA HOME=" + testing::quote(work_.str()) +
                               " XDG_DATA_HOME= " + testing::quote(install_ / "icd_extract") + " --accept-terms <" +
                               testing::quote(scratch_ / "yes.txt"),
                           scratch_.path(), false);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find(install_.str()), std::string::npos) << r.out;
  // The installed record still has its original two lines. Had the acceptance been written here,
  // the longer full record would stand in their place.
  EXPECT_EQ(testing::slurp(install_ / "icd_tool_accepted.txt"),
            "ICD-10 Zadevuvuv Azuvavire - terms accepted\nVersion:   " + testing::kVersion + "\n");
  EXPECT_EQ(cli("a.txt -q -o -").status, 0);
}

TEST_F(Cli, CtrlCStopsAndKeepsAPartialReport) {
  for (int i = 0; i < 50; ++i) testing::write(work_ / ("recs/f" + std::to_string(10000 + i) + ".txt"), "E11.9\n");
  // A complete report of an earlier run stays; the stopped run's goes beside it.
  ASSERT_EQ(cli("recs -q -o out.txt").status, 0);
  // Kept to show later that the stopped run did not touch the finished report.
  const std::string complete = testing::slurp(work_ / "out.txt");
  // A large file first: the run is still reading it when the signal comes.
  std::string big;
  // At 61 bytes a line this makes about 24 MB, enough to keep the program reading while the signal
  // is on its way. The name a_big.txt sorts ahead of the f files.
  for (int i = 0; i < 400'000; ++i) big += "Seen 01/02/2024: E11.9 diabetes, I10 hypertension, follow up\n";
  testing::write(work_ / "recs/a_big.txt", big);
  for (int i = 0; i < 50; ++i) testing::write(work_ / ("recs/f" + std::to_string(10000 + i) + ".txt"), "E11.9\n");
  const auto r = interrupted("recs -o out.txt", "kill -INT $pid");
  // 130 is 128 plus 2, the number of SIGINT, the usual status of a command ended by Ctrl+C.
  ASSERT_EQ(r.status, 130) << r.err;
  EXPECT_NE(r.err.find("Stopping: the file in hand ends in a moment"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Stopped - "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("The earlier complete report out.txt was kept; this stopped run's report was written beside "
                       "it: out_partial.txt\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(testing::slurp(work_ / "out.txt"), complete);
  const std::string report = testing::slurp(work_ / "out_partial.txt");
  // Said right under the header, and in the summary with the files not read.
  EXPECT_NE(report.find("=====\nSTOPPED EARLY - partial results, NOT a complete scan of the target.\n\n"),
            std::string::npos);
  EXPECT_NE(report.find(" file(s) not read at all because the run was stopped:\n   - recs/f100"), std::string::npos);
  // The last small file by name must be among those listed as not read.
  EXPECT_NE(report.find("\n   - recs/f10049.txt\n"), std::string::npos);
}

// A second Ctrl+C writes what is done without waiting for the files in hand;
// a third would end the program at once, with no report.
TEST_F(Cli, SecondCtrlCWritesWhatIsDoneNow) {
  // Three large files keep the program busy with files in hand, so the second signal, sent 0.05
  // seconds after the first, arrives while there is still something to wait for.
  std::string big;
  for (int i = 0; i < 400'000; ++i) big += "Seen 01/02/2024: E11.9 diabetes, I10 hypertension, follow up\n";
  for (const char* name : {"recs/a.txt", "recs/b.txt", "recs/c.txt"}) testing::write(work_ / name, big);
  const auto r = interrupted("recs -o out.txt", "kill -INT $pid; sleep 0.05; kill -INT $pid");
  ASSERT_EQ(r.status, 130) << r.err;
  EXPECT_NE(r.err.find("Writing what is done now"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Stopped at once"), std::string::npos) << r.err;
  // No earlier report exists here, so the partial one takes the requested name and not
  // out_partial.txt.
  EXPECT_NE(testing::slurp(work_ / "out.txt").find("STOPPED EARLY - partial results"), std::string::npos);
}

// On a terminal the progress is one line redrawn in place: a carriage return goes back to its
// start and the escape sequence ESC [K erases it before the new text is written.
TEST_F(Cli, OneStatusLineOnATerminal) {
  testing::write(work_ / "recs/a.txt", "E11.9");
  testing::write(work_ / "recs/b.txt", "I10 hypertension");
  // `script` gives the program a terminal; what it shows comes back in its output.
  const auto r = testing::run_command(
      "cd " + testing::quote(work_.str()) + " && script -qec " +
          testing::quote(testing::quote(install_ / "icd_extract") + " recs -o out.txt") + " /dev/null",
      scratch_.path());
  // The -e option makes script return the status of the command it ran, so this is the program's
  // own result.
  EXPECT_EQ(r.status, 0) << r.out;
  // Files are read side by side: the second may be either.
  EXPECT_TRUE(r.out.find("\r\x1b[K[2/2] b.txt - 0:00") != std::string::npos ||
              r.out.find("\r\x1b[K[2/2] a.txt - 0:00") != std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("(Ctrl+C stops)"), std::string::npos);
  EXPECT_EQ(r.out.find("Reading a.txt"), std::string::npos);  // routine lines give way to the status line
  EXPECT_NE(r.out.find("Done - 2 clinical record entry line(s). Report saved."), std::string::npos);
}

TEST_F(Cli, ProblemListWithNamedAndLabelledDiagnoses) {
  testing::write(work_ / "recs/problems.txt", R"(Springfield VA Medical Center
Problem List                                   Page 2 of 5
Last Reviewed Date: 03/02/2024 10:15 AM;Smith,
John MD

Problem List:
Hypertension / SNOMED CT 38341003 / Confirmed
Asthma / SNOMED CT 195967001 / Active
Chronic kidney disease / Active
Type 2 diabetes mellitus / ICD-9-CM 250.00 / Active

Visit Diagnoses
Dia nosis
1. Type 2 diabetes mellitus with diabetic
polyneuropathy
2. Essential hypertension I10
3 Hyperlipidemia
Page 2 of 3
Electronically signed by Dr A

Diagnosis: Asthma - primary
COPD
NKDA
Hypertension
)");
  // E119 is in the list, yet the record mentions type 2 diabetes just by name and by its ICD-9-CM
  // code. The report must not supply the ICD-10 code itself: its closing list holds I10 alone.
  testing::write(install_ / "icd10_data.tsv",
                 "I10\tEssential (primary) hypertension\nE119\tType 2 diabetes mellitus without complications\n");
  const auto r = cli("recs -o out.txt");
  ASSERT_EQ(r.status, 0) << r.err;
  // The named "Asthma" under the last heading is merged into the SNOMED CT row
  // eleven lines above it: a text file is one scope.
  EXPECT_EQ(mask_when(r.out), std::string(R"(ICD-10 diagnosis codes extracted
Scanned: recs
When:    <when>
Date column is APPROXIMATE (nearest date to the code).
CODE "-" means a diagnosis was named in the record with no code at all.
A code tagged [ICD-9-CM] or [SNOMED CT] is coded under that system, NOT ICD-10.
==============================================================================

recs/problems.txt

   clinical entries found   |   document page 2 of 5
   Reviewed 03/02/2024 10:15 AM by Smith, John MD
      WHERE      CODE         DATE         DESCRIPTION
      ----------------------------------------------------------------------
      line 16    I10          -            Essential (primary) hypertension
      line 7     38341003     -            Hypertension  [SNOMED CT]
      line 8     195967001    -            Asthma  [SNOMED CT]
      line 10    250.00       -            Type 2 diabetes mellitus  [ICD-9-CM]
      line 9     -            -            Chronic kidney disease
      line 14    -            -            Type 2 diabetes mellitus with diabetic polyneuropathy
      line 17    -            -            Hyperlipidemia
      line 22    -            -            COPD

==============================================================================
8 clinical record entry line(s) across 1 file(s).

Potential VA Diagnostic Code - research cross-reference
------------------------------------------------------------------------------
A LOCAL RESEARCH AID ONLY. This is not an official VA crosswalk, not a rating,
not an entitlement decision, and not advice about what to claim. It reports
which VA diagnostic code a diagnosis is commonly rated under, nothing more.
Confirm anything you rely on against the source document and 38 CFR Part 4.

Reference data unavailable, so no potential diagnostic codes could be
looked up. EVERY DIAGNOSIS ABOVE IS UNAFFECTED: this section is the only
thing missing.
Reason: (dc_reference.json is missing, damaged, or not vouched for by dc_reference.manifest.json)

SNOMED CT clinical concepts - terminology cross-reference
------------------------------------------------------------------------------
These codes are listed as the records wrote them. What each one is, and what
it is in ICD-10-CM, comes from the SNOMED CT to ICD-10-CM map: a licensed file
that cannot come with this program and that you may add beside it
(snomed_icd10cm_reference.json.gz with its manifest).

   195967001
   38341003

ICD-10 CODES  (paste into https://kestrovan.com/dc/icd-codes)
------------------------------------------------------------------------------
I10)") + "\n");
}

}  // namespace
}  // namespace icd
