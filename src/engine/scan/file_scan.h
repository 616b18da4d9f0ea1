// The one way a reader scans text: the code scan over each block, then the
// line passes (page stamp, other-system codes, named diagnoses) over the
// block's lines. The seen-sets the passes share live for one file.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/code_list.h"
#include "core/records.h"
#include "scan/blocks.h"
#include "scan/ink.h"
#include "scan/line_tests.h"
#include "scan/line_types.h"
#include "scan/seen.h"

namespace icd::scan {

// Longest line the passes read; past it a line is cut and its file says so.
inline constexpr std::size_t LINE_LIMIT = 1'000'000;
// Most findings one file lists; past them the file says so. A claims file of
// thousands of pages holds tens of thousands; more is a file of codes, not a
// record, and would cost memory in proportion.
inline constexpr std::size_t FINDINGS_LIMIT = 200'000;

class FileScan {
 public:
  // Findings go to `out.rows`, cut lines to `out.notes`.
  // `wide_headings`: the wider reading of diagnosis sections.
  // `stop`: polled while lines are scanned; once it says so, the lines after
  // are left and the file is marked stopped.
  FileScan(const core::CodeList& codes, core::FileEntry& out, bool wide_headings = false,
           std::function<bool()> stop = {})
      : codes_(codes), out_(out), rows_(out.rows), wide_(wide_headings), stop_(std::move(stop)) {}

  // A page. Returns the page's stamp.
  core::PageStamp page(const PageBlock& page);

  // Numbered lines of a file without pages: the code scan over each line,
  // then the line passes over them all. Lines longer than LINE_LIMIT are cut
  // there. Returns the file's stamp.
  core::PageStamp lines(LineBlock block);

 private:
  core::PageStamp line_passes(const Lines& lines, const LocFor& loc_for, bool ocr);
  // The code scan over `lines`, up to the findings limit or a stop: the lines
  // past the one that reached it are dropped from `lines`.
  void scan_lines(Lines& lines, const LocFor& loc_for, bool scan_blank);
  // Whether the file already lists as many findings as it may (cap_findings).
  bool full();
  void cut_long_lines(Lines& lines, const LocFor& loc_for, bool note);
  // Gives the rows from `first` on the document date of `lines`; a page
  // without one keeps the date of the page before it.
  void date_rows(const Lines& lines, std::size_t first);
  // Gives the rows from `first` on without a date of their own the date
  // that governs their line.
  void governed_dates(std::span<const std::string> dates, std::size_t first);
  // Moves the rows and notes from `first` on from their line numbers to the
  // places their reader gave the lines.
  void place_rows(std::span<const LinePlace> places, std::size_t first_row, std::size_t first_note);

  const core::CodeList& codes_;
  core::FileEntry& out_;
  std::vector<core::Row>& rows_;
  bool wide_;
  std::function<bool()> stop_;
  SeenSet seen_codes_, seen_names_;
  LineWordsList words_;
  std::string doc_date_;
};

// Cuts a file's findings to FINDINGS_LIMIT, saying so once; true when the
// file lists as many as it may.
bool cap_findings(core::FileEntry& file);

}  // namespace icd::scan
