// A finding's evidence, made again from its file: the rows come from a real
// read of a generated file, so the numbering of lines, paragraphs, pages and
// entries is the reader's own.
#include <gtest/gtest.h>

#include <cctype>

#include "evidence/evidence.h"
#include "evidence/marks.h"
#include "readers/ocr_pool.h"
#include "support/docx.h"
#include "support/example_codes.h"
#include "support/fixtures.h"
#include "support/pdf_builder.h"
#include "support/read.h"

namespace icd::evidence {
namespace {

using core::Row;
using testing::TempDir;

Row code_row(const std::string& code) {
  Row r;
  r.code = code;
  r.sys = core::System::kIcd10;
  return r;
}

// The text the evidence marks: the marked parts of the finding's line and of
// the lines it runs on to, joined by a space.
std::string marked_text(const TextEvidence& t) {
  std::string out;
  auto add = [&](const std::string& line, const Span& s) {
    if (!out.empty()) out += ' ';
    out += line.substr(s.begin, s.end - s.begin);
  };
  for (const Span& s : t.marks) add(t.lines.at(static_cast<std::size_t>(t.at)), s);
  for (const LineMark& m : t.more) add(t.lines.at(m.line), m.span);
  return out;
}

// Letters and digits only, in capitals: what a code or a name reads as
// whatever its dots, spaces and marks.
std::string bare(const std::string& s) {
  std::string out;
  for (char c : s)
    if (std::isalnum(static_cast<unsigned char>(c)))
      out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The span a finding was made with marks exactly its text: across a wrap,
// and in a line whose earlier characters take more than one byte.
TEST(Marks, TheSpanIsMarkedAsItWasFound) {
  TempDir dir;
  testing::write(dir / "note.txt",
                 "Caf\u00e9 \u2013 Dx E11.9 and again e119\n\nDIAGNOSES:\n1. Chronic low back pain with\n"
                 "   radiation to the left leg\n2. Tinnitus\n");
  const core::FileEntry entry = testing::read_with(dir / "note.txt", testing::example_codes());
  std::vector<std::string> got;
  for (const Row& row : entry.rows) {
    ASSERT_TRUE(row.span) << row.desc;
    const Evidence e = find_evidence(dir / "note.txt", row);
    ASSERT_EQ(e.kind, Kind::kText) << e.problem;
    got.push_back(marked_text(e.text));
  }
  EXPECT_EQ(got,
            (std::vector<std::string>{"E11.9", "Chronic low back pain with radiation to the left leg", "Tinnitus"}));
}

// Every row a reader gives for the file has evidence whose finding line is
// the row's own block and whose mark is the code.
void expect_text_evidence(const std::string& path, const std::string& code, const std::string& line_has) {
  const core::FileEntry entry = testing::read_with(path, testing::example_codes(), false);
  ASSERT_FALSE(entry.rows.empty()) << path;
  const Row& row = entry.rows.front();
  ASSERT_EQ(row.code, code);
  const Evidence e = find_evidence(path, row);
  ASSERT_EQ(e.kind, Kind::kText) << e.problem;
  EXPECT_EQ(e.text.first + e.text.at, row.loc.n);
  const std::string& line = e.text.lines.at(static_cast<std::size_t>(e.text.at));
  EXPECT_NE(line.find(line_has), std::string::npos) << line;
  ASSERT_EQ(e.text.marks.size(), 1u);
  EXPECT_EQ(line.substr(e.text.marks[0].begin, e.text.marks[0].end - e.text.marks[0].begin), code);
}

TEST(Evidence, TextHtmlAndWordBlocksAreTheReadersOwn) {
  TempDir dir;
  testing::write(dir / "note.txt",
                 "Visit\n\n\nSeen 01/02/2024\nVitals stable\nAssessment: E11.9 diabetes\nPlan: diet\n");
  expect_text_evidence(dir / "note.txt", "E11.9", "Assessment: E11.9 diabetes");
  const Evidence e =
      find_evidence(dir / "note.txt", testing::read_with(dir / "note.txt", testing::example_codes()).rows.front());
  EXPECT_EQ(e.text.first, 3);
  EXPECT_EQ(e.text.lines.size(), 5u);  // three before, one after: the file ends there

  testing::write(dir / "page.html",
                 "<html><head><style>p{}</style></head><body><h1>Clinic</h1><p>Seen <b>01/02/2024</b></p>"
                 "<table><tr><td>Dx:</td><td>I10 hypertension</td></tr></table></body></html>");
  expect_text_evidence(dir / "page.html", "I10", "I10 hypertension");

  testing::write_docx(dir / "letter.docx", testing::docx_para("Dear colleague,") + "<w:tbl><w:tr><w:tc>" +
                                               testing::docx_para("Problem") + "</w:tc><w:tc>" +
                                               testing::docx_para("E11.9 Type 2 diabetes 01/02/2024") +
                                               "</w:tc></w:tr></w:tbl>" + testing::docx_para("Regards"));
  expect_text_evidence(dir / "letter.docx", "E11.9", "E11.9 Type 2 diabetes");
}

TEST(Evidence, ClinicalXmlElementPath) {
  TempDir dir;
  const std::string system = "codeSystem=\"2.16.840.1.113883.6.90\"";
  testing::write(dir / "ccd.xml",
                 "<?xml version=\"1.0\"?><ClinicalDocument xmlns=\"urn:hl7-org:v3\"><component><structuredBody>"
                 "<component><section><code code=\"11450-4\" codeSystem=\"2.16.840.1.113883.6.1\"/></section>"
                 "</component><component><section><entry><act/></entry><entry><observation>"
                 "<effectiveTime value=\"20240102\"/><value code=\"E11.9\" " +
                     system +
                     " displayName=\"Diabetes\"/></observation></entry></section></component>"
                     "</structuredBody></component></ClinicalDocument>");
  const core::FileEntry entry = testing::read_with(dir / "ccd.xml", testing::example_codes());
  ASSERT_EQ(entry.rows.size(), 1u);
  const Evidence e = find_evidence(dir / "ccd.xml", entry.rows[0]);
  ASSERT_EQ(e.kind, Kind::kXml) << e.problem;
  EXPECT_EQ(e.xml.path, "/ClinicalDocument/component/structuredBody/component[2]/section/entry[2]/observation/value");
  EXPECT_EQ(e.xml.code, "E11.9");
  EXPECT_EQ(e.xml.code_system, "ICD-10-CM (2.16.840.1.113883.6.90)");
  EXPECT_EQ(e.xml.display_name, "Diabetes");
  EXPECT_EQ(e.xml.date, "2024-01-02");
}

// The run and the evidence read through one table of readers: every row of
// a mixed folder finds its block again, with the match marked.
TEST(Evidence, EveryRowOfAMixedRunFindsItsBlock) {
  TempDir dir;
  testing::write(dir / "note.txt", "Visit\nAssessment: E11.9 diabetes\nDIAGNOSIS: Hypertension\n");
  testing::write(dir / "page.html", "<p>Seen</p><p>I10 hypertension</p>");
  testing::write_docx(dir / "letter.docx", testing::docx_para("Hello") + testing::docx_para("Dx: I10 hypertension"));
  testing::write(dir / "mhv.txt",
                 "------------------ MY HEALTHEVET PERSONAL INFORMATION REPORT -------------------\n\n"
                 "---------------------------- VA PROBLEM LIST ----------------------------\n"
                 "Problem:            Posttraumatic Stress Disorder (ICD-9-CM 309.81)\n"
                 "Date/Time Entered:  11 Feb 2013 @ 1200\n");
  testing::write(dir / "ccd.xml",
                 "<ClinicalDocument><component><section><code code=\"11450-4\" codeSystem=\"2.16.840.1.113883.6.1\"/>"
                 "<text><content ID=\"p1\">Asthma</content></text><entry><observation>"
                 "<templateId root=\"2.16.840.1.113883.10.20.22.4.4\"/><text><reference value=\"#p1\"/></text>"
                 "<value code=\"195967001\" codeSystem=\"2.16.840.1.113883.6.96\"/></observation></entry>"
                 "</section></component></ClinicalDocument>");
  std::size_t rows = 0;
  for (const char* name : {"note.txt", "page.html", "letter.docx", "mhv.txt", "ccd.xml"}) {
    const core::FileEntry entry = testing::read_with(dir / name, testing::example_codes());
    EXPECT_FALSE(entry.rows.empty()) << name;
    for (const Row& row : entry.rows) {
      ++rows;
      const Evidence e = find_evidence(dir / name, row);
      ASSERT_NE(e.kind, Kind::kNone) << name << ": " << e.problem;
      if (e.kind == Kind::kText) {
        // Exactly the finding's text: its code, or its name as the record gives it.
        const std::string got = bare(marked_text(e.text));
        EXPECT_TRUE(got == bare(row.code) || got == bare(row.desc))
            << name << " " << row.code << row.desc << ": " << got;
      } else if (e.kind == Kind::kXml) {
        EXPECT_EQ(e.xml.code, row.code) << name;
      }
    }
  }
  EXPECT_EQ(rows, 6u);
}

// The share of dark pixels inside a box of the picture.
double ink_in(const readers::GrayImage& pic, const Box& b) {
  int dark = 0, all = 0;
  for (int y = std::max(0, int(b.y0)); y < std::min(pic.height, int(b.y1)); ++y)
    for (int x = std::max(0, int(b.x0)); x < std::min(pic.width, int(b.x1)); ++x) {
      ++all;
      dark += pic.pixels[static_cast<std::size_t>(y) * pic.stride + x] < 128;
    }
  return all ? double(dark) / all : 0.0;
}

TEST(Evidence, PdfTextLayerBoxCoversTheCode) {
  TempDir dir;
  testing::PdfPage page;
  page.lines = {"Seen 01/02/2024", "", "", "", "Assessment: E11.9 diabetes mellitus"};
  testing::write_pdf(dir / "visit.pdf", {page, page});
  const core::FileEntry entry = testing::read_with(dir / "visit.pdf", testing::example_codes(), false);
  ASSERT_EQ(entry.rows.size(), 2u);
  const Evidence e = find_evidence(dir / "visit.pdf", entry.rows[1]);
  ASSERT_EQ(e.kind, Kind::kPage) << e.problem;
  EXPECT_EQ(e.page.picture.dpi, PAGE_DPI);
  ASSERT_EQ(e.page.boxes.size(), 1u);
  const Box& b = e.page.boxes[0];
  // The fifth line's baseline stands 50 + 4 x 15.4 points from the top; the
  // code follows "Assessment: " at 40 points from the left.
  const double scale = PAGE_DPI / 72.0;
  EXPECT_GT(b.x0, 40 * scale);
  EXPECT_LT(b.x1, 200 * scale);
  EXPECT_LT(b.y0, (50 + 4 * 15.4) * scale);
  EXPECT_GT(b.y1, (50 + 4 * 15.4 - 6) * scale);
  EXPECT_GT(ink_in(e.page.picture, b), 0.05);
}

TEST(Evidence, OcrPageBoxCoversThePrintedCode) {
  TempDir dir;
  const auto picture =
      testing::text_picture({"Assessment 02/03/2024", "Hypertension I10 essential, stable"}, 16, readers::OCR_DPI);
  testing::PdfPage scan;
  scan.images.push_back({picture, 0, 0, 612, 792});
  testing::write_pdf(dir / "scan.pdf", {scan});
  const core::FileEntry entry = testing::read_with(dir / "scan.pdf", testing::example_codes(), true);
  ASSERT_EQ(entry.rows.size(), 1u);
  ASSERT_TRUE(entry.rows[0].ocr);
  const Evidence e = find_evidence(dir / "scan.pdf", entry.rows[0]);
  ASSERT_EQ(e.kind, Kind::kPage) << e.problem;
  EXPECT_TRUE(e.page.ocr);
  ASSERT_EQ(e.page.boxes.size(), 1u);
  const Box& b = e.page.boxes[0];
  EXPECT_GT(ink_in(e.page.picture, b), 0.05);
  EXPECT_LT(b.x1 - b.x0, 2.0 * readers::OCR_DPI);  // one word, not the line
  EXPECT_GT(b.y0, 0.0);
}

TEST(Evidence, AFileThatChangedSaysSo) {
  TempDir dir;
  testing::write(dir / "note.txt", "one line\n");
  Row row = code_row("I10");
  row.loc = {core::LocKind::kLine, 7};
  const Evidence e = find_evidence(dir / "note.txt", row);
  EXPECT_EQ(e.kind, Kind::kNone);
  EXPECT_EQ(e.problem, "the file no longer has a block 7; has it changed since the run?");
  EXPECT_EQ(find_evidence(dir / "gone.txt", row).kind, Kind::kNone);
}

}  // namespace
}  // namespace icd::evidence
