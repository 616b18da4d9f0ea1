/*
 * Lays one finding out as a row of typed cells that the spreadsheet writers turn into their own
 * formats. The cells are matched to SHEET_COLUMNS by position, so a column must be added or moved
 * in both places.
 */
#include "export/findings_sheet.h"

namespace icd::exporter {
namespace {

SheetCell text_cell(const std::string& s) { return {s, CellKind::kText}; }

SheetCell keep_cell(const std::string& s) { return {s, CellKind::kKeep}; }

SheetCell date_or_keep(const std::string& written, int key) {
  // A key of 0 means there is no whole date; the text then stays as written.
  if (key) return {report::iso_date(key), CellKind::kDate};
  return keep_cell(written);
}

}  // namespace

std::array<SheetCell, SHEET_COLUMNS.size()> sheet_row(const report::Finding& f) {
  return {keep_cell(f.code),
          text_cell(f.system),
          text_cell(f.description),
          f.date_key ? SheetCell{report::iso_date(f.date_key), CellKind::kDate} : SheetCell{},
          keep_cell(f.date),
          date_or_keep(f.doc_date, f.doc_date_key),
          text_cell(f.path),
          text_cell(f.where),
          text_cell(f.ocr ? "yes" : ""),
          text_cell(report::cell(f, 8)),
          text_cell(f.review),
          text_cell(f.potential_dc),
          text_cell(f.exam),
          text_cell(f.pact)};
}

}  // namespace icd::exporter
