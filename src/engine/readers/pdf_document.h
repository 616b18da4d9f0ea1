// A PDF opened with MuPDF: page count, each page's text layer with what it
// says about images, and a page rendered to gray pixels for OCR. MuPDF gets a
// memory budget per document and a time budget per page, so one hostile
// page costs only itself. MuPDF's errors become core::ReadError.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "readers/source.h"

namespace icd::readers {

struct GrayImage {
  int width = 0, height = 0, stride = 0;
  int dpi = 0;            // the resolution it was rendered at
  int left = 0, top = 0;  // where its top left pixel stands, in page points scaled to dpi
  std::vector<unsigned char> pixels;
};

// A rectangle on a page, in points from its top left corner.
struct PageRect {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct PageLayer {
  std::string text;               // the page's text lines in content order, each ended by "\n" (UTF-8)
  std::size_t trimmed_chars = 0;  // code points of the text without surrounding white space
  bool has_images = false;        // the page references at least one image (or that could not be told)
  double cover = 0.0;             // image area / page area (0.0 when it cannot be measured)
  std::string damage;             // why part of the page's content could not be read; empty when all was
  std::vector<PageRect> boxes;    // when asked for: the box of each code point of `text` (a line feed's is empty)
};

// Memory MuPDF may hold for one document, and time it may spend on one page.
inline constexpr std::size_t PDF_MEMORY_BUDGET = std::size_t(1) << 30;
inline constexpr int PDF_PAGE_SECONDS = 30;
// Time for all of a PDF's text layers (OCR of scanned pages comes after it
// and is not counted): pages not reached by then are noted unread. A page
// in hand when it runs out ends within a fraction of a second.
inline constexpr int PDF_TEXT_SECONDS = 45;
// What MuPDF may keep of decoded fonts and images for one open document.
inline constexpr std::size_t PDF_STORE_SIZE = std::size_t(32) << 20;
// Most pixels a page is rendered with for OCR (a 17 x 22 inch page at 200 dpi
// has 15 million); a larger page is rendered at a lower resolution, down to
// OCR_MIN_DPI, below which it is not read.
inline constexpr double OCR_MAX_PIXELS = 36e6;
inline constexpr int OCR_MIN_DPI = 100;
// Most samples (pixels times colour components) of a JPEG 2000 image that is
// decoded: a letter page scanned in colour at 600 dpi has 101 million.
inline constexpr double JPX_MAX_SAMPLES = 128e6;

class PdfDocument {
 public:
  // `stop`: polled while a page is read; once it says so, the page ends (its
  // reading throws, as for a page past its time).
  explicit PdfDocument(const Source& source, std::function<bool()> stop = {});
  explicit PdfDocument(const std::string& path) : PdfDocument(Source::file(path)) {}
  ~PdfDocument();
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  int page_count() const { return pages_; }
  // Throws core::ReadError for a page that cannot be read.
  PageLayer layer(int index, bool with_boxes = false);
  // At `dpi`, or lower for a page too large for OCR_MAX_PIXELS. Throws
  // core::ReadError.
  GrayImage render_gray(int index, int dpi);
  // MuPDF had to repair the file (its cross-reference table was damaged).
  bool repaired() const;
  // The names of the files attached to the document (its EmbeddedFiles);
  // empty when it has none or they cannot be told.
  std::vector<std::string> attachments() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int pages_ = 0;
};

}  // namespace icd::readers
