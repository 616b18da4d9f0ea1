// Hostile and damaged files beside a good one: each is read in bounded time,
// its block says what became of it, and the good file keeps its finding.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>

#include "support/docx.h"
#include "support/fixtures.h"
#include "support/raw_pdf.h"
#include "text/utf.h"

namespace icd {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ADDRESS_SANITIZER true
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define ADDRESS_SANITIZER true
#endif
#ifndef ADDRESS_SANITIZER
#define ADDRESS_SANITIZER false
#endif

// A generous bound: it guards against the quadratic cases, which take minutes.
constexpr auto TIME_BOUND = std::chrono::seconds(10);

class Hostile : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::install_program(install_.path(), testing::kCodeList, ICD_EXTRACT_BIN);
    testing::write(recs_ / "good.txt", "Seen 01/02/2024: E11.9 diabetes\n");
  }
  testing::Result run(const std::string& args = "", const std::string& before = "") {
    const auto t0 = std::chrono::steady_clock::now();
    auto r = testing::run_command(before + "cd " + testing::quote(recs_.str()) + " && " +
                                      testing::quote(install_ / "icd_extract") + " . -o " +
                                      testing::quote(out_ / "r.txt") + " " + args,
                                  scratch_.path());
    EXPECT_LT(std::chrono::steady_clock::now() - t0, TIME_BOUND);
    return r;
  }
  // The report, checked for the good file's finding.
  std::string report_with_good_finding() {
    const std::string report = testing::slurp(out_ / "r.txt");
    EXPECT_NE(report.find("line 1     E11.9        01/02/2024   Type 2 diabetes mellitus without complications"),
              std::string::npos)
        << report;
    return report;
  }

  TempDir install_, recs_, out_, scratch_;
};

TEST_F(Hostile, DeeplyNestedClinicalXmlInOnePass) {
  const int depth = 60'000;
  std::string xml = "<ClinicalDocument xmlns=\"urn:hl7-org:v3\"><section><effectiveTime value=\"20240105\"/>";
  for (int i = 0; i < depth; ++i) xml += "<organizer><code code=\"1-8\" codeSystem=\"2.16.840.1.113883.6.1\"/>";
  xml += "<value code=\"I10\" codeSystem=\"2.16.840.1.113883.6.90\" displayName=\"HTN\"/>";
  for (int i = 0; i < depth; ++i) xml += "</organizer>";
  testing::write(recs_ / "deep.xml", xml + "</section></ClinicalDocument>");
  ASSERT_EQ(run().status, 0);
  // The nearest date is found at the top, sixty thousand levels up.
  EXPECT_NE(report_with_good_finding().find("entry 60001 I10          2024-01-05   Essential (primary) hypertension"),
            std::string::npos);
}

// The XML parser holds a tag whole, several times over, before it hands it
// on: a tag of tens of megabytes is refused once that much is pending.
TEST_F(Hostile, ClinicalXmlTagOfTensOfMegabytesIsRefused) {
  if (ADDRESS_SANITIZER) GTEST_SKIP() << "eighty megabytes of one tag take too long under the sanitizer";
  testing::write(recs_ / "tag.xml",
                 "<ClinicalDocument xmlns=\"urn:hl7-org:v3\"><value code=\"I10\" "
                 "codeSystem=\"2.16.840.1.113883.6.90\" displayName=\"" +
                     std::string(80 << 20, 'w') + "\"/></ClinicalDocument>");
  ASSERT_EQ(run("-q", "ulimit -v 1500000; ").status, 0);
  EXPECT_NE(report_with_good_finding().find("./tag.xml\n   could not read: the XML holds one tag longer than 32 MB "
                                            "(an attribute of that size), which no record does; it was not read\n"),
            std::string::npos);
}

