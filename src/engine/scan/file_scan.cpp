/*
 * Runs the code scan and then the line passes over a page or a block of numbered lines, appending
 * rows to the file's entry. Both entry points remember how many rows stood there before they
 * began, so that confidences, dates and places touch just the rows they added. The seen-sets and
 * the last document date carry over from one call to the next, so pages must come in reading order
 * for a date to reach the right ones.
 */
#include "scan/file_scan.h"

#include <algorithm>

#include "scan/codes.h"
#include "scan/dates.h"
#include "scan/diagnoses.h"
#include "scan/document_date.h"
#include "scan/other_codes.h"
#include "scan/page_meta.h"
#include "scan/problem_lines.h"
#include "text/lines.h"
#include "text/unicode.h"
#include "text/utf.h"

namespace icd::scan {

core::PageStamp FileScan::page(const PageBlock& page) {
  if (full()) return {};
  const std::size_t first = rows_.size();
  scan_block(page.text, codes_, page.where, rows_, seen_codes_, page.ocr, page.ocr_from, page.ink);
  const Lines lines = text::split_lines(page.text);
  const core::PageStamp stamp = line_passes(lines, LocFor{page.where, false, page.text.data()}, page.ocr);
  if (page.ocr) set_confidences(page.ink, rows_, first);
  date_rows(lines, first);
  // The passes above may have gone beyond the limit; this cuts the rows and adds the note.
  full();
  return stamp;
}

bool cap_findings(core::FileEntry& file) {
  // A file with exactly FINDINGS_LIMIT rows counts as full and gets the note too, though no row is
  // dropped.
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
    // The first poll comes at index 4095, so a block of fewer than 4096 lines is never polled
    // here. Dropping line i and those after it keeps the later line passes off them too.
    if (i % POLL_LINES == POLL_LINES - 1 && stop_ && stop_()) {
      out_.stopped = true;
      lines.resize(i);
      return;
    }
    if (!scan_blank && text::is_blank(lines[i])) continue;
    scan_block(lines[i], codes_, loc_for(i), rows_, seen_codes_, false, std::u32string_view::npos, {}, 0);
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

core::PageStamp FileScan::lines(LineBlock block) {
  const LocFor loc_for{core::Location{block.kind, 0}, true};
  Lines& all = block.lines;
  Lines free_text = block.free_text ? *block.free_text : Lines{};
  // Taken before the cutting below, so that place_rows also moves the notes the cutting adds.
  const std::size_t first_note = out_.notes.size();
  cut_long_lines(all, loc_for, true);
  cut_long_lines(free_text, loc_for, false);
  if (full()) return {};
  const std::size_t first = rows_.size();
  scan_lines(all, loc_for, block.scan_blank);
  // scan_lines may have shortened `all`; the free text is cut to match, so the passes end at the
  // same line.
  if (block.free_text && free_text.size() > all.size()) free_text.resize(all.size());
  const core::PageStamp stamp = line_passes(block.free_text ? free_text : all, loc_for, false);
  // Needs rows still numbered by line, so it runs before place_rows rewrites their locations.
  governed_dates(block.dates, first);
  date_rows(all, first);
  if (!block.places.empty()) place_rows(block.places, first, first_note);
  full();
  return stamp;
}

void FileScan::governed_dates(std::span<const std::string> dates, std::size_t first) {
  for (std::size_t i = first; i < rows_.size(); ++i) {
    core::Row& row = rows_[i];
    const std::size_t line = static_cast<std::size_t>(row.loc.n - 1);
    // A number below 1 wraps to a huge index in the cast above; the test on loc.n rejects such a
    // row before `dates` is indexed.
    if (!row.date.empty() || row.loc.n < 1 || line >= dates.size() || dates[line].empty()) continue;
    row.date = dates[line];
    row.date_key = date_key(text::decode_lenient_keep_bom(row.date));
  }
}

void FileScan::place_rows(std::span<const LinePlace> places, std::size_t first_row, std::size_t first_note) {
  const auto place = [&](core::Location& loc, std::optional<core::Span>* span) {
    const std::size_t line = static_cast<std::size_t>(loc.n - 1);
    if (loc.n < 1 || line >= places.size()) return;
    const LinePlace& p = places[line];
    loc = p.loc;
    if (!span || !*span) return;
    // One shift cannot place a span that has more_lines set or a line without an offset, so the
    // span is dropped. Otherwise an offset of 120 turns 5 to 9 into 125 to 129.
    if (!p.offset || (*span)->more_lines) {
      span->reset();
      return;
    }
    (*span)->begin += *p.offset;
    (*span)->end += *p.offset;
  };
  for (std::size_t i = first_row; i < rows_.size(); ++i) place(rows_[i].loc, &rows_[i].span);
  for (std::size_t i = first_note; i < out_.notes.size(); ++i) place(out_.notes[i].where, nullptr);
}

void FileScan::date_rows(const Lines& lines, std::size_t first) {
  if (const std::u32string_view d = document_date(lines); !d.empty()) doc_date_ = text::encode(d);
  const int key = date_key(text::decode_lenient_keep_bom(doc_date_));
  for (std::size_t i = first; i < rows_.size(); ++i) {
    rows_[i].doc_date = doc_date_;
    rows_[i].doc_date_key = key;
  }
}

core::PageStamp FileScan::line_passes(const Lines& lines, const LocFor& loc_for, bool ocr) {
  // Each line's trigger words, worked out once for the three passes.
  words_.resize(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) words_[i] = line_words(lines[i]);
  const core::PageStamp stamp = scan_page_meta(lines, &words_);
  // These passes work on the same rows_ and seen_names_, so each one meets what those before it
  // left there.
  scan_other_codes(lines, loc_for, rows_, seen_names_, ocr, &words_);
  scan_diagnoses(lines, codes_, loc_for, rows_, seen_names_, ocr, &words_, wide_);
  scan_problem_lines(lines, loc_for, rows_, seen_names_, ocr);
  return stamp;
}

}  // namespace icd::scan
