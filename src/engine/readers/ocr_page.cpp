#include "readers/ocr_page.h"

#include "readers/blank_page.h"

namespace icd::readers {

CachedPage read_scanned_page(PdfDocument& doc, int page, OcrSource& source, GrayImage* picture) {
  std::string key;
  std::optional<CachedPage> kept;
  if (source.cache && !source.file_digest.empty()) {
    key = OcrCache::key(source.file_digest, page, OCR_DPI, source.engines.recipe());
    kept = source.cache->load(key);
  }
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
  if (!kept && !key.empty()) source.cache->store(key, read);
  if (picture) *picture = std::move(image);
  return read;
}

}  // namespace icd::readers
