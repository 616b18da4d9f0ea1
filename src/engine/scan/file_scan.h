// The one way a reader scans text: the code scan over each block, then the
// line passes (page stamp, other-system codes, named diagnoses) over the
// block's lines. The seen-sets the passes share live for one file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/code_list.h"
#include "core/records.h"
#include "scan/ink.h"
#include "scan/line_tests.h"
#include "scan/line_types.h"
#include "scan/seen.h"

namespace icd::scan {

// Longest line the passes read; past it a line is cut and its file says so.
inline constexpr std::size_t LINE_LIMIT = 1'000'000;

class FileScan {
 public:
  // Findings go to `out.rows`, cut lines to `out.notes`.
  // `wide_headings`: the wider reading of diagnosis sections.
  FileScan(const core::CodeList& codes, core::FileEntry& out, bool wide_headings = false)
      : codes_(codes), out_(out), rows_(out.rows), wide_(wide_headings) {}

  // A page: every finding stands at `where`. Text from `ocr_from` on came
  // from OCR, whose words are `ink`; `ocr` marks every row of the page and
  // gives each its confidence. Returns the page's stamp.
  core::PageStamp page(std::u32string_view text, core::Location where, bool ocr = false,
                       std::size_t ocr_from = std::u32string_view::npos, std::span<const InkWord> ink = {});

  // Numbered lines of a file without pages (line i is number i + 1 of
  // `kind`): the code scan over each line, then the line passes over them
  // all. Blank lines reach the code scan only when `scan_blank` is true (they
  // yield nothing either way). Lines longer than LINE_LIMIT are cut there.
  // Returns the file's stamp.
  core::PageStamp lines(Lines lines, core::LocKind kind, bool scan_blank);

  // Numbered lines of a document whose structure its reader knows: the code
  // scan reads every line of `all`; the line passes read `free_text`, the same
  // lines with those the reader reads itself left empty.
  core::PageStamp lines_in_part(Lines all, Lines free_text, core::LocKind kind);

 private:
  core::PageStamp line_passes(const Lines& lines, const LocFor& loc_for, bool ocr);
  void cut_long_lines(Lines& lines, const LocFor& loc_for, bool note);
  // Gives the rows from `first` on the document date of `lines`; a page
  // without one keeps the date of the page before it.
  void date_rows(const Lines& lines, std::size_t first);

  const core::CodeList& codes_;
  core::FileEntry& out_;
  std::vector<core::Row>& rows_;
  bool wide_;
  SeenSet seen_codes_, seen_names_;
  LineWordsList words_;
  std::string doc_date_;
};

}  // namespace icd::scan
