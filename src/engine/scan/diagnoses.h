// Diagnoses named under a diagnosis heading without a code.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "core/code_list.h"
#include "core/records.h"
#include "scan/line_types.h"
#include "scan/seen.h"

namespace icd::scan {

inline constexpr int ENTRY_CAP = 30;

// `wide`: the wider reading of diagnosis sections (see wide_headings.h).
void scan_diagnoses(const Lines& lines, const core::CodeList& codes, const LocFor& loc_for,
                    std::vector<core::Row>& results, SeenSet& seen, bool ocr = false,
                    const LineWordsList* words = nullptr, bool wide = false);

// A line of a section whose document says it lists diagnoses: a list item or
// a table row's name (`item`: its structure marks it as one), or a paragraph.
struct ListedLine {
  std::u32string_view text;
  bool item = false;
};

// The lines of such a section (a clinical XML problem list's narrative), read
// with the wider reading's list rules as if under a diagnosis heading, every
// name found at `where`. `conclusion`: an Assessment or Impression, where a
// sentence names nothing. No cap on the number of items: the document's
// structure, not a guess, says where the list ends.
void scan_listed_section(std::span<const ListedLine> lines, const core::CodeList& codes, core::Location where,
                         bool conclusion, std::vector<core::Row>& results, SeenSet& seen);

}  // namespace icd::scan
