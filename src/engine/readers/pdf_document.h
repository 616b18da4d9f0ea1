// A PDF opened with MuPDF: page count, each page's text layer with what it
// says about images, and a page rendered to gray pixels. MuPDF's errors
// become core::ReadError with its description.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace icd::readers {

struct GrayImage {
  int width = 0, height = 0, stride = 0;
  std::vector<unsigned char> pixels;
};

struct PageLayer {
  std::string text;               // the page's text lines in content order, each ended by "\n" (UTF-8)
  std::size_t trimmed_chars = 0;  // code points of the text without surrounding white space
  bool has_images = false;        // the page references at least one image
  double cover = 0.0;             // image area / page area (0.0 when it cannot be measured)
};

class PdfDocument {
 public:
  explicit PdfDocument(const std::string& path);
  ~PdfDocument();
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  int page_count() const { return pages_; }
  PageLayer layer(int index);
  GrayImage render_gray(int index, int dpi);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int pages_ = 0;
};

}  // namespace icd::readers
