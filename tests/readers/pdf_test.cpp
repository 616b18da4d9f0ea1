// The PDF reader on PDFs the tests write themselves. OCR tests are few: each
// scanned page costs seconds.
#include <gtest/gtest.h>

#include <cstdlib>

#include "readers/pdf_document.h"
#include "readers/pdf_reader.h"
#include "run/extraction.h"
#include "support/fixtures.h"
#include "support/pdf_builder.h"

namespace icd::readers {
namespace {

using testing::PdfImage;
using testing::PdfPage;
using testing::TempDir;

const CodeList& codes() {
  static const CodeList list = parse_codes(testing::kCodeList);
  return list;
}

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
  p.font_size = 4;
  p.images.push_back({testing::flat_picture(60, 40), 0, 0, 600, static_cast<float>(800 * fraction)});
  return p;
}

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
  std::vector<Row> rows;
  Meta meta;
  std::vector<std::string> progress;
};

Read read(const std::string& path, bool ocr = true, std::function<bool()> stop = nullptr) {
  Read r;
  RunContext ctx;
  ctx.ocr = ocr;
  ctx.progress = [&r](const std::string& l) { r.progress.push_back(l); };
  ctx.should_stop = std::move(stop);
  read_pdf(path, codes(), r.rows, r.meta, ctx);
  return r;
}

TEST(PdfReader, WhichPagesNeedOcr) {
  TempDir dir;
  PdfPage logo = text_page({"Primary care note", "E11.9 diabetes mellitus follow-up", std::string(300, 'a')});
  logo.images.push_back({testing::flat_picture(20, 20), 500, 700, 560, 760});
  PdfPage listed = picture_page(0.9);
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
  std::vector<PdfPage> pages;
  for (const auto& c : cases) pages.push_back(c.page);
  testing::write_pdf(dir / "p.pdf", pages);
  PdfDocument doc(dir / "p.pdf");
  ASSERT_EQ(doc.page_count(), static_cast<int>(pages.size()));
  for (int i = 0; i < doc.page_count(); ++i) EXPECT_EQ(needs_ocr(doc.layer(i)), cases[i].want) << cases[i].name;
  EXPECT_DOUBLE_EQ(doc.layer(3).cover, 0.5);
  EXPECT_EQ(doc.layer(2).text, std::string(40, 'b') + "\n");
}

TEST(PdfReader, TextPagesProgressRowsAndStamps) {
  TempDir dir;
  std::vector<PdfPage> pages;
  for (int i = 1; i <= 12; ++i) pages.push_back(text_page({"Visit 03/0" + std::to_string(i % 9 + 1) + "/2024", "Page " + std::to_string(i) + " of 12"}));
  pages[1] = text_page({"Seen 01/15/2024", "E11.9 Type 2 diabetes mellitus", "I10 hypertension", "Diagnoses:", "Asthma",
                        "", "Last Reviewed Date: 01/16/2024;Dr Lee", "Page 2 of 12"});
  pages[4] = text_page({"E11.9 again on page five"});
  testing::write_pdf(dir / "r.pdf", pages);
  const Read r = read(dir / "r.pdf");
  EXPECT_EQ(r.progress, (std::vector<std::string>{"   r.pdf: page 1 of 12", "   r.pdf: page 6 of 12",
                                                  "   r.pdf: page 11 of 12", "   r.pdf: page 12 of 12"}));
  std::vector<std::string> got;
  for (const auto& row : r.rows) got.push_back(row.loc + " " + row.code + " " + row.date + (row.ocr ? " ocr" : ""));
  EXPECT_EQ(got, (std::vector<std::string>{"p2 E11.9 01/15/2024", "p2 I10 01/15/2024", "p2 - ", "p5 E11.9 "}));
  EXPECT_EQ(r.meta.grain, "page");
  EXPECT_EQ(r.meta.pages.at("p2"), (PageStamp{"2 of 12", "01/16/2024", "Dr Lee"}));
  EXPECT_EQ(r.meta.pages.at("p12").docpage, "12 of 12");
  EXPECT_EQ(r.meta.ocr_read, 0);
  EXPECT_FALSE(r.meta.stopped);
}

TEST(PdfReader, ScannedPagesWithOcrOff) {
  TempDir dir;
  testing::write_pdf(dir / "s.pdf", {picture_page(1.0), text_page({"E11.9 diabetes"}), picture_page(1.0), picture_page(1.0)});
  const Read r = read(dir / "s.pdf", false);
  EXPECT_EQ(r.meta.ocr_pages, 3);
  EXPECT_EQ(r.meta.ocr_read, 0);
  EXPECT_TRUE(r.progress.empty());  // page 2 of 4 is neither a fifth page nor the last
  ASSERT_EQ(r.rows.size(), 1u);
  EXPECT_EQ(r.rows[0].loc, "p2");
}

