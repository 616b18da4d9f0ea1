// The evidence packet of a real run over the bundled examples, rendered back
// with MuPDF: the findings table first, each source page once, every box over
// the ink of what it marks, and what could not be drawn said on its page.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "core/errors.h"
#include "export/evidence_packet.h"
#include "readers/ocr_pool.h"
#include "readers/pdf_document.h"
#include "run/extraction.h"
#include "support/example_codes.h"
#include "support/fixtures.h"
#include "support/pdf_builder.h"
#include "support/read.h"

namespace icd::exporter {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

constexpr int DPI = 100;

// The share of dark pixels inside a box given in points, shrunk by `inset`
// points so the box's own outline does not count.
double ink_in(const readers::GrayImage& pic, const evidence::Box& b, double inset) {
  const double s = DPI / 72.0;
  int dark = 0, all = 0;
  for (int y = int((b.y0 + inset) * s); y < std::min(pic.height, int((b.y1 - inset) * s)); ++y)
    for (int x = int((b.x0 + inset) * s); x < std::min(pic.width, int((b.x1 - inset) * s)); ++x) {
      ++all;
      dark += pic.pixels[static_cast<std::size_t>(y) * pic.stride + x] < 128;
    }
  return all ? double(dark) / all : 0.0;
}

class Packet : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(fs::path(ICD_SOURCE_DIR) / "examples" / "icd10_example.tsv", base_.path() / "icd10_data.tsv");
    fs::copy(fs::path(ICD_SOURCE_DIR) / "examples" / "records", records_.path(), fs::copy_options::recursive);
    run::RunOptions options;
    options.base_dir = base_.str();
    options.observer = &observer_;
    options.write_report = false;
    run_ = run::run_extraction(records_.str(), base_ / "r.txt", options).record;
    findings_ = report::findings_table(*run_);
  }
  const core::Row& row_of(std::size_t i) const { return run_->files[findings_[i].file].rows[findings_[i].row]; }

  TempDir base_, records_;
  testing::Observer observer_;
  std::shared_ptr<const core::RunRecord> run_;
  std::vector<report::Finding> findings_;
};

TEST_F(Packet, TableFirstEachSourcePageOnceAndEveryBoxOverItsInk) {
  ASSERT_GT(findings_.size(), 10u);
  const PacketLayout layout = write_evidence_packet(*run_, findings_, base_ / "packet.pdf");
  readers::PdfDocument pdf(base_ / "packet.pdf");
  ASSERT_EQ(pdf.page_count(), static_cast<int>(layout.pages.size()));
  EXPECT_EQ(layout.not_drawn, 0u);

  // Page 1: the header and the table, which lists every finding.
  ASSERT_EQ(layout.pages[0].kind, PacketPage::Kind::kTable);
  const std::string first = pdf.layer(0).text;
  EXPECT_NE(first.find("Evidence packet"), std::string::npos);
  std::size_t listed = 0;
  for (const PacketPage& p : layout.pages)
    if (p.kind == PacketPage::Kind::kTable) listed += p.findings.size();
  EXPECT_EQ(listed, findings_.size());
  for (std::size_t i : layout.pages[0].findings)
    if (!findings_[i].code.empty()) {
      EXPECT_NE(first.find(findings_[i].code), std::string::npos) << findings_[i].code;
    }

  // One packet page per source page that holds findings.
  std::set<std::pair<std::string, int>> source_pages, drawn;
  for (std::size_t i = 0; i < findings_.size(); ++i)
    if (row_of(i).loc.kind == core::LocKind::kPage) source_pages.insert({findings_[i].path, row_of(i).loc.n});
  ASSERT_FALSE(source_pages.empty());
  for (const PacketPage& p : layout.pages)
    if (p.kind == PacketPage::Kind::kSourcePage) {
      EXPECT_TRUE(drawn.insert({p.path, p.source_page}).second);
    }
  EXPECT_EQ(drawn, source_pages);

  // Every finding shown once after the table; every box over ink.
  std::vector<int> shown(findings_.size(), 0);
  std::size_t boxes = 0;
  for (std::size_t k = 0; k < layout.pages.size(); ++k) {
    const PacketPage& p = layout.pages[k];
    if (p.kind == PacketPage::Kind::kTable) continue;
    for (std::size_t i : p.findings) ++shown[i];
    if (p.boxes.empty()) continue;
    const readers::GrayImage pic = pdf.render_gray(static_cast<int>(k), DPI);
    for (const PacketBox& b : p.boxes) {
      ++boxes;
      EXPECT_GT(ink_in(pic, b.box, 2.2), 0.05) << "packet page " << k + 1 << ", " << findings_[b.finding].code;
    }
  }
  EXPECT_EQ(shown, std::vector<int>(findings_.size(), 1));
  EXPECT_GE(boxes, findings_.size() / 2);
}

