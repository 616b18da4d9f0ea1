/*
 * Turns one scanned page into recognised words, from the cache or by rendering and reading it, and
 * then places those words in the page's combined text. The second step converts the module's UTF-8
 * byte offsets into code point positions in the trimmed text.
 */
#include "readers/ocr_page.h"

#include <cmath>

#include "readers/blank_page.h"
#include "text/unicode.h"
#include "text/utf.h"

namespace icd::readers {
CachedPage read_scanned_page(PdfDocument& doc, int page, OcrSource& source, GrayImage* picture) {
  std::string key;
  std::optional<CachedPage> kept;
  if (source.cache && !source.file_digest.empty()) {
    key = OcrCache::key(source.file_digest, page, OCR_DPI, source.engines.recipe());
    kept = source.cache->load(key);
  }
  // A caller that wants the picture goes on to render even on a cache hit, but the engines are not
  // run again.
  if (kept && !picture) return std::move(*kept);
  GrayImage image = doc.render_gray(page, OCR_DPI);
  CachedPage read;
  if (kept) {
    read = std::move(*kept);
  } else if (!has_ink(image)) {
    read.blank = true;
  } else {
    OcrOutput out = source.engines.read(image, image.dpi);
    read.text = std::move(out.text);
    read.words = std::move(out.words);
  }
  // Blank pages are stored too, which spares the next run the rendering. When read() throws, this
  // line is not reached, so a failure is never cached.
  if (!kept && !key.empty()) source.cache->store(key, read);
  if (picture) *picture = std::move(image);
  return read;
}

ScannedText scanned_page_text(std::string_view layer, const CachedPage& read) {
  ScannedText out;
  std::u32string page(text::trim_right(text::decode_lenient_keep_bom(layer)));
  page += U'\n';
  std::size_t ocr_from = page.size();
  text::decode_append(read.text, page);
  const std::u32string_view whole = page;
  const std::u32string_view t = text::trim(whole);
  const std::size_t lead = static_cast<std::size_t>(t.data() - whole.data());
  // Where the OCR text's first character stands once the trim took `lead`.
  const std::ptrdiff_t shift = static_cast<std::ptrdiff_t>(ocr_from) - static_cast<std::ptrdiff_t>(lead);
  out.ocr_from = ocr_from > lead ? ocr_from - lead : 0;
  out.text = std::u32string(t);
  // Byte offsets in the OCR text become code points of the page.
  std::size_t byte = 0;
  std::ptrdiff_t cp = shift;
  auto advance = [&](std::size_t to) {
    // Counts only bytes that start a character, so a two-byte "é" moves `cp` by one.
    for (; byte < to && byte < read.text.size(); ++byte)
      if ((static_cast<unsigned char>(read.text[byte]) & 0xC0) != 0x80) ++cp;
  };
  out.ink.reserve(read.words.size());
  for (const OcrWord& w : read.words) {
    // The walk only goes forward, so a word with no known place, or one starting before the end of
    // the previous word, is left out.
    if (w.begin < 0 || static_cast<std::size_t>(w.begin) < byte) continue;
    advance(static_cast<std::size_t>(w.begin));
    const std::ptrdiff_t begin = cp;
    advance(static_cast<std::size_t>(w.begin) + w.text.size());
    if (begin < 0) continue;
    out.ink.push_back({static_cast<std::size_t>(begin), static_cast<std::size_t>(cp),
                       static_cast<int>(std::lround(w.confidence)), w.x0, w.y0, w.x1, w.y1});
  }
  return out;
}

}  // namespace icd::readers
