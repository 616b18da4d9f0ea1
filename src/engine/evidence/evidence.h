// One finding's evidence, made on demand from its file: the lines around it
// with the match marked, or its page drawn with the match's boxes, or the
// coded element of clinical XML. Nothing of it is kept by a run.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/content_hash.h"
#include "core/records.h"
#include "readers/ocr.h"
#include "readers/ocr_cache.h"
#include "readers/pdf_document.h"

namespace icd::evidence {

// Bytes [begin, end) of a UTF-8 line.
struct Span {
  std::size_t begin = 0, end = 0;
  bool operator==(const Span&) const = default;
};

// A mark on a line after the finding's own, where its words run on.
struct LineMark {
  std::size_t line = 0;  // index in `lines`
  Span span;
};

// The finding's line (or paragraph) with a few on each side.
struct TextEvidence {
  int first = 1;                   // number of lines.front()
  std::vector<std::string> lines;  // UTF-8
  int at = 0;                      // index in `lines` of the finding's line
  std::vector<Span> marks;         // in lines[at]
  std::vector<LineMark> more;      // on the lines after it that the finding runs on to
};

// A box on the page picture, in its pixels.
struct Box {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct PageEvidence {
  readers::GrayImage picture;
  std::vector<Box> boxes;  // where the finding stands; empty when its place is not known
  bool ocr = false;        // the page was read by OCR (again, for this)
  std::string read_as;     // OCR: the text as read, when the finding was taken from a look-alike
};

struct XmlEvidence {
  std::string path;  // the coded element's place in the document
  std::string display_name;
  std::string code_system;  // its name and identifier
  std::string code;
  std::string date;  // the finding's date
  int line = 0;
};

enum class Kind : unsigned char { kText, kPage, kXml, kNone };

struct Evidence {
  Kind kind = Kind::kNone;
  TextEvidence text;
  PageEvidence page;
  XmlEvidence xml;
  std::string problem;  // kNone: why there is nothing to show
};

// Lines shown on each side of a text finding.
inline constexpr int CONTEXT_LINES = 3;
// Resolution a text-layer page is drawn at.
inline constexpr int PAGE_DPI = 100;

// What the words of an OCR page are taken from: the OCR cache (none: read
// afresh) and engines kept from one request to the next (none: engines made
// for the request).
struct OcrAccess {
  std::shared_ptr<const readers::OcrCache> cache;
  std::shared_ptr<readers::OcrEngines> engines;
  // Digests of the files read (none: each request digests its file again).
  std::shared_ptr<core::FileDigests> digests;
};

// What OCR read on page `index` of `doc` (the file at `path`), drawn as the
// run drew it into `picture`: from the cache when the run kept the page
// (`ocr`'s cache, else the per-user one), else read again.
readers::CachedPage read_ocr_page(readers::PdfDocument& doc, int index, const std::string& path, const OcrAccess& ocr,
                                  readers::GrayImage& picture);

// Reads the finding's page or block again from `path`, with `context` blocks
// on each side of a block. Never throws: a file that cannot be read gives
// kNone with the reason.
Evidence find_evidence(const std::string& path, const core::Row& row, const OcrAccess& ocr = {},
                       int context = CONTEXT_LINES);

}  // namespace icd::evidence
