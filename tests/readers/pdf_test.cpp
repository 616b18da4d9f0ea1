// The PDF reader on PDFs the tests write themselves. OCR tests are few: each
// scanned page costs seconds.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "core/errors.h"
#include "readers/ocr_dispatch.h"
#include "readers/pdf_document.h"
#include "report/report.h"
#include "run/extraction.h"
#include "support/example_codes.h"
#include "support/fixtures.h"
#include "support/pdf_builder.h"
#include "support/raw_pdf.h"
#include "support/read.h"

namespace icd::readers {
namespace {

using core::PageStamp;

using testing::PdfImage;
using testing::PdfPage;
using testing::TempDir;

PdfPage text_page(std::vector<std::string> lines) {
  PdfPage p;
  p.lines = std::move(lines);
  return p;
}

// A picture covering `fraction` of a 600 x 800 page, from the bottom.
PdfPage picture_page(double fraction, std::vector<std::string> text = {}) {
  PdfPage p;
  p.width = 600;
  p.height = 800;
  p.lines = std::move(text);
  // Small type keeps the 100-character lines of chars() on the page: even at a full em a character
  // they take 400 of its 600 points.
  p.font_size = 4;
  // The picture spans the full width, so its share of the page equals its share of the height. A
  // fraction of 0.5 gives 600 x 400 of 600 x 800 points, a cover of exactly 0.5, which
  // WhichPagesNeedOcr compares with the limit.
  p.images.push_back({testing::flat_picture(60, 40), 0, 0, 600, static_cast<float>(800 * fraction)});
  return p;
}

// The line feeds that join the lines are paid for out of n, so the count matches what the reader
// measures. For 299 the lines are 100, 100 and 97 characters, 297 plus two feeds; for 300 the last
// line has 98. Zero gives no lines.
std::vector<std::string> chars(std::size_t n) {
  // n characters once trimmed: lines of 100 joined by line feeds.
  std::vector<std::string> lines;
  std::size_t left = n;
  while (left > 0) {
    const std::size_t take = std::min<std::size_t>(left, 100);
    lines.push_back(std::string(take, 'x'));
    left -= take;
    if (left > 0) --left;  // the line feed between two lines counts
  }
  return lines;
}

struct Read {
  core::FileEntry entry;
  std::vector<std::string> progress;
};

// The observer lives inside this call, so its progress lines are copied out before it goes. When
// the read throws, the caller gets neither entry nor progress. A stop condition that has to look
// at the observer itself cannot be passed here; StopDuringOcrKeepsAPrefix makes its own observer
// for that.
Read read(const std::string& path, bool ocr = true, std::function<bool()> stop = nullptr) {
  testing::Observer observer;
  observer.stop = std::move(stop);
  Read r;
  r.entry = testing::read_with(path, testing::example_codes(), ocr, &observer);
  r.progress = observer.lines;
  return r;
}

// "p2 E11.9 01/15/2024 ocr": where, code, date and the OCR mark of each row.
std::vector<std::string> rows_of(const Read& r) {
  // The separators are written even when a part is missing, so an undated row ends in a space ("p1
  // I10 "), and a diagnosis without a code shows "-" in the code's place ("p2 - "). Expected
  // strings must keep those trailing spaces.
  std::vector<std::string> got;
  for (const auto& row : r.entry.rows)
    got.push_back(report::location_label(row.loc) + " " + report::code_cell(row) + " " + row.date +
                  (row.ocr ? " ocr" : ""));
  return got;
}

// Files attached to a PDF are named in a note, never lost silently.
TEST(PdfReader, AttachedFilesAreNamed) {
  testing::TempDir dir;
  // Both names in the tree point to object 5, whose own /F says labs.pdf. The count of 2 and the
  // second name can therefore come only from the names in the tree. That second name holds an
  // escape byte, which the note must show as the visible text \x1b rather than pass on raw.
  testing::write(dir / "a.pdf",
                 testing::raw_pdf({"<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names [(labs.pdf) 5 0 "
                                   "R (x\033.txt) 5 0 R] >> >> >>",
                                   "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                   std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                                               "/Resources << ") +
                                       testing::PDF_FONT + " >> >>",
                                   testing::pdf_stream("", testing::pdf_text({"I10 hypertension"})),
                                   "<< /Type /Filespec /F (labs.pdf) >>"}));
  const Read r = read(dir / "a.pdf", false);
  EXPECT_EQ(rows_of(r), std::vector<std::string>{"p1 I10 "});
  ASSERT_EQ(r.entry.notes.size(), 1u);
  EXPECT_EQ(r.entry.notes[0].kind, core::NoteKind::kFilesInside);
  EXPECT_EQ(r.entry.notes[0].count, 2u);
  EXPECT_EQ(r.entry.notes[0].detail, "labs.pdf, x\\x1b.txt");
}

// The cases sit on both sides of two limits that must hold together: a text layer under 300
// characters and pictures over at least half of the page. At cover 0.5, 299 characters need OCR
// and 300 do not; with the same 299 characters, cover 0.49 does not. A page with neither text nor
// picture is left alone.
TEST(PdfReader, WhichPagesNeedOcr) {
  TempDir dir;
  PdfPage logo = text_page({"Primary care note", "E11.9 diabetes mellitus follow-up", std::string(300, 'a')});
  logo.images.push_back({testing::flat_picture(20, 20), 500, 700, 560, 760});
  PdfPage listed = picture_page(0.9);
  // The picture is named by the page but not painted, so there is no drawn area to measure. With
  // no text on the page either, the listing alone has to be enough to send it to OCR.
  listed.list_image_only = true;
  struct Case {
    const char* name;
    PdfPage page;
    bool want;
  } cases[] = {
      {"born-digital page with a logo", logo, false},
      {"picture, no text layer", picture_page(1.0), true},
      {"40-character banner over a 90% picture", picture_page(0.9, {std::string(40, 'b')}), true},
      {"299 characters, cover 0.5", picture_page(0.5, chars(299)), true},
      {"300 characters, cover 0.5", picture_page(0.5, chars(300)), false},
      {"299 characters, cover 0.49", picture_page(0.49, chars(299)), false},
      {"no picture, no text", text_page({}), false},
      {"a listed picture that is never drawn, no text", listed, true},
  };
  // With OCR off, a page that needs it is counted as skipped.
  for (const auto& c : cases) {
    // A file of one page per case makes the skipped count a yes or no for that page.
    testing::write_pdf(dir / "p.pdf", {c.page});
    EXPECT_EQ(read(dir / "p.pdf", false).entry.ocr.skipped, c.want ? 1 : 0) << c.name;
  }
  std::vector<PdfPage> pages;
  for (const auto& c : cases) pages.push_back(c.page);
  // The same pages again in one file, to look at the measurements behind the decision. Page
  // numbers given to layer() start at 0, so layer(3) is the fourth case, 299 characters at cover
  // 0.5, and layer(2) is the banner.
  testing::write_pdf(dir / "p.pdf", pages);
  PdfDocument doc(dir / "p.pdf");
  ASSERT_EQ(doc.page_count(), static_cast<int>(pages.size()));
  EXPECT_DOUBLE_EQ(doc.layer(3).cover, 0.5);
  EXPECT_EQ(doc.layer(2).text, std::string(40, 'b') + "\n");
  // The layer's text ends in a line feed, but the count is taken after trimming, so the banner has
  // 40 characters and not 41. The limit of 300 is tested in the same measure.
  EXPECT_EQ(doc.layer(2).trimmed_chars, 40u);
}

TEST(PdfReader, TextPagesProgressRowsAndStamps) {
  TempDir dir;
  std::vector<PdfPage> pages;
  // The remainder keeps the day to one digit after the written 0: page 8 gives 03/09 and page 9
  // starts again at 03/01. These pages hold dates but no diagnosis, so they must add no rows.
  for (int i = 1; i <= 12; ++i)
    pages.push_back(
        text_page({"Visit 03/0" + std::to_string(i % 9 + 1) + "/2024", "Page " + std::to_string(i) + " of 12"}));
  pages[1] = text_page({"Seen 01/15/2024", "E11.9 Type 2 diabetes mellitus", "I10 hypertension", "Diagnoses:", "Asthma",
                        "", "Last Reviewed Date: 01/16/2024;Dr Lee", "Page 2 of 12"});
  // Page 5 has a code and no date of its own. Its row must stay undated, which shows that neither
  // page 2's date nor page 4's is carried over to it.
  pages[4] = text_page({"E11.9 again on page five"});
  testing::write_pdf(dir / "r.pdf", pages);
  const Read r = read(dir / "r.pdf");
  // A line comes for the first page, for each fifth page after it and for the last one: 1, 6, 11
  // and then 12.
  EXPECT_EQ(r.progress, (std::vector<std::string>{"   r.pdf: page 1 of 12", "   r.pdf: page 6 of 12",
                                                  "   r.pdf: page 11 of 12", "   r.pdf: page 12 of 12"}));
  EXPECT_EQ(rows_of(r), (std::vector<std::string>{"p2 E11.9 01/15/2024", "p2 I10 01/15/2024", "p2 - ", "p5 E11.9 "}));
  EXPECT_EQ(r.entry.grain, core::Grain::kPage);
  // The stamps are keyed by the page's place in the file, counted from 1. The review date goes
  // into the stamp and not into the rows: page 2's codes are dated 01/15/2024, not 01/16/2024.
  EXPECT_EQ(r.entry.pages.at(2), (PageStamp{"2 of 12", "01/16/2024", "Dr Lee"}));
  EXPECT_EQ(r.entry.pages.at(12).docpage, "12 of 12");
  EXPECT_EQ(r.entry.ocr.found, 0);
  EXPECT_FALSE(r.entry.stopped);
}

TEST(PdfReader, ScannedPagesWithOcrOff) {
  TempDir dir;
  testing::write_pdf(dir / "s.pdf",
                     {picture_page(1.0), text_page({"E11.9 diabetes"}), picture_page(1.0), picture_page(1.0)});
  const Read r = read(dir / "s.pdf", false);
  // With OCR off, the pages that need it are counted as skipped and not as found. Pages 1 and 4
  // are both scanned, so no progress line for a text page falls due on them either.
  EXPECT_EQ(r.entry.ocr.skipped, 3);
  EXPECT_EQ(r.entry.ocr.found, 0);
  EXPECT_TRUE(r.progress.empty());  // page 2 of 4 is neither a fifth page nor the last
  EXPECT_EQ(rows_of(r), std::vector<std::string>{"p2 E11.9 "});
}

TEST(PdfReader, DamagedFilesFailWithMuPdfsReason) {
  TempDir dir;
  testing::write_pdf(dir / "ok.pdf", {text_page({"E11.9"})});
  const std::string good = testing::slurp(dir / "ok.pdf");
  // Cutting to a third drops the end of the file, where a PDF keeps the cross-reference table and
  // trailer that a reader starts from.
  testing::write(dir / "cut.pdf", good.substr(0, good.size() / 3));
  testing::write(dir / "not.pdf", "Just some text, not a PDF at all.");
  testing::write(dir / "empty.pdf", "");
  for (const char* name : {"not.pdf", "empty.pdf"}) {
    try {
      read(dir / name);
      // Reached only if the read returned, which would mean that text or an empty file passed for
      // a PDF.
      ADD_FAILURE() << name;
    } catch (const core::ReadError& e) {
      EXPECT_NE(std::string(e.what()).find("cannot open the PDF"), std::string::npos) << e.what();
    }
  }
  // A truncated file either fails cleanly or yields what MuPDF can repair.
  try {
    // Either outcome is accepted, so nothing is asserted about the result. The test fails if the
    // process dies or if something other than a std::runtime_error escapes.
    read(dir / "cut.pdf");
  } catch (const std::runtime_error&) {
  }
}

TEST(PdfReader, OcrOfAScannedPageAndABanner) {
  TempDir dir;
  const auto picture =
      testing::text_picture({"Assessment 02/03/2024", "E11.9 Type 2 diabetes mellitus without complications",
                             "Hypertension I10 essential, stable"},
                            14, OCR_DPI);
  PdfPage scan;
  scan.images.push_back({picture, 0, 0, 612, 792});
  // The banner page has the same full-page picture plus a text layer of 28 characters, well under
  // the 300 that would spare it OCR.
  PdfPage banner = scan;
  banner.lines = {"FAXED 02/04/2024 FROM CLINIC"};
  testing::write_pdf(dir / "scan.pdf", {scan, banner});
  const Read r = read(dir / "scan.pdf");
  // Finding the prefix at position 0 is a starts-with test. The time estimate and the number of
  // workers depend on the machine, so only the fixed words before and after them are compared.
  EXPECT_EQ(r.progress[0].rfind("   scan.pdf: 2 scanned page(s) to read by OCR, about ", 0), 0u) << r.progress[0];
  EXPECT_NE(r.progress[0].find(" OCR worker(s). Stop ends the run early and keeps what was found."), std::string::npos);
  EXPECT_EQ(r.progress[1], "   OCR scan.pdf page 1 (1/2)...");
  EXPECT_EQ(r.progress[2], "   OCR scan.pdf page 2 (2/2)...");
  EXPECT_EQ(r.entry.ocr.found, 2);
  EXPECT_EQ(r.entry.ocr.read, 2);
  EXPECT_EQ(r.entry.ocr.failed, 0);
  // Both pages show the same picture, dated 02/03/2024, yet page 2's rows carry 02/04/2024. That
  // date stands only in the banner's text layer, so the layer is read together with the OCR text
  // and its date prevails here.
  EXPECT_EQ(rows_of(r), (std::vector<std::string>{"p1 E11.9 02/03/2024 ocr", "p1 I10 02/03/2024 ocr",
                                                  "p2 E11.9 02/04/2024 ocr", "p2 I10 02/04/2024 ocr"}));
}

// Each OCR row carries the recogniser's confidence in its words, and says
// when its code was read through a look-alike; the text-layer page's rows
// carry none.
TEST(PdfReader, ConfidenceOnEveryOcrRowAndNoOther) {
  TempDir dir;
  // The last line prints 110 where I10 is meant, so the recogniser can read it correctly and the
  // code still has to be found through the look-alike digit.
  const auto picture = testing::text_picture(
      {"Assessment 02/03/2024", "E11.9 Type 2 diabetes mellitus without complications", "Hypertension 110 essential"},
      16, OCR_DPI);
  PdfPage scan;
  scan.images.push_back({picture, 0, 0, 612, 792});
  testing::write_pdf(dir / "mixed.pdf", {text_page({"Seen 01/15/2024", "E11.9 diabetes"}), scan});
  const Read r = read(dir / "mixed.pdf");
  // An ASSERT, because the checks below pick rows by position: row 1 is the clearly printed E11.9
  // and row 2 the mended I10.
  ASSERT_EQ(rows_of(r),
            (std::vector<std::string>{"p1 E11.9 01/15/2024", "p2 E11.9 02/03/2024 ocr", "p2 I10 02/03/2024 ocr"}));
  for (const core::Row& row : r.entry.rows) {
    // Equality tests both directions: an OCR row without a confidence fails, and so does a
    // text-layer row that has one.
    EXPECT_EQ(row.ocr_confidence.has_value(), row.ocr) << row.code;
    if (row.ocr_confidence) {
      EXPECT_GE(*row.ocr_confidence, 0);
      EXPECT_LE(*row.ocr_confidence, 100);
    }
  }
  EXPECT_GT(*r.entry.rows[1].ocr_confidence, 50);  // clear print
  EXPECT_FALSE(r.entry.rows[1].ocr_mended);
  EXPECT_TRUE(r.entry.rows[2].ocr_mended);  // "110" read as I10
}

TEST(PdfReader, StopDuringOcrKeepsAPrefix) {
  TempDir dir;
  const auto picture = testing::text_picture({"E11.9 Type 2 diabetes mellitus"}, 14, OCR_DPI);
  PdfPage scan;
  scan.images.push_back({picture, 0, 0, 612, 792});
  // Six pages with one finding each, so the number of rows is also the number of pages read. The
  // checks below rely on that.
  testing::write_pdf(dir / "four.pdf", {scan, scan, scan, scan, scan, scan});
  testing::Observer observer;
  // The condition looks at the observer it belongs to, so the observer must outlive the read, as
  // it does here. It turns true while pages are still waiting, which lets the run end in the
  // middle of the file.
  observer.stop = [&] { return observer.count >= 2; };  // once the first page is under way
  const core::FileEntry entry = testing::read_with(dir / "four.pdf", testing::example_codes(), true, &observer);
  EXPECT_TRUE(entry.stopped);
  // All six pages were found before the stop and still count as found, while the count of pages
  // read and the note cover only those finished.
  EXPECT_EQ(entry.ocr.found, 6);
  // Only the pages read count as read.
  EXPECT_EQ(entry.ocr.read, static_cast<int>(entry.rows.size()));
  EXPECT_EQ(entry.notes, (std::vector<core::FileNote>{{core::NoteKind::kStopped, {}, entry.rows.size(), {}}}));
  ASSERT_FALSE(entry.rows.empty());
  // Together with the check above it, this bounds the result to between one and five pages, so the
  // test cannot pass by stopping before any work or after all of it.
  ASSERT_LT(entry.rows.size(), 6u);
  // Row k must come from page k + 1. A result from a later page may not be kept unless the pages
  // before it are there too, or the report would have a gap that the note does not mention.
  for (std::size_t k = 0; k < entry.rows.size(); ++k)
    EXPECT_EQ(entry.rows[k].loc, (core::Location{core::LocKind::kPage, static_cast<int>(k) + 1}));
}

TEST(PdfReader, ParallelRunEqualsOneFileAtATime) {
  TempDir base, recs, out;
  testing::write(base / "icd10_data.tsv", testing::kCodeList);
  // A mixed folder: every reader, scanned and born-digital pages, a damaged
  // file and one no reader takes.
  const auto picture = testing::text_picture({"Assessment 02/03/2024", "E11.9 Type 2 diabetes mellitus"}, 14, OCR_DPI);
  PdfPage scan;
  scan.images.push_back({picture, 0, 0, 612, 792});
  std::vector<PdfPage> many;
  // Pages 1, 8, 15 and so on, where i divides by 7, open a diagnosis list with Asthma in it; the
  // others have a coded line. Rows with and without codes are thus spread over the whole length of
  // the file.
  for (int i = 0; i < 120; ++i)
    many.push_back(text_page(
        {"Visit 0" + std::to_string(i % 9 + 1) + "/02/2024", i % 7 ? "I10 hypertension" : "Diagnoses:", "Asthma"}));
  // Page 41 becomes a scan, so one slow OCR page sits among quick text pages, and its rows must
  // still come out in page order.
  many[40] = scan;
  testing::write_pdf(recs / "a_long.pdf", many);
  testing::write_pdf(recs / "b_scan.pdf", {scan, text_page({"E11.9 diabetes"})});
  testing::write(recs / "c.txt", "Seen 01/02/2024: E11.9 diabetes\nDiagnoses:\nGout\n");
  testing::write(recs / "d.html", "<p>Dx <b>I10</b> hypertension 03/03/2023</p>");
  testing::write(recs / "e.xml",
                 "<ClinicalDocument><value code=\"I10\" codeSystem=\"2.16.840.1.113883.6.90\" "
                 "displayName=\"HTN\"/></ClinicalDocument>");
  testing::write(recs / "f.docx", "not a zip");
  testing::write(recs / "g.pdf", "%PDF-1.4 cut");
  // Starting at 10 keeps the numbers at two digits, h10 to h29, so the order by name is also the
  // order by number.
  for (int i = 0; i < 20; ++i) testing::write(recs / ("h" + std::to_string(10 + i) + ".txt"), "I10 hypertension\n");
  auto report = [&](int jobs) {
    run::RunOptions opts;
    opts.base_dir = base.str();
    opts.jobs = jobs;
    testing::Observer quiet;
    opts.observer = &quiet;
    std::string r = run::run_extraction(recs.str(), out / "r.txt", opts).report;
    // The text from "When:" to the end of its line is cut out, as it is the part that changes from
    // run to run. Both positions are worked out before erase changes the string.
    return r.erase(r.find("When:"), r.find('\n', r.find("When:")) - r.find("When:"));
  };
  const std::string one = report(1);
  // The report for one job is the yardstick, so it must first be shown to hold a row from OCR.
  // Without this check, reports that had all lost the scanned pages would still be equal.
  EXPECT_NE(one.find("E11.9        02/03/2024   Type 2 diabetes mellitus without complications  (OCR)"),
            std::string::npos);
  EXPECT_EQ(report(2), one);
  EXPECT_EQ(report(4), one);
}

TEST(PdfReader, EngineThatCannotStartIsReportedNotHidden) {
  // The run's engines start afresh, so earlier runs in this process (whose
  // engines did start) change nothing.
  const testing::EnvGuard model("TESSDATA_PREFIX");
  // Tesseract looks for its language data under this path. With no such directory its start fails,
  // while the rest of the run goes on.
  testing::set_env("TESSDATA_PREFIX", "/nonexistent-tessdata");
  TempDir base, recs, out;
  testing::write(base / "icd10_data.tsv", testing::kCodeList);
  PdfPage scan;
  scan.images.push_back({testing::text_picture({"I10 hypertension"}, 14, OCR_DPI), 0, 0, 612, 792});
  testing::write_pdf(recs / "s.pdf", {scan, text_page({"E11.9 diabetes"})});
  run::RunOptions opts;
  opts.base_dir = base.str();
  testing::Observer observer;
  opts.observer = &observer;
  const std::string report = run::run_extraction(recs.str(), out / "r.txt", opts).report;
  const std::vector<std::string>& progress = observer.lines;
  EXPECT_NE(report.find("   NOTE: 1 scanned page(s) could not be read by OCR (the OCR engine could not be started"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("codes on them are missing from this report."), std::string::npos);
  // The sentence about pages read by OCR must be absent, since no page was.
  EXPECT_EQ(report.find("read by OCR - rows marked"), std::string::npos);
  // The file is listed among those that still need OCR although OCR was on, so a reader of the
  // report knows which one to go back to.
  EXPECT_NE(report.find("1 file(s) have scanned/image pages that need OCR:\n   - " + recs / "s.pdf"),
            std::string::npos);
  int told = 0;
  // Each comparison adds 0 or 1. The total must be exactly 1: the failure is told while the run
  // goes on, and told once.
  for (const auto& l : progress) told += l.find("could not be read by OCR") != std::string::npos;
  EXPECT_EQ(told, 1);
}

// A two-page PDF: page 1 reads "E11.9 diabetes", page 2 is given by `page2`
// (objects from 5 on, the page itself object 5).
std::string two_pages(const std::vector<std::string>& page2) {
  std::vector<std::string> objs = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
      std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << ") +
          testing::PDF_FONT + " >> >>",
      testing::pdf_stream("", testing::pdf_text({"Assessment E11.9 diabetes"}))};
  // The four objects above are fixed, so page2[0] becomes object 5, page2[1] object 6 and page2[2]
  // object 7. References written inside a case must follow this numbering.
  objs.insert(objs.end(), page2.begin(), page2.end());
  return testing::raw_pdf(objs);
}

// A scanned page is known however its picture is drawn: as an inline image,
// inside forms nested deeper than any resource walk goes, as the cell of a
// tiling pattern, or as a shading (a mesh shading can carry a picture).
TEST(PdfReader, PicturesDrawnInlineOrDeepInFormsAreScannedPages) {
  TempDir dir;
  // One byte per pixel, 64 x 64 = 4096 bytes, which is what the inline image declares with /W, /H
  // and /BPC 8. The bytes are all "@", so the data cannot contain the letters EI that mark the end
  // of an inline image.
  const std::string gray(64 * 64, '\x40');
  // An image is painted on a unit square; the cm matrix stretches it to 612 x 792 points, the
  // whole page.
  const std::string inline_image = "q 612 0 0 792 0 0 cm BI /W 64 /H 64 /CS /G /BPC 8 ID\n" + gray + "\nEI Q";
  std::vector<std::string> forms;  // objects 7.. : each form draws the next; the last draws the picture
  const int depth = 12;
  for (int k = 0; k < depth; ++k) {
    // Form k is object 7 + k and draws object 8 + k: the first is 7 and draws 8. The twelfth,
    // object 18, has no next form and holds the picture itself.
    const std::string next = k + 1 < depth ? "/XObject << /F " + std::to_string(8 + k) + " 0 R >>" : "";
    forms.push_back(
        testing::pdf_stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << " + next + " >>",
                            k + 1 < depth ? "/F Do" : inline_image));
  }
  struct Case {
    const char* name;
    std::vector<std::string> page2;
  } cases[] = {
      {"an inline image",
       {"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R >>",
        testing::pdf_stream("", inline_image)}},
      {"forms twelve deep",
       [&] {
         // The page is object 5 and its content object 6, so the forms appended after them begin
         // at object 7, the number their references assume.
         std::vector<std::string> objs = {
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R "
             "/Resources << /XObject << /F 7 0 R >> >> >>",
             testing::pdf_stream("", "/F Do")};
         objs.insert(objs.end(), forms.begin(), forms.end());
         return objs;
       }()},
      {"a tiling pattern",
       {"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R "
        "/Resources << /Pattern << /P1 7 0 R >> >> >>",
        testing::pdf_stream("", "/Pattern cs /P1 scn 0 0 612 792 re f"),
        testing::pdf_stream("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 612 792] "
                            "/XStep 612 /YStep 792",
                            inline_image)}},
      {"a shading",
       {"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R "
        "/Resources << /Shading << /Sh1 << /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 612 0] "
        "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >> >> >> >>",
        testing::pdf_stream("", "/Sh1 sh")}},
  };
  for (const auto& c : cases) {
    testing::write(dir / "two.pdf", two_pages(c.page2));
    const Read r = read(dir / "two.pdf", false);
    // Page 2 alone must count as needing OCR; page 1's row shows that the way page 2 is drawn does
    // not disturb its neighbour.
    EXPECT_EQ(r.entry.ocr.skipped, 1) << c.name;
    EXPECT_EQ(rows_of(r), std::vector<std::string>{"p1 E11.9 "}) << c.name;
  }
  // The text device fails a page over a shading it cannot bound; the page's
  // text is read all the same.
  testing::write(dir / "shaded.pdf",
                 two_pages({std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R "
                                        "/Resources << ") +
                                testing::PDF_FONT +
                                " /Shading << /Sh1 << /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 612 0] "
                                "/Function << /FunctionType 2 /Domain [0 1] /C0 [0.9] /C1 [1] /N 1 >> >> >> >> >>",
                            testing::pdf_stream("", "/Sh1 sh " + testing::pdf_text({"I10 hypertension, and more text "
                                                                                    "than a scanned page would hold "
                                                                                    "in its thin layer of words"}))}));
  const Read shaded = read(dir / "shaded.pdf", false);
  // The text was recovered, so there must be no note: one would tell the user of a loss that did
  // not happen.
  EXPECT_TRUE(shaded.entry.notes.empty());
  EXPECT_EQ(rows_of(shaded), (std::vector<std::string>{"p1 E11.9 ", "p2 I10 "}));
}

