// The line passes that run after the code scan over a page's or file's lines:
// page stamps, labelled other-system codes and named diagnoses, and the
// per-file merge of bare names.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "run/records.h"
#include "scan/code_list.h"
#include "scan/seen.h"

namespace icd::scan {

using Lines = std::vector<std::u32string_view>;
// Maps a 0-based line index to the line's location label.
using LocFor = std::function<std::string(std::size_t)>;

PageStamp scan_page_meta(const Lines& lines);

void scan_other_codes(const Lines& lines, const LocFor& loc_for, std::vector<Row>& results,
                      SeenSet& seen, bool ocr = false);

void scan_diagnoses(const Lines& lines, const CodeList& codes, const LocFor& loc_for,
                    std::vector<Row>& results, SeenSet& seen, bool ocr = false);

std::vector<Row> merge_duplicate_names(const std::vector<Row>& rows, const std::string& grain = "page");

}  // namespace icd::scan
