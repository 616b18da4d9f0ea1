/*
 * Rebuilds what a finding looked like by opening its file again and going to the location stored
 * in the row. find_evidence recognises the format and sends page formats to from_page, which draws
 * or re-reads one PDF page, and the others to from_reader, which runs the format's reader into a
 * BlockKeeper and turns what was kept into text or XML evidence. Refusals are built by none, and
 * exceptions become the same kind of result in find_evidence.
 */
#include "evidence/evidence.h"

#include <algorithm>

#include "core/content_hash.h"
#include "evidence/block_keeper.h"
#include "evidence/marks.h"
#include "readers/code_systems.h"
#include "readers/format.h"
#include "readers/ocr_page.h"
#include "text/utf.h"

namespace icd::evidence {
namespace {

// Leaves kind at its default kNone, so setting the problem is enough to mark a refusal.
Evidence none(std::string why) {
  Evidence e;
  e.problem = std::move(why);
  return e;
}

// The words OCR read under a span, as it read them ("110" where I10 was printed).
std::string read_under(const readers::ScannedText& page, const core::Span& span) {
  const std::vector<scan::InkWord> words = scan::words_under(page.ink, span);
  if (words.empty()) return {};
  // One slice from the first word's begin to the last word's end keeps the characters between the
  // words too.
  return text::encode(
      std::u32string_view(page.text).substr(words.front().begin, words.back().end - words.front().begin));
}

// The block's neighbourhood, as the reader handed the blocks over.
Evidence from_blocks(const BlockKeeper& blocks, const core::Row& row) {
  const int n = row.loc.n;
  if (n < 1 || n > blocks.count || blocks.kept.empty())
    return none("the file no longer has a block " + std::to_string(n) + "; has it changed since the run?");
  Evidence e;
  e.kind = Kind::kText;
  e.text.first = blocks.first;
  e.text.lines = blocks.kept;
  // Turns a block number into an index: block 12 with 3 before it has first 9, so at is 3.
  e.text.at = n - blocks.first;
  if (row.span) mark_text(e.text, *row.span);
  return e;
}

// A text-layer page: drawn, with the boxes of the characters the finding's
// span covers; an OCR page: read again, with the boxes of the words under it.
Evidence from_page(const std::string& path, const core::Row& row, const OcrAccess& ocr) {
  readers::PdfDocument doc(path);
  const int index = row.loc.n - 1;
  if (index < 0 || index >= doc.page_count())
    return none("the file no longer has a page " + std::to_string(row.loc.n) + "; has it changed since the run?");
  Evidence e;
  e.kind = Kind::kPage;
  e.page.ocr = row.ocr;
  if (!row.ocr) {
    e.page.picture = doc.render_gray(index, PAGE_DPI);
    if (row.span) e.page.boxes = layer_boxes(doc.layer(index, true).boxes, *row.span, e.page.picture);
    return e;
  }
  // Fills the picture as well as the words, so a row without a span still returns a drawn page.
  const readers::CachedPage read = read_ocr_page(doc, index, path, ocr, e.page.picture);
  if (!row.span) return e;
  const readers::ScannedText text = readers::scanned_page_text(doc.layer(index).text, read);
  e.page.boxes = word_boxes(text.ink, *row.span);
  if (row.ocr_mended) e.page.read_as = read_under(text, *row.span);
  return e;
}

Evidence from_xml(const BlockKeeper& blocks, const core::Row& row) {
  // Set only when the reader reported a coded entry with the row's number.
  if (!blocks.entry)
    return none("the file no longer has an entry " + std::to_string(row.loc.n) + "; has it changed since the run?");
  const readers::CodedEntry& element = *blocks.entry;
  Evidence e;
  e.kind = Kind::kXml;
  e.xml.path = element.path;
  e.xml.display_name = element.name;
  e.xml.code_system = readers::code_system_name(element.code_system);
  e.xml.code = element.code;
  e.xml.date = row.date;
  e.xml.line = element.line;
  return e;
}

// The blocks around the finding's, read again through the file's reader.
Evidence from_reader(const readers::Format& format, const readers::Source& source, const core::Row& row, int context) {
  if (row.loc.kind == core::LocKind::kPage) return none("the page of a document held inside another cannot be shown");
  readers::ReadContext ctx;
  ctx.ocr = false;
  ctx.all_coded = true;
  // One keeper serves both forms; the row's location kind then picks which one is used.
  BlockKeeper blocks(row.loc, context);
  format.read(source, ctx, blocks);
  return row.loc.kind == core::LocKind::kEntry ? from_xml(blocks, row) : from_blocks(blocks, row);
}

}  // namespace

readers::CachedPage read_ocr_page(readers::PdfDocument& doc, int index, const std::string& path, const OcrAccess& ocr,
                                  readers::GrayImage& picture) {
  // A copy of the pointer, so falling back to the default directory leaves the caller's access
  // unchanged.
  auto cache = ocr.cache;
  if (!cache)
    if (const auto dir = readers::default_ocr_cache_dir()) cache = std::make_shared<readers::OcrCache>(*dir);
  const auto engines = ocr.engines ? ocr.engines : std::make_shared<readers::OcrEngines>();
  // Without a cache the digest stays empty and the file is not hashed; with one, a shared
  // FileDigests is preferred over hashing here.
  const std::string digest = !cache ? std::string() : ocr.digests ? ocr.digests->of(path) : core::sha256_file(path);
  // Takes the cache as a bare pointer, so the local shared pointer must outlive the read.
  readers::OcrSource source{*engines, cache.get(), digest};
  return readers::read_scanned_page(doc, index, source, &picture);
}

Evidence find_evidence(const std::string& path, const core::Row& row, const OcrAccess& ocr, int context) {
  try {
    const readers::Source source = readers::Source::file(path);
    const readers::Format* format = readers::recognise(source, path).format;
    if (!format) return none("not a kind of file this program reads");
    if (format->evidence == readers::EvidenceForm::kPage) return from_page(path, row, ocr);
    return from_reader(*format, source, row, context);
  } catch (const std::bad_alloc&) {
    // Caught before std::exception, its base, which would otherwise show the library's own
    // wording.
    return none("the file needs more memory than the limit allows");
  } catch (const std::exception& e) {
    return none(e.what());
  }
}

}  // namespace icd::evidence
