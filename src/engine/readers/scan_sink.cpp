/*
 * Turns what a reader hands over into rows of one file entry. Running text goes through the member
 * FileScan, which was built over that same entry, while finding and coded complete a row
 * themselves and append it. page_apart writes to the caller's rows instead, so they are not in the
 * entry when it returns.
 */
#include "readers/scan_sink.h"

#include "core/code_text.h"
#include "readers/code_systems.h"
#include "scan/dates.h"
#include "scan/other_codes.h"
#include "text/regex.h"
#include "text/utf.h"

namespace icd::readers {

core::PageStamp ScanSink::lines(scan::Lines lines, core::LocKind kind, bool scan_blank) {
  return scan_.lines(std::move(lines), kind, scan_blank);
}

core::PageStamp ScanSink::lines_in_part(scan::Lines all, scan::Lines free_text, core::LocKind kind) {
  return scan_.lines_in_part(std::move(all), std::move(free_text), kind);
}

void ScanSink::finding(core::Row row) {
  // Asked before each row is added; once it says the cap is reached, the row is dropped.
  if (scan::cap_findings(out_)) return;
  row.date_key = scan::date_key(text::decode_lenient_keep_bom(row.date));
  out_.rows.push_back(std::move(row));
}

core::PageStamp ScanSink::page(std::u32string_view text, core::Location where, bool ocr, std::size_t ocr_from,
                               std::span<const scan::InkWord> ink) {
  return scan_.page(text, where, ocr, ocr_from, ink);
}

core::PageStamp ScanSink::page_apart(std::u32string_view text, core::Location where, std::vector<core::Row>& rows) {
  // A scan of its own: seen-sets are per page, and pages may be on several threads.
  core::FileEntry found;
  // The temporary scan shares only the code list and the heading switch with this sink, and
  // `found` takes the place of out_.
  const core::PageStamp stamp = scan::FileScan(codes_, found, wide_).page(text, where);
  rows = std::move(found.rows);
  return stamp;
}

// A coded entry becomes a row only if its code system is one of the three handled here and words
// for it can be found; otherwise it is dropped without a note.
void ScanSink::coded(CodedEntry entry) {
  if (scan::cap_findings(out_)) return;
  core::Row row;
  row.loc = {core::LocKind::kEntry, entry.n};
  // Copied, not moved: the code is needed again below to look up its title.
  row.code = entry.code;
  row.date = std::move(entry.date);
  row.date_key = scan::date_key(text::decode_lenient_keep_bom(row.date));
  const CodeSystem sys = code_system_of(entry.code_system);
  if (sys == CodeSystem::kIcd10) {
    // The official wording wins over the document's.
    const auto desc = codes_.description(core::dotless(entry.code));
    row.desc = desc && !desc->empty() ? std::string(*desc) : entry.name;
    if (row.desc.empty()) return;
    row.sys = core::System::kIcd10;
  } else if (sys == CodeSystem::kIcd9Cm || sys == CodeSystem::kSnomedCt) {
    // The title list only fills in for missing words; a name given in the document is kept.
    if (entry.name.empty() && sys == CodeSystem::kIcd9Cm && icd9_) {
      if (const auto title = icd9_->description(core::dotless(entry.code))) entry.name = std::string(*title);
    }
    text::Match m;
    // Still no words, or words that row_meta matches from their start: no row.
    if (entry.name.empty() || scan::row_meta().match_at(text::decode_lenient_keep_bom(entry.name), 0, m)) return;
    row.desc = std::move(entry.name);
    row.sys = sys == CodeSystem::kIcd9Cm ? core::System::kIcd9Cm : core::System::kSnomedCt;
  } else {
    return;
  }
  out_.rows.push_back(std::move(row));
}

void ScanSink::listed_section(std::span<const scan::ListedLine> lines, core::Location where, bool conclusion) {
  // listed_ lives as long as the sink, so names found in one section are still known when the next
  // is scanned.
  scan::scan_listed_section(lines, codes_, where, conclusion, out_.rows, listed_);
}

}  // namespace icd::readers
