/*
 * Joins marks to findings in two steps: content_hashes reads the files, and fill_reviews then only
 * looks up keys, so marks can be applied again without hashing anything twice.
 */
#include "app/review_column.h"

namespace icd::app {

std::vector<std::string> content_hashes(const core::RunRecord& run) {
  std::vector<std::string> out(run.files.size());
  for (std::size_t i = 0; i < run.files.size(); ++i) {
    if (run.files[i].rows.empty()) continue;
    try {
      out[i] = content_hash(run.files[i].path);
    } catch (const std::exception&) {
      // Gone or unreadable since the run: its findings show no marks.
    }
  }
  return out;
}

void fill_reviews(std::vector<report::Finding>& table, const core::RunRecord& run,
                  const std::vector<std::string>& hashes, const ReviewMarks& marks) {
  for (report::Finding& f : table) {
    // An index past the end of `hashes` counts as a file without a hash, and its finding gets an
    // empty review.
    const std::string& hash = f.file < hashes.size() ? hashes[f.file] : std::string();
    f.review = hash.empty() ? std::string() : review_text(marks.find(mark_key(hash, run.files[f.file].rows[f.row])));
  }
}

}  // namespace icd::app
