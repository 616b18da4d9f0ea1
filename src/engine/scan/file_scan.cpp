#include "scan/file_scan.h"

#include "scan/codes.h"
#include "scan/dates.h"
#include "scan/diagnoses.h"
#include "scan/document_date.h"
#include "scan/other_codes.h"
#include "scan/page_meta.h"
#include "text/lines.h"
#include "text/unicode.h"
#include "text/utf.h"

namespace icd::scan {

core::PageStamp FileScan::page(std::u32string_view text, core::Location where, bool ocr, std::size_t ocr_from,
                               std::span<const InkWord> ink) {
  const std::size_t first = rows_.size();
  scan_block(text, codes_, where, rows_, seen_codes_, ocr, ocr_from, ink);
  const Lines lines = text::split_lines(text);
  const core::PageStamp stamp = line_passes(lines, LocFor{where, false}, ocr);
  if (ocr) set_confidences(text, ocr_from, ink, rows_, first);
  date_rows(lines, first);
  return stamp;
}

void FileScan::cut_long_lines(Lines& lines, const LocFor& loc_for, bool note) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].size() > LINE_LIMIT) {
      lines[i] = lines[i].substr(0, LINE_LIMIT);
      if (note) out_.notes.push_back({core::NoteKind::kLineCut, loc_for(i), LINE_LIMIT, {}});
    }
  }
}

core::PageStamp FileScan::lines(Lines lines, core::LocKind kind, bool scan_blank) {
  const LocFor loc_for{core::Location{kind, 0}, true};
  cut_long_lines(lines, loc_for, true);
  const std::size_t first = rows_.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!scan_blank && text::is_blank(lines[i])) continue;
    scan_block(lines[i], codes_, loc_for(i), rows_, seen_codes_);
  }
  const core::PageStamp stamp = line_passes(lines, loc_for, false);
  date_rows(lines, first);
  return stamp;
}

void FileScan::date_rows(const Lines& lines, std::size_t first) {
  if (const std::u32string_view d = document_date(lines); !d.empty()) doc_date_ = text::encode(d);
  const int key = date_key(text::decode_lenient_keep_bom(doc_date_));
  for (std::size_t i = first; i < rows_.size(); ++i) {
    rows_[i].doc_date = doc_date_;
    rows_[i].doc_date_key = key;
  }
}

core::PageStamp FileScan::lines_in_part(Lines all, Lines free_text, core::LocKind kind) {
  const LocFor loc_for{core::Location{kind, 0}, true};
  cut_long_lines(all, loc_for, true);
  cut_long_lines(free_text, loc_for, false);
  const std::size_t first = rows_.size();
  for (std::size_t i = 0; i < all.size(); ++i)
    if (!text::is_blank(all[i])) scan_block(all[i], codes_, loc_for(i), rows_, seen_codes_);
  const core::PageStamp stamp = line_passes(free_text, loc_for, false);
  date_rows(all, first);
  return stamp;
}

core::PageStamp FileScan::line_passes(const Lines& lines, const LocFor& loc_for, bool ocr) {
  // Each line's trigger words, worked out once for the three passes.
  words_.resize(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) words_[i] = line_words(lines[i]);
  const core::PageStamp stamp = scan_page_meta(lines, &words_);
  scan_other_codes(lines, loc_for, rows_, seen_names_, ocr, &words_);
  scan_diagnoses(lines, codes_, loc_for, rows_, seen_names_, ocr, &words_, wide_);
  return stamp;
}

}  // namespace icd::scan
