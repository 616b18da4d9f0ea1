// The local OCR engine (Tesseract, English model): engines are created on
// first need, kept for the life of the process, one per concurrent page.
#pragma once

#include <stdexcept>
#include <string>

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

// Tesseract's own OpenMP threads make it several times slower here; the limit
// must be in the environment before the process starts, so a program that
// lacks it runs itself again with it set. Call first thing in main().
void ensure_ocr_environment(char** argv);

}  // namespace icd::readers
