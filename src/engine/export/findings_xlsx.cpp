/*
 * Writes the findings as a workbook through libxlsxwriter. write_findings_xlsx reserves a
 * temporary file, has fill_sheet write the header and one row per finding, closes the book, and
 * only then moves the file over the destination. Each failure path removes the temporary file
 * before it throws.
 */
#include "export/findings_xlsx.h"

#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/errors.h"
#include "core/file_io.h"
#include "core/system.h"
#include "export/findings_sheet.h"
#include "text/utf.h"

namespace icd::exporter {
namespace {

// A cell holds at most this many characters; longer text is cut with a mark.
constexpr std::size_t CELL_LIMIT = 32'000;

// One width per column, in SHEET_COLUMNS order. A new column needs its own number here, or its
// width would be 0.
constexpr double WIDTHS[SHEET_COLUMNS.size()] = {10, 20, 60, 12, 16, 14, 40, 12, 6, 14, 24, 28, 36, 16};

std::string cell_text(const std::string& raw) {
  std::string s = text::printable(raw);
  if (s.size() <= CELL_LIMIT) return s;
  // The limit is in bytes, which are never fewer than the characters. The loop steps back over
  // UTF-8 continuation bytes: if a two-byte letter starts at 31999, the cut moves from 32000 to
  // 31999.
  std::size_t cut = CELL_LIMIT;
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;  // a whole character
  return s.substr(0, cut) + " [...]";
}

struct Formats {
  lxw_format* header;
  lxw_format* text;
  lxw_format* date;
};

Formats add_formats(lxw_workbook* book) {
  Formats f{workbook_add_format(book), workbook_add_format(book), workbook_add_format(book)};
  format_set_bold(f.header);
  format_set_num_format(f.text, "@");
  format_set_num_format(f.date, "yyyy-mm-dd");
  return f;
}

void write_cell(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, const SheetCell& c, const Formats& f) {
  if (c.text.empty()) return;
  if (c.kind == CellKind::kDate) {
    lxw_datetime d{};
    // Text that does not parse as three numbers falls through and is written as a string, so the
    // value is not lost.
    if (std::sscanf(c.text.c_str(), "%4d-%2d-%2d", &d.year, &d.month, &d.day) == 3) {
      worksheet_write_datetime(sheet, row, col, &d, f.date);
      return;
    }
  }
  worksheet_write_string(sheet, row, col, cell_text(c.text).c_str(), f.text);
}

void fill_sheet(lxw_worksheet* sheet, const std::vector<report::Finding>& findings, const Formats& f) {
  for (lxw_col_t c = 0; c < SHEET_COLUMNS.size(); ++c) {
    worksheet_set_column(sheet, c, c, WIDTHS[c], nullptr);
    worksheet_write_string(sheet, 0, c, SHEET_COLUMNS[c], f.header);
  }
  lxw_row_t row = 1;
  for (const report::Finding& finding : findings) {
    const auto cells = sheet_row(finding);
    for (lxw_col_t c = 0; c < cells.size(); ++c) write_cell(sheet, row, c, cells[c], f);
    ++row;
  }
  worksheet_freeze_panes(sheet, 1, 0);
  // row is now one past the last finding, so the filter ends at row - 1; with no findings that is
  // 0, the header alone.
  worksheet_autofilter(sheet, 0, 0, row - 1, SHEET_COLUMNS.size() - 1);
}

}  // namespace

void write_findings_xlsx(const std::string& path, const std::vector<report::Finding>& findings) {
  // Built under a fresh name beside the destination and renamed into place,
  // so a failure leaves any earlier workbook whole.
  const std::string temp = core::reserve_beside(path);
  const core::sys::ThreadCLocale c_numbers;  // the writer prints widths and margins with printf
  lxw_workbook* book = workbook_new(temp.c_str());
  if (!book) {
    core::sys::remove(temp);
    throw core::IoError("write", path, "the workbook could not be started");
  }
  const Formats formats = add_formats(book);
  fill_sheet(workbook_add_worksheet(book, "Findings"), findings, formats);
  // Closing is what writes the file and frees the book, so errors of writing show up here and book
  // must not be used afterwards.
  const lxw_error err = workbook_close(book);
  if (err != LXW_NO_ERROR) {
    core::sys::remove(temp);
    throw core::IoError("write", path, lxw_strerror(err));
  }
  if (auto why = core::sys::replace(temp, path)) {
    core::sys::remove(temp);
    throw core::IoError("write", path, *why);
  }
}

}  // namespace icd::exporter
