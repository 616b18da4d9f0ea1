/*
 * Writes small text, HTML, XML, Word and Blue Button inputs into a temporary directory, reads them
 * back through one helper, and checks the rows, notes or errors that come out. The inputs are
 * built as raw bytes or markup in place, so the expected line and paragraph numbers can be counted
 * by hand from the test itself. Most checks compare a row as one string of place, code and date,
 * which pins the numbering and the date choice together with the code. The Word tests share a few
 * markup builders, and the Blue Button tests share one sample report. A change in how a reader
 * splits text into lines or paragraphs therefore shows up as shifted numbers, even when the same
 * codes are found.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "core/errors.h"
#include "report/labels.h"
#include "support/docx.h"
#include "support/encoded.h"
#include "support/example_codes.h"
#include "support/fixtures.h"
#include "support/read.h"

namespace icd::readers {
namespace {

using testing::TempDir;
using testing::where_code_date;

// The tests read through this wrapper so that they share one code table; an expected description
// such as the one for I10 depends on that table as well as on the file.
core::FileEntry read(const std::string& path) { return testing::read_with(path, testing::example_codes()); }

TEST(TextReader, LinesBlocksAndDecoding) {
  TempDir dir;
  // The adjacent literal goes on with a capital I, which is not a hex digit, so the escape ends
  // where it should. A letter from A to F there would be taken into the escape.
  std::string body = "\xEF\xBB\xBFI10 hypertension\n";  // the mark is not part of line 1
  body += "caf\xE9 E11.9 seen 01/02/2024\r\n";          // Windows-1252 byte
  body += "\f";                                         // a form feed is a line break
  for (int i = 4; i <= 10; ++i) body += "filler\n";
  body += "05/05/2024\n";   // line 11
  body += "E11.9\n";        // line 12: no date on its own line
  body += "E11.9 E11.9\n";  // one row per line
  testing::write(dir / "a.txt", body);
  const auto entry = read(dir / "a.txt");
  EXPECT_EQ(where_code_date(entry.rows),
            (std::vector<std::string>{"line 1 I10 ", "line 2 E11.9 01/02/2024", "line 12 E11.9 ", "line 13 E11.9 "}));
  // A plain text file is one unit, so its grain is the whole file and not an entry within it.
  EXPECT_EQ(entry.grain, core::Grain::kFile);
}

// An empty file is a valid input with no rows, while a file that cannot be opened is an error. The
// two must stay apart, or a missing file would look like one without codes.
TEST(TextReader, EmptyAndMissingFiles) {
  TempDir dir;
  testing::write(dir / "empty.txt", "");
  EXPECT_TRUE(read(dir / "empty.txt").rows.empty());
  EXPECT_THROW(read(dir / "missing.txt"), std::runtime_error);
}

TEST(HtmlReader, TextPiecesOnTheirOwnLines) {
  TempDir dir;
  // Pieces: "T", "Dx ", "E11.9", " diabetes 02/02/2024", "A", "\n", "B&nbsp;I10": the script and
  // the comment give none.
  testing::write(dir / "a.html",
                 "<html><head><title>T</title><style>p{}</style><script>var E11_9; I10</script></head>"
                 "<body><p>Dx <b>E11.9</b> diabetes 02/02/2024</p><!-- I10 --><table><tr><td>A</td>\n"
                 "<td>B&nbsp;I10 hypertension</td></tr></table></body></html>");
  EXPECT_EQ(where_code_date(read(dir / "a.html").rows), (std::vector<std::string>{"line 3 E11.9 ", "line 8 I10 "}));
}

TEST(HtmlReader, LineNumbersCountExtractedTextAndBadBytesAreReplaced) {
  TempDir dir;
  testing::write(dir / "a.html",
                 "\xEF\xBB\xBF<html><body>\n<p>Visit 03/03/2023</p>\n<p>Assessment: <b>E11.9</b> "
                 "on 03/04/2023</p>\n<script>I10 hypertension</script><p>caf\xE9 I10 hypertension 05/06/2024</p>"
                 "</body></html>");
  const auto rows = read(dir / "a.html").rows;
  // Pieces: "\n", "Visit 03/03/2023", "\n", "Assessment: ", "E11.9", " on 03/04/2023", "\n", "caf? I10 ...",
  // joined by line feeds.
  EXPECT_EQ(where_code_date(rows), (std::vector<std::string>{"line 7 E11.9 ", "line 11 I10 05/06/2024"}));
}

// A printout's problem table is read by its columns: each row's name, dated
// by its onset column, its code column's code; the other tables and the
// rows that say there is none give nothing.
TEST(HtmlReader, ProblemTablesByTheirColumns) {
  // The medication table has a date column too, so a date beside a name is not enough to make a
  // problem row.
  TempDir dir;
  testing::write(dir / "summary.html",
                 "<html><body><h3>Medications</h3><table><tr><th>Medication</th><th>Start Date</th></tr>"
                 "<tr><td>Lisinopril 10 mg</td><td>2011-05-10</td></tr></table>"
                 "<h3>Problems</h3><table><thead><tr><th>Condition Name</th><th>Status</th><th>Onset Date</th>"
                 "<th>Resolution Date</th><th>Code</th></tr></thead><tbody>"
                 "<tr><td>Essential hypertension</td><td>Active</td><td>2011-05-10 17:15:13</td><td></td>"
                 "<td>I10</td></tr>"
                 "<tr><td>FEVER UNSPECIFIED, [ICD9: 780.60]</td><td>Resolved</td><td>06/22/2015</td>"
                 "<td>07/01/2015</td><td></td></tr>"
                 "<tr><td>Asthma</td><td>Entered in error</td><td>2010-01-01</td><td></td><td></td></tr>"
                 "<tr><td>No known problems</td><td></td><td></td><td></td><td></td></tr>"
                 "</tbody></table></body></html>");
  const core::FileEntry e = read(dir / "summary.html");
  std::vector<std::string> got;
  for (const core::Row& r : e.rows)
    got.push_back(report::location_label(r.loc) + "|" + r.code + "|" + r.desc + "|" + r.date);
  // The first row carries the table's description of I10 instead of the cell's wording, and its
  // date loses the time of day. The second has an empty code cell, so its code comes from the
  // bracket in the name, which is then cut from the description. The onset date is used, not the
  // resolution date.
  EXPECT_EQ(got, (std::vector<std::string>{"line 12|I10|Essential (primary) hypertension|2011-05-10",
                                           "line 16|780.60|FEVER UNSPECIFIED|06/22/2015"}));
}

// A Notepad "Unicode" file, and its kin: every reader of text decodes each
// Unicode form, told by the mark or by the zero bytes.
TEST(Readers, TextInEveryUnicodeFormIsDecoded) {
  using text::Encoding;
  // The extension in the name picks the reader, and the text is kept as code points so that one
  // case can be written out in each encoding.
  struct Case {
    std::string name;
    std::u32string text;
    std::vector<std::string> want;
  } cases[] = {
      {"a.txt", U"caf\u00E9 \U0001F600\nI10 hypertension 01/02/2024\n", {"line 2 I10 01/02/2024"}},
      {"a.html", U"<html><body><p>caf\u00E9</p><p>I10 hypertension</p></body></html>", {"line 2 I10 "}},
      {"a.xml",
       U"<?xml version=\"1.0\" encoding=\"UTF-16\"?><ClinicalDocument xmlns=\"urn:hl7-org:v3\">"
       U"<value code=\"I10\" codeSystem=\"2.16.840.1.113883.6.90\" displayName=\"caf\u00E9\"/></ClinicalDocument>",
       {"entry 1 I10 "}},
  };
  // Three texts, four encodings and a mark or none make 24 files, and the expected rows do not
  // vary with the encoding. The XML text declares UTF-16 throughout, so in its UTF-32 forms the
  // bytes have to outweigh the declaration. The character beyond U+FFFF in the first text needs a
  // surrogate pair in UTF-16 but a single unit in UTF-32.
  for (const auto& c : cases)
    for (Encoding e : {Encoding::kUtf16Le, Encoding::kUtf16Be, Encoding::kUtf32Le, Encoding::kUtf32Be})
      for (bool mark : {true, false}) {
        TempDir dir;
        testing::write(dir / c.name, testing::encoded(c.text, e, mark));
        const auto entry = read(dir / c.name);
        EXPECT_EQ(where_code_date(entry.rows), c.want) << c.name << " form " << static_cast<int>(e) << " mark " << mark;
        // Rows alone would not show a partly failed decoding, since the codes are ASCII; the
        // absence of notes shows that the accented letters came through as well.
        EXPECT_TRUE(entry.notes.empty()) << c.name;
      }
}

// Bytes that are no Unicode text are read as U+FFFD, the rest of the file is
// read, and the report says how many places could not be decoded.
TEST(Readers, UndecodableBytesAreNotedAndTheRestRead) {
  TempDir dir;
  testing::write(dir / "a.txt", "caf\xE9 \xFF\xFE\xFD\nI10 hypertension\n");
  testing::write(dir / "a.html", "<p>caf\xE9</p><p>I10 hypertension</p>");
  for (const std::string name : {"a.txt", "a.html"}) {
    const auto entry = read(dir / name);
    // The size is asserted, not just expected, because the next check indexes the first row.
    ASSERT_EQ(entry.rows.size(), 1u) << name;
    EXPECT_EQ(entry.rows[0].code, "I10");
    // Each bad byte counts as its own place, even when several stand together: one after "caf" and
    // three more after the blank make 4 in the text file, against 1 in the page.
    const std::size_t places = name == "a.txt" ? 4 : 1;
    EXPECT_EQ(entry.notes, (std::vector<core::FileNote>{{core::NoteKind::kUndecodable, {}, places, {}}})) << name;
  }
}

// A run of text, and a paragraph of runs.
std::string run(const std::string& text) { return "<w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>"; }
// The runs are joined as they are, with no blank between them, so a test that needs a gap must put
// it in a run's text or use a tab or break element.
std::string para(const std::string& runs) { return "<w:p>" + runs + "</w:p>"; }
// Each cell is given as finished block markup, not as text, which is what lets a case put a nested
// table followed by a paragraph in one cell. The empty property elements stand where Word puts
// them and must not count as paragraphs.
std::string table(const std::vector<std::vector<std::string>>& rows) {
  std::string t = "<w:tbl><w:tblPr/>";
  for (const auto& cells : rows) {
    t += "<w:tr>";
    for (const auto& cell : cells) t += "<w:tc><w:tcPr/>" + cell + "</w:tc>";
    t += "</w:tr>";
  }
  return t + "</w:tbl>";
}
// Only the inner content element is made here; the caller wraps it in the drawing or the older
// shape markup, as the two differ only outside it.
std::string text_box(const std::string& paragraphs) { return "<w:txbxContent>" + paragraphs + "</w:txbxContent>"; }

TEST(DocxReader, EveryParagraphInReadingOrder) {
  TempDir dir;
  // The same box is given twice, as the preferred choice and as the fallback for programs that
  // cannot show it. Reading both branches would give the tinnitus row twice and shift the number
  // of each later paragraph.
  const std::string drawing_box = "<w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><wps:txbx>" +
                                  text_box(para(run("H93.13 tinnitus in a box"))) +
                                  "</wps:txbx></w:drawing></mc:Choice><mc:Fallback><w:pict><v:shape><v:textbox>" +
                                  text_box(para(run("H93.13 tinnitus in a box"))) +
                                  "</v:textbox></v:shape></w:pict></mc:Fallback></mc:AlternateContent></w:r>";
  // Here there is no alternate content around the shape, so a reader that skipped the older markup
  // altogether would lose this box.
  const std::string vml_box = "<w:r><w:pict><v:shape><v:textbox>" + text_box(para(run("L40.0 psoriasis"))) +
                              "</v:textbox></v:shape></w:pict></w:r>";
  // Paragraph numbers count empty paragraphs: in the first case the visit is 1, the empty one is 2
  // and the codes are in 3, where both take that paragraph's date and not the visit's. The tab
  // inside the paragraph properties is a tab stop, not text. In the last case the box comes before
  // F43.10 in the markup, yet the anchoring paragraph is numbered 1 and the box 2, because a
  // paragraph is finished before its boxes are read.
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::string> want;
  } cases[] = {
      {"body paragraphs, a tab and a break are blanks",
       para(run("Visit 01/05/2024")) + "<w:p/>" +
           "<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs></w:pPr>"
           "<w:r><w:t>Dx:</w:t></w:r><w:r><w:tab/><w:t>E11.9</w:t><w:br/><w:t>since 02/02/2020</w:t></w:r>"
           "<w:hyperlink><w:r><w:t> I10 hypertension</w:t></w:r></w:hyperlink></w:p>",
       {"para 3 E11.9 02/02/2020", "para 3 I10 02/02/2020"}},
      {"a table cell by cell, a nested table in place, body text after it",
       para(run("Problems")) +
           table({{para(run("J45.20 asthma")), para(run("E11.9"))},
                  {table({{para(run("I10 hypertension"))}}) + para(run("M54.16"))}}) +
           para(run("F43.10 after the table")),
       {"para 2 J45.20 ", "para 3 E11.9 ", "para 4 I10 ", "para 5 M54.16 ", "para 6 F43.10 "}},
      {"content controls around and inside paragraphs",
       "<w:sdt><w:sdtPr/><w:sdtContent>" + para(run("Assessment:")) + para(run("J45.20 asthma")) +
           "</w:sdtContent></w:sdt>" +
           para(run("Seen 03/03/2023 for ") + "<w:sdt><w:sdtContent>" + run("E11.9") + "</w:sdtContent></w:sdt>"),
       {"para 2 J45.20 ", "para 3 E11.9 03/03/2023"}},
      {"a text box once, after the paragraph that anchors it",
       para(run("Anchor I10 hypertension") + drawing_box) + para(run("E11.9 next")),
       {"para 1 I10 ", "para 2 H93.13 ", "para 3 E11.9 "}},
      {"a text box in the older drawing markup alone",
       para(vml_box + run("F43.10")) + para(run("M54.16")),
       {"para 1 F43.10 ", "para 2 L40.0 ", "para 3 M54.16 "}},
  };
  // The cases write to the same file name in turn, so each must be read before the next is
  // written.
  for (const auto& c : cases) {
    testing::write_docx(dir / "a.docx", c.body);
    EXPECT_EQ(where_code_date(read(dir / "a.docx").rows), c.want) << c.name;
  }
}

// Headers, footers, footnotes, endnotes and comments are read after the body,
// whose paragraph numbers stay as they are; parts in other formats are named.
TEST(DocxReader, PartsBesideTheBodyReadAndEmbeddedFormatsNoted) {
  TempDir dir;
  const std::string w = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
  // Headers and footers hold paragraphs directly, while footnotes and comments wrap them in an
  // element for each note. An empty inner name leaves that wrapper out.
  auto part = [&](const char* root, const char* inner, const std::string& paras) {
    return std::string("<w:") + root + " " + w + ">" + (inner[0] ? std::string("<w:") + inner + ">" : "") + paras +
           (inner[0] ? std::string("</w:") + inner + ">" : "") + "</w:" + root + ">";
  };
  const std::string rels =
      "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
      "officeDocument\" Target=\"word/document.xml\"/></Relationships>";
  // This relationship is what ties the embedded web page to the document.
  const std::string doc_rels =
      "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/aFChunk\""
      " Target=\"part.htm\"/></Relationships>";
  // The footer is listed before the header in the package, but the header is expected first, so
  // the reading order must come from the kind of part and not from the order of the members.
  testing::write_zip(
      dir / "a.docx",
      {{"_rels/.rels", rels},
       {"word/_rels/document.xml.rels", doc_rels},
       {"word/document.xml", testing::docx_document(testing::docx_para("E11.9 in the body"))},
       {"word/footer1.xml", part("ftr", "", testing::docx_para("R51 headache in a footer"))},
       {"word/header1.xml", part("hdr", "", testing::docx_para("I10 hypertension in a header"))},
       {"word/footnotes.xml", part("footnotes", "footnote", testing::docx_para("L40 psoriasis in a footnote"))},
       {"word/comments.xml", part("comments", "comment", testing::docx_para("G47.33 in a comment"))},
       {"word/part.htm", "<p>J45.20 in an embedded page</p>"}});
  const auto entry = read(dir / "a.docx");
  EXPECT_EQ(where_code_date(entry.rows),
            (std::vector<std::string>{"para 1 E11.9 ", "para 2 I10 ", "para 3 R51 ", "para 4 L40 ", "para 5 G47.33 "}));
  // The embedded page has a code, J45.20, that is absent from the rows above; the note with its
  // count of 1 is the only trace of it.
  EXPECT_EQ(entry.notes, (std::vector<core::FileNote>{{core::NoteKind::kPartsUnread, {}, 1, {}}}));

  // A damaged part beside the body costs only itself, with a note: the
  // body's codes and the other parts stay.
  for (const char* bad : {"word/header1.xml", "word/footnotes.xml", "word/comments.xml"}) {
    // The list is rebuilt for each damaged part, since the loop below cuts the data in place. It
    // leaves out the embedded page, so the damaged part accounts for the single note expected.
    std::vector<std::pair<std::string, std::string>> members = {
        {"_rels/.rels", rels},
        {"word/document.xml", testing::docx_document(testing::docx_para("E11.9 in the body"))},
        {"word/header1.xml", part("hdr", "", testing::docx_para("I10 hypertension in a header"))},
        {"word/footnotes.xml", part("footnotes", "footnote", testing::docx_para("L40 psoriasis in a footnote"))},
        {"word/comments.xml", part("comments", "comment", testing::docx_para("G47.33 in a comment"))}};
    // Half of a part has lost its closing tags, so it is no longer well-formed XML, while the zip
    // package around it stays whole.
    for (auto& [name, data] : members)
      if (name == bad) data = data.substr(0, data.size() / 2);
    testing::write_zip(dir / "side.docx", members);
    const auto damaged = read(dir / "side.docx");
    ASSERT_FALSE(damaged.rows.empty()) << bad;
    EXPECT_EQ(damaged.rows[0].code, "E11.9") << bad;
    // Four parts with one code each, less the damaged one, leave three rows.
    EXPECT_EQ(damaged.rows.size(), 3u) << bad;
    ASSERT_EQ(damaged.notes.size(), 1u) << bad;
    EXPECT_EQ(damaged.notes[0].kind, core::NoteKind::kPartUnread);
    // Searching backwards from position 0 can match only at the start, so this tests a prefix: the
    // note must open with the part's name, and the parser's own wording after it is left free.
    EXPECT_EQ(damaged.notes[0].detail.rfind(std::string(bad) + ": ", 0), 0u) << damaged.notes[0].detail;
  }

  // Files embedded in the document are named, never lost silently.
  testing::write_zip(dir / "embeds.docx",
                     {{"word/document.xml", testing::docx_document(testing::docx_para("E11.9 in the body"))},
                      {"word/embeddings/oleObject1.bin", "x"},
                      {"word/embeddings/Microsoft_Word_Document1.docx", "y"}});
  const auto embeds = read(dir / "embeds.docx");
  EXPECT_EQ(embeds.rows.size(), 1u);
  // The note gives bare file names without their folder, and in an order unlike that of the
  // package, so the order in which the members were written does not show in it.
  EXPECT_EQ(embeds.notes, (std::vector<core::FileNote>{
                              {core::NoteKind::kFilesInside, {}, 2, "Microsoft_Word_Document1.docx, oleObject1.bin"}}));
}

TEST(DocxReader, DamagedPackagesFailWithAReason) {
  TempDir dir;
  const std::string ole("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  // The length is given because the string holds zero bytes, and without it construction would
  // stop after the first letter. Sixteen letters of two bytes each make 32.
  const std::string encrypted_name("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32);
  // Both this file and the next begin with the same eight bytes, so the beginning cannot tell them
  // apart. The name found further in, here at offset 508, is what turns the reason from an old
  // format into a password.
  testing::write(dir / "locked.docx", ole + std::string(500, '\0') + encrypted_name + std::string(100, '\0'));
  testing::write(dir / "old.docx", ole + std::string(600, '\0'));
  testing::write(dir / "text.docx", "This is plain text, not a package.");
  // This is a sound zip archive, so the failure has to come from looking for the main part and not
  // from opening the package.
  testing::write_zip(dir / "nomain.docx", {{"[Content_Types].xml", "<Types/>"}, {"word/styles.xml", "<x/>"}});
  const std::string doc = testing::docx_document(testing::docx_para("E11.9"));
  // With two members of one name, which one is read would depend on the zip code, so the document
  // is refused even though both copies are identical.
  testing::write_zip(dir / "twice.docx", {{"word/document.xml", doc}, {"word/document.xml", doc}});
  // The text element is still open when the run closes, which gives the mismatched tag; the zip
  // itself is intact.
  testing::write_docx(dir / "bad.docx", "<w:p><w:r><w:t>unclosed</w:r></w:p>");
  const std::string good = testing::slurp(dir / "bad.docx");
  // A zip archive keeps its directory at the end, so the first half of the file lacks it although
  // it still begins like a package.
  testing::write(dir / "cut.docx", good.substr(0, good.size() / 2));
  // The reason is matched as a prefix, so the last case can stop at the bracket and leave the zip
  // reader's detail open.
  struct Case {
    const char* file;
    std::string reason;
  } cases[] = {
      {"locked.docx", "the Word document is protected by a password"},
      {"old.docx", "not a Word .docx package (an older Word .doc document under a .docx name?)"},
      {"text.docx", "not a Word .docx package (Not a zip archive)"},
      {"nomain.docx", "not a Word document: the package has no main document part (word/document.xml)"},
      {"twice.docx", "damaged Word document: the package holds two members named word/document.xml"},
      {"bad.docx", "damaged Word document: word/document.xml: mismatched tag at line 1"},
      {"cut.docx", "damaged Word document ("},
  };
  for (const auto& c : cases) {
    try {
      read(dir / c.file);
      // Reached only if the read did not throw. The failure is recorded without leaving the loop,
      // so the remaining files are still tried.
      ADD_FAILURE() << c.file << " was read";
    } catch (const core::ReadError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.reason, 0), 0u) << c.file << ": " << e.what();
      // The message must not carry the directory, so that a caller can add the file's name in its
      // own way and the text does not depend on where the file lies.
      EXPECT_EQ(std::string(e.what()).find(dir.str()), std::string::npos) << "names its path: " << e.what();
    }
  }
}

}  // namespace
}  // namespace icd::readers

namespace icd::readers {
namespace {

// A VA Blue Button report in the layout the VA prints, written by the test.
std::string blue_button() {
  // The rule stands on a line of its own and gets its line feed from the literal after it, so in
  // the numbering below the two together are one line, as at 22 and 37.
  const std::string rule(73, '=');
  // The numbers at the right are the line numbers that the tests expect, so a line added or
  // removed here moves each later one. The problem at 14 wraps onto 15, which makes a name that
  // has to be joined before its code is found.
  return "------------------ MY HEALTHEVET PERSONAL INFORMATION REPORT -------------------\n"  // 1
         "                    Produced by the VA Blue Button (v12.5)\n"                        // 2
         "\n"                                                                                  // 3
         "-------------------------- VA MEDICATION HISTORY ----------------------\n"           // 4
         "Medication: METFORMIN\n"                                                             // 5
         "Diagnosis: Type 2 diabetes\n"                                                        // 6
         "\n"                                                                                  // 7
         "---------------------------- VA PROBLEM LIST ----------------------------\n"         // 8
         "\n"                                                                                  // 9
         "Problem:            Posttraumatic Stress Disorder (ICD-9-CM 309.81)\n"               // 10
         "Date/Time Entered:  11 Feb 2013 @ 1200\n"                                            // 11
         "Status:             ACTIVE/CHRONIC\n"                                                // 12
         "\n"                                                                                  // 13
         "Problem:            Diabetes with neurological manifestations, type II or unspecified type, not stated as\n"
         "                    uncontrolled (ICD-9-CM 250.60)\n"                         // 14-15
         "Date/Time Entered:  07 Dec 2012 @ 1200\n"                                     // 16
         "\n"                                                                           // 17
         "Problem:            TRAUMATIC BRAIN INJURY\n"                                 // 18
         "Date/Time Entered:  07 Dec 2012 @ 1200\n"                                     // 19
         "\n"                                                                           // 20
         "------------------------- VA PATHOLOGY REPORTS --------------------------\n"  // 21
         + rule +
         "\n"                                                                 // 22
         "Date Obtained:        20 Aug 2002\n"                                // 23
         "Preoperative Diagnosis:\n"                                          // 24
         "R/O CANCER\n"                                                       // 25
         "Gross description:\n"                                               // 26
         "|TAB||NOWRAP|\n"                                                    // 27
         "SPECIMENS ARE RECEIVED IN TWO CONTAINERS.\n"                        // 28
         "Diagnosis:\n"                                                       // 29
         "|TAB||NOWRAP|\n"                                                    // 30
         "PROSTATE BIOPSIES:\n"                                               // 31
         "A) LEFT LOBE: MODERATELY DIFFERENTIATED ADENOCARCINOMA. GLEASON\n"  // 32
         "GRADE 3+3=6 IN TWO OF THE THREE PIECES.\n"                          // 33
         "B) RIGHT LOBE: RULE-OUT INFECTION.\n"                               // 34
         "\n"                                                                 // 35
         "NOTE: PA WAS NOTIFIED.\n"                                           // 36
         + rule +
         "\n"                                                                           // 37
         "------------------------------- VA NOTES --------------------------------\n"  // 38
         "DIAGNOSIS: Obstructive sleep apnea, G47.33\n";                                // 39
}

// Problem lines padded with thousands of blanks read at once, every problem
// found (a pattern tried from every blank gave up at its limit, losing them).
TEST(BlueButton, PaddedLinesLoseNothing) {
  TempDir dir;
  const std::string pad(2000, ' ');
  // The cut keeps the first seven lines, with the title and producer lines in them, so the text is
  // still recognised as this report when the problem list is replaced.
  std::string text = blue_button().substr(0, blue_button().find("---------------------------- VA PROBLEM LIST"));
  text += "---------------------------- VA PROBLEM LIST ----------------------------\n\n";
  // Each problem has three runs of 2000 blanks, at places where a pattern might look for the end
  // of a field, so the whole text holds 606,000 of them.
  for (int i = 0; i < 101; ++i)
    text += "Problem:  Disorder " + std::to_string(i) + pad + "(see note)\nof the list" + pad +
            "x\nDate/Time Entered:  11 Feb 2013 @ 1200" + pad + "\n\n";
  testing::write(dir / "mhv.txt", text);
  // A steady clock is used because a change of the system time during the read would otherwise
  // spoil the measurement.
  const auto t0 = std::chrono::steady_clock::now();
  const core::FileEntry e = read(dir / "mhv.txt");
  // The bound is far above what a read in linear time needs, so it catches runaway matching and
  // not a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  std::size_t problems = 0;
  for (const auto& r : e.rows)
    if (r.desc.rfind("Disorder ", 0) == 0 && r.date == "11 Feb 2013") ++problems;
  // The loop counts only rows that have both the name and the date with its padding and time
  // removed, so a problem that lost its date would make the total fall short.
  EXPECT_EQ(problems, 101u);
}

TEST(BlueButton, ReadAsTheStructuredReportItIs) {
  TempDir dir;
  testing::write(dir / "mhv.txt", blue_button());
  const core::FileEntry e = read(dir / "mhv.txt");
  std::vector<std::string> got;
  for (const auto& r : e.rows)
    got.push_back(report::location_label(r.loc) + "|" + r.code + "|" + r.desc + "|" + r.date);
  // No layout token, rule-out or medication's indication is a diagnosis; the
  // notes keep the usual reading.
  EXPECT_EQ(got, (std::vector<std::string>{
                     "line 39|G47.33|Obstructive sleep apnea (adult) (pediatric)|",
                     "line 10|309.81|Posttraumatic Stress Disorder|11 Feb 2013",
                     "line 14|250.60|Diabetes with neurological manifestations, type II or unspecified type, not "
                     "stated as uncontrolled|07 Dec 2012",
                     "line 18||TRAUMATIC BRAIN INJURY|07 Dec 2012",
                     "line 32||LEFT LOBE: MODERATELY DIFFERENTIATED ADENOCARCINOMA|20 Aug 2002",
                 }));
  // Asserted first because taking the last element of an empty vector is undefined.
  ASSERT_FALSE(e.notes.empty());
  EXPECT_EQ(e.notes.back().kind, core::NoteKind::kSectionsRead);
  EXPECT_EQ(e.notes.back().detail, "VA Problem List, VA Pathology Reports, VA Notes");
  // A text that only mentions the report is plain text.
  testing::write(dir / "plain.txt", "Problem: Posttraumatic Stress Disorder\n");
  // The same words give a row inside the report, so it is the report's layout that lets a name
  // without a code count as a diagnosis.
  EXPECT_TRUE(read(dir / "plain.txt").rows.empty());
}

}  // namespace
}  // namespace icd::readers
