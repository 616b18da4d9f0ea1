// Placeholders for the line passes until they are built: they find nothing
// and merge nothing, so the code scan's rows pass through unchanged.
#include "scan/passes.h"

namespace icd::scan {

PageStamp scan_page_meta(const Lines&) { return {}; }

void scan_other_codes(const Lines&, const LocFor&, std::vector<Row>&, SeenSet&, bool) {}

void scan_diagnoses(const Lines&, const CodeList&, const LocFor&, std::vector<Row>&, SeenSet&,
                    bool) {}

std::vector<Row> merge_duplicate_names(const std::vector<Row>& rows, const std::string&) {
  return rows;
}

}  // namespace icd::scan
