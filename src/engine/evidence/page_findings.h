// The evidence of several findings of one PDF page at once: the page drawn,
// or read by OCR again, a single time for all of them.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/records.h"
#include "evidence/evidence.h"

namespace icd::evidence {

struct PageFindings {
  Evidence page;                        // kPage with the picture (no boxes), or kNone with the reason
  std::vector<std::vector<Box>> boxes;  // per row given, where it stands; empty when not found again
};

// Page `page` (1-based) of the PDF at `path` with `rows`, findings of that
// page (none: the page alone, drawn from its text layer). Never throws.
// `ocr`: the cache and engines to read a scanned page with (none: the
// per-user cache when there is one, and engines of its own).
PageFindings find_page_findings(const std::string& path, int page, std::span<const core::Row> rows,
                                const OcrAccess& ocr = {});

// Pages of the PDF at `path`; 0 when it cannot be opened.
int pdf_page_count(const std::string& path);

}  // namespace icd::evidence
