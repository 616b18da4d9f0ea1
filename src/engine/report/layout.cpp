/*
 * Builds the pieces of the report's text: header lines, one block per file, the summary line and
 * the codes block. The file block does most of the work: a read error ends it at once, otherwise
 * OCR notes come first, then the file's other notes, then its rows under headings. Some pieces are
 * returned as lines and others are appended to a ReportText, which escapes and ends each line. The
 * functions keep no state between calls, so the order of the pieces is up to the caller.
 */
#include "report/layout.h"

#include "core/constants.h"
#include "reference/snomed_map.h"
#include "report/labels.h"
#include "text/unicode.h"
#include "text/utf.h"

namespace icd::report {
namespace {

// The stamp for a group: the page's own if it has one, else the file's default. The result refers
// into the entry, which must outlive it.
const core::PageStamp& group_stamp(const core::FileEntry& entry, core::Location loc) {
  if (loc.kind == core::LocKind::kPage)
    if (const auto it = entry.pages.find(loc.n); it != entry.pages.end()) return it->second;
  return entry.default_stamp;
}

void append_ocr_notes(ReportText& out, const core::OcrTally& ocr) {
  // Skipped pages rule out the notes below: with OCR off, the counts of read, blank and failed
  // pages are not reported.
  if (ocr.skipped) {
    out.add("   NOTE: " + std::to_string(ocr.skipped) +
            " scanned page(s) skipped (--no-ocr). Run without --no-ocr to read them.");
    return;
  }
  // The read count includes the failed pages, so 5 read with 2 failed is reported as 3. When all
  // of them failed, this note is left out and the failure note stands alone.
  if (ocr.read > ocr.failed)
    out.add("   NOTE: " + std::to_string(ocr.read - ocr.failed) +
            " scanned page(s) read by OCR - rows marked (OCR) may contain read errors; confirm against the source.");
  if (ocr.blank)
    out.add("   NOTE: " + std::to_string(ocr.blank) + " scanned page(s) blank - no ink on them, not read by OCR.");
  // Pages the engine could not read are said so, never counted as read.
  if (ocr.failed)
    out.add("   NOTE: " + std::to_string(ocr.failed) + " scanned page(s) could not be read by OCR (" + ocr.fail_reason +
            ") - codes on them are missing from this report.");
}

// "1000000" as "1,000,000".
std::string grouped(std::size_t n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits still to come are a multiple of three. For 1000000 that is
    // before index 1 (six left) and index 4 (three left); the test on i keeps 100000 from starting
    // with a comma.
    if (i && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

// "page 4", or "pages 4-9" for a note that stands for a run of pages.
std::string page_span(const core::FileNote& note) {
  if (note.count <= 1) return "page " + std::to_string(note.where.n);
  // The first page is part of the count, hence the minus one: page 4 with a count of 6 ends at 4 +
  // 6 - 1 = 9. A count of 0 or 1 is shown as the single page above.
  return "pages " + std::to_string(note.where.n) + "-" +
         std::to_string(note.where.n + static_cast<int>(note.count) - 1);
}

// What the count means depends on the kind: a limit that was reached, a number of pages, places or
// entries, seconds, or megabytes. Whoever records a note must fill the count and detail in the
// sense its sentence here gives them.
std::string note_text(const core::FileNote& note) {
  switch (note.kind) {
    case core::NoteKind::kLineCut:
      return "   NOTE: " + location_label(note.where) + " is longer than " + grouped(note.count) +
             " characters; only its first " + grouped(note.count) + " were read.";
    case core::NoteKind::kTextCut:
      return "   NOTE: the document holds more than " + grouped(note.count) + " characters of text; only the first " +
             grouped(note.count) + " were read.";
    case core::NoteKind::kRepaired:
      return "   NOTE: the file is damaged and was repaired on opening, so some of its text may be missing.";
    case core::NoteKind::kPageUnread:
      return "   NOTE: " + page_span(note) + " could not be read (" + note.detail + "); the other pages were read.";
    case core::NoteKind::kPagePartUnread:
      return "   NOTE: part of " + page_span(note) + " could not be read (" + note.detail +
             "); what could be read of " + (note.count > 1 ? "them" : "it") + " is listed.";
    case core::NoteKind::kStopped:
      // Zero gets its own sentence, since the one below would speak of the first 0 pages.
      if (note.count == 0) return "   NOTE: the run was stopped before any page of this file was read.";
      return "   NOTE: the run was stopped inside this file: only its first " + std::to_string(note.count) +
             " page(s) were read.";
    case core::NoteKind::kSectionsRead:
      return "   NOTE: read as a VA Blue Button report; sections read for diagnoses: " + note.detail + ".";
    case core::NoteKind::kPassedOver:
      return "   NOTE: " + grouped(note.count) +
             " other coded entries (vital signs, allergies, procedures, problem types and the like) are not"
             " diagnoses and were passed over; --all-coded lists them.";
    case core::NoteKind::kNoBody:
      return "   NOTE: this file only describes a document (" + note.detail +
             "); the document itself is not in it, so there was nothing to read.";
    case core::NoteKind::kEmbeddedUnread:
      return "   NOTE: embedded document (" + note.detail +
             ") not read: the program cannot read that kind of document.";
    case core::NoteKind::kUndecodable:
      return "   NOTE: " + grouped(note.count) +
             " place(s) in the file are not UTF-8, UTF-16 or UTF-32 text and could not be decoded; words there "
             "may be misread.";
    case core::NoteKind::kPartsUnread:
      return "   NOTE: the document embeds " + grouped(note.count) +
             " part(s) in another format (HTML, RTF or another document) that were not read; open it in Word to "
             "see them.";
    case core::NoteKind::kFindingsCut:
      return "   NOTE: the file holds more than " + grouped(note.count) + " findings; only the first " +
             grouped(note.count) + " are listed.";
    case core::NoteKind::kParagraphsCut:
      return "   NOTE: the document holds more than " + grouped(note.count) + " paragraphs; only the first " +
             grouped(note.count) + " were read.";
    case core::NoteKind::kTimedOut:
      return "   NOTE: reading the file was stopped after " + grouped(note.count) +
             " seconds (it takes too long to read); what was read before is listed.";
    case core::NoteKind::kNarrativeCut:
      return "   NOTE: the narrative of the document's diagnosis sections holds more than " + grouped(note.count) +
             " MB of text; only the first " + grouped(note.count) + " MB were read.";
    case core::NoteKind::kExpansionCut:
      return "   NOTE: the file and the documents inside it expand to more than " + grouped(note.count) +
             " MB of text (entities, embedded documents); reading stopped there and what was read before is "
             "listed.";
    case core::NoteKind::kChangedWhileRead:
      return "   NOTE: the file changed while it was read (" + note.detail +
             "); what was read is listed, and it may not be all the file holds now.";
    case core::NoteKind::kPartUnread:
      return "   NOTE: a part of the document could not be read (" + note.detail +
             "); the rest of the document was read.";
    case core::NoteKind::kFilesInside:
      return "   NOTE: the document holds " + grouped(note.count) + " file(s) of its own that were not read (" +
             note.detail + "); open the document to see them.";
    case core::NoteKind::kReadByContent:
      return "   NOTE: read as " + note.detail + ", as its content shows; its name does not say so.";
    case core::NoteKind::kNotInCodeList:
      return "   NOTE: " + note.detail + " is not an ICD-10-CM code in the official list.";
    case core::NoteKind::kRefutedLeftOut:
      return "   NOTE: " + grouped(note.count) +
             " entries the record marks refuted (ruled out) or entered in error were left out.";
    case core::NoteKind::kStoppedInFile:
      return "   NOTE: the run was stopped while this file was read; what was read of it before the stop is listed.";
  }
  // A kind without a case gives an empty text, which append_file_block would still print as a
  // blank line; a new kind needs its sentence above.
  return {};
}

// Without by_page the heading stands for the whole file, and the location given is that of its
// first row, used just to choose the stamp.
void append_group_heading(ReportText& out, const core::FileEntry& entry, core::Location loc, bool by_page) {
  const core::PageStamp& stamp = group_stamp(entry, loc);
  std::string heading = by_page ? "   " + location_label(loc) : "   clinical entries found";
  if (stamp.docpage) heading += "   |   document page " + *stamp.docpage;
  out.add("");
  out.add(heading);
  if (stamp.reviewed || stamp.reviewer) {
    // With a reviewer but no review date, the trim takes off the space left after "Reviewed", so
    // the line reads "Reviewed by" and the name with single spaces between.
    std::string review = text::trim_right_utf8("   Reviewed " + stamp.reviewed.value_or(""));
    if (stamp.reviewer) review += " by " + *stamp.reviewer;
    out.add(review);
  }
  // The column titles are spaced by hand to match the padding in append_file_block: 10, 12 and 12
  // characters, each followed by one space. Change them together.
  out.add(by_page ? "      CODE         DATE         DESCRIPTION"
                  : "      WHERE      CODE         DATE         DESCRIPTION");
  out.add("      " + std::string(70, '-'));
}

}  // namespace

std::vector<std::string> report_header(const std::string& target, const std::string& when, bool wide_headings,
                                       bool all_coded) {
  std::vector<std::string> lines{std::string(core::REPORT_BANNER),
                                 "Scanned: " + text::printable(target),
                                 "When:    " + when,
                                 "Date column is APPROXIMATE (nearest date to the code).",
                                 "CODE \"-\" means a diagnosis was named in the record with no code at all.",
                                 "A code tagged [ICD-9-CM] or [SNOMED CT] is coded under that system, NOT ICD-10."};
  // The optional lines go in before the rule of equal signs, which closes the header.
  if (wide_headings) lines.push_back(WIDE_HEADINGS_LINE);
  if (all_coded) lines.push_back(ALL_CODED_LINE);
  lines.push_back(std::string(78, '='));
  return lines;
}

std::string row_description(const core::Row& row, const reference::SnomedReference* snomed) {
  std::string desc = row.desc;
  // ICD-10-CM rows and named diagnoses get no tag. The others are marked so that their codes are
  // not taken for ICD-10 codes; the SNOMED CT tag comes from the map lookup rather than from
  // system_label.
  if (row.sys == core::System::kSnomedCt)
    desc += "  [" + reference::snomed_row_tag(snomed, row.code) + "]";
  else if (core::is_icd9(row.sys))
    desc += "  [" + system_label(row.sys) + "]";
  if (row.repeat > 1) desc += "  (x" + std::to_string(row.repeat) + ")";
  return desc;
}

void append_file_block(ReportText& out, const core::FileEntry& entry, const reference::SnomedReference* snomed) {
  // A file that failed shows its error and nothing else, even if notes or rows were gathered for
  // it.
  if (entry.error) {
    out.add("   could not read: " + *entry.error);
    return;
  }
  append_ocr_notes(out, entry.ocr);
  for (const core::FileNote& note : entry.notes) out.add(note_text(note));
  // Tested after the notes are written, so a file without findings still shows, for example, that
  // its scanned pages were skipped.
  if (entry.rows.empty()) {
    out.add("   (no ICD-10 codes or named diagnoses found)");
    return;
  }
  const bool by_page = entry.grain == core::Grain::kPage;
  const core::Row* group = nullptr;
  for (const core::Row& row : entry.rows) {
    // A heading is due at the first row and, by page, whenever the location differs from the
    // current group's. Rows of a page must therefore stand together: pages 1, 1, 2 give two
    // headings, but 1, 2, 1 would give three.
    if (!group || (by_page && row.loc != group->loc)) {
      group = &row;
      append_group_heading(out, entry, row.loc, by_page);
    }
    std::string line = "      ";
    // By page the heading already names the place, so the row has no WHERE cell.
    if (!by_page) line += text::pad(location_label(row.loc), 10) + " ";
    // An empty date is printed as "-" so that the column does not look lost.
    line += text::pad(code_cell(row), 12) + " " + text::pad(row.date.empty() ? "-" : row.date, 12) + " " +
            row_description(row, snomed);
    if (row.ocr) line += "  (OCR)";
    out.add(line);
  }
}

std::string summary_line(std::size_t rows, std::size_t files) {
  return std::to_string(rows) + " clinical record entry line(s) across " + std::to_string(files) + " file(s).";
}

// The codes are listed one to a line in the order given, so the caller must sort them first. An
// empty list gets a sentence in its place, which keeps the heading from standing over nothing.
std::vector<std::string> codes_block(const std::vector<std::string>& sorted_codes) {
  std::vector<std::string> lines{
      "", std::string(core::CODES_HEADING) + "  (paste into " + std::string(core::CODES_URL) + ")",
      std::string(78, '-')};
  if (sorted_codes.empty())
    lines.push_back(
        "(none found - every diagnosis above was named without an ICD-10 code, or coded under "
        "another system)");
  else
    lines.insert(lines.end(), sorted_codes.begin(), sorted_codes.end());
  return lines;
}

}  // namespace icd::report
