// Writes small PDFs for the tests with MuPDF's own PDF writer: pages with a
// text layer, images, or both, and images of rendered text for OCR.
#pragma once

#include <string>
#include <vector>

#include "readers/pdf_document.h"

namespace icd::testing {

struct PdfImage {
  readers::GrayImage image;
  float x0, y0, x1, y1;  // placement in page coordinates (origin bottom left)
};

struct PdfPage {
  std::vector<std::string> lines;  // Helvetica text lines from the top
  float font_size = 11;
  std::vector<PdfImage> images;
  float width = 612, height = 792;
  bool list_image_only = false;  // name the image in the resources but never draw it
  // Above 0: a line "Label:   value" is drawn as a form draws it, the label at
  // the margin and the value as a text of its own at this x.
  float value_x = 0;
};

void write_pdf(const std::string& path, const std::vector<PdfPage>& pages);

// Text lines drawn as a picture at `dpi` (for pages that need OCR).
readers::GrayImage text_picture(const std::vector<std::string>& lines, float font_size, int dpi, float width = 612,
                                float height = 792);

// Writes `in` again to `out`, encrypted (AES-128) with these passwords; an
// empty user password opens without asking, as for a file protected only
// against printing.
void encrypt_pdf(const std::string& in, const std::string& out, const std::string& owner, const std::string& user);

// A plain grey picture.
readers::GrayImage flat_picture(int w, int h, unsigned char shade = 200);

}  // namespace icd::testing
