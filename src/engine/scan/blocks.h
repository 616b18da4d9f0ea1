// What a reader hands the scan: a run of numbered lines or a page, with what
// the reader knows of them besides their text.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "core/records.h"
#include "scan/ink.h"
#include "scan/line_types.h"

namespace icd::scan {

// A file's lines, all at once, since a diagnosis list runs across lines:
// line i is number i + 1 of `kind`.
struct LineBlock {
  Lines lines;
  core::LocKind kind = core::LocKind::kLine;
  // When not empty: where each line stands (a report saved as PDF and read
  // as one text places its lines on their pages).
  std::span<const LinePlace> places;
  // When given: the lines the line passes read (named diagnoses among them),
  // the others left empty because the reader reads them itself; codes are
  // read from every line.
  const Lines* free_text = nullptr;
  // When not empty: the date that governs each line (the date of the record
  // it belongs to), for a finding on it without a date of its own; "" none.
  std::span<const std::string> dates;
  // Blank lines reach the code scan too (they yield nothing either way).
  bool scan_blank = false;
};

// A page, in page order: every finding stands at `where`. Text from
// `ocr_from` on came from OCR, whose words are `ink`; `ocr` marks the page's
// findings as read by OCR.
struct PageBlock {
  std::u32string_view text;
  core::Location where;
  bool ocr = false;
  std::size_t ocr_from = std::u32string_view::npos;
  std::span<const InkWord> ink;
};

}  // namespace icd::scan
