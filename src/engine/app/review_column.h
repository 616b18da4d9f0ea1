// The findings table's Review column: each finding's mark, looked up by the
// content of its file as it is now.
#pragma once

#include <string>
#include <vector>

#include "app/review_marks.h"
#include "core/records.h"
#include "report/findings_table.h"

namespace icd::app {

// The content key of each of the run's files that has findings; empty for
// the others and for a file that can no longer be read.
std::vector<std::string> content_hashes(const core::RunRecord& run);

// Sets each finding's `review` from `marks`; `hashes` as content_hashes gives.
void fill_reviews(std::vector<report::Finding>& table, const core::RunRecord& run,
                  const std::vector<std::string>& hashes, const ReviewMarks& marks);

}  // namespace icd::app
