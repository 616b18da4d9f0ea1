// OCR of page images through the OCR module, loaded on first need, with
// engines owned by an OcrEngines object: they end with it, so nothing of one
// run's engines (or the environment they started in) outlives it.
#pragma once

#include <memory>
#include <mutex>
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

// Engines for pages read at once, created as pages need them. Safe to use
// from several threads.
class OcrEngines {
 public:
  OcrEngines();
  ~OcrEngines();
  OcrEngines(const OcrEngines&) = delete;
  OcrEngines& operator=(const OcrEngines&) = delete;

  // The text lines of the image in reading order, and every word with its
  // box and confidence. Throws OcrError.
  OcrOutput read(const GrayImage& image, int dpi);

  // Everything besides the pixels that changes what read() gives: engine,
  // settings and the model (its path, size and SHA-256). Computed once.
  const std::string& recipe();

 private:
  std::once_flag opened_, described_;
  OcrEngineSet* set_ = nullptr;
  std::string error_;
  std::string recipe_;
};

// Tesseract's own OpenMP threads make it several times slower here; their
// limit is read from the environment when the OCR module is loaded. Call first
// thing in main(), while the process has one thread (setting the environment
// later could race with a reader of it).
void prepare_ocr_environment();

}  // namespace icd::readers
