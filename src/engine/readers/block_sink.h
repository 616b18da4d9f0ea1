// Where a reader hands what it reads, one way: a file's lines or paragraphs,
// a page, an entry of a structured document, and what it learned of the file
// besides (notes, a stop). The run's sink scans the blocks and makes the
// findings; the evidence's sink keeps the block that holds one. Both see the
// same numbering, since one reader makes it. A reader never sees a finding.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"
#include "scan/blocks.h"
#include "scan/diagnoses.h"

namespace icd::readers {

// A coded element of clinical XML as its reader understood it.
struct CodedEntry {
  int n = 0;  // among the document's coded elements, from 1
  std::string code, code_system;
  std::string name;  // its display name, or the wording it fell back on (UTF-8, trimmed)
  std::string date;  // the nearest date ("YYYY-MM-DD"); empty when none
  std::string path;  // "/ClinicalDocument/component/..." when the sink wants paths
  int line = 0;      // of its start tag, when the sink wants paths
  // An ICD-10 code is a finding only when the code list has it (a system
  // label that covers other ICD-10 variants, filler values).
  bool listed_only = false;
  // A diagnosis the entry names without a code of a system findings come from.
  bool named = false;
};

// An entry a reader took from a document's structure (a problem of a
// report's problem list): its place and words, its code when it has one.
struct ListedEntry {
  core::Location loc;
  std::optional<core::Span> span;  // the entry's words in the text handed over for `loc`
  std::string name;                // as the record gives it (UTF-8)
  std::string code;                // as written; empty for a name without a code
  core::System sys = core::System::kNamed;
  std::string date;  // as written; empty when none
};

// The narrative of a section its reader knows to list diagnoses (a problem
// list, an assessment), read with the wider reading's list rules; every name
// found stands at `where`.
struct ListedSection {
  std::span<const scan::ListedLine> lines;
  core::Location where;
  bool conclusion = false;  // an Assessment or Impression, where a sentence names nothing
  // Names the document already gave as coded entries: not found again.
  std::function<bool(std::string_view name)> already_coded;
  std::string document_date;  // the document's own date, for what is found
};

// A page scanned on its own thread, held by the sink's own type until the
// reader hands it back in page order.
class ScannedPage {
 public:
  virtual ~ScannedPage() = default;
};

class BlockSink {
 public:
  virtual ~BlockSink() = default;

  // What the reader learned of the file besides its blocks.
  // `first`: before every note so far (a file repaired on opening, which
  // is known only at its end).
  virtual void note(core::FileNote, bool first = false) { (void)first; }
  virtual void set_grain(core::Grain) {}
  virtual void ocr_tally(const core::OcrTally&) {}
  // The reading ended early, on a stop or at the file's deadline.
  virtual void stopped() {}
  // The date that governs what the blocks after this hold, for a finding
  // without a date of its own (the date of a document a body is embedded
  // in); "" ends it.
  virtual void governing_date(const std::string&) {}

  // A file's numbered lines. The run's scan gives the file its stamp.
  virtual void lines(scan::LineBlock block) = 0;
  // A page, in page order.
  virtual void page(const scan::PageBlock& page) = 0;
  // A page read on its own, on any thread and in any order; the reader
  // hands what comes back to `add_page` in page order.
  virtual std::unique_ptr<ScannedPage> scan_apart(std::u32string_view text, core::Location where) = 0;
  virtual void add_page(std::unique_ptr<ScannedPage> page) = 0;
  // An entry of a document's structure, after those the line passes found.
  virtual void entry(ListedEntry) {}
  // A coded element of clinical XML, in document order.
  virtual void coded(CodedEntry entry) = 0;
  virtual void listed_section(const ListedSection&) {}
  // Whether coded elements come with their paths and lines (building the
  // path costs a little for every element).
  virtual bool wants_element_paths() const { return false; }
};

}  // namespace icd::readers
