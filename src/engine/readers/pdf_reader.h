// The PDF reader: page by page, scanned pages read by OCR.
#pragma once

#include <string>
#include <vector>

#include "readers/context.h"
#include "readers/pdf_document.h"

namespace icd::readers {

inline constexpr int OCR_DPI = 200;
inline constexpr int OCR_SECS_PER_PAGE = 6;
inline constexpr std::size_t THIN_TEXT_CHARS = 300;
inline constexpr double THIN_IMAGE_COVER = 0.5;

// The page's words are in a picture.
bool needs_ocr(const PageLayer& layer);

// Minutes of the time estimate for `pages` scanned pages (half to even, at least 1).
int ocr_minutes(int pages);

void read_pdf(const std::string& path, const CodeList& codes, std::vector<Row>& results, Meta& meta,
              const RunContext& ctx);

}  // namespace icd::readers