TEST(PdfReader, ABadPageCostsOnlyItself) {
  TempDir dir;
  // The image declares no columns yet carries ten bytes of data, so any step that divides by its
  // width or sets up a row of pixels from it meets a zero.
  const std::string zero_width_image = testing::pdf_stream(
      "/Type /XObject /Subtype /Image /Width 0 /Height 10 /ColorSpace /DeviceGray /BitsPerComponent 8",
      std::string(10, '\x80'));
  struct Case {
    const char* name;
    std::vector<std::string> page2;
  } cases[] = {
      {"a cycle in the page tree", {"<< /Type /Pages /Parent 2 0 R /Kids [5 0 R] /Count 1 >>"}},
      {"a zero-width image",
       {"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R /Resources << /XObject << /Im0 7 0 R "
        ">> >> >>",
        testing::pdf_stream("", "q 612 0 0 792 0 0 cm /Im0 Do Q"), zero_width_image}},
      {"a content stream that never ends its nesting",
       {"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R >>",
        testing::pdf_stream("", std::string(200000, '['))}},
  };
  for (const auto& c : cases) {
    testing::write(dir / "two.pdf", two_pages(c.page2));
    // Page 1 must survive under both settings, since with OCR on a bad page may go further than
    // with OCR off, to be drawn and recognised.
    for (bool ocr : {false, true}) {
      const Read r = read(dir / "two.pdf", ocr);
      EXPECT_EQ(rows_of(r), std::vector<std::string>{"p1 E11.9 "}) << c.name << (ocr ? " with OCR" : "");
    }
  }
  // The note names the page and why it could not be read.
  testing::write(dir / "cycle.pdf", two_pages(cases[0].page2));
  const Read r = read(dir / "cycle.pdf", false);
  ASSERT_EQ(r.entry.notes.size(), 1u);
  EXPECT_EQ(r.entry.notes[0].kind, core::NoteKind::kPageUnread);
  EXPECT_EQ(r.entry.notes[0].where.n, 2);
  EXPECT_FALSE(r.entry.notes[0].detail.empty());
}

