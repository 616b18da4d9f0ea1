#include "readers/ocr_page.h"

#include "readers/blank_page.h"

#include <algorithm>

namespace icd::readers {
namespace {

// Where each word stands in the page's text (a byte offset), looked for in
// its own line, each after the one before it; -1 for a word not found there.
void locate_words(const std::string& text, std::vector<OcrWord>& words) {
  std::vector<std::size_t> line_start{0};
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') line_start.push_back(i + 1);
  std::size_t cursor = 0;
  for (OcrWord& w : words) {
    if (w.line >= 0 && static_cast<std::size_t>(w.line) < line_start.size())
      cursor = std::max(cursor, line_start[static_cast<std::size_t>(w.line)]);
    const std::size_t at = w.text.empty() ? std::string::npos : text.find(w.text, cursor);
    w.begin = at == std::string::npos ? -1 : static_cast<long>(at);
    if (at != std::string::npos) cursor = at + w.text.size();
  }
}

}  // namespace

CachedPage read_scanned_page(PdfDocument& doc, int page, OcrSource& source, GrayImage* picture) {
  std::string key;
  std::optional<CachedPage> kept;
  if (source.cache && !source.file_digest.empty()) {
    key = OcrCache::key(source.file_digest, page, OCR_DPI, source.engines.recipe());
    kept = source.cache->load(key);
  }
  if (kept && !picture) {
    locate_words(kept->text, kept->words);
    return std::move(*kept);
  }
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
  if (!kept && !key.empty()) source.cache->store(key, read);
  locate_words(read.text, read.words);
  if (picture) *picture = std::move(image);
  return read;
}

}  // namespace icd::readers
