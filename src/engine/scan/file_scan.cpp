#include "scan/file_scan.h"

#include "scan/codes.h"
#include "scan/diagnoses.h"
#include "scan/other_codes.h"
#include "scan/page_meta.h"
#include "text/lines.h"
#include "text/unicode.h"

namespace icd::scan {

core::PageStamp FileScan::page(std::u32string_view text, core::Location where, bool ocr, std::size_t ocr_from,
                               std::span<const InkWord> ink) {
  const std::size_t first = rows_.size();
  scan_block(text, codes_, where, rows_, seen_codes_, ocr, ocr_from, ink);
  const core::PageStamp stamp = line_passes(text::split_lines(text), LocFor{where, false}, ocr);
  if (ocr) set_confidences(text, ocr_from, ink, rows_, first);
  return stamp;
}

core::PageStamp FileScan::lines(Lines lines, core::LocKind kind, bool scan_blank) {
  const LocFor loc_for{core::Location{kind, 0}, true};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].size() > LINE_LIMIT) {
      lines[i] = lines[i].substr(0, LINE_LIMIT);
      out_.notes.push_back({core::NoteKind::kLineCut, loc_for(i), LINE_LIMIT, {}});
    }
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!scan_blank && text::is_blank(lines[i])) continue;
    scan_block(lines[i], codes_, loc_for(i), rows_, seen_codes_);
  }
  return line_passes(lines, loc_for, false);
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