// A stream damaged in the middle of a page's content: what comes before the
// damage is read, and the page says that part of it could not be.
TEST(PdfReader, APageWithADamagedStreamSaysPartOfItIsLost) {
  TempDir dir;
  // The code comes first in the stream and forty filler lines follow, from y = 600 down to 132, so
  // the compressed data is long enough to have a middle that can be damaged.
  std::string text = testing::pdf_text({"R51 headache"});
  for (int i = 0; i < 40; ++i)
    text += " BT /F1 11 Tf 72 " + std::to_string(600 - i * 12) + " Td (line " + std::to_string(i) + ") Tj ET";
  // compressBound gives the largest size the output can need. compress then writes the real size
  // back into the same variable, and the buffer is cut to it below; uncut, the spare zero bytes
  // would end up in the PDF stream.
  uLongf size = compressBound(text.size());
  std::string packed(size, '\0');
  ASSERT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
                     text.size()),
            Z_OK);
  packed.resize(size);
  std::string broken = packed;
  // Eight bytes from the middle on are changed. XOR with a nonzero value alters each of them for
  // certain, and the length stays the same, so the fault lies in the compressed data and not in
  // the PDF around it.
  for (std::size_t i = broken.size() / 2; i < broken.size() / 2 + 8; ++i) broken[i] ^= 0x5a;
  // The page's content is in two parts: object 6, uncompressed, with I10, and object 7,
  // compressed, with R51. Only the second differs between the two files.
  const auto page2 = [](const std::string& flated) {
    return std::vector<std::string>{
        std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents [6 0 R 7 0 R] /Resources << ") +
            testing::PDF_FONT + " >> >>",
        testing::pdf_stream("", testing::pdf_text({"I10 hypertension"})),
        testing::pdf_stream("/Filter /FlateDecode", flated)};
  };
  // The undamaged file is the control. It gives both codes and no note, so what is missing from
  // the second file is due to the changed bytes alone.
  testing::write(dir / "whole.pdf", two_pages(page2(packed)));
  const Read whole = read(dir / "whole.pdf", false);
  EXPECT_EQ(rows_of(whole), (std::vector<std::string>{"p1 E11.9 ", "p2 I10 ", "p2 R51 "}));
  EXPECT_TRUE(whole.entry.notes.empty());

  testing::write(dir / "damaged.pdf", two_pages(page2(broken)));
  const Read r = read(dir / "damaged.pdf", false);
  // I10 from the intact part is kept and R51 from the damaged one is gone. The note's kind says
  // that part of the page was lost, as opposed to kPageUnread for a whole page.
  EXPECT_EQ(rows_of(r), (std::vector<std::string>{"p1 E11.9 ", "p2 I10 "}));
  ASSERT_EQ(r.entry.notes.size(), 1u);
  EXPECT_EQ(r.entry.notes[0].kind, core::NoteKind::kPagePartUnread);
  EXPECT_EQ(r.entry.notes[0].where.n, 2);
  EXPECT_NE(r.entry.notes[0].detail.find("zlib"), std::string::npos) << r.entry.notes[0].detail;
  core::RunRecord record;
  record.files.push_back(r.entry);
  // The note is followed into the rendered report, since there the user has to see the page number
  // and the reason.
  EXPECT_NE(report::render_report(record).find("   NOTE: part of page 2 could not be read (zlib"), std::string::npos);
}

