// Where a reader hands what it reads, one numbered block at a time: a file's
// lines or paragraphs, a page, a coded element of clinical XML. The run's
// sink scans the blocks for findings; the evidence's sink keeps the block
// that holds one. Both see the same numbering, since one reader makes it.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"
#include "scan/diagnoses.h"
#include "scan/file_scan.h"
#include "scan/line_types.h"

namespace icd::readers {

// A coded element of clinical XML as its reader understood it.
struct CodedEntry {
  int n = 0;  // among the document's coded elements, from 1
  std::string code, code_system;
  std::string name;  // its display name, or the wording it fell back on (UTF-8, trimmed)
  std::string date;  // the nearest date ("YYYY-MM-DD"); empty when none
  std::string path;  // "/ClinicalDocument/component/..." when the sink wants paths
  int line = 0;      // of its start tag, when the sink wants paths
};

class BlockSink {
 public:
  virtual ~BlockSink() = default;

  // Where the reader records what it learned of the file besides its blocks
  // (grain, page stamps, notes, OCR tally, a stop).
  virtual core::FileEntry& file() = 0;

  // A file's numbered lines, all at once, since a diagnosis list runs across
  // lines: line i is number i + 1 of `kind`. Blank lines yield nothing; the
  // run's scan still sees them when `scan_blank`. Returns the file's stamp.
  virtual core::PageStamp lines(scan::Lines lines, core::LocKind kind, bool scan_blank) = 0;

  // The same for a document whose structure its reader knows: codes are
  // read from every line of `all`, the line passes (named diagnoses among
  // them) only from `free_text`, where lines the reader reads itself are empty.
  virtual core::PageStamp lines_in_part(scan::Lines all, scan::Lines free_text, core::LocKind kind) = 0;

  // A finding the reader took from the document's structure (a problem list
  // entry), after those the line passes found.
  virtual void finding(core::Row row) = 0;

  // A page, in page order. Text from `ocr_from` on came from OCR; `ocr`
  // marks the page's findings as read by OCR. Returns the page's stamp.
  // `ink`: the OCR words of the page, for each finding's confidence.
  virtual core::PageStamp page(std::u32string_view text, core::Location where, bool ocr = false,
                               std::size_t ocr_from = std::u32string_view::npos,
                               std::span<const scan::InkWord> ink = {}) = 0;

  // A page read on its own, on any thread and in any order: its findings go
  // to `rows`, which the reader then hands over in page order.
  virtual core::PageStamp page_apart(std::u32string_view text, core::Location where, std::vector<core::Row>& rows) = 0;

  // A coded element of clinical XML, in document order.
  virtual void coded(CodedEntry entry) = 0;
  // The narrative of a section its reader knows to list diagnoses (a problem
  // list, an assessment), for the wider reading's list rules; every name
  // found stands at `where`. A sink that keeps blocks has nothing to keep.
  virtual void listed_section(std::span<const scan::ListedLine>, core::Location, bool) {}
  // Whether coded elements come with their paths and lines (building the
  // path costs a little for every element).
  virtual bool wants_element_paths() const { return false; }
};

}  // namespace icd::readers
