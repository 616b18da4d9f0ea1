// OCR of page images through the OCR module, loaded on first need.
#pragma once

#include <stdexcept>
#include <string>

#include "readers/ocr_module.h"
#include "readers/pdf_document.h"

namespace icd::readers {

// A page the OCR engine could not read; the message says why.
class OcrError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The recognised text lines of the image in reading order, joined by "\n".
// Throws OcrError.
std::string ocr_image(const GrayImage& image, int dpi);

// The same text with every word's box. Throws OcrError.
OcrOutput ocr_words(const GrayImage& image, int dpi);

// Tesseract's own OpenMP threads make it several times slower here; their
// limit is read from the environment when the OCR module is loaded. Call first
// thing in main(), while the process has one thread (setting the environment
// later could race with a reader of it).
void prepare_ocr_environment();

}  // namespace icd::readers
