// The pieces of the report's text: its header, one file's block, the
// summary line and the paste-ready codes block.
#pragma once

#include <string>
#include <vector>

#include "core/records.h"
#include "text/escape.h"

namespace icd::reference {
struct SnomedReference;
}

namespace icd::report {

// The report under construction: lines each ended by "\n". Record text
// and names reach it escaped, so nothing in a record can move the cursor,
// reorder what the reader sees, or start a line of its own.
struct ReportText {
  std::string text;
  void add(const std::string& line) {
    text += text::escaped(line);
    text.push_back('\n');
  }
  void add(const std::vector<std::string>& lines) {
    for (const auto& l : lines) add(l);
  }
};

inline constexpr const char* WIDE_HEADINGS_LINE =
    "Named diagnoses also read under Assessment and Impression headings and wider heading forms.";
inline constexpr const char* ALL_CODED_LINE =
    "Every coded entry of clinical XML is listed (--all-coded), diagnoses or not.";
std::vector<std::string> report_header(const std::string& target, const std::string& when, bool wide_headings = false,
                                       bool all_coded = false);

// A file's block after its path line: the failure, the OCR notes, and its
// rows grouped by page (grain "page") or as one group. The SNOMED CT map
// gives a SNOMED CT row its printed tag.
void append_file_block(ReportText& out, const core::FileEntry& entry, const reference::SnomedReference* snomed);

// The printed description of a row: its wording, the system tag of an
// other-system row, and its repeat count.
std::string row_description(const core::Row& row, const reference::SnomedReference* snomed);

// "{rows} clinical record entry line(s) across {files} file(s)."
std::string summary_line(std::size_t rows, std::size_t files);

std::vector<std::string> codes_block(const std::vector<std::string>& sorted_codes);

}  // namespace icd::report
