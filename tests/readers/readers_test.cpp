#include <gtest/gtest.h>

#include "readers/text_reader.h"
#include "support/docx.h"
#include "support/fixtures.h"

namespace icd::readers {
namespace {

using testing::TempDir;

const CodeList& codes() {
  static const CodeList list = parse_codes(testing::kCodeList);
  return list;
}

std::vector<Row> read(Reader reader, const std::string& path, Meta* meta_out = nullptr) {
  std::vector<Row> rows;
  Meta meta;
  reader(path, codes(), rows, meta, RunContext{});
  if (meta_out) *meta_out = meta;
  return rows;
}

std::vector<std::string> locs(const std::vector<Row>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.loc + " " + r.code + " " + r.date);
  return out;
}

TEST(TextReader, LinesBlocksAndDecoding) {
  TempDir dir;
  std::string body = "\xEF\xBB\xBFI10 hypertension\n";  // the mark is not part of line 1
  body += "caf\xE9 E11.9 seen 01/02/2024\r\n";               // Windows-1252 byte
  body += "\f";                                               // a form feed is a line break
  for (int i = 4; i <= 10; ++i) body += "filler\n";
  body += "05/05/2024\n";                                     // line 11
  body += "E11.9\n";                                          // line 12: no date on its own line
  body += "E11.9 E11.9\n";                                    // one row per line
  testing::write(dir / "a.txt", body);
  Meta meta;
  const auto rows = read(read_text, dir / "a.txt", &meta);
  EXPECT_EQ(locs(rows), (std::vector<std::string>{"line 1 I10 ", "line 2 E11.9 01/02/2024",
                                                  "line 12 E11.9 ", "line 13 E11.9 "}));
  EXPECT_FALSE(meta.grain.has_value());
  ASSERT_TRUE(meta.default_stamp.has_value());
}

TEST(TextReader, EmptyAndMissingFiles) {
  TempDir dir;
  testing::write(dir / "empty.txt", "");
  EXPECT_TRUE(read(read_text, dir / "empty.txt").empty());
  EXPECT_THROW(read(read_text, dir / "missing.txt"), std::runtime_error);
}

TEST(HtmlReader, TextPiecesOnTheirOwnLines) {
  const std::string text = html_text(
      "<html><head><title>T</title><style>p{}</style><script>var E11_9;</script></head>"
      "<body><p>Dx <b>E11.9</b> diabetes</p><!-- I10 --><table><tr><td>A</td>\n<td>B&nbsp;</td></tr></table></body></html>");
  EXPECT_EQ(text, "T\nDx \nE11.9\n diabetes\nA\n\n\nB\u00A0");
}

TEST(HtmlReader, LineNumbersCountExtractedText) {
  TempDir dir;
  testing::write(dir / "a.html",
                 "<html><body>\n<p>Visit 03/03/2023</p>\n<p>Assessment: <b>E11.9</b> "
                 "on 03/04/2023</p>\n<script>I10 hypertension</script></body></html>");
  const auto rows = read(read_html, dir / "a.html");
  // Pieces: "\n", "Visit 03/03/2023", "\n", "Assessment: ", "E11.9", " on 03/04/2023", "\n"
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].code, "E11.9");
  EXPECT_EQ(rows[0].date, "");  // the code stands alone on its line
  EXPECT_EQ(rows[0].loc, "line 7");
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
  const auto paras = docx_paragraphs(dir / "a.docx");
  ASSERT_EQ(paras.size(), 4u);
  EXPECT_EQ(paras[1], "");
  EXPECT_EQ(paras[2], "Dx: E11.9 since 02/02/2020 I10 hypertension");
  EXPECT_EQ(locs(read(read_docx, dir / "a.docx")),
            (std::vector<std::string>{"para 3 E11.9 02/02/2020", "para 3 I10 02/02/2020", "para 4 M54.16 "}));
}

TEST(DocxReader, DamagedPackagesFailWithAReason) {
  TempDir dir;
  testing::write(dir / "not.docx", "This is plain text, not a package.");
  try {
    docx_paragraphs(dir / "not.docx");
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("not a Word .docx package"), std::string::npos) << e.what();
  }
  testing::write_docx(dir / "bad.docx", "<w:p><w:r><w:t>unclosed</w:r></w:p>");
  EXPECT_THROW(docx_paragraphs(dir / "bad.docx"), std::runtime_error);
  std::string truncated = testing::slurp(dir / "bad.docx");
  testing::write(dir / "cut.docx", truncated.substr(0, truncated.size() / 2));
  EXPECT_THROW(docx_paragraphs(dir / "cut.docx"), std::runtime_error);
}

}  // namespace
}  // namespace icd::readers
