// One scanned page's OCR, the same for a run and for the evidence of a
// finding: taken from the cache when it holds the page, else rendered,
// checked for ink, and read by the engines (and kept in the cache).
#pragma once

#include <string>

#include "readers/ocr.h"
#include "readers/ocr_cache.h"
#include "readers/pdf_document.h"
#include "scan/ink.h"

namespace icd::readers {

inline constexpr int OCR_DPI = 200;

// What a page is read with. `cache` may be null; `file_digest` is the file's
// SHA-256 when there is a cache.
struct OcrSource {
  OcrEngines& engines;
  const OcrCache* cache = nullptr;
  std::string file_digest;
};

// `picture`, when given, receives the page rendered at OCR_DPI (rendered
// even when the cache holds the page). Throws OcrError or core::ReadError.
CachedPage read_scanned_page(PdfDocument& doc, int page, OcrSource& source, GrayImage* picture = nullptr);

// A scanned page's text as the scan reads it: the page's own thin text
// layer, then what OCR read, both ends trimmed; where the OCR text begins;
// and the recognised words placed in that text, with their boxes.
struct ScannedText {
  std::u32string text;
  std::size_t ocr_from = 0;
  std::vector<scan::InkWord> ink;
};
ScannedText scanned_page_text(std::string_view layer, const CachedPage& read);

}  // namespace icd::readers
