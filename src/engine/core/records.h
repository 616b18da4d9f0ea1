// The records a run is made of: findings, where they stand, what a reader
// learned of a file, and the record of a whole run. Plain data: the texts a
// user reads ("p3", "(x2)", "[SNOMED CT]") are made by the renderers.
#pragma once

#include <compare>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace icd::reference {
struct DcReference;
struct GemReference;
struct SnomedReference;
}  // namespace icd::reference

namespace icd::core {

// The code system a finding is coded under; kNamed is a diagnosis named
// without a code.
enum class System : unsigned char { kIcd10, kIcd9Cm, kIcd9, kSnomedCt, kNamed };

inline bool is_icd9(System s) { return s == System::kIcd9Cm || s == System::kIcd9; }
// Coded under ICD-9 or SNOMED CT, as the record labels it.
inline bool is_other_system(System s) { return is_icd9(s) || s == System::kSnomedCt; }

enum class LocKind : unsigned char { kPage, kLine, kPara, kEntry, kFile };

// Where a finding stands: page n of a PDF, line n of a text or HTML file,
// paragraph n of a Word document, the n-th coded element of clinical XML.
struct Location {
  LocKind kind = LocKind::kFile;
  int n = 0;
  auto operator<=>(const Location&) const = default;
};

// Where a finding's words stand in the text its reader handed over for its
// location: code points [begin, end) of a page's text, a line or a
// paragraph. A name that runs on over the following lines of a file without
// pages ends `end` code points into the `more_lines`-th line after its own.
struct Span {
  std::size_t begin = 0, end = 0;
  int more_lines = 0;
  bool operator==(const Span&) const = default;
};

// One finding. Text fields are UTF-8.
struct Row {
  Location loc;
  std::string code;  // dotted ICD-10 code or the code as written; empty for a named diagnosis
  std::string desc;  // official description, or the name as the record gives it
  std::string date;  // as written; empty when no date was chosen
  bool ocr = false;
  System sys = System::kNamed;
  int repeat = 1;  // rows folded into this one by the duplicate collapse
  // The document's own date as written in its first lines; empty when none.
  std::string doc_date;
  int doc_date_key = 0;  // as date_key, of doc_date
  // The chosen date as yyyymmdd, set with `date` by whoever chose it, so
  // that renderers sort by it without reading the text again; 0 when there is
  // no date or it names no calendar day.
  int date_key = 0;
  // Read by OCR: the recogniser's confidence (0 to 100) in the words that
  // show the finding; absent for a finding not read by OCR.
  std::optional<int> ocr_confidence;
  bool ocr_mended = false;  // a look-alike character was mended to read the code ("El1.9" as E11.9)
  // Set by the scan that found it; none for a coded element of clinical XML,
  // whose element is its place.
  std::optional<Span> span;

  bool operator==(const Row&) const = default;
};

// A page's printed page number ("2 of 5") and review stamp; each part optional.
struct PageStamp {
  std::optional<std::string> docpage;
  std::optional<std::string> reviewed;
  std::optional<std::string> reviewer;
  std::optional<std::string> printed_page;  // the first of docpage's two numbers: the page's own