// A page tree that claims far more pages than it holds: the real page is
// read, and the pages that are not there cost one note, not one each.
TEST(PdfReader, PagesAPageTreeOnlyClaimsAreOneNote) {
  TempDir dir;
  std::string pdf = two_pages({"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"});
  const std::string kids = "/Kids [3 0 R 5 0 R] /Count 2 ";
  // The list still names two pages while the count says 50000. The new text is four bytes longer,
  // so the positions recorded for the objects behind it no longer fit.
  pdf.replace(pdf.find(kids), kids.size(), "/Kids [3 0 R 5 0 R] /Count 50000 ");
  testing::write(dir / "claims.pdf", pdf);
  const Read r = read(dir / "claims.pdf", false);
  EXPECT_EQ(rows_of(r), std::vector<std::string>{"p1 E11.9 "});
  // The edit moved the objects, so the file is also repaired on opening.
  std::vector<core::FileNote> unread;
  // Opening such a file can add a note about the repair, so only the notes about unread pages are
  // gathered and counted.
  for (const core::FileNote& note : r.entry.notes)
    if (note.kind == core::NoteKind::kPageUnread) unread.push_back(note);
  ASSERT_EQ(unread.size(), 1u);
  const core::FileNote& run = unread.front();
  EXPECT_EQ(run.where.n, 3);
  // The note gives the first page of the run and its length: pages 3 to 50000 are 50000 - 2 =
  // 49,998. Page 2 exists and is merely empty, so it is not part of the run.
  EXPECT_EQ(run.count, 49'998u);
  core::RunRecord record;
  record.files.push_back(r.entry);
  const std::string report = report::render_report(record);
  EXPECT_NE(report.find("   NOTE: pages 3-50000 could not be read ("), std::string::npos) << report.substr(0, 2000);
}

// A page whose resources name a form sixteen times, whose resources name the
// next form sixteen times, forty levels deep: a walk that does not remember
// where it has been visits 16^40 forms.
TEST(PdfReader, ResourcesSharedManyLevelsDeepAreWalkedOnce) {
  TempDir dir;
  const int depth = 40;
  // Sixteen names, A to P, all for the same object. The file stays small while the number of paths
  // through it grows sixteenfold with each level.
  auto names_of = [](int obj) {
    std::string d = "/XObject <<";
    for (char c = 'A'; c < 'A' + 16; ++c) d += std::string(" /") + c + " " + std::to_string(obj) + " 0 R";
    return d + " >>";
  };
  std::vector<std::string> objs = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << ") +
          testing::PDF_FONT + " " + names_of(5) + " >> >>",
      testing::pdf_stream("", testing::pdf_text({"Assessment E11.9 diabetes"}))};
  // Form k is object 5 + k and names object 6 + k, so the chain runs from 5 to 44, and the last
  // has empty resources. The forms draw nothing themselves ("q Q"), which leaves the walk through
  // the resources as the cost being tested.
  for (int k = 0; k < depth; ++k) {
    const std::string res = k + 1 < depth ? "/Resources << " + names_of(6 + k) + " >>" : "/Resources << >>";
    objs.push_back(testing::pdf_stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] " + res, "q Q"));
  }
  testing::write(dir / "shared.pdf", testing::raw_pdf(objs));
  const auto t0 = std::chrono::steady_clock::now();
  const Read r = read(dir / "shared.pdf", false);
  // The limit is wide so that a slow machine passes, yet a walk that repeats shared forms could
  // not come near it.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
  EXPECT_EQ(rows_of(r), std::vector<std::string>{"p1 E11.9 "});
}

