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

// `rows`: findings of one page of the PDF at `path` (the first row's page).
// Never throws.
PageFindings find_page_findings(const std::string& path, std::span<const core::Row> rows);

}  // namespace icd::evidence
