#include <gtest/gtest.h>

#include "core/errors.h"
#include "support/docx.h"
#include "support/fixtures.h"
#include "support/read.h"

namespace icd::readers {
namespace {

using testing::TempDir;
using testing::where_code_date;

const core::CodeList& codes() {
  static const core::CodeList list = core::CodeList::parse(testing::kCodeList);
  return list;
}

core::FileEntry read(Reader reader, const std::string& path) { return testing::read_with(reader, path, codes()); }

TEST(TextReader, LinesBlocksAndDecoding) {
  TempDir dir;
  std::string body = "\xEF\xBB\xBFI10 hypertension\n";  // the mark is not part of line 1
  body += "caf\xE9 E11.9 seen 01/02/2024\r\n";          // Windows-1252 byte
  body += "\f";                                         // a form feed is a line break
  for (int i = 4; i <= 10; ++i) body += "filler\n";
  body += "05/05/2024\n";   // line 11
  body += "E11.9\n";        // line 12: no date on its own line
  body += "E11.9 E11.9\n";  // one row per line
  testing::write(dir / "a.txt", body);
  const auto entry = read(read_text, dir / "a.txt");
  EXPECT_EQ(where_code_date(entry.rows),
            (std::vector<std::string>{"line 1 I10 ", "line 2 E11.9 01/02/2024", "line 12 E11.9 ", "line 13 E11.9 "}));
  EXPECT_EQ(entry.grain, core::Grain::kFile);
}

TEST(TextReader, EmptyAndMissingFiles) {
  TempDir dir;
  testing::write(dir / "empty.txt", "");
  EXPECT_TRUE(read(read_text, dir / "empty.txt").rows.empty());
  EXPECT_THROW(read(read_text, dir / "missing.txt"), std::runtime_error);
}

TEST(HtmlReader, TextPiecesOnTheirOwnLines) {
  TempDir dir;
  // Pieces: "T", "Dx ", "E11.9", " diabetes 02/02/2024", "A", "\n", "B&nbsp;I10": the script and
  // the comment give none.
  testing::write(dir / "a.html",
                 "<html><head><title>T</title><style>p{}</style><script>var E11_9; I10</script></head>"
                 "<body><p>Dx <b>E11.9</b> diabetes 02/02/2024</p><!-- I10 --><table><tr><td>A</td>\n"
                 "<td>B&nbsp;I10 hypertension</td></tr></table></body></html>");
  EXPECT_EQ(where_code_date(read(read_html, dir / "a.html").rows),
            (std::vector<std::string>{"line 3 E11.9 ", "line 8 I10 "}));
}

TEST(HtmlReader, LineNumbersCountExtractedTextAndBadBytesAreReplaced) {
  TempDir dir;
  testing::write(dir / "a.html",
                 "\xEF\xBB\xBF<html><body>\n<p>Visit 03/03/2023</p>\n<p>Assessment: <b>E11.9</b> "
                 "on 03/04/2023</p>\n<script>I10 hypertension</script><p>caf\xE9 I10 hypertension 05/06/2024</p>"
                 "</body></html>");
  const auto rows = read(read_html, dir / "a.html").rows;
  // Pieces: "\n", "Visit 03/03/2023", "\n", "Assessment: ", "E11.9", " on 03/04/2023", "\n", "caf? I10 ...",
  // joined by line feeds.
  EXPECT_EQ(where_code_date(rows), (std::vector<std::string>{"line 7 E11.9 ", "line 11 I10 05/06/2024"}));
}

TEST(DocxReader, BodyParagraphsOnly) {
  TempDir dir;
  const std::string body =
      testing::docx_para("Visit 01/05/2024") + "<w:p/>" +
      "<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs></w:pPr>"
      "<w:r><w:t>Dx:</w:t></w:r><w:r><w:tab/><w:t>E11.9</w:t><w:br/><w:t>since 02/02/2020</w:t></w:r>"
      "<w:hyperlink><w:r><w:t> I10 hypertension</w:t></w:r></w:hyperlink></w:p>" +
      "<w:tbl><w:tr><w:tc>" + testing::docx_para("H93.13 tinnitus in a table") + "</w:tc></w:tr></w:tbl>" +
      testing::docx_para("M54.16 after the table");
  testing::write_docx(dir / "a.docx", body);
  // A tab and a break are blanks within the paragraph, so its date is found.
  EXPECT_EQ(where_code_date(read(read_docx, dir / "a.docx").rows),
            (std::vector<std::string>{"para 3 E11.9 02/02/2020", "para 3 I10 02/02/2020", "para 4 M54.16 "}));
}

TEST(DocxReader, DamagedPackagesFailWithAReason) {
  TempDir dir;
  testing::write(dir / "not.docx", "This is plain text, not a package.");
  try {
    read(read_docx, dir / "not.docx");
    FAIL();
  } catch (const core::ReadError& e) {
    EXPECT_NE(std::string(e.what()).find("not a Word .docx package"), std::string::npos) << e.what();
  }
  testing::write_docx(dir / "bad.docx", "<w:p><w:r><w:t>unclosed</w:r></w:p>");
  EXPECT_THROW(read(read_docx, dir / "bad.docx"), core::ReadError);
  std::string truncated = testing::slurp(dir / "bad.docx");
  testing::write(dir / "cut.docx", truncated.substr(0, truncated.size() / 2));
  EXPECT_THROW(read(read_docx, dir / "cut.docx"), core::ReadError);
}

}  // namespace
}  // namespace icd::readers
