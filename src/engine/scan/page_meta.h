// The document's own page number and review stamp, found in the lines of a
// page or a whole file.
#pragma once

#include "core/records.h"
#include "scan/line_types.h"

namespace icd::scan {

core::PageStamp scan_page_meta(const Lines& lines, const LineWordsList* words = nullptr);

}  // namespace icd::scan