TEST_F(Hostile, HtmlNestedBeyondTheLimitIsRefused) {
  std::string html = "<html><body>";
  for (int i = 0; i < 20'000; ++i) html += "<div>";
  testing::write(recs_ / "deep.html", html + "I10 hypertension</body></html>");
  ASSERT_EQ(run().status, 0);
  EXPECT_NE(report_with_good_finding().find("./deep.html\n   could not read: the HTML nests its elements more than "
                                            "10000 deep, which no record does; it was not read\n"),
            std::string::npos);
}

// Shapes that cost the HTML parser the square of their size are refused at
// once: end tags that close nothing do not make the nesting shallower, and a
// tag may give only so many attributes. End tags that close several elements
// at once (sloppy but common) keep a document shallow.
TEST_F(Hostile, HtmlShapesTheParserTakesMinutesOverAreRefused) {
  std::string stray = "<html><body>I10 hypertension";
  for (int i = 0; i < 20'000; ++i) stray += "<div></x>";
  testing::write(recs_ / "stray.html", stray + "</body></html>");
  std::string attrs = "<html><body>I10 hypertension<p";
  for (int i = 0; i < 5'000; ++i) attrs += " a" + std::to_string(i) + "=1";
  testing::write(recs_ / "attrs.html", attrs + ">x</p></body></html>");
  std::string sloppy = "<html><body>";
  for (int i = 0; i < 20'000; ++i) sloppy += "<div><span><font>text</div>";
  testing::write(recs_ / "sloppy.html", sloppy + "<p>R51 headache</p></body></html>");
  ASSERT_EQ(run().status, 0);
  const std::string report = report_with_good_finding();
  EXPECT_NE(report.find("./stray.html\n   could not read: the HTML nests its elements more than 10000 deep, which "
                        "no record does; it was not read\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("./attrs.html\n   could not read: the HTML gives one element more than 1000 attributes, "
                        "which no record does; it was not read\n"),
            std::string::npos);
  EXPECT_NE(report.find("line 20001 R51 "), std::string::npos) << report;
}

TEST_F(Hostile, PdfOfManyEmptyPages) {
  const int pages = 20'000;
  std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>", ""};
  std::string kids;
  for (int i = 0; i < pages; ++i) {
    kids += std::to_string(i + 3) + " 0 R ";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  testing::write(recs_ / "empty.pdf", testing::raw_pdf(objects));
  const auto r = run("--no-ocr");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(report_with_good_finding().find("./empty.pdf\n   (no ICD-10 codes or named diagnoses found)\n"),
            std::string::npos);
  // The pre-pass says how far it is.
  EXPECT_NE(r.err.find("   empty.pdf: text of 10000 of 20000 pages read\n"), std::string::npos) << r.err;
}

TEST_F(Hostile, HugePageIsNotRenderedForOcr) {
  const std::string image = testing::pdf_stream(
      "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "\x80");
  testing::write(recs_ / "huge.pdf",
                 testing::raw_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 14400 14400] /Contents 4 0 R "
                                   "/Resources << /XObject << /Im1 5 0 R >> >> >>",
                                   testing::pdf_stream("", "q 14400 0 0 14400 0 0 cm /Im1 Do Q"), image}));
  ASSERT_EQ(run().status, 0);
  EXPECT_NE(report_with_good_finding().find("   NOTE: 1 scanned page(s) could not be read by OCR (page 1 is too "
                                            "large to read by OCR (200 x 200 inches)) - codes on them are missing"),
            std::string::npos);
}

TEST_F(Hostile, WordDocumentOfOneHugeRunIsCut) {
  testing::write_docx(recs_ / "huge.docx", testing::docx_para("E11.9 diabetes " + std::string(25'000'000, 'x')) +
                                               testing::docx_para("I10 hypertension"));
  ASSERT_EQ(run().status, 0);
  EXPECT_NE(report_with_good_finding().find(
                "./huge.docx\n"
                "   NOTE: the document holds more than 20,000,000 characters of text; only the first 20,000,000 were "
                "read.\n"
                "   NOTE: para 1 is longer than 1,000,000 characters; only its first 1,000,000 were read.\n"),
            std::string::npos);
}

TEST_F(Hostile, TextOfOneHugeLineIsCut) {
  testing::write(recs_ / "line.txt", "I10 hypertension " + std::string(3'000'000, 'y') + "\n");
  ASSERT_EQ(run().status, 0);
  const std::string report = report_with_good_finding();
  EXPECT_NE(report.find("./line.txt\n   NOTE: line 1 is longer than 1,000,000 characters; only its first 1,000,000 "
                        "were read.\n"),
            std::string::npos);
  EXPECT_NE(report.find("line 1     I10          -            Essential (primary) hypertension"), std::string::npos);
}

// A JPEG 2000 image whose header claims 20000 x 20000 pixels, in a few
// hundred bytes: it would be decoded outside the PDF library's memory limit.
// It is left out before any decoder sees it; the page's text is kept.
std::string jpx_codestream(unsigned width, unsigned height) {
  auto be = [](std::string& o, unsigned long v, int n) {
    for (int i = n - 1; i >= 0; --i) o.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  std::string s("\xFF\x4F\xFF\x51", 4);
  be(s, 41, 2), be(s, 0, 2);
  for (unsigned long v : {width, height, 0u, 0u, width, height, 0u, 0u}) be(s, v, 4);
  be(s, 1, 2), s += std::string("\x07\x01\x01", 3);
  s += std::string("\xFF\x52\x00\x0C\x00\x00\x00\x01\x00\x00\x04\x04\x00\x01\xFF\x5C\x00\x04\x40\x40", 20);
  s += std::string("\xFF\x90\x00\x0A\x00\x00\x00\x00\x00\x00\x00\x01\xFF\x93", 14) + std::string(16, '\0');
  return s + "\xFF\xD9";
}

TEST_F(Hostile, OversizedJpegTwoThousandImageIsLeftOutAndThePageRead) {
  if (ADDRESS_SANITIZER) GTEST_SKIP() << "the address sanitizer cannot run under a limit on address space";
  const std::string image = testing::pdf_stream(
      "/Type /XObject /Subtype /Image /Width 100 /Height 100 /ColorSpace /DeviceGray "
      "/BitsPerComponent 8 /Filter /JPXDecode",
      jpx_codestream(20000, 20000));
  // Both pages show the image (a letterhead, say): both say so.
  const std::string page = std::string(
                               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                               "/Resources << /XObject << /Im1 5 0 R >> ") +
                           testing::PDF_FONT + " >> >>";
  testing::write(
      recs_ / "jpx.pdf",
      testing::raw_pdf(
          {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>", page,
           testing::pdf_stream("", "q 612 0 0 792 0 0 cm /Im1 Do Q " + testing::pdf_text({"I10 hypertension"})), image,
           page}));
  ASSERT_EQ(run("--no-ocr", "ulimit -v 2000000; ").status, 0);
  const std::string report = report_with_good_finding();
  EXPECT_NE(report.find("./jpx.pdf\n   NOTE: part of pages 1-2 could not be read (an image of 20000 x 20000 pixels is "
                        "too large to read); what could be read of them is listed.\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("   p1\n      CODE         DATE         DESCRIPTION\n      ---"), std::string::npos) << report;
  EXPECT_NE(report.find("      I10          -            Essential (primary) hypertension"), std::string::npos);
}

// Word documents that are small on disk and huge once read: empty paragraphs
// by the million are cut at the paragraph limit; paragraphs nested deeper
// than any text box are read as part of the one around them, in one pass.
TEST_F(Hostile, WordParagraphsCountedAndNestingFlattened) {
  // Two million paragraphs take too long under the address sanitizer.
  if (!ADDRESS_SANITIZER) {
    std::string empty;
    for (int i = 0; i < 2'000'010; ++i) empty += "<w:p/>";
    testing::write_docx(recs_ / "empty.docx", testing::docx_para("I10 hypertension") + empty);
  }
  std::string nested = testing::docx_para("E11.9 diabetes");
  for (int i = 0; i < 50'000; ++i) nested += "<w:p><w:r><w:t>x</w:t></w:r>";
  nested += testing::docx_para("R51 headache");
  for (int i = 0; i < 50'000; ++i) nested += "</w:p>";
  testing::write_docx(recs_ / "nested.docx", nested);
  ASSERT_EQ(run().status, 0);
  const std::string report = report_with_good_finding();
  EXPECT_NE(report.find("para 17    R51 "), std::string::npos) << report;
  if (ADDRESS_SANITIZER) return;
  EXPECT_NE(report.find("./empty.docx\n   NOTE: the document holds more than 2,000,000 paragraphs; only the first "
                        "2,000,000 were read.\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("para 1     I10 "), std::string::npos) << report;
}

// A file of nothing but codes lists as many findings as a file may, and says
// so; its memory stays in proportion to what is listed.
TEST_F(Hostile, CodeDenseTextIsCutAtTheFindingsLimit) {
  if (ADDRESS_SANITIZER) GTEST_SKIP() << "two hundred thousand findings take too long under the sanitizer";
  {
    std::ofstream dense(recs_ / "dense.txt", std::ios::binary);
    for (int i = 0; i < 40'000; ++i) dense << "E11.9 F43.10 G47.33 J45.20 H93.13 M54.16\n";
  }
  ASSERT_EQ(run("-q", "ulimit -v 1500000; ").status, 0);
  const std::string report = report_with_good_finding();
  EXPECT_NE(report.find("./dense.txt\n   NOTE: the file holds more than 200,000 findings; only the first 200,000 "
                        "are listed.\n"),
            std::string::npos);
  EXPECT_NE(report.find("line 33334 F43.10 "), std::string::npos);
  EXPECT_EQ(report.find("line 33334 G47.33 "), std::string::npos);
  EXPECT_EQ(report.find("line 33335 "), std::string::npos);
}

// A Notepad "Unicode" record is read like any other; a record in a legacy
// code page is read too, and the report says which places it could not decode.
TEST_F(Hostile, Utf16RecordReadAndUndecodableBytesNoted) {
  std::string utf16 = "\xFF\xFE";
  for (char c : std::string("Assessment 03/04/2024: I10 hypertension\r\n")) utf16 += std::string{c, '\0'};
  testing::write(recs_ / "notepad.txt", utf16);
  testing::write(recs_ / "latin1.txt", "Caf\xE9 visit 05/06/2024: I10 hypertension\n");
  ASSERT_EQ(run().status, 0);
  const std::string report = report_with_good_finding();
  EXPECT_NE(report.find("./notepad.txt\n"), std::string::npos) << report;
  EXPECT_NE(report.find("line 1     I10          03/04/2024   Essential (primary) hypertension"), std::string::npos)
      << report;
  EXPECT_NE(report.find("./latin1.txt\n   NOTE: 1 place(s) in the file are not UTF-8, UTF-16 or UTF-32 text and could "
                        "not be decoded; words there may be misread.\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("line 1     I10          05/06/2024   Essential (primary) hypertension"), std::string::npos);
}

// A file that needs more memory than the process may have: a plain sentence,
// never the allocator's own name for the failure, and the other file is read.
TEST_F(Hostile, FileNeedingMoreMemoryThanAllowedSaysSo) {
  if (ADDRESS_SANITIZER) GTEST_SKIP() << "the address sanitizer cannot run under a limit on address space";
  {
    std::ofstream big(recs_ / "big.txt", std::ios::binary);
    const std::string line(99, 'x');
    for (int i = 0; i < 1'000'000; ++i) big << line << '\n';
  }
  ASSERT_EQ(run("-q", "ulimit -v 300000; ").status, 0);
  const std::string report = report_with_good_finding();
  EXPECT_NE(report.find("./big.txt\n   could not read: the file needs more memory than the limit allows\n"),
            std::string::npos)
      << report;
  EXPECT_EQ(report.find("bad_alloc"), std::string::npos);
}

TEST_F(Hostile, DamagedPdfSaysItWasRepaired) {
  const std::string page1 = testing::pdf_text({"Assessment E11.9 diabetes"});
  const std::string pdf = testing::raw_pdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << ") +
           testing::PDF_FONT + " >> >>",
       testing::pdf_stream("", page1), "<< /Producer (test) >>"});
  // Cut after the page's content: the cross-reference table is lost.
  testing::write(recs_ / "cut.pdf", pdf.substr(0, pdf.find("5 0 obj")));
  ASSERT_EQ(run().status, 0);
  EXPECT_NE(report_with_good_finding().find("./cut.pdf\n   NOTE: the file is damaged and was repaired on opening, so "
                                            "some of its text may be missing.\n"),
            std::string::npos);
}

TEST_F(Hostile, EntriesThatAreNotFilesAreListedAndNeverOpened) {
  fs::create_symlink("loop.txt", recs_ / "loop.txt");
  fs::create_symlink("nowhere.txt", recs_ / "dangling.txt");
  fs::create_symlink("/dev/null", recs_ / "device.txt");
  fs::create_symlink("good.txt", recs_ / "link.txt");
  fs::create_directories(recs_ / "elsewhere");
  testing::write(recs_ / "elsewhere/hidden.txt", "I10 hypertension");
  fs::create_directory_symlink("elsewhere", recs_ / "folder_link");
  ASSERT_EQ(mkfifo((recs_ / "pipe.txt").c_str(), 0600), 0);
  // A file the system makes up as it is read, endless: never read.
  fs::create_symlink("/proc/self/pagemap", recs_ / "pagemap.txt");
  ASSERT_EQ(run().status, 0);
  const std::string report = report_with_good_finding();
  for (const char* block : {"./pagemap.txt\n   not read: not a regular file\n",
                            "./dangling.txt\n   not read: a link to something that does not exist\n",
                            "./device.txt\n   not read: a device, not a file\n",
                            "./folder_link\n   not read: a link to a folder (links to folders are not followed)\n",
                            "./loop.txt\n   not read: a link that leads back to itself\n",
                            "./pipe.txt\n   not read: a named pipe, not a file\n"})
    EXPECT_NE(report.find(block), std::string::npos) << block << "\n" << report;
  // A link to a file is read as the file; the folder itself is read too.
  EXPECT_NE(report.find("./link.txt\n\n   clinical entries found"), std::string::npos);
  EXPECT_NE(report.find("./elsewhere/hidden.txt\n\n   clinical entries found"), std::string::npos);
  EXPECT_NE(report.find("3 clinical record entry line(s) across 9 file(s)."), std::string::npos);
}

TEST_F(Hostile, FileNamesAndRecordTextAreShownEscapedAsValidText) {
  for (const std::string name : {"new\nline.txt", "esc\x1b[31m.txt", "latin\xe9.txt", "bidi\u202Eexe.txt"})
    testing::write(recs_ / name, "I10 hypertension");
  // A wording the code list lacks is shown as the record gives it: here with
  // a right-to-left override, a C1 control and ten thousand more characters.
  testing::write(recs_ / "dx.xml",
                 "<ClinicalDocument xmlns=\"urn:hl7-org:v3\"><value code=\"Z99.89\" "
                 "codeSystem=\"2.16.840.1.113883.6.90\" displayName=\"evil\u202Etxt\u0085 " +
                     std::string(10'000, 'w') +
                     "\"/><value code=\"Z99.81\" codeSystem=\"2.16.840.1.113883.6.90\" "
                     "displayName=\"soft\u00ADhyphen \U000E0069\U000E0067 tags\"/></ClinicalDocument>");
  const auto r = run("--handoff --export");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string report = report_with_good_finding();
  const std::string handoff = testing::slurp(out_ / "r_claim_handoff.txt");
  for (const std::string* shown : {&report, &handoff, &r.out}) {
    EXPECT_EQ(text::utf8_error(*shown), "");
    for (const char* raw : {"\x1b", "\u202E", "\u0085", "new\nline"}) EXPECT_EQ(shown->find(raw), std::string::npos);
    EXPECT_NE(shown->find("evil\\u202etxt\\x85 " + std::string(300 - 10, 'w') + "\u2026"), std::string::npos);
  }
  for (const char* shown :
       {"\n./new\\nline.txt\n", "\n./esc\\x1b[31m.txt\n", "\n./latin\\xe9.txt\n", "\n./bidi\\u202eexe.txt\n"})
    EXPECT_NE(report.find(shown), std::string::npos) << shown;
  for (const char* shown : {" = ./new\\nline.txt\n", " = ./esc\\x1b[31m.txt\n", " = ./latin\\xe9.txt\n"})
    EXPECT_NE(handoff.find(shown), std::string::npos) << shown;
  // Characters that show nothing are escaped as the controls are.
  EXPECT_NE(report.find("soft\\u00adhyphen \\U000e0069\\U000e0067 tags"), std::string::npos) << report;
  // The export keeps the record's words, in JSON's own escapes.
  const std::string json = testing::slurp(out_ / "r_kestrovan.json");
  for (const char* raw : {"\x1b", "\u202E", "\u0085", "\u00AD", "\U000E0069"})
    EXPECT_EQ(json.find(raw), std::string::npos);
  EXPECT_NE(json.find("\"wording\": \"evil\\u202etxt\\u0085 www"), std::string::npos) << json;
  EXPECT_NE(json.find("\"wording\": \"soft\\u00adhyphen \\udb40\\udc69\\udb40\\udc67 tags\""), std::string::npos);
  EXPECT_NE(json.find("\"display_name\": \"esc\\u001b[31m.txt\""), std::string::npos);
}

TEST_F(Hostile, AFailedWriteLeavesTheEarlierReportWhole) {
  testing::write(out_ / "r.txt", "the earlier report\n");
  std::string many;
  for (int i = 0; i < 100; ++i) many += "Seen 01/02/2024: E11.9 diabetes, I10 hypertension\n";
  testing::write(recs_ / "many.txt", many);
  // A file-size limit of 1 KiB makes the write fail as a full disk would.
  const auto r = run("", "trap '' XFSZ; ulimit -f 1; ");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
  EXPECT_EQ(testing::slurp(out_ / "r.txt"), "the earlier report\n");
  for (const auto& e : fs::directory_iterator(out_.path())) EXPECT_EQ(e.path().filename(), "r.txt");
}

TEST_F(Hostile, AnUnwritableReportPlaceIsFoundBeforeReading) {
  const auto r = testing::run_command(
      testing::quote(install_ / "icd_extract") + " " + testing::quote(recs_.str()) + " -o /nonexistent/dir/r.txt",
      scratch_.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.find("Reading"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("No such file or directory"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace icd
