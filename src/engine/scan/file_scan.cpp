#include "scan/file_scan.h"

#include <algorithm>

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
  if (full()) return {};
  const std::size_t first = rows_.size();
  scan_block(text, codes_, where, rows_, seen_codes_, ocr, ocr_from, ink);
  const Lines lines = text::split_lines(text);
  const core::PageStamp stamp = line_passes(lines, LocFor{where, false}, ocr);
  if (ocr) set_confidences(text, ocr_from, ink, rows_, first);
  date_rows(lines, first);
  full();
  return stamp;
}

bool cap_findings(core::FileEntry& file) {
  if (file.rows.size() < FINDINGS_LIMIT) return false;
  if (file.rows.size() > FINDINGS_LIMIT) file.rows.resize(FINDINGS_LIMIT);
  const bool noted = std::any_of(file.notes.begin(), file.notes.end(),
                                 [](const core::FileNote& n) { return n.kind == core::NoteKind::kFindingsCut; });
  if (!noted) file.notes.push_back({core::NoteKind::kFindingsCut, {}, FINDINGS_LIMIT, {}});
  return true;
}

bool FileScan::full() { return cap_findings(out_); }

void FileScan::scan_lines(Lines& lines, const LocFor& loc_for, bool scan_blank) {
  // A stop is polled every so many lines: often enough to end a file within
  // a second, seldom enough to cost nothing.
  constexpr std::size_t POLL_LINES = 4096;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (rows_.size() >= FINDINGS_LIMIT) {
      lines.resize(i);
      return;
    }
    if (i % POLL_LINES == POLL_LINES - 1 && stop_ && stop_()) {
      out_.stopped = true;
      lines.resize(i);
      return;
    }
    if (!scan_blank && text::is_blank(lines[i])) continue;
    scan_block(lines[i], codes_, loc_for(i), rows_, seen_codes_);
  }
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
  if (full()) return {};
  const std::size_t first = rows_.size();
  scan_lines(lines, loc_for, scan_blank);
  const core::PageStamp stamp = line_passes(lines, loc_for, false);
  date_rows(lines, first);
  full();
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
  if (full()) return {};
  const std::size_t first = rows_.size();
  scan_lines(all, loc_for, false);
  if (free_text.size() > all.size()) free_text.resize(all.size());
  const core::PageStamp stamp = line_passes(free_text, loc_for, false);
  date_rows(all, first);
  full();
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
