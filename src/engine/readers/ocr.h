// The local OCR engine (Tesseract, English model): engines are created on
// first need, kept for the life of the process, one per concurrent page.
#pragma once

#include <string>

#include "readers/pdf_document.h"

namespace icd::readers {

struct OcrResult {
  bool ok = false;
  std::string text;   // recognised lines in reading order, joined by "\n"
  std::string error;  // why the page could not be read, when !ok
};

OcrResult ocr_image(const GrayImage& image, int dpi);

// Tesseract's own OpenMP threads make it several times slower here; the limit
// must be in the environment before the process starts, so a program that
// lacks it runs itself again with it set. Call first thing in main().
void ensure_ocr_environment(char** argv);

}  // namespace icd::readers