// A file gone since the run, and one that changed: the packet is still
// written, every finding is still in the table, and the pages say what could
// not be drawn and why.
TEST_F(Packet, WhatCouldNotBeDrawnIsSaidOnItsPage) {
  std::size_t pdf_findings = 0;
  for (const auto& f : findings_) pdf_findings += f.path.ends_with(".pdf");
  ASSERT_GT(pdf_findings, 0u);
  fs::remove(records_.path() / "discharge_summary.pdf");
  testing::write(records_ / "visit_2024-03-02.txt", "one line now\n");
  const PacketLayout layout = write_evidence_packet(*run_, findings_, base_ / "packet.pdf");
  EXPECT_GT(layout.not_drawn, pdf_findings);
  readers::PdfDocument pdf(base_ / "packet.pdf");
  std::string all;
  for (int k = 0; k < pdf.page_count(); ++k) all += pdf.layer(k).text;
  EXPECT_NE(all.find("could not be drawn"), std::string::npos);
  EXPECT_NE(all.find("has it changed since the run?"), std::string::npos);
  std::size_t listed = 0;
  for (const PacketPage& p : layout.pages)
    if (p.kind == PacketPage::Kind::kTable) listed += p.findings.size();
  EXPECT_EQ(listed, findings_.size());
}

// A scanned page with two findings is read by OCR again once and drawn
// once, both findings boxed over their printed codes, the captions saying
// how sure the OCR was.
TEST(PacketOfScans, OneOcrPageTwoFindingsBothBoxed) {
  TempDir dir;
  const auto picture = testing::text_picture(
      {"Assessment 02/03/2024", "E11.9 Type 2 diabetes mellitus", "Hypertension I10 essential, stable"}, 16,
      readers::OCR_DPI);
  testing::PdfPage scan;
  scan.images.push_back({picture, 0, 0, 612, 792});
  testing::write_pdf(dir / "scan.pdf", {scan});
  core::RunRecord run;
  run.files.push_back(testing::read_with(dir / "scan.pdf", testing::example_codes(), true));
  ASSERT_EQ(run.files[0].rows.size(), 2u);
  const auto findings = report::findings_table(run);
  const PacketLayout layout = write_evidence_packet(run, findings, dir / "packet.pdf");
  readers::PdfDocument pdf(dir / "packet.pdf");
  ASSERT_EQ(pdf.page_count(), 2);
  ASSERT_EQ(layout.pages[1].kind, PacketPage::Kind::kSourcePage);
  ASSERT_EQ(layout.pages[1].boxes.size(), 2u);
  const readers::GrayImage pic = pdf.render_gray(1, DPI);
  for (const PacketBox& b : layout.pages[1].boxes) EXPECT_GT(ink_in(pic, b.box, 2.2), 0.05) << b.finding;
  EXPECT_NE(pdf.layer(1).text.find("% sure"), std::string::npos) << pdf.layer(1).text;
}

TEST_F(Packet, AFolderThatCannotBeWrittenIsNamed) {
  try {
    write_evidence_packet(*run_, findings_, base_ / "no/such/packet.pdf");
    FAIL() << "no error";
  } catch (const core::IoError& e) {
    EXPECT_NE(std::string(e.what()).find("packet.pdf"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace icd::exporter