TEST(PdfReader, DamagedFilesFailWithMuPdfsReason) {
  TempDir dir;
  testing::write_pdf(dir / "ok.pdf", {text_page({"E11.9"})});
  const std::string good = testing::slurp(dir / "ok.pdf");
  testing::write(dir / "cut.pdf", good.substr(0, good.size() / 3));
  testing::write(dir / "not.pdf", "Just some text, not a PDF at all.");
  testing::write(dir / "empty.pdf", "");
  for (const char* name : {"not.pdf", "empty.pdf"}) {
    try {
      read(dir / name);
      ADD_FAILURE() << name;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("cannot open the PDF"), std::string::npos) << e.what();
    }
  }
  // A truncated file either fails cleanly or yields what MuPDF can repair.
  try {
    read(dir / "cut.pdf");
  } catch (const std::runtime_error&) {
  }
}

TEST(PdfReader, OcrOfAScannedPageAndABanner) {
  TempDir dir;
  const auto picture = testing::text_picture(
      {"Assessment 02/03/2024", "E11.9 Type 2 diabetes mellitus without complications",
       "Hypertension I10 essential, stable"}, 14, OCR_DPI);
  PdfPage scan;
  scan.images.push_back({picture, 0, 0, 612, 792});
  PdfPage banner = scan;
  banner.lines = {"FAXED 02/04/2024 FROM CLINIC"};
  testing::write_pdf(dir / "scan.pdf", {scan, banner});
  const Read r = read(dir / "scan.pdf");
  EXPECT_EQ(r.progress[0], "   scan.pdf: 2 scanned page(s) to read by OCR - roughly 1 min. Stop ends the run early and keeps what was found.");
  EXPECT_EQ(r.progress[1], "   OCR scan.pdf page 1 (1/2)...");
  EXPECT_EQ(r.progress[2], "   OCR scan.pdf page 2 (2/2)...");
  EXPECT_EQ(r.meta.ocr_read, 2);
  EXPECT_EQ(r.meta.ocr_failed, 0);
  std::vector<std::string> got;
  for (const auto& row : r.rows) got.push_back(row.loc + " " + row.code + " " + row.date + (row.ocr ? " ocr" : ""));
  EXPECT_EQ(got, (std::vector<std::string>{"p1 E11.9 02/03/2024 ocr", "p1 I10 02/03/2024 ocr",
                                           "p2 E11.9 02/04/2024 ocr", "p2 I10 02/04/2024 ocr"}));
}

TEST(PdfReader, StopDuringOcrKeepsAPrefix) {
  TempDir dir;
  const auto picture = testing::text_picture({"E11.9 Type 2 diabetes mellitus"}, 14, OCR_DPI);
  PdfPage scan;
  scan.images.push_back({picture, 0, 0, 612, 792});
  testing::write_pdf(dir / "four.pdf", {scan, scan, scan, scan, scan, scan});
  int lines = 0;
  Read r;
  RunContext ctx;
  ctx.progress = [&](const std::string& l) {
    r.progress.push_back(l);
    ++lines;
  };
  ctx.should_stop = [&] { return lines >= 2; };  // once the first page is under way
  read_pdf(dir / "four.pdf", codes(), r.rows, r.meta, ctx);
  EXPECT_TRUE(r.meta.stopped);
  EXPECT_EQ(r.meta.ocr_read, 6);
  ASSERT_FALSE(r.rows.empty());
  ASSERT_LT(r.rows.size(), 6u);
  for (std::size_t k = 0; k < r.rows.size(); ++k) EXPECT_EQ(r.rows[k].loc, "p" + std::to_string(k + 1));
}

TEST(PdfReader, EngineThatCannotStartIsReportedNotHidden) {
  // Each test runs in its own process, so no engine exists yet.
  setenv("TESSDATA_PREFIX", "/nonexistent-tessdata", 1);
  TempDir base, recs, out;
  testing::write(base / "icd10_data.tsv", testing::kCodeList);
  PdfPage scan;
  scan.images.push_back({testing::flat_picture(50, 50, 120), 0, 0, 612, 792});
  testing::write_pdf(recs / "s.pdf", {scan, text_page({"E11.9 diabetes"})});
  RunOptions opts;
  opts.base_dir = base.str();
  std::vector<std::string> progress;
  opts.progress = [&](const std::string& l) { progress.push_back(l); };
  const std::string report = run_extraction(recs.str(), out / "r.txt", opts);
  EXPECT_NE(report.find("   NOTE: 1 scanned page(s) could not be read by OCR (the OCR engine could not be started"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("codes on them are missing from this report."), std::string::npos);
  EXPECT_EQ(report.find("read by OCR - rows marked"), std::string::npos);
  EXPECT_NE(report.find("1 file(s) have scanned/image pages that need OCR:\n   - " + recs / "s.pdf"), std::string::npos);
  int told = 0;
  for (const auto& l : progress) told += l.find("could not be read by OCR") != std::string::npos;
  EXPECT_EQ(told, 1);
}

}  // namespace
}  // namespace icd::readers
