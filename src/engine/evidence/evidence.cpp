#include "evidence/evidence.h"

#include <algorithm>

#include "core/content_hash.h"
#include "core/file_types.h"
#include "evidence/marks.h"
#include "readers/blocks.h"
#include "readers/ocr_page.h"

namespace icd::evidence {
namespace {

Evidence none(std::string why) {
  Evidence e;
  e.problem = std::move(why);
  return e;
}

// The block's neighbourhood from the numbered blocks of the file.
Evidence from_blocks(const std::vector<std::string>& blocks, const core::Row& row) {
  const int n = row.loc.n;
  if (n < 1 || n > static_cast<int>(blocks.size()))
    return none("the file no longer has a block " + std::to_string(n) + "; has it changed since the run?");
  Evidence e;
  e.kind = Kind::kText;
  const int first = std::max(1, n - CONTEXT_LINES);
  const int last = std::min(static_cast<int>(blocks.size()), n + CONTEXT_LINES);
  e.text.first = first;
  for (int i = first; i <= last; ++i) e.text.lines.push_back(blocks[static_cast<std::size_t>(i - 1)]);
  e.text.at = n - first;
  e.text.marks = find_in_line(e.text.lines[static_cast<std::size_t>(e.text.at)], row);
  return e;
}

Box to_pixels(const readers::PageRect& r, const readers::GrayImage& picture) {
  const double scale = picture.dpi / 72.0;
  return {r.x0 * scale - picture.left, r.y0 * scale - picture.top, r.x1 * scale - picture.left,
          r.y1 * scale - picture.top};
}

// A text-layer page: drawn, with the places MuPDF's search finds; an OCR page:
// read again, with the boxes of the words that show the finding.
Evidence from_page(const std::string& path, const core::Row& row, const OcrAccess& ocr) {
  readers::PdfDocument doc(path);
  const int index = row.loc.n - 1;
  if (index < 0 || index >= doc.page_count())
    return none("the file no longer has a page " + std::to_string(row.loc.n) + "; has it changed since the run?");
  Evidence e;
  e.kind = Kind::kPage;
  e.page.ocr = row.ocr;
  if (!row.ocr) {
    e.page.picture = doc.render_gray(index, PAGE_DPI);
    for (const std::string& needle : search_texts(row)) {
      for (const readers::PageRect& r : doc.search(index, needle)) e.page.boxes.push_back(to_pixels(r, e.page.picture));
      if (!e.page.boxes.empty()) break;
    }
    return e;
  }
  // Drawn as the run drew it for OCR, so the words come out the same; the
  // words themselves from the cache when the run kept them.
  const auto engines = ocr.engines ? ocr.engines : std::make_shared<readers::OcrEngines>();
  readers::OcrSource source{*engines, ocr.cache.get(), ocr.cache ? core::sha256_file(path) : std::string()};
  const readers::CachedPage read = readers::read_scanned_page(doc, index, source, &e.page.picture);
  const WordMatch m = find_in_words(read.words, row);
  for (std::size_t i : m.words) {
    const readers::OcrWord& w = read.words[i];
    e.page.boxes.push_back({double(w.x0), double(w.y0), double(w.x1), double(w.y1)});
  }
  e.page.read_as = m.read_as;
  return e;
}

Evidence from_xml(const std::string& path, const core::Row& row) {
  const auto element = readers::cda_coded_element(path, row.loc.n);
  if (!element)
    return none("the file no longer has an entry " + std::to_string(row.loc.n) + "; has it changed since the run?");
  Evidence e;
  e.kind = Kind::kXml;
  e.xml.path = element->path;
  e.xml.display_name = element->display_name;
  e.xml.code_system = readers::code_system_name(element->code_system);
  e.xml.code = element->code;
  e.xml.date = row.date;
  e.xml.line = element->line;
  return e;
}

}  // namespace

Evidence find_evidence(const std::string& path, const core::Row& row, const OcrAccess& ocr) {
  try {
    const auto kind = core::file_kind(path);
    if (!kind) return none("not a kind of file this program reads");
    switch (*kind) {
      case core::FileKind::kText: return from_blocks(readers::text_file_lines(path), row);
      case core::FileKind::kHtml: return from_blocks(readers::html_lines(path), row);
      case core::FileKind::kDocx: return from_blocks(readers::docx_paragraphs(path), row);
      case core::FileKind::kXml: return from_xml(path, row);
      case core::FileKind::kPdf: return from_page(path, row, ocr);
    }
  } catch (const std::bad_alloc&) {
    return none("the file needs more memory than the limit allows");
  } catch (const std::exception& e) {
    return none(e.what());
  }
  return none("not a kind of file this program reads");
}

}  // namespace icd::evidence
