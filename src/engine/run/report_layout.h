// The report's text: header, per-file blocks, and the codes block.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "run/records.h"

namespace icd {

std::vector<std::string> report_header(const std::string& target, const std::string& when);

// The report under construction: lines each ended by "\n".
struct ReportText {
  std::string text;
  void add(std::string_view line) {
    text += line;
    text.push_back('\n');
  }
  void add(const std::vector<std::string>& lines) {
    for (const auto& l : lines) add(l);
  }
};

// Rows of one file, grouped by page (grain "page") or as one group. Calls
// `on_row` for every printed row; `snomed_tag` gives the system tag of a
// SNOMED CT row's printed description.
void append_rows(ReportText& out, const FileEntry& entry,
                 const std::function<std::string(const Row&)>& snomed_tag,
                 const std::function<void(const Row&)>& on_row);

std::vector<std::string> codes_block(const std::vector<std::string>& sorted_codes);

// The codes of a report's codes block, in order.
std::vector<std::string> codes_from_report(const std::string& report);

// Within one file: the first row of each key survives, with "  (xN)" added
// when its key occurred N > 1 times.
std::vector<Row> collapse_duplicates(const std::vector<Row>& rows);

// Pads to `width` code points; a longer text is never cut.
std::string pad(const std::string& s, std::size_t width);

// Local time as "YYYY-MM-DD HH:MM".
std::string local_minute();

}  // namespace icd
