/*
 * Shows one PDF page with the places of several findings on it, sharing a single drawing and a
 * single text or OCR read among them. Result boxes follow the order of the rows given, and
 * failures come back as a problem text with no picture.
 */
#include "evidence/page_findings.h"

#include "evidence/marks.h"
#include "readers/ocr_page.h"

namespace icd::evidence {
namespace {

PageFindings none(std::string why, std::size_t rows) {
  PageFindings out;
  out.page.problem = std::move(why);
  // Keeps one empty list per row, so callers can index boxes by row after a failure too.
  out.boxes.resize(rows);
  return out;
}

}  // namespace

PageFindings find_page_findings(const std::string& path, int page, std::span<const core::Row> rows,
                                const OcrAccess& ocr) {
  try {
    readers::PdfDocument doc(path);
    const int index = page - 1;
    if (index < 0 || index >= doc.page_count())
      return none("the file no longer has a page " + std::to_string(index + 1) + "; has it changed since the run?",
                  rows.size());
    PageFindings out;
    out.boxes.resize(rows.size());
    out.page.kind = Kind::kPage;
    // The first row decides for the whole page, so the rows given must agree on whether OCR read
    // them; with no rows the text layer is used.
    out.page.page.ocr = !rows.empty() && rows.front().ocr;
    if (!out.page.page.ocr) {
      out.page.page.picture = doc.render_gray(index, PAGE_DPI);
      const readers::PageLayer layer = doc.layer(index, true);
      for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].span) out.boxes[i] = layer_boxes(layer.boxes, *rows[i].span, out.page.page.picture);
      return out;
    }
    // Drawn as the run drew it for OCR, so the words come out the same.
    const readers::CachedPage read = read_ocr_page(doc, index, path, ocr, out.page.page.picture);
    const readers::ScannedText text = readers::scanned_page_text(doc.layer(index).text, read);
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i].span) out.boxes[i] = word_boxes(text.ink, *rows[i].span);
    return out;
  } catch (const std::bad_alloc&) {
    return none("the file needs more memory than the limit allows", rows.size());
  } catch (const std::exception& e) {
    return none(e.what(), rows.size());
  }
}

int pdf_page_count(const std::string& path) {
  try {
    return readers::PdfDocument(path).page_count();
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace icd::evidence
