// One scanned page's OCR, the same for a run and for the evidence of a
// finding: taken from the cache when it holds the page, else rendered,
// checked for ink, and read by the engines (and kept in the cache).
#pragma once

#include <string>

#include "readers/ocr.h"
#include "readers/ocr_cache.h"
#include "readers/pdf_document.h"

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

}  // namespace icd::readers
