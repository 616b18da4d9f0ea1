/*
 * Flattens a run into one list of findings and gives out their cells as text by column number. The
 * table is built by walking files and rows in order, with the helpers wording each row's system
 * and place and potential_dc supplying the cross-reference. A cell is then read from the finished
 * finding alone, without going back to the run. The column numbers tie the two ends: the switch in
 * cell must keep the order of FINDINGS_COLUMNS.
 */
#include "report/findings_table.h"

#include <cstdio>

#include "report/labels.h"
#include "report/potential_dc.h"

namespace icd::report {

std::string system_name(core::System sys) {
  return sys == core::System::kNamed ? "named without a code" : system_label(sys);
}

std::string where_text(core::Location loc) {
  const std::string n = std::to_string(loc.n);
  switch (loc.kind) {
    case core::LocKind::kPage: return "page " + n;
    case core::LocKind::kLine: return "line " + n;
    case core::LocKind::kPara: return "paragraph " + n;
    case core::LocKind::kEntry: return "entry " + n;
    case core::LocKind::kFile: return "whole file";
  }
  return {};
}

std::string iso_date(int key) {
  if (key == 0) return {};
  char buf[16];
  // The key's decimal digits are split: 20240102 / 10000 is 2024, 20240102 / 100 % 100 is 1 and
  // 20240102 % 100 is 2, giving "2024-01-02".
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", key / 10000, key / 100 % 100, key % 100);
  return buf;
}

std::vector<Finding> findings_table(const core::RunRecord& run) {
  std::vector<Finding> out;
  for (std::size_t f = 0; f < run.files.size(); ++f) {
    const core::FileEntry& file = run.files[f];
    for (std::size_t r = 0; r < file.rows.size(); ++r) {
      const core::Row& row = file.rows[r];
      Finding x;
      // These indexes lead back to the row, so they hold only while the run's files and rows keep
      // their order. The review mark stays empty here.
      x.file = f;
      x.row = r;
      x.code = row.sys == core::System::kNamed ? std::string() : row.code;
      x.system = system_name(row.sys);
      x.description = row.desc;
      x.date = row.date;
      x.path = file.path;
      x.where = where_text(row.loc);
      x.ocr = row.ocr;
      x.date_key = row.date_key;
      x.doc_date = row.doc_date;
      x.doc_date_key = row.doc_date_key;
      x.confidence = row.ocr_confidence;
      x.mended = row.ocr_mended;
      PotentialDc dc = potential_dc(run.refs, row);
      x.potential_dc = std::move(dc.dc);
      x.exam = std::move(dc.exam);
      x.pact = std::move(dc.pact);
      out.push_back(std::move(x));
    }
  }
  return out;
}

std::string cell(const Finding& f, std::size_t column) {
  switch (column) {
    case 0: return f.code;
    case 1: return f.system;
    case 2: return f.description;
    case 3: return f.date;
    case 4: return f.path;
    case 5: return f.where;
    case 6: return f.ocr ? "yes" : "";
    case 7: return f.doc_date;
    case 8:
      // Tests whether a confidence is present, not its value: a confidence of 0 still shows as
      // "0%".
      if (!f.confidence) return {};
      return std::to_string(*f.confidence) + "%" + (f.mended ? ", look-alike mended" : "");
    case 9: return f.review;
    case 10: return f.potential_dc;
    case 11: return f.exam;
    case 12: return f.pact;
  }
  return {};
}

}  // namespace icd::report