TEST(PdfReader, EmptyUserPasswordOpensAndARealOneIsNamed) {
  TempDir dir;
  testing::write_pdf(dir / "plain.pdf", {text_page({"E11.9 diabetes"})});
  // The last two arguments are the owner's password and the user's. An empty user password needs
  // no question, so this file must read like the plain one; the second has a real one and must
  // fail with its own message, not the general one about opening.
  testing::encrypt_pdf(dir / "plain.pdf", dir / "print_only.pdf", "owner", "");
  testing::encrypt_pdf(dir / "plain.pdf", dir / "locked.pdf", "owner", "secret");
  EXPECT_EQ(rows_of(read(dir / "print_only.pdf", false)), std::vector<std::string>{"p1 E11.9 "});
  try {
    read(dir / "locked.pdf", false);
    ADD_FAILURE() << "a PDF that needs its password was read";
  } catch (const core::ReadError& e) {
    EXPECT_STREQ(e.what(), "the PDF is protected by a password");
  }
}

// A VA Blue Button report saved as PDF: the lines of the text report over
// pages that repeat a header and footer, a problem and a diagnosis list
// broken by a page end, and a scanned page at the end; its fields drawn as
// whole lines, or as a form draws them (label and value apart).
TEST(PdfReader, BlueButtonReportReadAsItsTextVersionWithPages) {
  // Each inner list is a page. The page ends fall inside the name of the diabetes problem, whose
  // last word is on page 2, and inside the numbered diagnosis list, whose second item is on page
  // 3.
  const std::vector<std::vector<std::string>> report = {
      {"------------------ MY HEALTHEVET PERSONAL INFORMATION REPORT -------------------",
       "                    Produced by the VA Blue Button (v12.5)", "Name: MHVVETERAN, ONE A",
       "---------------------------- VA PROBLEM LIST ----------------------------",
       "Problem:            Posttraumatic Stress Disorder (ICD-9-CM 309.81)", "Date/Time Entered:  11 Feb 2013 @ 1200",
       "Status:             ACTIVE",
       "Problem:            Diabetes with neurological manifestations, type II or unspecified type, not stated as"},
      {"                    uncontrolled (ICD-9-CM 250.60)", "Date/Time Entered:  07 Dec 2012 @ 1200",
       "------------------------------- VA NOTES --------------------------------", std::string(73, '='),
       "Date of Note:  03 Mar 2013", "DIAGNOSES:", "1. Obstructive sleep apnea"},
      {"2. Gout", std::string(73, '=')},
  };
  TempDir dir;
  std::string text;
  for (const auto& page : report)
    for (const std::string& line : page) text += line + "\n";
  testing::write(dir / "mhv.txt", text);
  const core::FileEntry as_text = testing::read_with(dir / "mhv.txt", testing::example_codes());
  // Gives the first n rows as text. The smaller of n and the real number is used, so a read with
  // too few rows shows up as a failed comparison and not as an access past the end.
  const auto found = [](const std::vector<core::Row>& rows, std::size_t n) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < std::min(n, rows.size()); ++i)
      out.push_back(report::location_label(rows[i].loc) + "|" + rows[i].code + "|" + rows[i].desc + "|" + rows[i].date);
    return out;
  };
  const std::string diabetes =
      "|250.60|Diabetes with neurological manifestations, type II or unspecified type, not stated as uncontrolled|07 "
      "Dec 2012";
  EXPECT_EQ(found(as_text.rows, as_text.rows.size()),
            (std::vector<std::string>{"line 15||Obstructive sleep apnea|03 Mar 2013", "line 16||Gout|03 Mar 2013",
                                      "line 5|309.81|Posttraumatic Stress Disorder|11 Feb 2013", "line 8" + diabetes}));
  // The last of these notes is the yardstick for the PDF's sections further down, so the list must
  // not be empty.
  ASSERT_FALSE(as_text.notes.empty());

  for (const float value_x : {0.0f, 200.0f}) {
    std::vector<PdfPage> pages;
    for (std::size_t p = 0; p < report.size(); ++p) {
      std::vector<std::string> lines = {"My HealtheVet Blue Button Report", "MHVVETERAN, ONE A"};
      lines.insert(lines.end(), report[p].begin(), report[p].end());
      // The footer counts four pages because the scan added below is the fourth. The three report
      // pages get the same two header lines, which must not slip into a name that runs over a page
      // end.
      lines.push_back("Page " + std::to_string(p + 1) + " of 4");
      pages.push_back(text_page(lines));
      pages.back().font_size = 7;
      pages.back().value_x = value_x;
    }
    PdfPage scan;
    scan.images.push_back(
        {testing::text_picture({"Seen 02/03/2024", "E11.9 Type 2 diabetes mellitus"}, 14, OCR_DPI), 0, 0, 612, 792});
    pages.push_back(scan);
    testing::write_pdf(dir / "mhv.pdf", pages);
    const Read as_pdf = read(dir / "mhv.pdf");
    // The same findings on their pages; no header or footer joined a name or
    // became one; the scanned page still went to OCR.
    EXPECT_EQ(found(as_pdf.entry.rows, 4),
              (std::vector<std::string>{"p2||Obstructive sleep apnea|03 Mar 2013", "p3||Gout|03 Mar 2013",
                                        "p1|309.81|Posttraumatic Stress Disorder|11 Feb 2013", "p1" + diabetes}))
        << "values at " << value_x;
    // Four findings come from the report's text and the fifth from the scan, so a header or footer
    // taken for a diagnosis would raise the number. The diabetes row is placed on page 1, where it
    // begins, although its name and its date are completed on page 2.
    ASSERT_EQ(as_pdf.entry.rows.size(), 5u) << "values at " << value_x;
    EXPECT_EQ(rows_of(as_pdf).back(), "p4 E11.9 02/03/2024 ocr");
    EXPECT_EQ(as_pdf.entry.ocr.read, 1);
    // Searched by kind, since the PDF may carry other notes and the place of this one in the list
    // is not fixed by the test.
    const auto sections = std::find_if(as_pdf.entry.notes.begin(), as_pdf.entry.notes.end(),
                                       [](const core::FileNote& n) { return n.kind == core::NoteKind::kSectionsRead; });
    ASSERT_NE(sections, as_pdf.entry.notes.end());
    EXPECT_EQ(sections->detail, as_text.notes.back().detail);
    EXPECT_EQ(sections->detail, "VA Problem List, VA Notes");
  }
}

}  // namespace
}  // namespace icd::readers