  bool empty() const { return !docpage && !reviewed && !reviewer; }
  // printed_page is docpage's own.
  bool operator==(const PageStamp& o) const {
    return docpage == o.docpage && reviewed == o.reviewed && reviewer == o.reviewer;
  }
};

// How far "nearby" reaches: each PDF page is a scope of its own, any other
// file is one scope.
enum class Grain : unsigned char { kFile, kPage };

// Scanned pages of a PDF and what became of them.
struct OcrTally {
  int skipped = 0;  // pages needing OCR, OCR switched off
  int found = 0;    // pages found to need OCR, OCR switched on
  int read = 0;     // of those, pages the OCR engine went through (a stop can leave some)
  int failed = 0;   // of those, pages the OCR engine could not read
  int blank = 0;    // of those found, pages with no ink worth reading, never sent to the engine
  std::string fail_reason;
};

// Something the report must say about a file besides its findings.
enum class NoteKind : unsigned char {
  kLineCut,           // a line longer than the limit: `where` is the line, `count` the characters read
  kTextCut,           // the document's text is longer than the limit: `count` the characters read
  kRepaired,          // a damaged PDF, repaired on opening
  kPageUnread,        // pages that could not be read: `where` the first, `count` how many in a row (0: one), `detail`
                      // the first one's reason
  kStopped,           // the run stopped inside the file: `count` pages were read
  kUndecodable,       // bytes that are not UTF-8, UTF-16 or UTF-32 text: `count` places read as U+FFFD
  kPartsUnread,       // a Word document embeds `count` parts in other formats (altChunk), not read
  kSectionsRead,      // a report read as the structured document it is: `detail` names its sections read
  kPassedOver,        // clinical XML: `count` coded entries that are not diagnoses, left out
  kNoBody,            // the file describes a document it does not hold: `detail` its media type
  kEmbeddedUnread,    // an embedded document of a kind no reader reads: `detail` its media type
  kPagePartUnread,    // part of a PDF page's content could not be read: `where` the first page, `count` how many
                      // in a row (0: one), `detail` the first one's reason
  kFindingsCut,       // the file holds more findings than a file may list: `count` listed
  kParagraphsCut,     // a Word document holds more paragraphs than are read: `count` read
  kTimedOut,          // reading the file took longer than it may: `count` seconds; what came before is listed
  kStoppedInFile,     // the run stopped while a file without pages was read; what came before is listed
  kNarrativeCut,      // clinical XML: the diagnosis sections' narrative passed its limit, `count` MB read
  kExpansionCut,      // the file and the documents inside it expand to more than `count` MB of text; what came
                      // before is listed
  kChangedWhileRead,  // the file changed while it was read: `detail` says how
  kPartUnread,        // a part of the document beside its body could not be read: `detail` names it and why
  kFilesInside,       // the document holds `count` files of its own (attachments, embedded objects), not read:
                      // `detail` their names, comma-separated
  kReadByContent,     // read as `detail` (a format's name), as its content shows, though its name does not say so
  kRefutedLeftOut,    // `count` entries the record marks refuted or entered in error, left out
  kNotInCodeList,     // the document files `detail` as an ICD-10-CM code; the official list has no such code
};

struct FileNote {
  NoteKind kind;
  Location where;
  std::size_t count = 0;
  std::string detail;
  bool operator==(const FileNote&) const = default;
};

// One file handed to a reader, and what came of it.
struct FileEntry {
  std::string path;  // as gathered
  std::optional<std::string> error;
  std::vector<Row> rows;
  Grain grain = Grain::kFile;
  std::map<int, PageStamp> pages;  // page number -> its stamp (PDF pages with one)
  PageStamp default_stamp;         // the whole file's stamp, for files without pages
  OcrTally ocr;
  std::vector<FileNote> notes;
  bool stopped = false;  // the reader ended early on a stop request
};

// A gathered path that no reader was handed, and why.
struct Unread {
  std::string path;
  std::string reason;
  std::size_t before_file = 0;  // its place among the file entries
};

// The code texts the run's findings carry, in order of first printing, and
// the ICD-10 list with bare categories consolidated away.
struct CodeTallies {
  std::size_t rows = 0;
  std::vector<std::string> icd10, icd9, snomed;
  std::vector<std::string> consolidated;
};

// The reference files a run loaded (absent: not needed, or refused).
struct References {
  std::shared_ptr<const reference::DcReference> dc;
  std::shared_ptr<const reference::GemReference> gem;
  std::shared_ptr<const reference::SnomedReference> snomed;
  // No SNOMED CT map lies beside the program (it is licensed, so none ships):
  // the renderers say so once, calmly, rather than as a failure on every row.
  bool snomed_not_added = false;
};

struct RunRecord {
  std::string target;   // as the caller gave it
  std::string output;   // the report path as the caller gave it
  std::string started;  // local time at the start ("YYYY-MM-DD HH:MM")
  std::string when;     // local time after the file loop and the reference loads
  bool stopped = false;
  bool unique = false;
  bool wide_headings = false;  // the wider reading of diagnosis sections was on
  bool all_coded = false;      // every coded entry of clinical XML was listed
  std::size_t gathered = 0;    // files gathered, unread ones included
  std::vector<FileEntry> files;
  std::vector<Unread> unread;
  std::vector<std::string> not_reached;  // gathered files a stop left unread
  CodeTallies tallies;
  References refs;
};

}  // namespace icd::core
