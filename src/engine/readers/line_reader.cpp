/*
 * Scans each line alone for codes, then runs the passes that need all the lines together. Findings
 * of both stages go into the same `results`, and the page's default stamp into `meta`.
 */
#include "readers/line_reader.h"

#include "scan/codes.h"
#include "scan/diagnoses.h"
#include "scan/other_codes.h"
#include "scan/line_tests.h"
#include "scan/page_meta.h"
#include "text/unicode.h"

namespace icd::readers {

void scan_lines(const std::vector<std::u32string_view>& lines, const std::string& prefix,
                bool scan_blank, const CodeList& codes, std::vector<Row>& results, Meta& meta) {
  scan::SeenSet seen_codes, seen_names;
  std::string label;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!scan_blank && text::is_blank(lines[i])) continue;
    label.assign(prefix);
    label += std::to_string(i + 1);
    scan::scan_block(lines[i], codes, label, results, seen_codes);
  }
  const scan::LocFor loc_for = [&prefix](std::size_t i) { return prefix + std::to_string(i + 1); };
  scan::LineWordsList words(lines.size());
  scan::AsciiFold fold;
  // Split once here, because all three passes below use the words.
  for (std::size_t i = 0; i < lines.size(); ++i) words[i] = scan::line_words(lines[i], fold);
  meta.default_stamp = scan::scan_page_meta(lines, &words);
  scan::scan_other_codes(lines, loc_for, results, seen_names, false, &words);
  scan::scan_diagnoses(lines, codes, loc_for, results, seen_names, false, &words);
}

}  // namespace icd::readers
