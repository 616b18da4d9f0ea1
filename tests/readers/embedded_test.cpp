// Documents held inside clinical XML (a nonXMLBody), read from memory by the
// reader of their kind, and documents that only describe another.
#include <gtest/gtest.h>

#include "core/errors.h"
#include "support/docx.h"
#include "support/example_codes.h"
#include "support/fixtures.h"
#include "support/pdf_builder.h"
#include "support/read.h"

namespace icd::readers {
namespace {

using testing::TempDir;
using testing::where_code_date;

// Whole groups of three bytes become four characters in the loop, and a tail of one or two bytes
// is padded after it. "Visit\nE11.9" has 11 bytes: three groups, then two bytes that give three
// characters and one "=", 16 in all. Empty input gives an empty string.
std::string base64(const std::string& bytes) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Written as i + 2 < size because size() - 2 would wrap round to a huge number for an input of
  // zero or one byte.
  for (; i + 2 < bytes.size(); i += 3) {
    // The casts matter for the binary PDF and DOCX bytes: where char is signed, a byte above 127
    // would be sign-extended and its high bits would overwrite the rest of the group.
    const unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
    for (int k = 18; k >= 0; k -= 6) out.push_back(abc[(v >> k) & 63]);
    // The size includes the line feeds already added, so a full line of 76 characters plus its
    // feed makes a period of 77: breaks come at sizes 76, 153 and so on.
    if (out.size() % 77 == 76) out += "\n";  // wrapped as documents wrap it
  }
  if (i < bytes.size()) {
    unsigned v = (unsigned char)bytes[i] << 16;
    if (i + 1 < bytes.size()) v |= (unsigned char)bytes[i + 1] << 8;
    out.push_back(abc[(v >> 18) & 63]);
    out.push_back(abc[(v >> 12) & 63]);
    out += i + 1 < bytes.size() ? std::string(1, abc[(v >> 6) & 63]) : "=";
    out += "=";
  }
  return out;
}

// The text goes in unescaped, which lets a case pass a child element such as a reference in place
// of content. The effectiveTime is what undated findings are expected to take, as 2011-07-18.
std::string c62(const std::string& media_type, const std::string& text, bool b64 = true) {
  return "<?xml version=\"1.0\"?><ClinicalDocument xmlns=\"urn:hl7-org:v3\"><effectiveTime value=\"20110718\"/>"
         "<component><nonXMLBody><text mediaType=\"" +
         media_type + "\"" + (b64 ? " representation=\"B64\"" : "") + ">" + text +
         "</text></nonXMLBody></component></ClinicalDocument>";
}

std::vector<core::NoteKind> note_kinds(const core::FileEntry& e) {
  std::vector<core::NoteKind> out;
  for (const auto& n : e.notes) out.push_back(n.kind);
  return out;
}

TEST(EmbeddedDocuments, ReadByTheReaderOfTheirKind) {
  TempDir dir;
  testing::PdfPage first, second;
  first.lines = {"Page one: I10 hypertension"};
  second.lines = {"Assessment: E11.9 seen 03/04/2021"};
  testing::write_pdf(dir / "inner.pdf", {first, second});
  testing::write_docx(dir / "inner.docx", testing::docx_para("Diagnosis: E11.9"));
  struct Case {
    std::string name, xml;
    std::vector<std::string> want;
    core::Grain grain;
  } cases[] = {
      {"a PDF, placed on its pages, dated by the document where it has no date",
       c62("application/pdf", base64(testing::slurp(dir / "inner.pdf"))),
       {"p1 I10 2011-07-18", "p2 E11.9 03/04/2021"},
       core::Grain::kPage},
      {"plain text, not encoded",
       c62("text/plain", "History\nI10 hypertension", false),
       {"line 2 I10 2011-07-18"},
       core::Grain::kFile},
      {"text in base64",
       c62("text/plain; charset=utf-8", base64("Visit\nE11.9")),
       {"line 2 E11.9 2011-07-18"},
       core::Grain::kFile},
      {"a Word document",
       c62("application/vnd.openxmlformats-officedocument.wordprocessingml.document",
           base64(testing::slurp(dir / "inner.docx"))),
       {"para 1 E11.9 2011-07-18"},
       core::Grain::kFile},
  };
  for (const auto& c : cases) {
    testing::write(dir / "c62.xml", c.xml);
    const core::FileEntry e = testing::read_with(dir / "c62.xml", testing::example_codes(), false);
    // In the PDF, page 1 has no date and takes the outer document's; page 2 keeps its own
    // 03/04/2021, in the form it was written.
    EXPECT_EQ(where_code_date(e.rows), c.want) << c.name;
    EXPECT_EQ(e.grain, c.grain) << c.name;
  }
}

TEST(EmbeddedDocuments, WhatCannotBeReadIsSaid) {
  TempDir dir;
  struct Case {
    std::string name, xml;
    core::NoteKind note;
    std::string detail;
  } cases[] = {
      {"an image", c62("image/tiff", base64("II*\0")), core::NoteKind::kEmbeddedUnread, "image/tiff"},
      {"a body kept in another file", c62("application/pdf", "<reference value=\"report.pdf\"/>", false),
       core::NoteKind::kNoBody, "application/pdf, kept in report.pdf"},
      {"a VLER preview that only describes a document",
       "<Preview xmlns:nc=\"http://niem.gov/niem/niem-core/2.0\"><nc:Document><nc:DocumentFormatCategoryText>"
       "application/pdf</nc:DocumentFormatCategoryText></nc:Document></Preview>",
       core::NoteKind::kNoBody, "application/pdf"},
  };
  for (const auto& c : cases) {
    testing::write(dir / "c.xml", c.xml);
    const core::FileEntry e = testing::read_with(dir / "c.xml", testing::example_codes(), false);
    EXPECT_TRUE(e.rows.empty()) << c.name;
    // Comparing with a list of one checks the number of notes as well as the kind. It is an ASSERT
    // because the next line indexes the first note.
    ASSERT_EQ(note_kinds(e), std::vector<core::NoteKind>{c.note}) << c.name;
    EXPECT_EQ(e.notes[0].detail, c.detail) << c.name;
  }
  // A body that is not base64, or a PDF that is not one: the file's failure, with the reason.
  testing::write(dir / "bad.xml", c62("text/plain", "@@@ not base64 @@@"));
  EXPECT_THROW(testing::read_with(dir / "bad.xml", testing::example_codes(), false), core::ReadError);
  // This base64 decodes without trouble, so the failure comes from the PDF reader and must still
  // surface as the ReadError of the outer file.
  testing::write(dir / "bad.xml", c62("application/pdf", base64("not a pdf at all")));
  EXPECT_THROW(testing::read_with(dir / "bad.xml", testing::example_codes(), false), core::ReadError);
}

}  // namespace
}  // namespace icd::readers
